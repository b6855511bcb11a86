#pragma once
// Both stations' sessions, the upload display that runs before them on every tick of the
// window's fast timer, the steps of its one-second timer, and the access codes that open
// a locked station for writing.

#include "session/Recovery.h"
#include "session/SessionView.h"
#include "session/StationSession.h"

namespace session {

class Connection {
public:
    Connection(Link& link, InterfaceLink& interface, Configuration& config, SessionView& view,
               platform::MainLoop& loop, OfferedVersions offered, StationSlots ecu, StationSlots etc);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // One tick of the fast timer: the upload display, the engine unit, the throttle
    // module, then the engine-running countdown.
    void Tick();
    // One tick of the one-second timer: the engine-running box (and every station's
    // codes sent again after it), then the key of a station that refused an edit.
    void SlowTick();

    // ---- what the sessions hold
    int StationLinkState(int station) const { return ok(station) ? status_.linkStates[station] : 0; }
    int ShownLinkState(int station) const { return ok(station) ? status_.shownLinkStates[station] : 0; }
    bool Handshaking() const { return status_.handshaking; }
    int UploadTextHold() const { return status_.uploadTextHold; }
    int SavingTextCount() const { return status_.savingTextCount; }
    int WarningCountdown() const { return status_.warningCountdown; }
    bool EngineRunningWarningDue() const { return status_.engineRunningWarning; }
    bool AskEcuKey() const { return status_.askEcuKey; }
    bool AskEtcKey() const { return status_.askEtcKey; }
    int RememberedEcuKey() const { return status_.rememberedEcuKey; }
    int RememberedEtcKey() const { return status_.rememberedEtcKey; }
    // The stations' words: live words 38 and 39, the lock word (second block, 117).
    int16_t EcuStatusWord(int i) const { return ecu_.StatusWord(i); }
    int16_t EtcStatusWord(int i) const { return etc_.StatusWord(i); }
    int16_t EcuLockWord() const { return ecu_.LockWord(); }
    int16_t EtcLockWord() const { return etc_.LockWord(); }

    // ---- what the window tells them
    // The user's keys are forgotten (a new configuration, or a test's fresh start).
    void ForgetKeys() { status_.rememberedEcuKey = status_.rememberedEtcKey = 0; }
    // The station is taken into its boot loader by a firmware update: it connects anew
    // when it answers again, with no boot-loader texts meanwhile.
    void EnterBootLoader(int station);
    // After a connection the engine-running box comes on the slow tick that follows
    // this many fast ticks.
    void StartEngineRunningCountdown() { status_.warningCountdown = timing::kEngineRunningWarningTicks; }

    // The upload display of one fast tick.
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
    const EcuSession& Ecu() const { return ecu_; }
    const EtcSession& Etc() const { return etc_; }
    Recovery& Recovered() { return recovery_; }

private:
    static bool ok(int station) { return station >= 0 && station < 4; }

    LinkStatus status_;
    Recovery recovery_;
    Context context_;
    EcuSession ecu_;
    EtcSession etc_;
};

// The upload display's test: a station shown on line (`shown` 2) has another state now;
// the shown states then take the handled ones.
bool stationWentOffline(const int (&handled)[4], int (&shown)[4]);

} // namespace session
