#pragma once
// What a form may ask of the device link, and nothing more: the stations' live words,
// their link states, the few station commands forms send, and the interface's datalog
// ring and clock for the datalog viewer.  The host hands it out (FormHost::DeviceLink);
// the main window implements it over its link, so no form depends on the link thread.

#include <cstdint>

#include "livewords/LiveWords.h"
#include "protocol/Protocol.h"

class FormLink : public livewords::Source {
public:
    // 0 no interface, 1 interface open but station absent, 2 on line, 3 boot loader.
    virtual int GetLinkState(int station) = 0;

    // ---- station commands (8 bytes), queued behind the one still in the mailbox
    virtual void SendNew(int station, const uint8_t* command) = 0;
    void SendNew(int station, const StationCommand& command) { SendNew(station, command.data()); }
    virtual void SendFixedAdvance(int station, uint8_t value) = 0;
    virtual void SendCmpSelect(int station, uint8_t id) = 0;
    // One of the engine unit's three supervision states; 0 while it is off line.
    virtual int GetSupervisionState(int k) = 0;

    // ---- the interface: firmware version (low 16 bits), clock, datalog ring
    virtual int GetQxConnectVersion() = 0;
    virtual uint32_t GetTime() = 0;
    virtual void SetTime(uint32_t seconds) = 0;
    virtual void GetRegisterStatus(uint8_t* dest) = 0;
    virtual int ReadRegisters(uint8_t* buffer, int count) = 0;
    virtual void EraseRegisters() = 0;

protected:
    FormLink() = default;
    FormLink(const FormLink&) = delete;
    FormLink& operator=(const FormLink&) = delete;
};
