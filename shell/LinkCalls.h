#pragma once
// The link thread's side of a session's interface calls: the window's and the session tests' own.

#include "link/Uqxcomm.h"
#include "session/SessionView.h"

namespace session {

class LinkCalls : public InterfaceLink {
public:
    explicit LinkCalls(TQxComm& comm) : comm_(comm) {}
    int GetPlatformNumber() override { return comm_.GetPlatformNumber(); }
    void SetTime(uint32_t seconds) override { comm_.SetTime(seconds); }
    void SendNew(int station, const StationCommand& command) override { comm_.SendNew(station, command); }

private:
    TQxComm& comm_;
};

} // namespace session
