#pragma once
// What a station session reports to the window that shows it, and what it needs of the
// link beyond the configuration's calls.  The main window implements both over its
// controls and its link; a test implements the view by recording what it was told.

#include <cstdint>
#include <string>

#include "protocol/Protocol.h"

namespace session {

// The status bar's panels: the interface, the engine unit, the throttle module.
enum class Panel { Interface, Engine, Throttle };

// The warnings the window shows on its next one-second tick.
enum class Warning { InterfaceFirmware, EcuFirmware, EtcFirmware, Review };

// The box of the slow tick that follows a connection.
constexpr const char* kEngineRunningCaption = "Ajustes de su Equipo.";
constexpr const char* kEngineRunningText = "Velkoran no recomienda realizar cambios con el motor en marcha.\nRealizar "
                                           "los cambios necesarios con el vehículo en contacto.";

// Indicator colours of the progress bar (TColor).
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kYellow = 0x00FFFF;

// The key dialog's answer: a number on OK (numeric false when the entry was not one).
struct KeyAnswer {
    bool accepted = false;
    bool numeric = false;
    int key = 0;
};

class SessionView {
public:
    virtual ~SessionView() = default;

    // ---- what the user is shown (texts in UTF-8)
    virtual void ShowStatus(const std::string& text) = 0;
    virtual void ShowPanel(Panel panel, const std::string& text) = 0;
    virtual void ShowProgress(uint32_t colour, int position) = 0;
    virtual void HideProgress() = 0;
    // Modal boxes with OK.
    virtual void ShowWarning(const std::string& caption, const std::string& text) = 0;
    virtual void ShowError(const std::string& caption, const std::string& text) = 0;
    virtual void RaiseWarning(Warning warning) = 0;
    // The key-entry dialog, modal, with its prompt; not accepted when there is none.
    virtual KeyAnswer AskKey(const std::string& prompt) = 0;
    virtual void TellWrongKey() = 0;
    // The window's caption text, the caption of its own boxes.
    virtual std::string TitleText() = 0;
    // A string-table text in the current language; the on-line one is asked every tick.
    virtual std::string ResourceText(int id) = 0;
    virtual std::string OnLineText() = 0;
    // The status line's text with the interface off line (it can say why it stays so).
    virtual std::string OffLineText() = 0;

    // ---- the window's own steps
    // The forms' copies of what they read during a sequence's waits: whether a station
    // is being identified and read, and the engine unit's lock word.
    virtual void ShareHandshaking(bool on) = 0;
    virtual void ShareEcuLockWord(int16_t word) = 0;
    virtual void ClearDashboard() = 0;
    virtual void EnableMenus(int station) = 0;
    virtual void UpdateDashboard() = 0;
    virtual void UpdateDatalogGauge() = 0;
    // The dashboard lays itself out again on the engine unit's next words.
    virtual void ForgetDashboardLayout() = 0;
    // The image was flagged for refresh: the window's copies of it and its caption.
    virtual void ConfigurationRefreshed() = 0;
    virtual void UpdateTitle() = 0;
    virtual void SetFileName(const std::string& name) = 0;
    virtual void SetModified(bool modified) = 0;
    // The active-host claim of the slow timer: off, or on again when it is off.
    virtual void StopActiveHostClaim() = 0;
    virtual void ResumeActiveHostClaim() = 0;
    // The elapsed time one synchronisation pass is given.
    virtual int TickIntervalMs() = 0;
    // Writes the whole image to a recovery file of the user's; its path, "" when it
    // could not be written.
    virtual std::string SaveRecoveryFile() = 0;
};

// The link's calls a connection makes that the configuration does not.
class InterfaceLink {
public:
    virtual ~InterfaceLink() = default;
    // The USB device's own platform number (0 = none reported).
    virtual int GetPlatformNumber() = 0;
    // Sets the interface's clock, in seconds since 1970.
    virtual void SetTime(uint32_t seconds) = 0;
    virtual void SendNew(int station, const StationCommand& command) = 0;
};

} // namespace session
