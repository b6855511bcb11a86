#pragma once

#include <memory>
#include <string>
#include <vector>
// The main window: the host of every form (forms see it only as their FormHost).  It
// owns the device link, the main Configuration, the preferences, the update and
// firmware threads, the skin and the shared message box and file dialogs, and runs the
// three timers that drive the connection machines, the deferred warnings and the
// active-host claim.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <QPointer>
#include <QStringList>

#include "config/RecordTypes.h"

namespace fields {
struct NamedField;
}
#include "forms/common/FormHost.h"
#include "forms/common/Forms.h"
#include "platform/Locks.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"
#include "ui/Gauges.h"
#include "ui/Menus.h"
#include "ui/Skin.h"
#include "ui/Timer.h"

class Configuration;
class TOpcionesAvanzadas;
namespace session {
class Connection;
}
class TQxComm;
class UpdateOffer;
class FirmwareOffer;
class DashboardSource;
class TDashboard;

class TFMain : public ui::Form, public FormHost {
    Q_OBJECT
public:
    TFMain();
    ~TFMain() override;

    // ---- owned objects
    Configuration* Config = nullptr;
    // The device link (the forms get only its narrow side, DeviceLink).
    TQxComm* Comm = nullptr;
    // The program's update offer: the thread made at creation, or a test's stand-in.
    UpdateOffer* Download = nullptr;
    // The program turns these on; tests that build a main window leave the update and
    // firmware threads off, so no test reaches out to the network or the firmware folder.
    static bool StartBackgroundThreads;
    // The link the window creates; tests hand in one over their own simulator.
    static std::function<std::unique_ptr<TQxComm>()> LinkFactory;
    QString FileName;

    // ---- the start button
    uint8_t StartPressed = 0;
    uint8_t StartRefused = 0;

    // ---- timers
    ui::Timer Timer1{66, false};
    ui::Timer Timer2{1000, false};
    ui::Timer Timer3{2500, false};

    // Saves the whole configuration under a new name (the close-time save).
    std::function<bool(const QString& path)> SaveSettingsAs;
    // Shows the firmware-upgrade dialog modally for a target station (255 = the USB
    // device) with the thread whose offered firmware it installs, or none when the user
    // picked a file (then in DAbrirFirmware.FileName).  Set by the dialog's module.
    std::function<void(int target, FirmwareOffer* thread)> ShowFirmwareUpgrade;

    // A menu, menu item, tool-bar button or status panel by the name the window gives
    // it; null unless the window has exactly one of that name and type.
    template <class T = ui::MenuItem>
    T* Named(const char* name) const
    {
        const QList<T*> found = findChildren<T*>(QLatin1String(name));
        return found.size() == 1 ? found.front() : nullptr;
    }

    // ---- the warnings shown one at a time on the slow tick
    enum class DeferredWarning { InterfaceFirmware, EcuFirmware, EtcFirmware, GbxFirmware, Review };
    void SetWarning(DeferredWarning warning, bool pending);
    bool WarningPending(DeferredWarning warning) const;

    // The firmware offers the tools menu shows (the threads made at creation, or a
    // test's stand-ins; null for none).
    void UseFirmwareOffers(FirmwareOffer* ecu, FirmwareOffer* panel, FirmwareOffer* etc, FirmwareOffer* gbx);

    // ---- shared routines
    int ShowError(const QString& caption, const QString& text) override;
    void UpdateTitle();
    void SetFileName(const QString& name);
    void SetModified(bool modified);

    // ---- life cycle
    void FormCreate(QObject* sender);
    void FormCloseQuery(QObject* sender, bool& canClose);
    void FormClose(QObject* sender, ui::CloseAction& action);
    void FormKeyDown(QObject* sender, int& key, ui::ShiftState shift) override;
    void Timer1Timer(QObject* sender);
    void Timer2Timer(QObject* sender);

    // ---- steps built with their own modules; each is called where the tick needs it
    void ClearDashboard();
    void LoadCustomImages();
    // The menus as the station's words allow them: the engine unit's lock word and live
    // word 39, the throttle module's lock word; without them, as the sessions hold them.
    void EnableEcuMenus();
    void EnableEcuMenus(int16_t lockWord, int16_t word39);
    void EnableEtcMenus();
    void EnableEtcMenus(int16_t lockWord);
    void StartStopPressed();
    void SendAccessCode(int station, int code) override;

    // ---- firmware items of the tools menu
    // Caption of a firmware item: the prefix and the version "%x.%2.2x" when one is
    // offered, the plain name for 0.
    static QString FirmwareItemCaption(const QString& prefix, const QString& plain, int version);
    void UpdateFirmwareItems();

    // ---- menu handlers
    void Abrir1Click(QObject* sender);
    // A file that a second start of the program handed over: opened as File > Open opens
    // the chosen file, or, when this copy cannot now, the user is told which and why.
    void OpenHandedOverFile(const QString& file);
    void Guardar2Click(QObject* sender);
    void GuardarComo2Click(QObject* sender);
    void MIngresodeClavedeDesbloqueoClick(QObject* sender);
    void MPreferencias1Click(QObject* sender);
    void MReestablishDefaultFactorySettings1Click(QObject* sender);
    void SM_UPDATE_QXLUMClick(QObject* sender);
    void TablaCombustibleRampas1y2Click(QObject* sender);
    // Ticks each cable of the simulation's menu that is plugged.
    void ShowSimulatedCables();

    // ---- seams to the modules the main window drives
    int LinkState(int station);
    void KeepActiveHost(int station);

    // Shows the form created for a global; nothing when it was not created.
    static void ShowFormNamed(const QString& name);
    void ShowForm(const QString& global) override { ShowFormNamed(global); }

    // ---- connection machines, upload display and access codes: the stations' sessions,
    // which the window shows (UmainConnection.cpp)
    session::Connection* Sessions();
    // Before a download replaces unsaved changes, they go to a settings file in the
    // user's data folder; its path, or "" when it could not be written.
    QString SaveRecoveryFile();
    // The status line's progress bar (the dashboard's SGPROGRESS), null until it exists.
    ui::TiThermometer* ProgressBar();
    void ShowProgress(uint32_t color, int position);
    void HideProgress();

    // ---- settings-file commands (UmainFile.cpp)
    static QString StripQuotes(const QString& commandLine);
    bool SaveFileAs(const QString& path);

    // ---- device commands (UmainMenus.cpp)
    void SendStop() override;
    void ApplyDefaultFiringOrder(int cylinders);
    // The same order written through another edit context (a form's, so its Cancel
    // puts the old order back).
    void ApplyDefaultFiringOrder(int cylinders, Configuration& target) override;
    void BT_DATALOGGER_ON_OFFClick(QObject* sender);
    void SB_START_STOPMouseDown(QObject* sender);
    void SB_START_STOPMouseUp(QObject* sender);
    // The window has closed: its link and threads are ended (a close can arrive while a
    // modal dialog runs, as when the session ends).
    bool Closed() const { return threadsClosed_; }

private:
    // The dashboard is built into the window and fed from it by its own module.
    friend std::unique_ptr<DashboardSource> makeMainWindowDashboardSource(TFMain& window);
    friend TDashboard* attachDashboard(TFMain& window);
    friend TDashboard* dashboardOf(TFMain& window);
    class DashboardFeed;
    // The window as the view the stations' sessions report to.
    class ConnectionView;

    // ---- steps, handlers and seams only the window itself calls
    void LoadTexts();
    void Timer3Timer(QObject* sender);
    void OpenCommandLineFile();
    // Asks about unsaved changes before they are replaced; false when the user keeps them.
    bool MayReplaceUnsavedChanges();
    void OpenChosenSettingsFile(const QString& chosen);
    void CreateDownload();
    void CreateFirmwareThreads();
    void spDynamicSkinFormChangeSkinData(QObject* sender);
    void MILanguageSelect(QObject* sender);
    void Salir1Click(QObject* sender);
    void MBBasicConfigurationClick(QObject* sender);
    void Diagnosis1Click(QObject* sender);
    void CheckforUpgrades1Click(QObject* sender);
    void Manual1Click(QObject* sender);
    void SM_UPDATE_ETCClick(QObject* sender);
    void SM_UPDATE_QXCONNECTClick(QObject* sender);
    void SM_UPDATE_GBXClick(QObject* sender);
    void MIAdvanceMapClick(QObject* sender);
    void AFR1Click(QObject* sender);
    void MGBOX_CalibracionSensoresClick(QObject* sender);
    // The link: created running at creation, asked to close and joined at exit.
    void CreateLink();
    void CloseLink();
    // The interface is connected but this user may not open it (the discovery tells it
    // once): one message box with the advice, and the status line says so while the link
    // stays closed.
    void TellUsbAccessDenied();
    // The status line's text with the interface off line.
    QString DisconnectedCaption() const;
    // The stations whose pending changes cannot go out because another host holds
    // them, by name; "" when there are none or some other pending change can still go.
    QString PendingHeldElsewhere();
    int UsbPlatform();
    // The configuration name stored in the image ("" when none).
    QString ConfigurationName() const;
    // The stations' sessions, made with the link on the window's Configuration
    // (UmainConnection.cpp).
    void CreateSessions();
    // A name typed without extension gets the one the Open dialog lists.
    static QString WithSettingsExtension(const QString& path);
    void ShowReviewWarning();
    // The save dialog, the replace question and the save of the whole configuration,
    // as the close and open questions offer it; true when it was saved.
    bool SaveWholeConfiguration();
    void SendFactoryReset(int station);
    void RestoreFactorySettings(int modelCode);
    void SendStart();
    void SendStartHeld();
    void SendWizardEnd();
    void StopDataloggers();
    void SB_START_STOPClick(QObject* sender);
    void SB_START_STOPKeyUp(QObject* sender);

    // ---- texts (the title, open and save errors and the overwrite question: the host's)
    QString SaveQuestionText;
    QString OpenTitle;
    // The status bar's text while a unit is on line, set on every tick: translated once
    // for each language.
    QString OnLineText;
    QString FactoryResetQuestion;
    QString& ReplaceQuestion = OverwriteText;
    uint8_t Modified = 0;

    FirmwareOffer* EcuUpgrade = nullptr;
    FirmwareOffer* PanelUpgrade = nullptr;
    FirmwareOffer* EtcUpgrade = nullptr;
    FirmwareOffer* GbxUpgrade = nullptr;
    ui::OpenDialog DAbrir;
    ui::SaveDialog DGuardar;
    ui::OpenDialog DAbrirFirmware;

    // ---- state shared with the dashboard
    QStringList LanguageCodes;
    QStringList LanguageNames;
    int DashWord17 = 21;
    int DashWord18 = 21;
    uint8_t WarnInterfaceFirmware = 0;
    uint8_t WarnEcuFirmware = 0;
    uint8_t WarnEtcFirmware = 0;
    uint8_t WarnGbxFirmware = 0;
    uint8_t WarnReview = 0;
    pressure_sensor_config_t OilPressureCalibration{};
    pressure_sensor_config_t FuelPressureCalibration{};
    // The window's drawing lock: the dashboard and menu routines only try it.
    platform::RecursiveLock CanvasLock;
    bool UsbAccessDenied = false;
    QPointer<ui::TiThermometer> progressBar_; // found once: every tick asks for it
    // The dashboard's steps inside the machines and the upload display; the dashboard
    // sets them when it is built.
    std::function<void()> OnUpdateDashboard, OnUpdateDatalogGauge, OnConfigurationRanges;

    // ---- the window's parts, by the names they have on screen
    // ---- status line
    ui::Label* StatusComm;
    ui::Label* SP_Connect;
    ui::Label* SP_Master;
    ui::Label* SP_ETC;
    ui::Label* SP_GBOX;
    // Where the dashboard's gauges and displays go.
    ui::Panel* Dashboard;

    // ---- tool bar and menus
    ui::Button* SB_START_STOP = nullptr;
    ui::PopupMenu *MArchivo, *MConfiguracion, *MAyuda, *MTools, *PMInjection, *PMIgnition, *PMAFR, *MDragRacing,
        *M_ETC, *M_GBOX;
    ui::MenuButton *spSkinMenuButton1, *MBBasicConfiguration, *MBIgnitionConfiguration, *MBInjectionConfiguration,
        *MBAFR, *MBDragRacing, *MBConfig, *spSkinMenuButton4, *MB_ETC, *MbHelp, *MB_GBOX;
    // The simulation's own menu: the cable of each simulated device, ticked while plugged.
    ui::PopupMenu* M_SIM;
    ui::MenuButton* MB_SIM;
    ui::MenuItem *MSIM_Interface, *MSIM_Ecu, *MSIM_Etc, *MSIM_Gbx;
    ui::MenuItem *Abrir1, *Guardar2, *GuardarComo2, *Salir1;
    ui::MenuItem *ConfiguracinAdicional1, *SensoresdePresin1, *Arranque2, *RalentMarchaLenta1, *Seguridad1,
        *IACControldeentradadeAire1, *VVTLevaVariable1, *ConfigurarEntradasGenerales1,
        *ConfigurarSupervisionesyAlarmas1, *ConfigurarAcciones1, *ConfigurarControlSalidasBombadeNaftaeInyectores1,
        *ConfiguracindelDatalogger1, *MSecuritySeparator, *FiltrosEntradasAnalogicasAvanzado1, *MSecurity;
    ui::MenuItem *Manual1, *CheckforUpgrades1, *N10, *SMLanguage;
    ui::MenuItem *MDiagnosis1, *MTestdeActuadores1, *Osciloscopio1, *DataLogger1, *DataLogger21,
        *MReestablishDefaultFactorySettings1, *FirmwareUpgrade2, *SM_UPDATE_QXLUM, *SM_UPDATE_GBX, *SM_UPDATE_ETC,
        *SM_UPDATE_QXCONNECT, *MPreferencias1, *MIngresodeClavedeDesbloqueoSeparator, *MIngresodeClavedeDesbloqueo;
    ui::MenuItem *Arranque3, *MIInjectionConfiguration, *Cutoff1, *TablaCombustibleRampas1y2, *TablaCombustibleRampa1,
        *TablaCombustibleRampa2, *MIColdCorrection, *CompensacionComplementaria1, *CompensacinpostArranque1,
        *Avanzados1, *Avanzados2, *PMTablaAdicionalRampa1, *PMTablaAdicionalRampa2;
    ui::MenuItem *MIIgnitionConfiguration, *MIAdvanceMap, *Compensaciones1, *iempodeCarga1, *N16, *AjusteporPresets1,
        *AjustesAvanzados1;
    ui::MenuItem *MIConfiguracionAFR, *MIAFR1, *PMAprendizaje;
    ui::MenuItem *MenuItem3, *CalentamientodeGomas1, *PowerShiftNitro1, *Boostcontrol1, *Nitro1;
    ui::MenuItem *MAjustes1, *MConfiguracionPosicindeReposo1, *ConfiguracinControldeRalent1, *MConfiguracinAvanzada1,
        *MCalibracinSensores1, *Diagnostico1;
    ui::MenuItem *MGBOX_ConfiguracionInicial, *MGBOX_CalibracionSensores, *MGBOX_Diagnosis;

    void buildWindow();
    void buildMenus();
    ui::MenuItem* item(ui::PopupMenu* menu, const char* name, const QString& caption,
                       void (TFMain::*handler)(QObject*) = nullptr);
    ui::MenuItem* formItem(ui::PopupMenu* menu, const char* name, const QString& caption, const char* form);
    ui::MenuItem* subItem(ui::MenuItem* parent, const char* name, const QString& caption,
                          void (TFMain::*handler)(QObject*) = nullptr);
    void showMapEditor(const fields::NamedField& mode, const char* table, const char* curve);
    void runFirmwareItem(FirmwareOffer* thread, int station, ui::Label* panel, bool interfaceItem, bool reportView,
                         int target);
    static uint8_t TFMain::*warningFlag(DeferredWarning warning);
    void closeThreads();

    std::unique_ptr<Configuration> config_;
    std::unique_ptr<TOpcionesAvanzadas> options_;
    std::shared_ptr<TQxComm> comm_;
    std::unique_ptr<FormLink> formLink_;
    bool threadsClosed_ = false;

    std::unique_ptr<UpdateOffer> ownedDownload_;
    std::vector<std::unique_ptr<FirmwareOffer>> ownedUpgrades_;
    // The sessions, their view and their link calls; ended before the link and the
    // Configuration they work on.
    struct SessionParts;
    struct SessionPartsDeleter {
        void operator()(SessionParts* parts) const;
    };
    std::unique_ptr<SessionParts, SessionPartsDeleter> sessions_;
};

// The one main window, as the shell names it (the forms see it only as their Host).
extern TFMain* FMain;

// Globals of the main-window module.
extern uint8_t timer1Busy, timer2Busy;
extern int ecuOfferedVersion, panelOfferedVersion, etcOfferedVersion, gbxOfferedVersion;
// Puts the module globals back to their start values (each start of the main window).
void resetMainWindowGlobals();
