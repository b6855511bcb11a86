#pragma once
// Boot loaders of the simulated devices.  A station or the interface without one ignores
// the requests that would start it.  Boot loaders are called with the simulator's lock
// held and must not call back into the Simulator.

#include <array>
#include <cstdint>
#include <string>

#include "protocol/Protocol.h"

namespace sim {

using Answer = std::array<uint8_t, kBootAnswerBytes>;

class StationBootLoader {
public:
    virtual ~StationBootLoader() = default;
    // The application accepted a boot start for its serial number: the loader takes over.
    // Returns the answer its system-vars replies carry until the first command.
    virtual Answer enter() = 0;
    // One 8-byte command, from the mailbox or one record of a firmware block.  Returns the
    // answer; sets startApplication when the loader hands back to the application.
    virtual Answer command(const uint8_t* command, bool& startApplication) = 0;
    // Called for every system-vars request while the loader runs, with the answer it gave
    // last; what it returns is sent.  A slow or silent loader returns something else.
    virtual Answer poll(const Answer& last) { return last; }
};

class InterfaceBootLoader {
public:
    virtual ~InterfaceBootLoader() = default;
    // The firmware version the interface reports in its stats while the loader runs.
    virtual uint32_t version() const { return kInterfaceBootVersion; }
    // The device-interface class under which the interface enumerates while it runs.
    virtual std::string enumerationGuid() const { return kDeviceInterfaceGuid1; }
    // A boot start arrived with these bytes (the information block); false refuses it.
    // On true the interface re-enumerates running its loader.
    virtual bool enter(uint8_t opcode, const uint8_t* info, int length) = 0;
    // One firmware block; fills `length` bytes of answers.
    virtual void block(const uint8_t* data, int length, uint8_t* answers) = 0;
    // Answer of the readiness query: true when the last block's answers are prepared.
    virtual bool ready() { return true; }
    // The loader was told to end; the interface re-enumerates running its application.
    virtual void leave() {}
};

} // namespace sim
