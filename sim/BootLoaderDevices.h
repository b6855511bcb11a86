#pragma once
// The boot loaders of the simulated stations and of the simulated interface.
//
// A loader keeps a flash of its own: it is erased by the erase command (platforms that
// erase themselves, and the interface, start erased), and each programming record (bytes
// 0-3 the flash address, 4-7 the data word) is written and answered with
// recordAnswer(record).  The test images of sim/BootLoaderImages.h expect exactly those
// answers.  A boot start sent while the loader runs is the identity query: it answers its
// platform's identity answer.  The erase answers the fixed erase answer; the boot end
// hands back to the application.
//
// What a loader holds and the faults a test scripts live in a BootLoaderState that the
// test keeps a pointer to; it has its own lock, so a test reads it while the link runs.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "sim/BootLoader.h"

namespace sim {

// The answer the simulated loaders give to a programming record.
Answer recordAnswer(const uint8_t* record);
// True for a boot start (either form) with a well-formed checksum, whatever its serial.
bool isBootStartCommand(const uint8_t* command);

class BootLoaderState {
public:
    // ---- what the loader saw and holds
    std::map<uint32_t, uint32_t> flash() const;
    bool erased() const;
    int entries() const;     // times the loader took over
    int erases() const;
    int records() const;     // programming records received (also the refused ones)
    int exits() const;       // boot ends
    int blocks() const;      // firmware blocks (interface loader)

    // ---- faults
    // The next `count` records (-1: all) are refused with a wrong answer: the same one
    // each time, or a different one each time.
    void setWrongAnswers(int count, bool sameEachTime);
    // Every record that programs `address` is refused with a wrong answer, however often
    // it is sent again: one record of an image that never takes.
    void setWrongAnswerAt(uint32_t address);
    // After each command the system-vars replies go on showing the previous answer for
    // this many polls before the new one shows.
    void setSlowPolls(int polls);
    // The loader's replies never change after it took over (it processes commands but
    // shows nothing).
    void setSilent(bool silent);
    // The interface loader answers "busy" this many times to the readiness query after
    // each block.
    void setNotReadyPerBlock(int replies);
    // The interface loader refuses to start.
    void setRefuseEntry(bool refuse);

private:
    friend class BootLoaderCore;
    friend class SimStationBootLoader;
    friend class SimInterfaceBootLoader;

    mutable std::mutex mutex_;
    std::map<uint32_t, uint32_t> flash_;
    bool erased_ = false;
    int entries_ = 0, erases_ = 0, records_ = 0, exits_ = 0, blocks_ = 0;
    int wrongAnswers_ = 0;
    bool sameWrong_ = true;
    int wrongCounter_ = 0;
    std::optional<uint32_t> wrongAddress_;
    int slowPolls_ = 0;
    bool silent_ = false;
    int notReadyPerBlock_ = 0;
    bool refuseEntry_ = false;
};

// The part both loaders share: one command or record in, one answer out.
class BootLoaderCore {
public:
    BootLoaderCore(int platform, std::shared_ptr<BootLoaderState> state);
    // Returns the answer; sets `exit` for the boot end.
    Answer handle(const uint8_t* command, bool& exit);
    Answer program(const uint8_t* record);
    void enter(bool erased);
    int platform() const { return platform_; }
    BootLoaderState& state() { return *state_; }

private:
    int platform_;
    std::shared_ptr<BootLoaderState> state_;
};

class SimStationBootLoader : public StationBootLoader {
public:
    SimStationBootLoader(int platform, std::shared_ptr<BootLoaderState> state);
    Answer enter() override;
    Answer command(const uint8_t* command, bool& startApplication) override;
    Answer poll(const Answer& last) override;

private:
    BootLoaderCore core_;
    Answer shown_{};
    Answer next_{};
    int delay_ = 0;
};

class SimInterfaceBootLoader : public InterfaceBootLoader {
public:
    SimInterfaceBootLoader(int platform, std::shared_ptr<BootLoaderState> state);
    bool enter(uint8_t opcode, const uint8_t* info, int length) override;
    void block(const uint8_t* data, int length, uint8_t* answers) override;
    bool ready() override;
    void leave() override;

private:
    BootLoaderCore core_;
    int busy_ = 0;
};

// The opcode with which the interface of `platform` is sent into its boot loader.
uint8_t usbBootStartOpcode(int platform);

} // namespace sim
