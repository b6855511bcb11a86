/*
 * Builds and runs the main window: toolbar, menus, dashboard and status bar, with three timers
 * that keep it alive. Timer1 and Timer2 advance the session object; Timer2 also shows pending
 * warnings, offers a downloaded installer and refreshes the firmware menu items, while Timer3
 * repeats the claim on two stations. Menu entries mostly open other forms by name. Closing first
 * passes FormCloseQuery, which can refuse, and then FormClose and closeThreads, which end the
 * firmware threads, the link and the update thread in that order.
 */
#include "shell/Umain.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QUrl>
#include <QVBoxLayout>

#include "config/Configuration.h"
#include "config/Download.h"
#include "config/Image.h"
#include "config/NamedFields.h"
#include "config/Outputchannels.h"
#include "forms/common/Opcionesavanzadas.h"
#include "forms/common/ProgramStrings.h"
#include "forms/common/Resources.h"
#include "forms/common/Uconfigkeyinput.h"
#include "protocol/Protocol.h"
#include "session/Connection.h"
#include "shell/Dashboard.h"
#include "shell/Uinternetupgrade.h"
#include "shell/UmainSimulation.h"
#include "shell/UpdateOffer.h"
#include "ui/Translation.h"

// Set by the constructor and cleared by the destructor, so code outside the window, such as the
// update dialog, has to test it for null.
TFMain* FMain = nullptr;

// Re-entry guards of the Timer1 and Timer2 handlers. They are needed because a message box opened
// by a handler runs its own event loop, in which the same timer can fire again.
uint8_t timer1Busy = 0, timer2Busy = 0;
// Firmware version last seen for each device, compared in UpdateFirmwareItems. A value of -1
// stands for none seen yet, and is also what a thread reports before its news file has been read.
int ecuOfferedVersion = -1, panelOfferedVersion = -1, etcOfferedVersion = -1, gbxOfferedVersion = -1;

// These globals outlive the window. Without the reset, a second window would inherit a busy flag
// or versions counted as already shown, and its menu captions would not be written.
void resetMainWindowGlobals()
{
    timer1Busy = timer2Busy = 0;
    ecuOfferedVersion = panelOfferedVersion = etcOfferedVersion = gbxOfferedVersion = -1;
}

namespace {

const QString kUploadPendingText = QStringLiteral("Se estám enviando ajustes al RAN200/300. Por favor espere.");
const QString kManualUrl = QStringLiteral("https://www.velkoran.com/docs/index.html");

// Ties a pending warning to its message. The strings are UTF-8 and are decoded only when Timer2
// shows them.
struct DeferredWarningText {
    TFMain::DeferredWarning warning;
    const char* caption;
    const char* text;
};

// The row order is the order in which warnings pending at the same time appear, one box after
// another.
const DeferredWarningText kDeferredWarnings[] = {
    {TFMain::DeferredWarning::InterfaceFirmware, "Actualización de Firmware RAN100/150 Importante",
     "Es necesario actualizar el firmware del RAN100/150 a la última versión.\nPara proceder, seleccionar el menú "
     "\"Herramientas\", luego hacer click en \"Actualizacion de Firmware\", y finalmente seleccionar \"RAN100/150 "
     "(Interf./Panel)\"."},
    {TFMain::DeferredWarning::EcuFirmware, "Actualización de Firmware RAN200/300 Importante",
     "Es necesario actualizar el firmware del RAN200/3xx a la última versión para poder utilizar correctamente todas "
     "las prestaciones implementadas en esta nueva versión de Software.\nPara proceder, seleccionar el menú "
     "\"Herramientas\", luego hacer click en \"Actualizacion de Firmware\", y finalmente seleccionar \"RAN200/300 "
     "(ECU)\"."},
    {TFMain::DeferredWarning::EtcFirmware, "Actualización de Firmware RAN180 Importante",
     "Es necesario actualizar el firmware del RAN-180 ETC a la última versión para poder utilizar correctamente todas "
     "las prestaciones implementadas en esta nueva versión de Software.\nPara proceder, seleccionar el menú "
     "\"Herramientas\", luego hacer click en \"Actualizacion de Firmware\", y finalmente seleccionar \"RAN180 "
     "(ETC)\"."},
    {TFMain::DeferredWarning::GbxFirmware, "Actualización de Firmware RAN190 Importante",
     "Es necesario actualizar el firmware del RAN-190 Gear Box Controller a la última versión para poder utilizar "
     "correctamente todas las prestaciones implementadas en esta nueva versión de Software.\nPara proceder, "
     "seleccionar el menú \"Herramientas\", luego hacer click en \"Actualizacion de Firmware\", y finalmente "
     "seleccionar \"RAN190 (G-BOX)\"."},
    {TFMain::DeferredWarning::Review, "Es necesario revisar la configuración",
     "Con la última actualización, hay nuevas prestaciones que recomendamos revisar:\n - Inyección -> Arranque\n - "
     "Inyección -> Compensaciones\n - Inyección -> Compensación Complementaria\n - Encendido -> Tiempo de Carga"},
};

} // namespace

// The order of steps matters. FMain and Host are set first because code called from here may look
// the window up through them. buildWindow has to come before buildMenus, which needs the toolbar,
// and FormCreate uses the controls of both. The timers start last, so no tick meets a half-built
// window.
TFMain::TFMain() : ui::Form("FMain")
{
    FMain = this;
    Host = this;
    ui::Form::SetMainForm(this);
    resetMainWindowGlobals();
    KeyPreview = true;
    // Customised hints with only the title leave out the minimise, maximise and close buttons, so
    // the usual way out is the exit entry of the File menu, which calls Close.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    SetClientSize(1024, 700);
    buildWindow();
    buildMenus();

    OnCloseQuery = [this](QObject* s, bool& can) { FormCloseQuery(s, can); };
    OnClose = [this](QObject* s, ui::CloseAction& a) { FormClose(s, a); };
    OnKeyDown = [this](QObject* s, int& key, ui::ShiftState shift) { FormKeyDown(s, key, shift); };
    // Letting F10 go ends its START/STOP press, wherever the focus is.
    OnKeyUp = [this](QObject*, int& key, ui::ShiftState) {
        if (key == ui::VK_F10)
            SB_START_STOPKeyUp(SB_START_STOP);
    };
    OnSkinChanged = [this](QObject* s) { spDynamicSkinFormChangeSkinData(s); };
    Timer1.OnTimer = [this](QObject* s) { Timer1Timer(s); };
    Timer2.OnTimer = [this](QObject* s) { Timer2Timer(s); };
    Timer3.OnTimer = [this](QObject* s) { Timer3Timer(s); };

    FormCreate(this);
    spSkinData1->Apply();

    Timer1.SetEnabled(true);
    Timer2.SetEnabled(true);
    Timer3.SetEnabled(true);
}

// Covers a window destroyed without having been closed; after a normal close, closeThreads returns
// at once. The globals are cleared only if they still point to this window, so a newer one keeps
// its registration.
TFMain::~TFMain()
{
    Timer1.SetEnabled(false);
    Timer2.SetEnabled(false);
    Timer3.SetEnabled(false);
    closeThreads();
    if (FMain == this)
        FMain = nullptr;
    if (Host == this)
        Host = nullptr;
}

// Stacks toolbar, dashboard and status bar in one column. Only the dashboard has a stretch factor,
// so it takes the extra height when the window grows. The toolbar stays empty here and is filled
// by buildMenus, which finds it by its object name; the name must be the same in both places.
void TFMain::buildWindow()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* toolBar = new QWidget(this);
    toolBar->setObjectName("spSkinToolBar1");
    // A layout constructed with a widget installs itself on that widget, which then owns it. No
    // pointer is kept, and later code reaches it through layout().
    new QHBoxLayout(toolBar);
    toolBar->layout()->setContentsMargins(2, 2, 2, 2);
    column->addWidget(toolBar);
    Dashboard = new ui::Panel(this);
    Dashboard->setObjectName("Dashboard");
    column->addWidget(Dashboard, 1);
    attachDashboard(*this);
    auto* statusBar = new QWidget(this);
    statusBar->setObjectName("spSkinStatusBar1");
    auto* status = new QHBoxLayout(statusBar);
    status->setContentsMargins(4, 2, 4, 2);
    StatusComm = new ui::Label(statusBar);
    SP_Connect = new ui::Label(statusBar);
    SP_Master = new ui::Label(statusBar);
    SP_ETC = new ui::Label(statusBar);
    SP_GBOX = new ui::Label(statusBar);
    StatusComm->setObjectName("StatusComm");
    SP_Connect->setObjectName("SP_Connect");
    SP_Master->setObjectName("SP_Master");
    SP_ETC->setObjectName("SP_ETC");
    SP_GBOX->setObjectName("SP_GBOX");
    // The factors 2, 1, 1, 1, 1 aim to give StatusComm two sixths of the width and each station
    // label one sixth.
    status->addWidget(StatusComm, 2);
    status->addWidget(SP_Connect, 1);
    status->addWidget(SP_Master, 1);
    status->addWidget(SP_ETC, 1);
    status->addWidget(SP_GBOX, 1);
    column->addWidget(statusBar);

    DAbrir.Filter = DGuardar.Filter = "Velkoran Configuration Files (*.vkran) |*.vkran";
    DAbrir.ReportView = DGuardar.ReportView = true;
    DAbrirFirmware.Title = "Open Firmware Upgrade File";
    DAbrirFirmware.Filter = "QxLum Firmware Upgrade Files (*.upd) |*.upd";
}

// Creates an entry belonging to the window and appends it, so the order of calls is the order on
// screen. With a null handler no click action is set, and a caller such as formItem can assign its
// own.
ui::MenuItem* TFMain::item(ui::PopupMenu* menu, const char* name, const QString& caption,
                           void (TFMain::*handler)(QObject*))
{
    auto* i = new ui::MenuItem(this, name, caption);
    if (handler)
        i->OnClick = [this, handler](QObject* s) { (this->*handler)(s); };
    menu->Add(i);
    return i;
}

// Adds an entry that opens a form. The form is looked up on each click, not while the menu is
// built, so it need not exist yet at this point. The name is copied into the lambda as a QString.
ui::MenuItem* TFMain::formItem(ui::PopupMenu* menu, const char* name, const QString& caption, const char* form)
{
    auto* i = item(menu, name, caption);
    const QString formName = QString::fromLatin1(form);
    i->OnClick = [formName](QObject*) { ShowFormNamed(formName); };
    return i;
}

// Works like item, but hangs the entry below another entry. It serves the firmware submenu here
// and the language list in FormCreate.
ui::MenuItem* TFMain::subItem(ui::MenuItem* parent, const char* name, const QString& caption,
                              void (TFMain::*handler)(QObject*))
{
    auto* i = new ui::MenuItem(this, name, caption);
    if (handler)
        i->OnClick = [this, handler](QObject* s) { (this->*handler)(s); };
    parent->Add(i);
    return i;
}

// Creates all popup menus first, because the toolbar buttons made near the end take them as
// arguments. FormCreate later translates the captions, shows some entries hidden here and adds the
// languages.
void TFMain::buildMenus()
{
    MArchivo = new ui::PopupMenu(this, "MArchivo");
    Abrir1 = item(MArchivo, "Abrir1", "&Open", &TFMain::Abrir1Click);
    item(MArchivo, "N7", "-");
    Guardar2 = item(MArchivo, "Guardar2", "&Save", &TFMain::Guardar2Click);
    GuardarComo2 = item(MArchivo, "GuardarComo2", "Save &As", &TFMain::GuardarComo2Click);
    item(MArchivo, "N5", "-");
    Salir1 = item(MArchivo, "Salir1", "E&xit", &TFMain::Salir1Click);

    MConfiguracion = new ui::PopupMenu(this, "MConfiguracion");
    // A shorthand that is pointed at several menus in turn. An entry added through it lands in
    // whichever menu was assigned last, so moving a block of calls can move its entries to another
    // menu.
    auto* m = MConfiguracion;
    ConfiguracinAdicional1 = formItem(m, "ConfiguracinAdicional1", "Sensores/Salida RPM/Electro Ventiladores",
                                      "FConfiguracionAdicional");
    SensoresdePresin1 = formItem(m, "SensoresdePresin1", "Sensores de Presión", "FConfiguracionSensoresDePresion");
    item(m, "N15", "-");
    Arranque2 = formItem(m, "Arranque2", "Arranque", "FConfiguracionEnArranque");
    RalentMarchaLenta1 = formItem(m, "RalentMarchaLenta1", "Ralentí / Marcha Lenta", "FConfiguracionInyeccionRalenti");
    item(m, "N20", "-");
    Seguridad1 = formItem(m, "Seguridad1", "Seguridad", "FConfiguracionSeguridad");
    item(m, "N12", "-");
    IACControldeentradadeAire1 =
        formItem(m, "IACControldeentradadeAire1", "IAC (Control de entrada de Aire)", "FConfiguracionIAC");
    item(m, "N14", "-");
    VVTLevaVariable1 = formItem(m, "VVTLevaVariable1", "VVT (Leva Variable)", "FConfiguracionVVT");
    item(m, "N21", "-");
    ConfigurarEntradasGenerales1 =
        formItem(m, "ConfigurarEntradasGenerales1", "Configurar Entradas Generales", "FConfiguracionSensores");
    ConfigurarSupervisionesyAlarmas1 =
        formItem(m, "ConfigurarSupervisionesyAlarmas1", "Configurar Supervisiones", "FConfiguracionSupervision");
    ConfigurarAcciones1 = formItem(m, "ConfigurarAcciones1", "Configurar Acciones", "FConfiguracionAccion");
    ConfigurarControlSalidasBombadeNaftaeInyectores1 =
        formItem(m, "ConfigurarControlSalidasBombadeNaftaeInyectores1",
                 "Salidas Control Alimentación Bomba de Nafta y Bobinas/Inyectores",
                 "FConfiguracionSalidasBombaInyectoresBobinas");
    item(m, "N4", "-");
    ConfiguracindelDatalogger1 =
        formItem(m, "ConfiguracindelDatalogger1", "Configuración del Datalogger", "FDataloggerConfiguration");
    MSecuritySeparator = item(m, "MSecuritySeparator", "-");
    FiltrosEntradasAnalogicasAvanzado1 = formItem(m, "FiltrosEntradasAnalogicasAvanzado1",
                                                  "Filtros Entradas Analogicas (Avanzado)",
                                                  "FConfiguracionAvanzadaFiltros");
    item(m, "N22", "-");
    MSecurity = formItem(m, "MSecurity", "Seguridad de Acceso a la Configuación", "FConfiguracionBloqueo");
    // Hidden only during construction: FormCreate shows these two, and the unlock-key entry with
    // its separator, after translating the window.
    MSecuritySeparator->SetVisible(false);
    MSecurity->SetVisible(false);

    MAyuda = new ui::PopupMenu(this, "MAyuda");
    Manual1 = item(MAyuda, "Manual1", "&Documentación Online", &TFMain::Manual1Click);
    item(MAyuda, "N1", "-");
    CheckforUpgrades1 = item(MAyuda, "CheckforUpgrades1", "Check for &Updates", &TFMain::CheckforUpgrades1Click);
    N10 = item(MAyuda, "N10", "-");
    SMLanguage = item(MAyuda, "SMLanguage", "&Language");
    N10->SetVisible(false);
    SMLanguage->SetVisible(false);

    MTools = new ui::PopupMenu(this, "MTools");
    m = MTools;
    MDiagnosis1 = item(m, "MDiagnosis1", "&Diagnosis", &TFMain::Diagnosis1Click);
    MTestdeActuadores1 = formItem(m, "MTestdeActuadores1", "Test de Actuadores", "FTestActuadores");
    item(m, "N17", "-");
    Osciloscopio1 = formItem(m, "Osciloscopio1", "&Osciloscopio", "FOscilloscope");
    item(m, "N25", "-");
    DataLogger1 = formItem(m, "DataLogger1", "Data-Logger 1", "FRegistros");
    DataLogger21 = formItem(m, "DataLogger21", "Data-Logger 2", "FRegistros2");
    item(m, "N18", "-");
    MReestablishDefaultFactorySettings1 = item(m, "MReestablishDefaultFactorySettings1",
                                               "Re-establish &Default Factory Settings",
                                               &TFMain::MReestablishDefaultFactorySettings1Click);
    item(m, "N19", "-");
    FirmwareUpgrade2 = item(m, "FirmwareUpgrade2", "Firmware Upgrade");
    SM_UPDATE_QXLUM = subItem(FirmwareUpgrade2, "SM_UPDATE_QXLUM", "RAN200/300 (ECU)", &TFMain::SM_UPDATE_QXLUMClick);
    SM_UPDATE_GBX = subItem(FirmwareUpgrade2, "SM_UPDATE_GBX", "RAN190 (GBOX)", &TFMain::SM_UPDATE_GBXClick);
    SM_UPDATE_ETC = subItem(FirmwareUpgrade2, "SM_UPDATE_ETC", "RAN180 (ETC)", &TFMain::SM_UPDATE_ETCClick);
    SM_UPDATE_QXCONNECT = subItem(FirmwareUpgrade2, "SM_UPDATE_QXCONNECT", "RAN100/150 (Interface/Panel)",
                                  &TFMain::SM_UPDATE_QXCONNECTClick);
    // Kept off until FormCreate has set up the update download. From then on UpdateFirmwareItems
    // decides on each pass from the state of the links.
    for (ui::MenuItem* fw : {SM_UPDATE_QXLUM, SM_UPDATE_GBX, SM_UPDATE_ETC, SM_UPDATE_QXCONNECT})
        fw->SetEnabled(false);
    item(m, "N9", "-");
    MPreferencias1 = item(m, "MPreferencias1", "&Preferencias", &TFMain::MPreferencias1Click);
    MIngresodeClavedeDesbloqueoSeparator = item(m, "MIngresodeClavedeDesbloqueoSeparator", "-");
    MIngresodeClavedeDesbloqueo = item(m, "MIngresodeClavedeDesbloqueo", "Ingreso de Clave de Desbloqueo",
                                       &TFMain::MIngresodeClavedeDesbloqueoClick);
    MIngresodeClavedeDesbloqueoSeparator->SetVisible(false);
    MIngresodeClavedeDesbloqueo->SetVisible(false);
    MIngresodeClavedeDesbloqueo->SetEnabled(false);

    PMInjection = new ui::PopupMenu(this, "PMInjection");
    m = PMInjection;
    Arranque3 = formItem(m, "Arranque3", "Arranque", "FConfiguracionEnArranque");
    MIInjectionConfiguration = formItem(m, "MIInjectionConfiguration", "Bomba de Pique",
                                        "FConfiguracionInyeccionBombaDePique");
    Cutoff1 = formItem(m, "Cutoff1", "Cut-off", "FConfiguracionInyeccionCutoff");
    item(m, "N2", "-");
    TablaCombustibleRampas1y2 = item(m, "TablaCombustibleRampas1y2", "Tabla Combustible",
                                     &TFMain::TablaCombustibleRampas1y2Click);
    TablaCombustibleRampa1 = formItem(m, "TablaCombustibleRampa1", "Tabla Combustible Rampa 1", "FMapeoVE");
    TablaCombustibleRampa2 = formItem(m, "TablaCombustibleRampa2", "Tabla Combustible Rampa 2", "FMapeoVE2");
    item(m, "N3", "-");
    MIColdCorrection = formItem(m, "MIColdCorrection", "Compensaciones", "FConfiguracionInyeccionAdicional");
    CompensacionComplementaria1 = formItem(m, "CompensacionComplementaria1", "Compensación Complementaria",
                                           "FConfiguracionInyeccionComplementaria");
    CompensacinpostArranque1 = formItem(m, "CompensacinpostArranque1", "Compensación post Arranque",
                                        "FConfiguracionInyeccionDespuesDeArranque");
    Avanzados1 = item(m, "Avanzados1", "-");
    Avanzados2 = formItem(m, "Avanzados2", "Avanzados", "FConfiguracionInyeccionAvanzada");
    PMTablaAdicionalRampa1 = formItem(m, "PMTablaAdicionalRampa1", "Tabla Combustible Adicional Rampa 1", "FMapeoAVE");
    PMTablaAdicionalRampa2 = formItem(m, "PMTablaAdicionalRampa2", "Tabla Combustible Adicional Rampa 2", "FMapeoAVE2");

    PMIgnition = new ui::PopupMenu(this, "PMIgnition");
    m = PMIgnition;
    MIIgnitionConfiguration = formItem(m, "MIIgnitionConfiguration", "Puesta a Punto", "FConfiguracionEncendido");
    item(m, "N8", "-");
    MIAdvanceMap = item(m, "MIAdvanceMap", "Mapeo de Encenido", &TFMain::MIAdvanceMapClick);
    Compensaciones1 = formItem(m, "Compensaciones1", "Compensaciones Adicionales",
                               "FConfiguracionEncendidoCompensaciones");
    item(m, "N11", "-");
    iempodeCarga1 = formItem(m, "iempodeCarga1", "Tiempo de Carga", "FConfiguracionEncendidoTiempoDeCarga");
    N16 = item(m, "N16", "-");
    AjusteporPresets1 = formItem(m, "AjusteporPresets1", "Ajuste por Presets", "FConfiguracionEncendidoPorPresets");
    N16->SetVisible(false);
    AjusteporPresets1->SetVisible(false);
    item(m, "N6", "-");
    AjustesAvanzados1 = formItem(m, "AjustesAvanzados1", "Ajustes Avanzados", "FConfiguracionEncedidoAvanzada");

    PMAFR = new ui::PopupMenu(this, "PMAFR");
    MIConfiguracionAFR = formItem(PMAFR, "MIConfiguracionAFR", "Configuración", "FConfiguracionAFR");
    item(PMAFR, "MenuItem4", "-");
    MIAFR1 = item(PMAFR, "MIAFR1", "Tabla A.F.R. 1", &TFMain::AFR1Click);
    item(PMAFR, "N13", "-");
    PMAprendizaje = formItem(PMAFR, "PMAprendizaje", "Aprendizaje", "FConfiguracionAFRLearning");

    MDragRacing = new ui::PopupMenu(this, "MDragRacing");
    MenuItem3 = formItem(MDragRacing, "MenuItem3", "Control de Largada/Tracción", "FConfiguracionControles");
    CalentamientodeGomas1 = formItem(MDragRacing, "CalentamientodeGomas1", "Calentamiento de Gomas",
                                     "FConfiguracionCalentamientoDeGomas");
    PowerShiftNitro1 = formItem(MDragRacing, "PowerShiftNitro1", "Gear Controller",
                                "FConfiguracionControlesPowerShiftNitro");
    Boostcontrol1 = formItem(MDragRacing, "Boostcontrol1", "Boost control", "FConfiguracionBoostControl");
    Nitro1 = formItem(MDragRacing, "Nitro1", "Nitro", "FConfiguracionControlesNitro");

    M_ETC = new ui::PopupMenu(this, "M_ETC");
    MAjustes1 = formItem(M_ETC, "MAjustes1", "&Confguracion Inicial", "FETCConfiguracion");
    MConfiguracionPosicindeReposo1 = formItem(M_ETC, "MConfiguracionPosicindeReposo1",
                                              "Configuracion Posición de &Reposo", "FETCConfiguracionReposo");
    ConfiguracinControldeRalent1 = formItem(M_ETC, "ConfiguracinControldeRalent1", "Configuración Control de Ralentí",
                                            "FETCRalenti");
    MConfiguracinAvanzada1 = formItem(M_ETC, "MConfiguracinAvanzada1", "Configuración Avanzada",
                                      "FETCConfiguracionAvanzada");
    item(M_ETC, "N24", "-");
    MCalibracinSensores1 = formItem(M_ETC, "MCalibracinSensores1", "Calibración Sensores", "FETCCalibracion");
    item(M_ETC, "N23", "-");
    Diagnostico1 = formItem(M_ETC, "Diagnostico1", "&Diagnostico", "FETCDiagnosis");

    M_GBOX = new ui::PopupMenu(this, "M_GBOX");
    MGBOX_ConfiguracionInicial = formItem(M_GBOX, "MGBOX_ConfiguracionInicial", "&Confguracion Inicial",
                                          "FGBXConfiguracion");
    item(M_GBOX, "MenuItem6", "-");
    MGBOX_CalibracionSensores = item(M_GBOX, "MGBOX_CalibracionSensores", "Calibración Sensores",
                                     &TFMain::MGBOX_CalibracionSensoresClick);
    // The gearbox controller has no sensor calibration form yet: nothing to open.
    MGBOX_CalibracionSensores->SetEnabled(false);
    item(M_GBOX, "MenuItem8", "-");
    MGBOX_Diagnosis = formItem(M_GBOX, "MGBOX_Diagnosis", "&Diagnostico", "FGBXDiagnosis");

    M_SIM = new ui::PopupMenu(this, "M_SIM");
    // Makes one entry per simulated device. The entry is created before its handler is assigned,
    // because the handler needs the entry's pointer to set the tick from the result of the cable
    // call. Pointer and device number are captured by value, as the lambda outlives this function.
    auto cable = [this](const char* name, const QString& caption, int device) {
        ui::MenuItem* i = item(M_SIM, name, caption);
        i->OnClick = [i, device](QObject*) { i->SetChecked(pullOrPlugSimulatedCable(device)); };
        return i;
    };
    MSIM_Interface = cable("MSIM_Interface", "Cable de la Interfaz RAN100/150", kSimulatedInterface);
    item(M_SIM, "MSIM_Separator", "-");
    MSIM_Ecu = cable("MSIM_Ecu", "Cable RAN200/300 (ECU)", kStationEngine);
    MSIM_Etc = cable("MSIM_Etc", "Cable RAN180 (ETC)", kStationThrottle);
    MSIM_Gbx = cable("MSIM_Gbx", "Cable RAN190 (G-BOX)", kStationGearbox);
    // The ticks follow the devices, whoever pulled a cable.
    QObject::connect(M_SIM->menu(), &QMenu::aboutToShow, this, [this] { ShowSimulatedCables(); });

    // Requires buildWindow to have run, since the lookup by object name has to find the toolbar it
    // created.
    QWidget* bar = findChild<QWidget*>("spSkinToolBar1");
    auto add = [bar](ui::MenuButton* b) {
        bar->layout()->addWidget(b);
        return b;
    };
    spSkinMenuButton1 = add(new ui::MenuButton(bar, "spSkinMenuButton1", "&File", MArchivo));
    MBBasicConfiguration = add(new ui::MenuButton(bar, "MBBasicConfiguration", "&Configuración Inicial"));
    // This button has no menu of its own; a click opens the form directly, through the same
    // handler that F4 uses.
    MBBasicConfiguration->OnClick = [this](QObject* s) { MBBasicConfigurationClick(s); };
    MBIgnitionConfiguration = add(new ui::MenuButton(bar, "MBIgnitionConfiguration", "&Encendido", PMIgnition));
    MBInjectionConfiguration = add(new ui::MenuButton(bar, "MBInjectionConfiguration", "&Inyección", PMInjection));
    MBAFR = add(new ui::MenuButton(bar, "MBAFR", "&Lazo Cerrado", PMAFR));
    MBDragRacing = add(new ui::MenuButton(bar, "MBDragRacing", "&Drag Racing", MDragRacing));
    MBConfig = add(new ui::MenuButton(bar, "MBConfig", "&Config", MConfiguracion));
    spSkinMenuButton4 = add(new ui::MenuButton(bar, "spSkinMenuButton4", "&Tools", MTools));
    MB_ETC = add(new ui::MenuButton(bar, "MB_ETC", "RAN180 &ETC", M_ETC));
    MB_GBOX = add(new ui::MenuButton(bar, "MB_GBOX", "RAN190 &GBOX", M_GBOX));
    MB_SIM = add(new ui::MenuButton(bar, "MB_SIM", "&Simulación", M_SIM));
    MbHelp = add(new ui::MenuButton(bar, "MbHelp", "&Help", MAyuda));
    // The stretch takes up the free width, so the menu buttons stay together on the left and START
    // / STOP, added afterwards, sits at the right end.
    static_cast<QHBoxLayout*>(bar->layout())->addStretch(1);
    // The bar, and a button without a menu, give the File menu on a right click.
    spSkinMenuButton4->SetRightClickMenu(M_ETC);
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the position in the toolbar's own coordinates, while popup expects screen
    // coordinates; without the mapping the menu would open in the wrong place.
    QObject::connect(bar, &QWidget::customContextMenuRequested, this,
                     [this, bar](const QPoint& at) { MArchivo->menu()->popup(bar->mapToGlobal(at)); });

    // START is sent while the button is held (mouse down and click), and released on
    // mouse up; the key-up handler covers a release through the keyboard.
    SB_START_STOP = new ui::Button(bar, "START / STOP [F10]");
    SB_START_STOP->setObjectName("SB_START_STOP");
    // Keeps a right click on this button from being passed to the toolbar, whose custom context
    // menu would open the File menu.
    SB_START_STOP->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->layout()->addWidget(SB_START_STOP);
    SB_START_STOP->OnClick = [this](QObject* s) { SB_START_STOPClick(s); };
    SB_START_STOP->OnMouseDown = [this](QObject* s, ui::MouseButton, ui::ShiftState, int, int) {
        SB_START_STOPMouseDown(s);
    };
    SB_START_STOP->OnMouseUp = [this](QObject* s, ui::MouseButton, ui::ShiftState, int, int) {
        SB_START_STOPMouseUp(s);
    };
    SB_START_STOP->OnKeyUp = [this](QObject* s, int&, ui::ShiftState) { SB_START_STOPKeyUp(s); };
}

// Maps a warning to the byte that holds its pending mark. It returns a pointer to member, so
// SetWarning and WarningPending share one mapping and cannot disagree. Review, and any value
// without its own case, ends at WarnReview; a new warning added without a case would therefore
// share that flag.
uint8_t TFMain::*TFMain::warningFlag(DeferredWarning warning)
{
    switch (warning) {
    case DeferredWarning::InterfaceFirmware: return &TFMain::WarnInterfaceFirmware;
    case DeferredWarning::EcuFirmware: return &TFMain::WarnEcuFirmware;
    case DeferredWarning::EtcFirmware: return &TFMain::WarnEtcFirmware;
    case DeferredWarning::GbxFirmware: return &TFMain::WarnGbxFirmware;
    case DeferredWarning::Review: break;
    }
    return &TFMain::WarnReview;
}

void TFMain::SetWarning(DeferredWarning warning, bool pending) { this->*warningFlag(warning) = pending ? 1 : 0; }

bool TFMain::WarningPending(DeferredWarning warning) const { return this->*warningFlag(warning) != 0; }

// Any of the four may be null, and the code that uses them tests each one. The pointers are only
// stored, so the objects must stay alive until closeThreads has terminated them.
void TFMain::UseFirmwareOffers(FirmwareOffer* ecu, FirmwareOffer* panel, FirmwareOffer* etc, FirmwareOffer* gbx)
{
    EcuUpgrade = ecu;
    PanelUpgrade = panel;
    EtcUpgrade = etc;
    GbxUpgrade = gbx;
}

// ---- creation

void TFMain::FormCreate(QObject*)
{
    DashWord17 = DashWord18 = 21;
    MB_ETC->Show();
    MB_GBOX->Hide();
    MB_SIM->Hide();
    FileName.clear();
    Modified = 0;
    Handshaking = 0;
    WarnInterfaceFirmware = WarnEcuFirmware = WarnEtcFirmware = WarnGbxFirmware = WarnReview = 0;

    // Created before the translator is set up, because the stored language code comes from here,
    // as does the start folder further down. Options is a plain pointer to the object that
    // options_ owns, and Config relates to config_ in the same way.
    options_ = std::make_unique<TOpcionesAvanzadas>();
    Options = options_.get();

    ui::Translator& tr = ui::translator();
    tr.SetLocaleFolder(ProgramFolder + "locale");
    LanguageCodes = tr.GetListOfLanguages("default");
    tr.BindTextDomainToFile("languagecodes", ProgramFolder + "locale/languagecodes.mo");
    LanguageNames.clear();
    for (const QString& code : LanguageCodes)
        LanguageNames << tr.dgettext("languagecodes", code);
    // An empty stored code means no choice has been saved, and the translator then keeps the
    // language it already has.
    if (!Options->LangCode().isEmpty())
        tr.UseLanguage(Options->LangCode());
    // The entry's name carries its language: code "es" becomes "MIes", and MILanguageSelect cuts
    // off the first two characters to get the code back. The tick compares with the current
    // language in lower case, so the listed codes are expected in lower case too.
    for (int i = 0; i < LanguageCodes.size(); ++i) {
        const QString name = "MI" + LanguageCodes[i];
        ui::MenuItem* mi = subItem(SMLanguage, name.toLatin1().constData(), LanguageNames[i], &TFMain::MILanguageSelect);
        mi->SetChecked(LanguageCodes[i] == tr.CurrentLanguage().toLower());
    }
    dashboardOf(*this)->ShowCreationExhaustSet();

    LoadTexts();
    tr.TranslateComponent(this);

    MSecuritySeparator->Show();
    MSecurity->Show();
    MIngresodeClavedeDesbloqueoSeparator->Show();
    MIngresodeClavedeDesbloqueo->Show();

    LoadCustomImages();

    // Config is null until here, which is why ConfigurationName tests it. The two pressure
    // calibrations are then filled from the new object.
    config_ = std::make_unique<Configuration>();
    Config = config_.get();
    Config->GetOilPressureSensor(&OilPressureCalibration);
    Config->GetFuelPressureSensor(&FuelPressureCalibration);

    CreateLink();
    ClearDashboard();

    StartFolder = Options->PathEntrada();
    DAbrir.InitialDir = StartFolder;
    DGuardar.InitialDir = StartFolder;

    // Opening a file comes after the options, the configuration and the link have been set up, so
    // that all of them are there for it.
    if (!CommandLineText.isEmpty())
        OpenCommandLineFile();

    CreateDownload();
    // Enabled for a start only; the first Timer2 pass that reaches UpdateFirmwareItems sets all of
    // them again from the link states.
    for (ui::MenuItem* fw : {SM_UPDATE_QXLUM, SM_UPDATE_QXCONNECT, SM_UPDATE_ETC, SM_UPDATE_GBX})
        fw->SetEnabled(true);
    CreateFirmwareThreads();
    SM_UPDATE_ETC->Show();
    SM_UPDATE_GBX->Hide();
    for (int s = 0; s < 4; ++s)
        StationInfo[s].Platform = 0;
    dashboardOf(*this)->ResetLambdaDisplays();
}

// ---- texts and caption

void TFMain::LoadTexts()
{
    // LoadTexts runs at creation and again from MILanguageSelect, so the texts kept in members are
    // fetched anew after a language change. It also puts the bare title in the caption, without
    // file name or modified mark.
    TitleText = kProgramTitle + " -  " + ProgramVersion;
    SaveQuestionText = QStringLiteral("Cambios en la configuración no guardados. ¿Desea Guardarlos?");
    OpenTitle = QStringLiteral("Abrir Archivo de Configuración");
    OpenErrorText = loadResourceText(1035);
    SaveErrorText = loadResourceText(1036);
    FactoryResetQuestion = loadResourceText(1040);
    ReplaceQuestion = loadResourceText(1041);
    OnLineText = loadResourceText(1029);
    if (!TitleText.isEmpty())
        SetCaption(TitleText);
}

// Gives the name stored in the configuration, or an empty string when there is no configuration
// yet. Trimming makes a name of blanks count as empty, so UpdateTitle falls back to the file name.
QString TFMain::ConfigurationName() const
{
    if (!Config)
        return QString();
    configuration_name_t record{};
    Config->GetConfigurationNameRecord(&record);
    // The name field holds up to 50 UTF-16 units and need not end in a zero when full, so the
    // count stops at 50 as well. "ABC" followed by a zero gives n = 3.
    int n = 0;
    while (n < 50 && record.name[n] != 0)
        ++n;
    return QString::fromUtf16(record.name, n).trimmed();
}

// Rebuilds the whole caption from TitleText each time, so nothing has to be removed from the old
// one. The configuration's own name wins over the file name, and " *" marks unsaved changes.
void TFMain::UpdateTitle()
{
    QString text = TitleText;
    const QString name = ConfigurationName();
    if (!name.isEmpty()) {
        text += " - " + name;
    } else if (!FileName.isEmpty()) {
        QString file = FileName;
        // Outside Windows, Qt does not take a backslash as a separator, and the whole path would
        // end up in the title. After the change, "C:\maps\car.v2.vkran" yields "car.v2", because
        // only the last extension is cut.
        file.replace('\\', '/');
        text += " - " + QFileInfo(file).completeBaseName();
    }
    if (Modified)
        text += " *";
    SetCaption(text);
}

void TFMain::SetFileName(const QString& name)
{
    FileName = name;
    UpdateTitle();
}

// Goes through UpdateTitle so that the star in the caption follows the flag at once.
void TFMain::SetModified(bool modified)
{
    Modified = modified ? 1 : 0;
    UpdateTitle();
}

int TFMain::ShowError(const QString& caption, const QString& text)
{
    return Message.MessageDlg2(text, caption, ui::mtError, ui::mbOK);
}

// ---- timers

void TFMain::Timer1Timer(QObject*)
{
    // A tick that arrives while an earlier one is still being handled is dropped, not queued.
    if (timer1Busy)
        return;
    timer1Busy = 1;
    // Access was given after all (the user plugged the interface again at the seat).
    if (UsbAccessDenied && LinkState(kStationUsb) != 0)
        UsbAccessDenied = false;
    if (session::Connection* c = Sessions())
        c->Tick();
    timer1Busy = 0;
}

void TFMain::Timer2Timer(QObject*)
{
    // The flag stays set while the message boxes below are open, so a further tick cannot stack a
    // second box on the first or advance the session in between.
    if (timer2Busy)
        return;
    timer2Busy = 1;

    if (session::Connection* c = Sessions())
        c->SlowTick();

    for (const DeferredWarningText& w : kDeferredWarnings) {
        if (!WarningPending(w.warning))
            continue;
        // Cleared before the box opens. The warning appears once, and if it is raised again while
        // the user is reading, the new mark survives for the next tick.
        SetWarning(w.warning, false);
        Message.MessageDlg2(QString::fromUtf8(w.text), QString::fromUtf8(w.caption), ui::mtWarning, ui::mbOK);
    }

    if (Download && Download->InstallerReady()) {
        // The ready flag stays up until the user has answered, so the timer rests during the
        // question.
        Timer2.SetEnabled(false);
        const QString caption = TitleText + " - " + Download->NewVersionText();
        bool install = false;
        if (Download->OffersInstaller())
            install = Message.MessageDlg2(loadResourceText(4704), caption, ui::mtWarning, ui::mbYes | ui::mbNo) ==
                      ui::mrYes;
        else // nothing was downloaded: the system's package manager updates this copy
            Message.MessageDlg2(internetUpgradeText(4712), caption, ui::mtInformation, ui::mbOK);
        if (install) {
            // The path is taken before Close, because closing also ends the update thread. If the
            // user refuses to close, the ready flag is still up and the question comes back on a
            // later tick.
            InstallerToRun = Download->InstallerPath();
            Close();
            // A closed window keeps its timers off.
            if (isVisible())
                Timer2.SetEnabled(true);
        } else {
            // Reached when the user declines or was only informed. Clearing the flag stops the
            // offer from returning on every tick until the thread raises it again. This path
            // returns early and skips the firmware items, so it has to release the busy flag
            // itself.
            Download->ClearReady();
            Timer2.SetEnabled(true);
            timer2Busy = 0;
            return;
        }
    }

    UpdateFirmwareItems();
    timer2Busy = 0;
}

// The high part of the version goes before the dot and the low byte after it, both in hexadecimal:
// 0x0142 gives "1.42" and 0x0205 gives "2.05". Version 0 means nothing to offer and gives the
// plain caption.
QString TFMain::FirmwareItemCaption(const QString& prefix, const QString& plain, int version)
{
    if (version == 0)
        return plain;
    return prefix + QString::asprintf("%x.%2.2x", unsigned(version >> 8), unsigned(version & 0xFF));
}

// Works in two steps: the link states decide which items can be clicked, then the firmware threads
// decide the captions. In states 1 to 3 the switch only turns items on, so one enabled earlier
// stays enabled until the link falls into another state.
void TFMain::UpdateFirmwareItems()
{
    const int platform = UsbPlatform();
    switch (LinkState(0)) {
    // In state 1 a single item is enabled: the ECU one if the platform code is a known model,
    // otherwise the interface and panel one.
    case 1:
        if (isKnownModelCode(platform))
            SM_UPDATE_QXLUM->SetEnabled(true);
        else
            SM_UPDATE_QXCONNECT->SetEnabled(true);
        break;
    case 2:
        // State 2 always enables the ECU item, and the interface and panel item only if the
        // platform code is not a known model.
        if (!isKnownModelCode(platform))
            SM_UPDATE_QXCONNECT->SetEnabled(true);
        SM_UPDATE_QXLUM->SetEnabled(true);
        break;
    case 3:
        SM_UPDATE_QXLUM->SetEnabled(true);
        SM_UPDATE_QXCONNECT->SetEnabled(true);
        break;
    default:
        for (ui::MenuItem* fw : {SM_UPDATE_QXLUM, SM_UPDATE_QXCONNECT, SM_UPDATE_ETC, SM_UPDATE_GBX})
            fw->SetEnabled(false);
        break;
    }
    const int etc = LinkState(2), gbx = LinkState(3);
    // These two follow their own stations, whatever the switch above did. Each is on in link
    // states 2 and 3 and off otherwise, so they can be enabled even after the default case has
    // disabled all four.
    SM_UPDATE_ETC->SetEnabled(etc == 2 || etc == 3);
    SM_UPDATE_GBX->SetEnabled(gbx == 2 || gbx == 3);

    // One row per firmware thread. The last version seen is held by pointer because it must
    // survive between ticks, and because MILanguageSelect resets it from outside.
    struct Offer {
        FirmwareOffer* thread;
        int* shown;
        ui::MenuItem* item;
        const char* prefix;
        const char* plain;
    };
    const Offer offers[] = {
        {EcuUpgrade, &ecuOfferedVersion, SM_UPDATE_QXLUM, "RAN200/300 (ECU)      V-", "RAN200/300 (ECU)"},
        {EtcUpgrade, &etcOfferedVersion, SM_UPDATE_ETC, "RAN180     (ETC)      V-", "RAN180     (ETC)"},
        {GbxUpgrade, &gbxOfferedVersion, SM_UPDATE_GBX, "RAN190     (G-BOX)    V-", "RAN190     (G-BOX)"},
        {PanelUpgrade, &panelOfferedVersion, SM_UPDATE_QXCONNECT, "RAN100/150 (Interf./Panel)  V-",
         "RAN100/150 (Interf./Panel)"},
    };
    for (const Offer& o : offers) {
        if (!o.thread)
            continue;
        const int version = o.thread->GetAvailableVersion();
        // Captions are rewritten only when the version changes. A change to -1 is recorded but
        // leaves the caption alone; if 0x0142 then comes back, it differs from -1 and the caption
        // is written again.
        if (version == *o.shown)
            continue;
        // A news file not read yet keeps the caption the item has.
        if (version != -1)
            o.item->SetCaption(FirmwareItemCaption(o.prefix, o.plain, version));
        *o.shown = version;
    }
}

void TFMain::Timer3Timer(QObject*)
{
    // Repeats the claim on stations 0 and 2, each only while its link state is 2. In any other
    // state the station is left alone.
    if (LinkState(0) == 2)
        KeepActiveHost(0);
    if (LinkState(2) == 2)
        KeepActiveHost(2);
}

// ---- closing

bool TFMain::SaveWholeConfiguration()
{
    // SaveWholeConfiguration returns true only if the file was written. A cancelled dialog and a
    // refusal to replace a file return false silently, while a failed write also shows an error;
    // FormCloseQuery relies on the result to decide whether the window may close.
    DGuardar.InitialDir = TOpcionesAvanzadas::DialogFolder(Options->PathEntrada());
    DGuardar.FileName = QString::fromStdString(Configuration::SettingsFilePath());
    if (!DGuardar.Execute())
        return false;
    // The extension is settled before the existence test, so the question about replacing concerns
    // the very file that will be written.
    const QString chosen = WithSettingsExtension(DGuardar.FileName);
    if (QFileInfo::exists(chosen) &&
        Message.MessageDlg2(ReplaceQuestion, TitleText, ui::mtWarning, ui::mbYes | ui::mbNo) != ui::mrYes)
        return false;
    // The save function may be unset, which counts as a failed write. The folder is remembered
    // only after success, so a failed attempt does not change where the next dialog opens.
    if (SaveSettingsAs && SaveSettingsAs(chosen)) {
        Options->SetPathEntrada(QFileInfo(chosen).absolutePath());
        return true;
    }
    ShowError(TitleText, SaveErrorText);
    return false;
}

void TFMain::FormCloseQuery(QObject*, bool& canClose)
{
    // Refusal is the default: every early return below keeps the window open, and only the path
    // that reaches the end allows it to close.
    canClose = false;
    if (averagePendingPercent() > 0) {
        // Changes that another host keeps from going out would hold the window open for
        // ever: they are named, and may go to a file before the window closes.
        const QString held = PendingHeldElsewhere();
        // If no other host holds the changes, the upload is still going out, so the user is asked
        // to wait and the window stays.
        if (held.isEmpty()) {
            ShowError(TitleText, kUploadPendingText);
            return;
        }
        const int answer = Message.MessageDlg2(
            QStringLiteral("Otro programa tiene el control de %1 y los cambios pendientes no se pudieron enviar al "
                           "equipo.\n¿Desea guardarlos en un archivo antes de salir?")
                .arg(held),
            TitleText, ui::mtWarning, ui::mbYes | ui::mbNo | ui::mbCancel);
        // Anything but a clear yes or no, including a box dismissed in some other way, counts as
        // cancel.
        if (answer != ui::mrYes && answer != ui::mrNo)
            return;
        // Here yes leads on to closing, but only once the file is written; leaving the file dialog
        // or a failed write keeps the window open, so the pending changes are not lost.
        if (answer == ui::mrYes && !SaveWholeConfiguration())
            return;
    } else if (isImageModified()) {
        const int answer = Message.MessageDlg2(SaveQuestionText, TitleText, ui::mtWarning,
                                               ui::mbYes | ui::mbNo | ui::mbCancel);
        if (answer == ui::mrYes) {
            // Saving keeps the window open; the next close asks nothing once saved.
            SaveWholeConfiguration();
            return;
        }
        if (answer != ui::mrNo)
            return;
    }
    canClose = true;
    // Stopped as soon as closing is agreed, so no tick can open a message box or advance the
    // session before FormClose runs.
    Timer1.SetEnabled(false);
    Timer2.SetEnabled(false);
}

void TFMain::FormClose(QObject*, ui::CloseAction&)
{
    Timer1.SetEnabled(false);
    Timer2.SetEnabled(false);
    // Its tick would claim stations on a link that is closing.
    Timer3.SetEnabled(false);
    // The program ends with its main window: no other window stays on the screen
    // while the threads end and the loop winds down.
    for (ui::Form* f : ui::Form::allForms())
        if (f != this && f->isVisible())
            f->hide();
    closeThreads();
}

// Called by FormClose and again by the destructor. The flag is set before the first thread is
// ended, so a second or nested call does nothing. Firmware threads and update thread may each be
// null.
void TFMain::closeThreads()
{
    if (threadsClosed_)
        return;
    threadsClosed_ = true;
    // The firmware threads talk through the link: they end before it closes.
    for (FirmwareOffer* t : {EcuUpgrade, PanelUpgrade, EtcUpgrade, GbxUpgrade})
        if (t)
            t->Terminate();
    CloseLink();
    // The update thread works over its own network connection, not the device link, so it can end
    // after the link is closed. TInternetDownload's Terminate waits for its thread, so closing may
    // take a moment here.
    if (Download)
        Download->Terminate();
}

// ---- keys

void TFMain::FormKeyDown(QObject*, int& key, ui::ShiftState shift)
{
    // Only Shift, Alt and Ctrl are kept, so any other bit in the state does not stop a plain
    // function key from being recognised.
    const ui::ShiftState keys = shift & (ui::ssShift | ui::ssAlt | ui::ssCtrl);
    if (keys == 0) {
        switch (key) {
        case ui::VK_F4:
            key = 0;
            MBBasicConfigurationClick(MBBasicConfiguration);
            break;
        // F8 has no action; its key code is only zeroed, as is that of Ctrl+F5 below.
        case ui::VK_F8: key = 0; break;
        case ui::VK_F9:
            key = 0;
            Diagnosis1Click(MDiagnosis1);
            break;
        case ui::VK_F10:
            key = 0;
            StartStopPressed();
            break;
        default: break;
        }
    } else if ((keys & ui::ssCtrl) && (keys & ui::ssShift)) {
        // Only Ctrl and Shift are required, so holding Alt as well does not prevent this shortcut.
        if (key == ui::VK_F3) {
            key = 0;
            // Also while the item is disabled.
            MIngresodeClavedeDesbloqueoClick(MIngresodeClavedeDesbloqueo);
        }
    } else if (keys & ui::ssCtrl) {
        if (key == ui::VK_F5)
            key = 0;
    }
}

// ---- language and skin

void TFMain::MILanguageSelect(QObject* sender)
{
    // Anything other than a menu entry as sender gives null and leaves the language unchanged.
    auto* clicked = qobject_cast<ui::MenuItem*>(sender);
    if (!clicked)
        return;
    for (ui::MenuItem* i : SMLanguage->Items())
        i->SetChecked(false);
    // Drops the "MI" that FormCreate put in front, so "MIes" gives "es". The code is read from the
    // entry's name, not its caption, which is translated text.
    const QString code = clicked->Name().mid(2).left(1000);
    // Held until the function returns, so the language switch, the retranslation of the forms and
    // the reloading of texts all happen under the lock.
    std::lock_guard lock(CanvasLock);
    // Forgetting the versions already shown makes the next UpdateFirmwareItems see a change and
    // write these captions again, after the retranslation below may have replaced them.
    ecuOfferedVersion = panelOfferedVersion = etcOfferedVersion = -1;
    clicked->SetChecked(true);
    Options->SetLangCode(code);
    ui::Translator& tr = ui::translator();
    tr.UseLanguage(code);
    // The main window is addressed directly and the others through the form lookup; a form that
    // gives null is skipped.
    for (const char* name : {"FMain", "FConfiguracion", "FDiagnosis", "FInternetUpgrade", "FMapeo", "FUpgrade"}) {
        ui::Form* f = QString(name) == "FMain" ? this : formInstance(name);
        if (f)
            tr.RetranslateComponent(f);
    }
    if (FillChoiceLists)
        FillChoiceLists();
    LoadTexts();
    // Replaces the longer title that LoadTexts has just set. The next UpdateTitle brings back the
    // version, the name and the modified mark.
    SetCaption(kProgramTitle);
}

void TFMain::spDynamicSkinFormChangeSkinData(QObject*)
{
    dashboardOf(*this)->ApplySkin(spSkinData1->SkinColors);
}

// ---- steps of the connection machines, the upload display and the dashboard


// ---- menu handlers

void TFMain::ShowFormNamed(const QString& name)
{
    // A name without a form is ignored, so a menu entry for it does nothing.
    if (ui::Form* f = formInstance(name))
        f->Show();
}

// Chooses the editor from the mode stored in the configuration: modes up to kMapModeTable open the
// table, kMapModeCurves opens the curve, and other values open nothing. Config must already exist,
// as it is dereferenced here.
void TFMain::showMapEditor(const fields::NamedField& modeField, const char* table, const char* curve)
{
    const int mode = modeField.Get(*Config);
    if (mode <= fields::kMapModeTable)
        ShowFormNamed(table);
    else if (mode == fields::kMapModeCurves)
        ShowFormNamed(curve);
}

void TFMain::MIAdvanceMapClick(QObject*) { showMapEditor(fields::MapModeAdvance, "FMapeo", "FMapeoCurva"); }
void TFMain::AFR1Click(QObject*) { showMapEditor(fields::MapModeAfr, "FMapeoAFR", "FMapeoCurvaAFR"); }
void TFMain::TablaCombustibleRampas1y2Click(QObject*) { showMapEditor(fields::MapModeFuel, "FMapeoVE", "FMapeoCurvaVEDual"); }
void TFMain::MBBasicConfigurationClick(QObject*) { ShowFormNamed("FConfiguracion"); }
void TFMain::Diagnosis1Click(QObject*) { ShowFormNamed("FDiagnosis"); }
void TFMain::MPreferencias1Click(QObject*) { ShowFormNamed("FPreferencias"); }
void TFMain::Salir1Click(QObject*) { Close(); }
void TFMain::MGBOX_CalibracionSensoresClick(QObject*) {}

// Timer1 and Timer2 rest while the modal dialog is open. Otherwise Timer2 could raise its own
// installer question on top of a dialog that is following the same thread. The session gets no
// ticks meanwhile, but Timer3 keeps running.
void TFMain::CheckforUpgrades1Click(QObject*)
{
    Timer1.SetEnabled(false);
    Timer2.SetEnabled(false);
    if (ui::Form* f = formInstance("FInternetUpgrade"))
        f->ShowModal();
    // Restarted whether or not the dialog was found, so a missing form cannot leave the window
    // without its timers.
    Timer1.SetEnabled(true);
    Timer2.SetEnabled(true);
}

void TFMain::Manual1Click(QObject*) { QDesktopServices::openUrl(QUrl(kManualUrl)); }

void TFMain::MIngresodeClavedeDesbloqueoClick(QObject*)
{
    // Without the key form there is no way to ask, so the request is dropped.
    if (!FConfigKeyInput)
        return;
    const KeyEntry entry =
        askConfigKey(FConfigKeyInput, "Ingrese la clave de 4 dígitos numéricos para poder configurar este equipo");
    if (!entry.accepted)
        return;
    // The key goes to station 0 before it is compared with the configuration. A mismatch therefore
    // only adds a message and does not hold the key back.
    SendAccessCode(0, entry.key);
    // Without the key in the image (a unit that also refuses reads) there is nothing to
    // compare with: the unit alone can tell.
    if (Config->HasSettingsKey() && !Config->SettingsKeyMatches(entry.key))
        tellWrongKey(Message);
}

