// Which configuration menus are usable, and the commands the main window sends to the
// devices itself: factory reset, START/STOP, the datalogger switch, the wizard end, the
// default firing order and the firmware-update items.
#include <QFileInfo>

#include "config/Configuration.h"
#include "config/NamedFields.h"
#include "config/Outputchannels.h"
#include "forms/common/Opcionesavanzadas.h"
#include "link/Uqxcomm.h"
#include "protocol/StationCommands.h"
#include "session/Connection.h"
#include "shell/Umain.h"
#include "shell/UpdateOffer.h"

namespace {

constexpr int kStartFirstPress = 150;
constexpr int kStartHeld = 25;
constexpr int kFactoryResetRepeats = 5;
// Target number that stands for the USB interface in ShowFirmwareUpgrade; the other targets used
// below are station numbers.
constexpr int kUsbDevice = 255;

// Menus and buttons are redrawn only when their state really changes.
template <typename T>
void enableIfChanged(T* c, bool on)
{
    // A null pointer is accepted and skipped. It is a template because both controls and menu
    // items pass through it.
    if (c && c->Enabled() != on)
        c->SetEnabled(on);
}

void showIfChanged(ui::MenuItem* i, bool on)
{
    if (i && i->Visible() != on)
        i->SetVisible(on);
}

} // namespace

// ---- menu enabling

void TFMain::EnableEcuMenus()
{
    if (session::Connection* c = Sessions())
        EnableEcuMenus(c->EcuLockWord(), c->EcuStatusWord(1));
}

void TFMain::EnableEcuMenus(int16_t lockWord, int16_t word39)
{
    // If the canvas lock is taken, the call returns without waiting and the menus keep their state
    // until a later call.
    platform::TryGuard guard(CanvasLock);
    if (!guard.owns())
        return;
    const unsigned word = uint16_t(lockWord);
    // The low four bits are the lock level; bits 12, 13 and 14 close ignition, injection and
    // closed loop separately. With lockWord 0x2001 the level is 1, so the general menus stay open,
    // but bit 13 turns off the injection and AFR menus, and the unlock item is offered.
    const int lock = int(word & 0x0F);
    if (lock < 2) {
        // Injection needs its lock bit clear and injectors on at least one of the two rails.
        const bool injection = !(word & (1u << 13)) && (fields::Rail1Injectors.Get(*Config) != 0 ||
                                                         fields::Rail2Injectors.Get(*Config) != 0);
        enableIfChanged(MBInjectionConfiguration, injection);
        enableIfChanged(MBIgnitionConfiguration, !(word & (1u << 12)) && fields::IgnitionCoilsLow.Get(*Config) != 0);
        if (injection) {
            enableIfChanged(MBAFR, true);
            const bool closedLoop = !(word & (1u << 14)) && fields::ClosedLoopOn.Get(*Config) != 0;
            enableIfChanged(MIConfiguracionAFR, closedLoop);
            enableIfChanged(MIAFR1, closedLoop);
            enableIfChanged(PMAprendizaje, true);
        } else {
            enableIfChanged(MBAFR, false);
        }
        // Curve mode shows the joint table for both rails in place of the two single ones; the
        // other modes do the reverse.
        const bool dualRail = fields::MapModeFuel.Get(*Config) == fields::kMapModeCurves;
        showIfChanged(TablaCombustibleRampas1y2, dualRail);
        showIfChanged(TablaCombustibleRampa1, !dualRail);
        showIfChanged(TablaCombustibleRampa2, !dualRail);
        enableIfChanged(MBBasicConfiguration, true);
        enableIfChanged(MBDragRacing, true);
        enableIfChanged(MBConfig, true);
        enableIfChanged(MTestdeActuadores1, true);
        enableIfChanged(PMAprendizaje, true);
        // The additional-fuel tables stay usable until the engine unit first comes on line.
        if (LinkState(0) == 2) {
            // This method never shows or enables these two items again, even if the link drops
            // later.
            for (ui::MenuItem* i : {PMTablaAdicionalRampa1, PMTablaAdicionalRampa2}) {
                enableIfChanged(i, false);
                showIfChanged(i, false);
            }
        }
    } else {
        // From level 2 upwards the top menus close. The items inside them and the fuel table
        // visibility keep their last state until a pass with a lower level sets them.
        for (ui::Control* c : std::initializer_list<ui::Control*>{MBInjectionConfiguration, MBIgnitionConfiguration, MBAFR,
                                                                  MBBasicConfiguration, MBDragRacing, MBConfig})
            enableIfChanged(c, false);
        enableIfChanged(MTestdeActuadores1, false);
    }
    // Runs for both branches, so the key can be entered while the menus are closed. Level 1 leaves
    // the menus open and still offers it, as does bit 0 of word39 at level 0.
    enableIfChanged(MIngresodeClavedeDesbloqueo, (word39 & 1) != 0 || lock >= 1);
}

void TFMain::EnableEtcMenus()
{
    if (session::Connection* c = Sessions())
        EnableEtcMenus(c->EtcLockWord());
}

void TFMain::EnableEtcMenus(int16_t lockWord)
{
    platform::TryGuard guard(CanvasLock);
    if (!guard.owns())
        return;
    // Same limit as for the engine unit: levels 0 and 1 leave the items usable, 2 to 15 close
    // them.
    const bool usable = (lockWord & 0x0F) < 2;
    for (ui::MenuItem* i : {MAjustes1, MConfiguracionPosicindeReposo1, MConfiguracinAvanzada1, MCalibracinSensores1})
        enableIfChanged(i, usable);
}

// ---- station commands

void TFMain::SendFactoryReset(int station)
{
    if (!Comm)
        return;
    for (int i = 0; i < kFactoryResetRepeats; ++i)
        Comm->SendNew(station, makeFactoryResetCommand());
}

void TFMain::RestoreFactorySettings(int modelCode)
{
    // Without a link both sends do nothing, but the defaults for the model are still restored in
    // Configuration.
    SendFactoryReset(0);
    SendFactoryReset(2);
    Configuration::RestoreDefaultsForModel(modelCode);
}

void TFMain::MReestablishDefaultFactorySettings1Click(QObject*)
{
    if (Message.MessageDlg2(FactoryResetQuestion, TitleText, ui::mtWarning, ui::mbYes | ui::mbNo) != ui::mrYes)
        return;
    // Timer1 stands still while the question below waits and the reset is sent. Each way out from
    // here must start it again.
    Timer1.SetEnabled(false);
    int model = StationInfo[0].Platform;
    // With no platform number for the engine unit, the user chooses the model: yes gives 41, no
    // gives 64. Any other answer leaves without resetting anything.
    if (model == 0) {
        const int answer = Message.MessageDlg2("La configuración por defecto es para RAN300?", TitleText, ui::mtWarning,
                                               ui::mbYes | ui::mbNo);
        if (answer != ui::mrYes && answer != ui::mrNo) {
            Timer1.SetEnabled(true);
            return;
        }
        model = answer == ui::mrYes ? 41 : 64;
    }
    RestoreFactorySettings(model);
    Timer1.SetEnabled(true);
}

void TFMain::SendStart()
{
    if (Comm)
        Comm->SendNew(0, makeStartCommand(kStartFirstPress));
}

void TFMain::SendStartHeld()
{
    if (Comm)
        Comm->SendNew(0, makeStartCommand(kStartHeld));
}

void TFMain::SendStop()
{
    if (Comm)
        Comm->SendNew(0, makeStationCommand(NFH_STOP));
}

void TFMain::SendWizardEnd()
{
    if (Comm)
        Comm->SendNew(0, makeStationCommand(NFH_WIZARD_END));
}

void TFMain::StartStopPressed()
{
    // The first call of a press decides between start and stop, and the two flags hold that choice
    // until release. Later calls only repeat it, so an engine that passes the speed limit during
    // the press does not turn the start into a stop.
    if (StartPressed) {
        SendStartHeld();
        return;
    }
    if (StartRefused) {
        SendStop();
        return;
    }
    const int rpm = Comm ? Comm->liveRaw(livewords::Id::Rpm) : 0;
    cranking_config_t cranking{};
    Config->GetCrankingConfig(&cranking);
    // The limit is stored in tens of rpm: a value of 40 allows a start up to and including 400
    // rpm, and 401 sends a stop. Without a link the speed counts as 0.
    if (10 * int(cranking.cranking_rpm_limit) >= rpm) {
        StartPressed = 1;
        SendStart();
    } else {
        StartRefused = 1;
        SendStop();
    }
}

void TFMain::SB_START_STOPClick(QObject*) { StartStopPressed(); }
void TFMain::SB_START_STOPMouseDown(QObject*) { StartStopPressed(); }

// Releasing the mouse or the key clears both flags, so the next press compares the speed afresh.
void TFMain::SB_START_STOPMouseUp(QObject*) { StartPressed = StartRefused = 0; }
void TFMain::SB_START_STOPKeyUp(QObject*) { StartPressed = StartRefused = 0; }

void TFMain::StopDataloggers()
{
    if (!Comm)
        return;
    // The command goes to all four station numbers without looking at their link state.
    for (int station = 0; station < 4; ++station)
        Comm->SendNew(station, makeDataloggerCommand(false));
}

void TFMain::BT_DATALOGGER_ON_OFFClick(QObject*)
{
    if (!Comm)
        return;
    // The engine unit's status bit decides for all stations. If it is recording, all four are told
    // to stop, even one that was not recording, so they end up being asked for the same state.
    const bool recording = (Comm->GetStationSystemVar(kStationEngine, kVarStatus) & kStatusDataloggerBit) != 0;
    for (int station = 0; station < 4; ++station)
        Comm->SendNew(station, makeDataloggerCommand(!recording));
}

void TFMain::ApplyDefaultFiringOrder(int cylinders)
{
    // The main window's configuration is preferred when FMain is set, even if the call is made on
    // another TFMain.
    ApplyDefaultFiringOrder(cylinders, *(FMain ? FMain->Config : Config));
}

void TFMain::ApplyDefaultFiringOrder(int cylinders, Configuration& target)
{
    struct Order {
        uint16_t w12, w13;
    };
    static const Order orders[] = {
        {0x0001, 0},      {0x0021, 0},      {0x0231, 0},      {0x2431, 0},
        {0x5421, 0x0003}, {0x6351, 0x0042}, {0x7531, 0x0642}, {0x5261, 0x4738},
    };
    // Counts outside 1 to 12 leave the target unchanged.
    if (cylinders < 1 || cylinders > 12)
        return;
    // Rows are indexed by cylinders - 1, so 4 cylinders take orders[3], with w12 0x2431 and w13 0.
    // Counts from 9 to 12 have no row of their own and take the first one.
    const Order o = cylinders > 8 ? orders[0] : orders[cylinders - 1];
    fields::FiringOrderWords[0].Set(target, o.w12);
    fields::FiringOrderWords[1].Set(target, o.w13);
    // The third word is cleared so that nothing of an earlier order remains in it.
    fields::FiringOrderWords[2].Set(target, 0);
}

// ---- firmware-update items

void TFMain::runFirmwareItem(FirmwareOffer* thread, int station, ui::Label* panel, bool interfaceItem, bool reportView,
                             int target)
{
    // Only advice, shown when the engine unit is on line; the update goes on after the box closes.
    if (interfaceItem && Sessions() && Sessions()->StationLinkState(0) == 2)
        Message.MessageDlg2("Para la actualización del RAN100/RAN150, se recomienda quitar el contacto del vehículo.",
                            "Proceso para actualizar el Firmware RAN100/150", ui::mtWarning, ui::mbOK);
    // An offer whose version is 0 counts as none. The user then picks a file and
    // ShowFirmwareUpgrade gets a null offer; with a real offer the file dialog is skipped.
    FirmwareOffer* offered = thread && thread->GetAvailableVersion() != 0 ? thread : nullptr;
    if (!offered) {
        DAbrirFirmware.InitialDir = TOpcionesAvanzadas::DialogFolder(Options->PathFirmware());
        if (reportView)
            DAbrirFirmware.ReportView = true;
        // Cancelling leaves before any timer is stopped or any station is sent to its boot loader.
        if (!DAbrirFirmware.Execute())
            return;
        Options->SetPathFirmware(QFileInfo(DAbrirFirmware.FileName).absolutePath());
    }
    // The timers stop before the boot loader command and start again only after
    // ShowFirmwareUpgrade returns. Timer2 keeps running when the interface itself is updated.
    Timer1.SetEnabled(false);
    if (!interfaceItem)
        Timer2.SetEnabled(false);
    if (station >= 0) {
        if (session::Connection* c = Sessions())
            c->EnterBootLoader(station);
        if (panel)
            panel->SetCaption("N.F.");
    }
    if (ShowFirmwareUpgrade)
        ShowFirmwareUpgrade(target, offered);
    // The window may have been closed during the update; the timers then stay stopped.
    if (Closed())
        return;
    if (!interfaceItem)
        Timer2.SetEnabled(true);
    Timer1.SetEnabled(true);
}

void TFMain::SM_UPDATE_QXLUMClick(QObject*)
{
    // If the USB device reports a known model code, the update targets the USB device instead of
    // station 0. The boot loader request still goes to station 0 in both cases.
    const int target = isKnownModelCode(UsbPlatform()) ? kUsbDevice : 0;
    runFirmwareItem(EcuUpgrade, 0, SP_Master, false, true, target);
}

void TFMain::SM_UPDATE_ETCClick(QObject*) { runFirmwareItem(EtcUpgrade, 2, SP_ETC, false, false, 2); }

void TFMain::SM_UPDATE_QXCONNECTClick(QObject*)
{
    // Station -1 skips the boot loader request and the N.F. caption, so no panel is needed.
    runFirmwareItem(PanelUpgrade, -1, nullptr, true, false, kUsbDevice);
}

void TFMain::SM_UPDATE_GBXClick(QObject*) { runFirmwareItem(GbxUpgrade, 3, SP_GBOX, false, false, 3); }
