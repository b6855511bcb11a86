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
// waits pump the main loop, so other timers and input run meanwhile).  The window's
// members and globals that show the session's findings are worked on in place
// (`StationSlots`, `SharedSlots`), since forms and timers read them during those waits.

#include <cstdint>
#include <functional>
#include <string>

class Configuration;
class Link;

namespace session {

class SessionView;
class InterfaceLink;
class Recovery;

enum class State { Absent, InterfaceOnly, Identifying, Downloading, ReadLocked, OnLine, BootLoader };
const char* stateName(State state);

// What the session found of its station, where the window keeps it.
struct StationSlots {
    int32_t& platform;          // model id
    int32_t& firmware;          // major << 8 | minor
    int16_t (&statusWords)[2];  // live words 38 and 39
    int16_t& lockWord;          // second block word 117
    uint8_t& unlocked;          // the lock state fell from 2 or more to below 2
};

// What both sessions and the upload display share with the window.
struct SharedSlots {
    // Set while a station is identified and read: forms show no live values then.
    uint8_t& handshaking;
    int& uploadTextHold;
    int& savingTextCount;
    int& warningCountdown;
    // The link state of each station as its machine last handled it, and as the upload
    // display last showed it.
    int (&linkStates)[4];
    int (&shownLinkStates)[4];
    uint8_t& shownModified;
    // An edit was refused: the next one-second tick asks for the station's key.
    uint8_t& askEcuKey;
    uint8_t& askEtcKey;
    uint8_t& askGbxKey;
    int& rememberedEcuKey;
    int& rememberedEtcKey;
    // The firmware versions offered for update (-1 not read yet): older devices are
    // warned of.
    const int& panelOfferedVersion;
    const int& ecuOfferedVersion;
    const int& etcOfferedVersion;
};

// Everything a session works with.
struct Context {
    Link& link;
    InterfaceLink& interface;
    Configuration& config;
    SessionView& view;
    SharedSlots& shared;
    Recovery& recovery;
};

class StationSession {
public:
    StationSession(int station, Context& context, StationSlots slots);
    virtual ~StationSession() = default;

    // One tick: the machine of the station's link state.
    virtual void Poll() = 0;
    State state() const { return state_; }
    int station() const { return station_; }
    // The download's progress as the status line shows it.
    void ShowDownloadProgress(int percent);
    // The connection sequence; false when it stopped short (tried again next tick).
    virtual bool ConnectionSequence() = 0;
    // Status words, lock, menus and one synchronisation pass of a station on line.
    virtual void OnLineTick() = 0;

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

    const int station_;
    Context& c_;
    StationSlots s_;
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
