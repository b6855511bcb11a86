#pragma once
// Both stations' sessions, the upload display that runs before them on every tick of the
// window's fast timer, and the access codes that open a locked station for writing.

#include "session/Recovery.h"
#include "session/SessionView.h"
#include "session/StationSession.h"

namespace session {

class Connection {
public:
    Connection(Link& link, InterfaceLink& interface, Configuration& config, SessionView& view, SharedSlots shared,
               StationSlots ecu, StationSlots etc);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // One tick of the fast timer: the upload display, then the engine unit, then the
    // throttle module.
    void Tick();
    void RefreshUploadProgress();
    // True when a station shown on line has left that state since; it then takes the
    // handled states as shown.
    bool StationWentOffline();

    // ---- access codes
    // Queues the code for station 0-3; a code the device cannot take is not sent cut to
    // 16 bits.
    void SendAccessCode(int station, int code);
    // Code 0, then the remembered engine-unit key when it fits the image's lock record.
    void ResendAccessCode(int station);
    // The key steps of the one-second tick: the remembered key when it fits, else the
    // key dialog; a cancelled or unnumeric entry drops the station's pending changes.
    void EnterEcuAccessCode();
    void EnterEtcAccessCode();

    EcuSession& Ecu() { return ecu_; }
    EtcSession& Etc() { return etc_; }
    Recovery& Recovered() { return recovery_; }

private:
    SharedSlots shared_;
    Recovery recovery_;
    Context context_;
    EcuSession ecu_;
    EtcSession etc_;
    StationSlots ecuSlots_, etcSlots_;
};

} // namespace session
