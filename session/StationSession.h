#pragma once
// The connection of one station as a session: it follows the station's link state on
// every tick of the window's fast timer, and when the station comes on line it
// identifies it, checks its versions and lock, and reads its whole configuration (or
// gives the image its defaults), then keeps it in step on every on-line tick.
//
//   Absent ──interface──▶ InterfaceOnly ──station answers──▶ Identifying ──▶ Downloading ──read──▶ OnLine
//                                                               │    ▲                                 │
//                                          locked against reading:    └──── the lock falls below 2 ────┤
//                                          the defaults instead ▼    ▲                                 │
//                                                           ReadLocked ─┘ (the lock falls below 2)      │
//
//   - Identifying or Downloading stopped short (station gone, interface too old, unit
//     not served, download failed): back to the state it started from; tried again on
//     the next tick while the station answers.
//   - Station pulled: InterfaceOnly; interface pulled: Absent; boot loader reported:
//     BootLoader; each from any state, its pending changes dropped.
//
// Identifying and Downloading last only inside the tick that runs the sequence (its
// waits pump the main loop, so other timers and input run meanwhile).  The sessions own
// what they find and the link state they last handled; the window and the forms read it
// through the connection, and the forms' own copies (handshaking, the engine unit's lock
// word) are handed to the view when they change, since forms read them during those waits.

#include <cstdint>
#include <functional>
#include <string>

class Configuration;
class Link;

namespace platform {
class MainLoop;
}

namespace session {

class SessionView;
class InterfaceLink;
class Recovery;

enum class State { Absent, InterfaceOnly, Identifying, Downloading, ReadLocked, OnLine, BootLoader };
const char* stateName(State state);

// The waits and retries of the sequences above, on the main loop's clock.
namespace timing {
// The interface's version, asked once the engine unit answers: every 10 ms, 20 times.
constexpr int kInterfaceVersionPolls = 20;
constexpr int kInterfaceVersionPollMs = 10;
// The station's model and firmware: every 100 ms, 20 times (both stations).
constexpr int kIdentityPolls = 20;
constexpr int kIdentityPollMs = 100;
// Every station's datalogger switched off: 5 times, 25 ms apart.
constexpr int kDataloggerOffSends = 5;
constexpr int kDataloggerOffMs = 25;
// Fast ticks the status line keeps the upload's or the download's text.
constexpr int kDownloadTextTicks = 20;
constexpr int kUploadTextTicks = 10;
constexpr int kSavingTextTicks = 20;
constexpr int kStoringTextTicks = 10;
// Fast ticks after a connection until the engine-running box on the next slow tick.
constexpr int kEngineRunningWarningTicks = 10;
} // namespace timing

// Where the window keeps what the forms read of a station's identity.
struct StationSlots {
    int32_t& platform;  // model id
    int32_t& firmware;  // major << 8 | minor
};

// The firmware versions offered for update (-1 not read yet): older devices are warned of.
struct OfferedVersions {
    const int& panel;
    const int& ecu;
    const int& etc;
};

// What both sessions and the upload display share.
struct LinkStatus {
    // Set while a station is identified and read: forms show no live values then.
    bool handshaking = false;
    int uploadTextHold = 0;
    int savingTextCount = 0;
    int warningCountdown = 0;
    // The engine-running box is due on the next slow tick.
    bool engineRunningWarning = false;
    // The link state of each station as its machine last handled it, and as the upload
    // display last showed it.
    int linkStates[4] = {0, 0, 0, 0};
    int shownLinkStates[4] = {0, 0, 0, 0};
    bool shownModified = false;
    // An edit was refused: the next slow tick asks for the station's key.
    bool askEcuKey = false;
    bool askEtcKey = false;
    bool askGbxKey = false;
    int rememberedEcuKey = 0;
    int rememberedEtcKey = 0;
};

// Everything a session works with.
struct Context {
    Link& link;
    InterfaceLink& interface;
    Configuration& config;
    SessionView& view;
    platform::MainLoop& loop;
    LinkStatus& shared;
    OfferedVersions offered;
    Recovery& recovery;
};

class StationSession {
public:
    StationSession(int station, Context& context, StationSlots slots);
    virtual ~StationSession() = default;

    // One tick: the machine of the station's link state.
    virtual void Poll() = 0;
    State state() const { return state_; }
    // A firmware update took the station into its boot loader.
    void TakenIntoBootLoader() { state_ = State::BootLoader; }
    int station() const { return station_; }
    // The download's progress as the status line shows it.
    void ShowDownloadProgress(int percent);
    // The connection sequence; false when it stopped short (tried again next tick).
    virtual bool ConnectionSequence() = 0;
    // Status words, lock, menus and one synchronisation pass of a station on line.
    virtual void OnLineTick() = 0;

    // Live words 38 and 39, the second block's word 117, and whether the lock state fell
    // from 2 or more to below 2 on the last tick.
    int16_t StatusWord(int i) const { return statusWords_[i & 1]; }
    int16_t LockWord() const { return lockWord_; }
    bool Unlocked() const { return unlocked_; }

protected:
    // Link state 2: the sequence when the station newly came on line or its lock fell.
    void PollOnLine();
    // Reads the station's whole configuration, keeping unsaved values first.
    bool Download();
    // What a station's configuration is read with.
    struct Reading {
        int lockFirmware;  // the first firmware whose lock state keeps it from being read
        const char* lockedText;
        void (*defaults)();  // given instead, locked against reading
        const char* downloadStatus;
        bool (*blank)();  // the unit gave an empty configuration
        const char* blankText;
        void (*blankDefaults)();
    };
    // The status and lock words, then the defaults when the station is locked against
    // reading, else its download; false when the download failed.
    bool ReadConfiguration(const Reading& reading, bool& readLocked);
    // A station that cannot be read gives the image its defaults instead; they are
    // nobody's edit, so nothing of them needs keeping later.
    void TakeDefaults(const std::function<void()>& restore);
    // Reads the lock word on an on-line tick; `lockFirmware`: the first firmware that has one.
    void ReadLockWord(int lockFirmware);
    void ReadStatusWords();
    // Status words, lock word and the unlock mark back to 0.
    void ForgetWords();
    int& handled() { return c_.shared.linkStates[station_]; }
    void setLockWord(int16_t word);
    // Lets the main loop run while a sequence waits for the device.
    void waitPumping(int ms);

    const int station_;
    Context& c_;
    StationSlots s_;
    int16_t statusWords_[2] = {0, 0};
    int16_t lockWord_ = 0;
    bool unlocked_ = false;
    State state_ = State::Absent;
    const char* progressText_;
};

// The engine unit, station 0.
class EcuSession : public StationSession {
public:
    EcuSession(Context& context, StationSlots slots);
    void Poll() override;
    bool ConnectionSequence() override;
    void OnLineTick() override;
};

// The throttle module, station 2.
class EtcSession : public StationSession {
public:
    EtcSession(Context& context, StationSlots slots);
    void Poll() override;
    bool ConnectionSequence() override;
    void OnLineTick() override;
};

// Versions as the window shows them: "%x.%2.2x".
std::string versionText(int version);

} // namespace session
