/*
 * Turns a station's link state into a connection: absent, interface only, on line or boot loader,
 * with the texts, panels and menus that go with it. Poll handles all but the on-line state itself
 * and leaves that one to the shared PollOnLine, which runs the station's ConnectionSequence until
 * it succeeds and then its OnLineTick on later polls. The sequence identifies the unit, and
 * ReadConfiguration then downloads its image or, for a read-locked unit, loads defaults. The
 * sequences wait while pumping the message loop, so window code can run in the middle of them.
 * Recovery has to see the image before a read replaces it.
 */
#include "session/StationSession.h"

#include <cstdio>
#include <ctime>

#include "config/Configuration.h"
#include "config/Download.h"
#include "config/Image.h"
#include "config/Link.h"
#include "config/Outputchannels.h"
#include "config/Sync.h"
#include "platform/MainLoop.h"
#include "protocol/Platforms.h"
#include "protocol/StationCommands.h"
#include "session/Recovery.h"
#include "session/SessionView.h"

namespace session {

namespace {

// Compared with the low four bits of the lock word: from 2 up the unit is locked for reading,
// while 0 and 1 let the download go on.
constexpr int kLockedState = 2;
// The lock word counts only from these firmware versions on; a unit with older firmware is read as
// unlocked whatever the word holds.
constexpr int kEcuLockFirmware = 0x790;
constexpr int kEtcLockFirmware = 0x121;
constexpr int kEcuMinimumFirmware = 0x500;
// Two thresholds for the same interface version: below 16 the interface is not worked with at all,
// and below 0x100 the engine unit's sequence ends as a failed connection.
constexpr int kInterfaceMinimum = 16;
constexpr int kInterfaceServesEcu = 0x100;

const char* const kReadRefusedStatus = " - no se admiten cambios durante la lectura";
const char* const kReadRefusedText =
    "Mientras se leía la configuración del equipo no se admitieron cambios: los cambios hechos en ese momento no "
    "se aplicaron.\nLos controles muestran los valores leídos del equipo.";
const char* const kReadLockedCaption = "Lectura de Configuracion Bloqueada";
const char* const kBlankCaption = "Error de Configuracion";

std::string platformName(int platform, bool second) { return platformDisplayName(platform, second); }

// The higher bits are left out of the comparison: 0x0012 gives 2 and counts as locked, 0x0021
// gives 1 and does not.
int lockState(int16_t word) { return word & 0x0F; }

// Handshaking is set for the whole sequence and cleared on every way out of it; the
// forms' copy follows.
class HandshakeScope {
public:
    // Tied to scope because the sequences have many early returns, and a flag left set would tell
    // the forms that a read is still running. Both referenced objects must outlive the sequence.
    HandshakeScope(LinkStatus& status, SessionView& view) : status_(status), view_(view)
    {
        status_.handshaking = true;
        view_.ShareHandshaking(true);
    }
    ~HandshakeScope()
    {
        status_.handshaking = false;
        view_.ShareHandshaking(false);
    }

private:
    LinkStatus& status_;
    SessionView& view_;
};

uint32_t pcClock() { return uint32_t(std::time(nullptr)); }

} // namespace

const char* stateName(State state)
{
    switch (state) {
    case State::Absent: return "Absent";
    case State::InterfaceOnly: return "InterfaceOnly";
    case State::Identifying: return "Identifying";
    case State::Downloading: return "Downloading";
    case State::ReadLocked: return "ReadLocked";
    case State::OnLine: return "OnLine";
    case State::BootLoader: return "BootLoader";
    }
    return "?";
}

// Each byte is printed in hexadecimal, the low one padded to two digits: 0x0790 gives "7.90" and
// 0x0105 gives "1.05". Bits above the low 16 are dropped, so the text is at most five characters.
std::string versionText(int version)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x.%2.2x", unsigned((version >> 8) & 0xFF), unsigned(version & 0xFF));
    return text;
}

// ---- shared steps

StationSession::StationSession(int station, Context& context, StationSlots slots)
    : station_(station), c_(context), s_(slots),
      progressText_(station == 0 ? "Obteniendo Configuración ECU " : "Obteniendo Configuración ETC ")
{
}

// Called back from inside the download. The suffix only looks at the refusal mark; Download takes
// it at the end for its warning box.
void StationSession::ShowDownloadProgress(int percent)
{
    c_.view.ShowProgress(kYellow, percent);
    c_.view.ShowStatus(progressText_ + std::to_string(percent) + " %" + (readRefused() ? kReadRefusedStatus : ""));
}

// The condition never becomes true, so only the time ends the wait. The link may have changed by
// then: values read before the wait have to be read again after it.
void StationSession::waitPumping(int ms)
{
    c_.loop.waitWhilePumping([] { return false; }, ms);
}

// The forms' copy belongs to the engine unit alone, so a throttle module's word is not shared, and
// an unchanged word causes no call although this runs on every on-line tick.
void StationSession::setLockWord(int16_t word)
{
    const bool changed = word != lockWord_;
    lockWord_ = word;
    if (changed && station_ == kStationEngine)
        c_.view.ShareEcuLockWord(word);
}

// A station already on line or read-locked skips the sequence, unless its lock was seen to open:
// the image then still holds defaults and the real configuration has to be read. A failed sequence
// puts the former state back, and unlocked_ stays set, so the next poll tries again.
void StationSession::PollOnLine()
{
    if ((state_ != State::OnLine && state_ != State::ReadLocked) || unlocked_) {
        const State before = state_;
        if (!ConnectionSequence()) {
            state_ = before;
            return;
        }
    }
    OnLineTick();
}

bool StationSession::Download()
{
    state_ = State::Downloading;
    // Has to come before the download, which overwrites the image and with it the edits that go to
    // the recovery file.
    c_.recovery.KeepUnsavedChanges(station_);
    (void)takeReadRefused();
    const bool done = GetCompleteSystemConfigurationFromTarget(c_.config, &c_.link, station_,
                                                               [this](int percent) { ShowDownloadProgress(percent); });
    // Only a complete download makes the image the unit's; after a failed one the edits
    // the unit never confirmed are still the user's.
    if (done) {
        c_.recovery.KeepAsConfirmed(station_);
        c_.recovery.ForgetRecoveryFile();
    }
    // The mark was already taken once before the read, so a refusal found here happened during it.
    // The box is shown for a failed download as well.
    if (takeReadRefused())
        c_.view.ShowWarning(c_.view.TitleText(), kReadRefusedText);
    return done;
}

// Returns true for a read-locked unit too: the connection stands, with defaults in the image and
// readLocked set for the caller. False means only that the download did not complete. The firmware
// version must already be in s_, since the lock test uses it.
bool StationSession::ReadConfiguration(const Reading& r, bool& readLocked)
{
    SessionView& view = c_.view;
    ReadStatusWords();
    setLockWord(int16_t(c_.link.GetStationSystemVar2(station_, kVar2LockWord)));
    readLocked = s_.firmware >= r.lockFirmware && lockState(lockWord_) >= kLockedState;
    if (readLocked) {
        view.ShowWarning(kReadLockedCaption, r.lockedText);
        TakeDefaults(r.defaults);
        return true;
    }
    view.ShowStatus(r.downloadStatus);
    view.ShowProgress(kYellow, 0);
    if (!Download())
        return false;
    // The image now comes from the unit and not from a settings file, so path and shown name are
    // dropped. A failed download has returned above and keeps both.
    Configuration::SetSettingsFilePath("");
    view.SetFileName("");
    // The test looks at the registers just downloaded, so it must follow the download; a blank
    // unit gets defaults in the image and still counts as connected.
    if (r.blank()) {
        view.ShowWarning(kBlankCaption, r.blankText);
        r.blankDefaults();
    }
    // While this hold is not zero, OnLineTick leaves the status line alone, so the last download
    // text stays readable for a while.
    c_.shared.uploadTextHold = timing::kDownloadTextTicks;
    return true;
}

// Unsaved edits go to a file before restore overwrites them. Noting the defaults as confirmed
// afterwards keeps untouched defaults from counting as values at risk at the next read.
void StationSession::TakeDefaults(const std::function<void()>& restore)
{
    c_.recovery.KeepUnsavedChanges(station_);
    restore();
    c_.recovery.KeepAsConfirmed(station_);
}

// With the lock word at 0, the first word read after a reconnection cannot look like a lock that
// opened.
void StationSession::ForgetWords()
{
    statusWords_[0] = statusWords_[1] = 0;
    setLockWord(0);
    unlocked_ = false;
}

void StationSession::ReadStatusWords()
{
    statusWords_[0] = int16_t(c_.link.GetStationSystemVar(station_, kVarStatusDisplay));
    statusWords_[1] = int16_t(c_.link.GetStationSystemVar(station_, kVarStatus));
}

// Looks for the step from locked to unlocked, so the old word must be compared before setLockWord
// replaces it. A change from 2 to 1 sets unlocked_ and makes the next poll read the configuration;
// 1 followed by 1, or 0 by 1, does not. The flag lasts one tick, as each call clears it first.
void StationSession::ReadLockWord(int lockFirmware)
{
    unlocked_ = false;
    if (s_.firmware >= lockFirmware) {
        const int16_t word = int16_t(c_.link.GetStationSystemVar2(station_, kVar2LockWord));
        if (lockState(word) < kLockedState && lockState(lockWord_) >= kLockedState)
            unlocked_ = true;
        setLockWord(word);
    } else {
        setLockWord(0);
    }
}

// ---- engine unit

EcuSession::EcuSession(Context& context, StationSlots slots) : StationSession(kStationEngine, context, slots) {}

// Link state 1 is the interface without the unit, 2 the unit on line, 3 its boot loader, and any
// other value counts as absent. Steps guarded by a test of state_ run only on entering a state;
// the rest are repeated on each poll.
void EcuSession::Poll()
{
    SessionView& view = c_.view;
    const int state = c_.link.GetLinkState(station_);
    if (state == 1) {
        const int version = c_.link.GetQxConnectVersion();
        const int usb = c_.interface.GetPlatformNumber();
        statusWords_[0] = statusWords_[1] = 0;
        setLockWord(0);
        // Leaves state_ as it was, so the entry steps below still run once the interface reports a
        // platform number and a sufficient version.
        if (usb == 0 || version < kInterfaceMinimum)
            return;
        view.ClearDashboard();
        view.EnableMenus(station_);
        if (state_ != State::InterfaceOnly) {
            const std::string text = platformName(usb, false) + " V-" + versionText(version);
            // A USB platform number that is itself a known model code is shown in the engine
            // panel, with the interface panel empty; any other is shown as the interface, which is
            // also the only case checked for outdated interface firmware.
            if (isKnownModelCode(usb)) {
                view.ShowStatus("En Comunicación");
                view.ShowPanel(Panel::Interface, "");
                view.ShowPanel(Panel::Engine, text);
            } else {
                view.ShowStatus("Velkoran Desconectado");
                view.ShowPanel(Panel::Interface, text);
                view.ShowPanel(Panel::Engine, "");
                if (version < c_.offered.panel)
                    view.RaiseWarning(Warning::InterfaceFirmware);
            }
            c_.interface.SetTime(pcClock());
            invalidateStationImage(station_);
        }
        // Records the link state acted on, which the upload display compares with the shown one to
        // notice a station leaving the line.
        handled() = 1;
        state_ = State::InterfaceOnly;
        s_.platform = s_.firmware = 0;
        unlocked_ = false;
        allowEcuEdits();
        return;
    }
    if (state == 2) {
        PollOnLine();
        return;
    }
    if (state == 3) {
        if (state_ != State::BootLoader) {
            invalidateStationImage(station_);
            allowEcuEdits();
            view.ShowStatus(view.ResourceText(4387));
            view.ShowPanel(Panel::Interface, "RAN100/150 V-" + versionText(c_.link.GetQxConnectVersion()));
            view.ShowPanel(Panel::Engine, "N.F.");
            view.ClearDashboard();
            view.EnableMenus(station_);
        }
        handled() = 3;
        state_ = State::BootLoader;
        ForgetWords();
        return;
    }
    // Only the change to absent invalidates the image. The texts below are set again on each poll,
    // because the off-line text can change while the link stays down.
    if (state_ != State::Absent)
        invalidateStationImage(station_);
    allowEcuEdits();
    view.ShowStatus(view.OffLineText());
    view.ShowPanel(Panel::Interface, "");
    view.ShowPanel(Panel::Engine, "");
    view.ClearDashboard();
    view.EnableMenus(station_);
    handled() = 0;
    state_ = State::Absent;
    s_.platform = s_.firmware = 0;
    ForgetWords();
}

// Each failure returns false and leaves it to PollOnLine to restore the state and try again. The
// checks before the handshake scope return without touching the state or the handshaking flag.
bool EcuSession::ConnectionSequence()
{
    SessionView& view = c_.view;
    LinkStatus& shared = c_.shared;
    Link& link = c_.link;
    c_.interface.SetTime(pcClock());
    int version = link.GetQxConnectVersion();
    const int usb = c_.interface.GetPlatformNumber();
    // Stays off through the whole sequence; the end of OnLineTick turns it on again.
    view.StopActiveHostClaim();
    if (usb == 0 || version < kInterfaceMinimum)
        return false;

    view.ShowStatus("Conectando");
    HandshakeScope handshake(shared, view);
    state_ = State::Identifying;
    view.ForgetDashboardLayout();
    auto onLine = [&] { return link.GetLinkState(station_) == 2; };
    // The version is read again after each wait and the last reading counts. A lost link sets it
    // to 0, so the test after the loop ends the sequence.
    for (int i = 0; i < timing::kInterfaceVersionPolls; ++i) {
        waitPumping(timing::kInterfaceVersionPollMs);
        if (!onLine()) {
            version = 0;
            break;
        }
        version = link.GetQxConnectVersion();
    }
    view.ShowStatus("Conectando.");
    if (version < kInterfaceServesEcu) {
        view.ShowStatus("Conexion Fallida");
        return false;
    }
    view.ShowPanel(Panel::Interface, isKnownModelCode(usb) ? "" : platformName(usb, false) + " V-" + versionText(version));

    s_.platform = s_.firmware = 0;
    // Repeats until the model code is a known one, and only then reads the firmware. If none turns
    // up, the firmware stays 0 and the check further down refuses the unit.
    for (int i = 0; i < timing::kIdentityPolls; ++i) {
        waitPumping(timing::kIdentityPollMs);
        if (!onLine())
            break;
        s_.platform = int16_t(link.GetStationSystemVar2(station_, kVar2ModelId));
        if (isKnownModelCode(s_.platform)) {
            s_.firmware = int16_t(link.GetStationSystemVar2(station_, kVar2Firmware));
            break;
        }
    }
    view.ShowStatus("Conectando..");
    for (int i = 0; i < timing::kDataloggerOffSends; ++i) {
        waitPumping(timing::kDataloggerOffMs);
        if (!onLine())
            break;
        // Every station's datalogger off: a recording would hold the interface up.
        for (int s = 0; s < 4; ++s)
            c_.interface.SendNew(s, makeDataloggerCommand(false));
    }
    // Catches a link lost in either of the two loops above, which only break out.
    if (!onLine())
        return false;
    view.ShowStatus("Identificando");
    // The limit is version 5.00: 0x4FF is refused, 0x500 accepted.
    if (s_.firmware < kEcuMinimumFirmware || !isKnownModelCode(s_.platform))
        return false;

    // The two sets of defaults differ: a locked unit gets those that keep the model, a blank one
    // gets the full defaults.
    const Reading reading{kEcuLockFirmware,
                          "Imposible leer la configuracipn del sistema:\nLa misma se encuentra bloqueada para su lectura.",
                          [] { Configuration::RestoreEcuDefaultsKeepModel(); },
                          "Obteniendo Configuración   0 %",
                          isVcnfBlank,
                          "Imposible leer la configuracipn del sistema. Se cargaran los valores por defecto",
                          Configuration::RestoreDefaults};
    bool readLocked = false;
    if (!ReadConfiguration(reading, readLocked))
        return false;

    // Bits 1 to 4 of the display status word choose the name: 0x000A gives 5 and the second name,
    // 0x0008 gives 4 and the first. ReadConfiguration has filled the word in by now.
    const bool secondName = ((statusWords_[0] >> 1) & 0x0F) > 4;
    view.ShowPanel(Panel::Engine, platformName(s_.platform, secondName) + " " + view.ResourceText(1033) + " " +
                                      versionText(s_.firmware));
    if (shared.uploadTextHold == 0 && shared.savingTextCount == 0)
        view.ShowStatus(view.ResourceText(1029));
    if (s_.firmware > 0 && s_.firmware < c_.offered.ecu)
        view.RaiseWarning(Warning::EcuFirmware);
    if (c_.config.RepairCorrectionCurves())
        view.RaiseWarning(Warning::Review);
    view.UpdateTitle();
    shared.askEcuKey = false;
    shared.warningCountdown = timing::kEngineRunningWarningTicks;
    // Set last, since both values make PollOnLine skip the sequence from now on. A read-locked
    // unit gets the same on-line ticks, which is how its lock is later seen to open.
    state_ = readLocked ? State::ReadLocked : State::OnLine;
    return true;
}

void EcuSession::OnLineTick()
{
    SessionView& view = c_.view;
    LinkStatus& shared = c_.shared;
    if (shared.uploadTextHold == 0 && shared.savingTextCount == 0)
        view.ShowStatus(view.OnLineText());
    ReadStatusWords();
    ReadLockWord(kEcuLockFirmware);
    view.UpdateDashboard();
    view.EnableMenus(station_);
    view.UpdateDatalogGauge();
    // The changes go out first and the image is noted after, because NoteConfirmedImage tells from
    // the pending marks left by this pass which values the unit has confirmed.
    syncStation(&c_.link, station_, view.TickIntervalMs());
    c_.recovery.NoteConfirmedImage(station_);
    // One refused edit raises the key requests of all stations; the one-second timer's steps then
    // deal with them.
    if (takeEditRefused()) {
        shared.askEcuKey = shared.askEtcKey = shared.askGbxKey = true;
        notifyConfigurations();
    }
    handled() = 2;
    view.ResumeActiveHostClaim();
}

// ---- throttle module

EtcSession::EtcSession(Context& context, StationSlots slots) : StationSession(kStationThrottle, context, slots) {}

// Uses the same link states as the engine unit, but with no test of the interface version; with
// the interface alone, menus and edits are handled only once it reports a platform number.
void EtcSession::Poll()
{
    SessionView& view = c_.view;
    const int state = c_.link.GetLinkState(station_);
    if (state == 1) {
        if (state_ != State::InterfaceOnly) {
            view.ShowPanel(Panel::Throttle, "");
            invalidateStationImage(station_);
        }
        handled() = 1;
        state_ = State::InterfaceOnly;
        s_.platform = s_.firmware = 0;
        ForgetWords();
        if (c_.interface.GetPlatformNumber() != 0) {
            view.EnableMenus(station_);
            allowEtcEdits();
        }
        return;
    }
    if (state == 2) {
        PollOnLine();
        return;
    }
    if (state == 3) {
        ForgetWords();
        if (state_ != State::BootLoader) {
            invalidateStationImage(station_);
            allowEtcEdits();
            view.ShowStatus("Actualizar ETC");
            view.ShowPanel(Panel::Interface, "RAN100/150 V-" + versionText(c_.link.GetQxConnectVersion()));
            view.ShowPanel(Panel::Throttle, "N.F.");
            view.EnableMenus(station_);
        }
        handled() = 3;
        state_ = State::BootLoader;
        return;
    }
    if (state_ != State::Absent)
        invalidateStationImage(station_);
    handled() = 0;
    state_ = State::Absent;
    s_.platform = s_.firmware = 0;
    ForgetWords();
    allowEtcEdits();
    view.ShowStatus(view.OffLineText());
    view.ShowPanel(Panel::Interface, "");
    view.ShowPanel(Panel::Throttle, "");
    view.EnableMenus(station_);
}

// Shorter than the engine unit's sequence: it does not set the clock, test the interface version
// or switch off the dataloggers, and it has no minimum firmware. A known model code is enough to
// go on to the read.
bool EtcSession::ConnectionSequence()
{
    SessionView& view = c_.view;
    LinkStatus& shared = c_.shared;
    Link& link = c_.link;
    view.ShowStatus("Conectando a ETC");
    HandshakeScope handshake(shared, view);
    state_ = State::Identifying;
    shared.askEtcKey = false;
    s_.platform = s_.firmware = 0;
    for (int i = 0; i < timing::kIdentityPolls; ++i) {
        waitPumping(timing::kIdentityPollMs);
        s_.platform = int16_t(link.GetStationSystemVar2(station_, kVar2ModelId));
        if (isKnownModelCode(s_.platform)) {
            s_.firmware = int16_t(link.GetStationSystemVar2(station_, kVar2Firmware));
            break;
        }
    }
    view.ShowStatus("Identificando ETC");
    if (!isKnownModelCode(s_.platform))
        return false;

    // The throttle module is judged by its own first registers, and only its own
    // defaults replace them.
    const Reading reading{kEtcLockFirmware,
                          "Imposible leer la configuracipn del ETC RAN-180:\nLa misma se encuentra bloqueada para su "
                          "lectura.",
                          Configuration::RestoreEtcDefaults,
                          "Obteniendo Conf. ETC",
                          isEcnfBlank,
                          "Imposible leer la configuracipn del ETC.",
                          Configuration::RestoreEtcDefaults};
    bool readLocked = false;
    if (!ReadConfiguration(reading, readLocked))
        return false;
    // A read-locked module raises no firmware warning, and neither does a version reported as 0.
    if (!readLocked && s_.firmware > 0 && s_.firmware < c_.offered.etc)
        view.RaiseWarning(Warning::EtcFirmware);
    view.ShowPanel(Panel::Throttle, platformName(s_.platform, false) + " " + view.ResourceText(1033) + " " +
                                        versionText(s_.firmware));
    // Starts the countdown afresh, so with both stations connecting in turn the engine-running box
    // is timed from the later one.
    shared.warningCountdown = timing::kEngineRunningWarningTicks;
    state_ = readLocked ? State::ReadLocked : State::OnLine;
    return true;
}

void EtcSession::OnLineTick()
{
    SessionView& view = c_.view;
    LinkStatus& shared = c_.shared;
    ReadStatusWords();
    ReadLockWord(kEtcLockFirmware);
    if (shared.uploadTextHold == 0 && shared.savingTextCount == 0)
        view.ShowStatus(view.OnLineText());
    view.EnableMenus(station_);
    if (takeEditRefused()) {
        shared.askEcuKey = shared.askEtcKey = true;
        notifyConfigurations();
    }
    // Here too the sync pass comes before the image is noted, so that values read back in this
    // tick count as confirmed.
    syncStation(&c_.link, station_, view.TickIntervalMs());
    c_.recovery.NoteConfirmedImage(station_);
    handled() = 2;
}

} // namespace session
