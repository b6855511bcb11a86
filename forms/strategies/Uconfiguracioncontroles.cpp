/*
 * Lets the user edit the launch limiter, the per-gear traction control and the clutch-release
 * output of a drag-racing setup. The constructor builds the controls, then binds each to a stored
 * field. The load methods read Config and decide what is enabled, ranged or blanked. Most edits
 * run their group's load again, because ranges, tabs and the ramp chart depend on other settings,
 * while a change of launch input reloads the whole form. Whether a group is live is read from
 * Config and not from the controls, and selectedGear decides which gear the shared traction
 * controls show.
 */
#include "forms/strategies/Uconfiguracioncontroles.h"

#include <tuple>

#include <QSignalBlocker>
#include <QTabBar>

#include "components/GEdit.h"
#include "components/GGraficoXYBMP.h"
#include "config/Configuration.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/Forms.h"
#include "forms/strategies/DragRacing.h"

namespace controles {

// The table counts in tens of RPM, as the sliders do: code 2 gives 600, which is 6000 RPM. A code
// outside 0-5 gives -1, and LoadTractionControl then keeps the slider ends and the curve's axis as
// they are.
int tractionRpmMaximum(int vcnf23)
{
    static constexpr int maxima[] = {320, 500, 600, 800, 1000, 1200};
    return vcnf23 >= 0 && vcnf23 <= 5 ? maxima[vcnf23] : -1;
}

// Builds a flat stretch at the start speed followed by a straight climb to the end speed. With
// startingTime 10, accelerationTime 100, rpmStart 300 and rpmEnd 600, gear 0 gives (0.1, 3000),
// (0.3, 3000) and (1.3, 6000). Gear 1 with the same settings ends at 2.3 s, since its climb counts
// double.
void tractionRamp(int gear, const traction_timing_config_t& t, TPunto points[3])
{
    // Stored speeds are in tens of RPM; the curve is drawn in RPM.
    const double s = t.rpmStart * 10.0, e = t.rpmEnd * 10.0;
    // The wait counts in 20 ms steps for every gear, unlike the climb below, whose step depends on
    // the gear.
    const double wait = t.startingTime * 0.02;
    // Gears 1-4 count their ramp in 20 ms steps; all gears start at 0.1 s so the end
    // never lands before the start.
    const double ramp = t.accelerationTime * (gear == 0 ? 0.01 : 0.02);
    points[0] = {0.1, s};
    points[1] = {0.1 + wait, s};
    points[2] = {0.1 + wait + ramp, e};
}

} // namespace controles

namespace {

using namespace drag;

// The order is the gear index: the load takes the first names of this list as tabs, so position 0
// must stay gear 0.
const QStringList kGearNames = {"Primera", "Segunda", "Tercera", "Cuarta", "Quinta"};

// The launch and clutch groups' columns: captions, sliders and displays, left and right.
constexpr int lx = 8, sx = 160, dx = 300, rx = 382, rsx = 560, rdx = 696;

forms::FrameSettings settings()
{
    return {.station = forms::FrameStation::Ecu,
            .refreshWhileActive = forms::RefreshWhileActive::Reload,
            .closing = forms::ClosingStyle::Direct};
}

} // namespace

// The order matters: the build methods fill the control pointers, the bind methods read them, and
// InitControls and the loads then use the bindings. A control bound before it is built would be an
// uninitialized pointer.
TFConfiguracionControles::TFConfiguracionControles() : ConfigForm("FConfiguracionControles", settings())
{
    SetCaption("Configuraciones para Carreras de Aceleración (Drag Racing)");
    // Taller than the original window: the skinned controls need more room per row here.
    SetClientSize(770, 706);
    Position = ui::FormPosition::ScreenCenter;
    setFixedSize(770, 706);

    buildLaunchGroup();
    buildTractionGroup();
    buildClutchGroup();

    CreateButtons(btOk, 8, 670, 96, 28);
    CreateButtons(btCancel, 770 - 8 - 96, 670, 96, 28);

    bindLaunch();
    bindTraction();
    bindClutch();
    FormCreate();
}

// The launch limiter: speeds on the left, corrections on the right.
void TFConfiguracionControles::buildLaunchGroup()
{
    GBLaunchControl = forms::groupBox(this, "GBLaunchControl", "Limitador de Largada", 6, 4, 757, 200);
    QWidget* g = GBLaunchControl;
    forms::label(g, "Selección Entrada p/Botón de largada", lx, 22, 150, 36, true);
    // The two items match the conversion in bindLaunch, which knows only item 0 as off and
    // anything above it as on. Another input here needs a new conversion there.
    CB_LAUNCH_inputControl = new ui::ComboBox(g, {"Desabilitado", "Sensor 2 (Pin A2 DOVOZ GRIS)"});
    CB_LAUNCH_inputControl->setObjectName("CB_LAUNCH_inputControl");
    CB_LAUNCH_inputControl->SetBounds(sx, 28, 212, 24);
    // Each row receives the addresses of the slider and display members and fills them in, which
    // is why bindLaunch can use them later. The speeds are in tens of RPM, so 50 to 1200 stands
    // for 500 to 12000 RPM.
    buildRows(g, {lx, 150, sx, 134, dx, 72},
              {{"Activar a [RPM]", "LAUNCH_rpmLimit", &SS_LAUNCH_rpmLimit, &GE_LAUNCH_rpmLimit, 62, 50, 1200, 5, 1000},
               {"Compensación Gradual Hasta [RPM]", "launchControlRPMGradualInterventionLimit",
                &SS_launchControlRPMGradualInterventionLimit, &GE_launchControlRPMGradualInterventionLimit, 102, 50,
                1200, 5, 1000},
               {"Corte [RPM]", "LAUNCH_rpmCut", &SS_LAUNCH_rpmCut, &GE_LAUNCH_rpmCut, 142, 50, 1200, 5, 1000}});

    ui::Label* caption = forms::label(g, "Reducción de Potencia por pérdida de chispa [%]", rx, 20, 172, 36, true);
    SS_LAUNCH_powerReduction = slider(g, "SS_LAUNCH_powerReduction", rsx, 26, 130, 22, 0, 100, 10, 7);
    GE_LAUNCH_powerReduction = display(g, "GE_LAUNCH_powerReduction", rdx, 26, 52);
    SS_LAUNCH_powerReduction->SetCompanions({caption, GE_LAUNCH_powerReduction});
    RG_LAUNCH_advanceMode = advanceModeGroup(g, "RG_LAUNCH_advanceMode", "Modo de ajsute de Avance", rx, 58, 366, 50);
    buildRows(g, {rx, 172, rsx, 130, rdx, 52},
              {{"Avance [°]", "LAUNCH_advanceLimit", &SS_LAUNCH_advanceLimit, &GE_LAUNCH_advanceLimit, 114, -40, 100, 1,
                10, 6, 1},
               {"Compensación Combustible [%]", "LAUNCH_fuelCompensation", &SS_LAUNCH_fuelCompensation,
                &GE_LAUNCH_fuelCompensation, 152, -100, 100, 5, 0, 6, 1}});
}

// The traction control: the gear choice over a tab per gear.
void TFConfiguracionControles::buildTractionGroup()
{
    GBPassiveTractionControl =
        forms::groupBox(this, "GBPassiveTractionControl", "Control de Tracción Pasivo al liberar el Botón de largada.",
                        6, 208, 757, 336);
    QWidget* g = GBPassiveTractionControl;
    // The item order is tied to Choices({3, 0, 1, 2}) in bindTraction, which translates each
    // position into its stored value. Reordering the captions alone would store the wrong choice.
    RG_topGear = new ui::RadioGroup(g, "Activar control de tracción al inicio de las siguientes marchas",
                                    {"Deshabilitado", "Solo Primera", "Primera y Segunda", "Todos los cambios"});
    RG_topGear->setObjectName("RG_topGear");
    RG_topGear->SetColumns(4);
    compactRadioGroup(RG_topGear);
    RG_topGear->SetBounds(9, 22, 739, 50);
    // Starts with a single tab; LoadTractionControl replaces the tabs once it knows how many gears
    // the choice covers.
    TC_GRAFICAS = new ui::TabControl(g, {"Primera"});
    TC_GRAFICAS->setObjectName("TC_GRAFICAS");
    TC_GRAFICAS->SetBounds(9, 76, 739, 254);
    // All gears share the one set of controls placed in this area. Changing tab swaps no page: it
    // changes selectedGear, and the load fills the same controls with that gear's values.
    QWidget* t = TC_GRAFICAS->ClientArea();
    ui::Label* caption = forms::label(t, "Tiempo Espera Activación [s]", 2, 0, 70, 58, true);
    // Counts 20 ms steps, so 1 to 60 is 0.02 to 1.2 s.
    SS_TRACTION_startingTime = slider(t, "SS_TRACTION_startingTime", 20, 60, 33, 98, 1, 60, 1, 60, true);
    GE_TRACTION_startingTime = display(t, "GE_TRACTION_startingTime", 2, 164, 66, 6, 2);
    SS_TRACTION_startingTime->SetCompanions({caption, GE_TRACTION_startingTime});
    caption = forms::label(t, "Velocidad Inicial [RPM]", 74, 0, 70, 58, true);
    // The upper end of 1200 is provisional for both speed sliders: the load replaces it with the
    // maximum of the maps' RPM range when that is known.
    SS_TRACTION_rpmStart = slider(t, "SS_TRACTION_rpmStart", 92, 60, 33, 98, 50, 1200, 5, 1000, true);
    GE_TRACTION_rpmStart = display(t, "GE_TRACTION_rpmStart", 74, 164, 66, 6, 0);
    SS_TRACTION_rpmStart->SetCompanions({caption, GE_TRACTION_rpmStart});
    GC_TRACTION = new TGGraficoXYBMP(t);
    GC_TRACTION->setObjectName("GC_TRACTION");
    GC_TRACTION->SetBounds(146, 4, 212, 132);
    caption = forms::label(t, "Tiempo de Aceleración [s]", 146, 140, 212, 20, true);
    // The same position means a different time by gear: 100 is 1 s in gear 0, which counts 10 ms
    // steps, and 2 s in the others, which count 20 ms steps.
    SS_TRACTION_accelerationTime = slider(t, "SS_TRACTION_accelerationTime", 146, 164, 151, 22, 1, 250, 1, 100);
    GE_TRACTION_accelerationTime = display(t, "GE_TRACTION_accelerationTime", 301, 164, 62, 6, 2);
    SS_TRACTION_accelerationTime->SetCompanions({caption, GE_TRACTION_accelerationTime});
    caption = forms::label(t, "Velocidad Final [RPM]", 361, 2, 58, 58, true);
    SS_TRACTION_rpmEnd = slider(t, "SS_TRACTION_rpmEnd", 378, 60, 22, 84, 50, 1200, 5, 1000, true);
    GE_TRACTION_rpmEnd = display(t, "GE_TRACTION_rpmEnd", 366, 164, 48, 6, 0);
    SS_TRACTION_rpmEnd->SetCompanions({caption, GE_TRACTION_rpmEnd});

    const int tx = 426, tsx = 568, tdx = 672;
    RG_TRACTION_advanceMode =
        advanceModeGroup(t, "RG_TRACTION_advanceMode", "Modo de ajsute de Avance", tx - 4, 0, 316, 50);
    // Tighter than the launch group's: its four items need every pixel of the tab.
    compactRadioGroup(RG_TRACTION_advanceMode, 4, 0);
    buildRows(t, {tx, 140, tsx, 100, tdx, 60},
              {{"Avance [°]", "TRACTION_advanceLimit", &SS_TRACTION_advanceLimit, &GE_TRACTION_advanceLimit, 54, -40,
                100, 1, 10, 6, 1},
               {"Compensación Combustible [%]", "TRACTION_fuelCompensation", &SS_TRACTION_fuelCompensation,
                &GE_TRACTION_fuelCompensation, 92, -100, 100, 5, 0, 6, 1}});
    caption = forms::label(t, "Reducción de Potencia (por pérdida de chispa) [%]", tx, 130, 140, 46, true);
    SS_TRACTION_powerReduction = slider(t, "SS_TRACTION_powerReduction", tsx, 142, 100, 22, 0, 50, 5, 7);
    GE_TRACTION_powerReduction = display(t, "GE_TRACTION_powerReduction", tdx, 142, 60, 6, 0);
    SS_TRACTION_powerReduction->SetCompanions({caption, GE_TRACTION_powerReduction});
    caption = forms::label(t, "Reducción de Boost Control [%]", tx, 178, 140, 36, true);
    SS_TRACTION_boostReduction = slider(t, "SS_TRACTION_boostReduction", tsx, 185, 100, 22, 0, 100, 5, 7);
    GE_TRACTION_boostReduction = display(t, "GE_TRACTION_boostReduction", tdx, 185, 60, 6, 0);
    SS_TRACTION_boostReduction->SetCompanions({caption, GE_TRACTION_boostReduction});
}

// The clutch-release solenoid.
void TFConfiguracionControles::buildClutchGroup()
{
    GBAfterLaunchControl = forms::groupBox(this, "GBAfterLaunchControl",
                                           "Control Electroválvula de liberación del Embrague", 6, 548, 757, 112);
    QWidget* g = GBAfterLaunchControl;
    ui::Label* caption = forms::label(g, "Salida a Utilizar", lx, 24, 110, 30, true);
    // Created without items; FillAfterLaunchOutputChoices supplies them from the output
    // assignments.
    CB_AFTERLAUNCHCONTROL_output = forms::comboBox(g, "CB_AFTERLAUNCHCONTROL_output", 120, 27, 187, 24);
    CB_AFTERLAUNCHCONTROL_output->SetCompanions({caption});
    caption = forms::label(g, "Luego de soltar el boton de largada, mantener apagado durante [s]", 326, 20, 230, 40,
                           true);
    SS_AFTERLAUNCHCONTROL_timerOff0 = slider(g, "SS_AFTERLAUNCHCONTROL_timerOff0", rsx, 29, 130, 22, 1, 2000, 5, 50);
    GE_AFTERLAUNCHCONTROL_timerOff0 = display(g, "GE_AFTERLAUNCHCONTROL_timerOff0", rdx, 29, 52, 6, 2);
    SS_AFTERLAUNCHCONTROL_timerOff0->SetCompanions({caption, GE_AFTERLAUNCHCONTROL_timerOff0});
    // The "on" timer has the same range as the "off" timer, and both are bound alike in
    // bindClutch.
    caption = forms::label(g, "Tiempo Activado [s]", 326, 66, 230, 36, true);
    SS_AFTERLAUNCHCONTROL_timerOn0 = slider(g, "SS_AFTERLAUNCHCONTROL_timerOn0", rsx, 73, 130, 22, 1, 2000, 5, 30);
    GE_AFTERLAUNCHCONTROL_timerOn0 = display(g, "GE_AFTERLAUNCHCONTROL_timerOn0", rdx, 73, 52, 6, 2);
    SS_AFTERLAUNCHCONTROL_timerOn0->SetCompanions({caption, GE_AFTERLAUNCHCONTROL_timerOn0});
}

void TFConfiguracionControles::bindLaunch()
{
    // Any input stored shows as the one offered; choosing it stores 2.  The whole form
    // follows the input.
    launchInput_ = &Bind(CB_LAUNCH_inputControl, fields::LaunchInputControl)
                        .Through([](int count) { return count != 0 ? 1 : 0; },
                                 [](int item) { return item > 0 ? 2 : 0; })
                        .ReloadAfter()
                        .OnRefused(forms::RefusedEdit::ReloadForm);
    // Each write loads the limiter's group again: the gradual limit's window and the
    // advance's range follow these.
    // Without the launch input they keep the blanks the load gives them.
    const auto launchOn = [this] { return this->launchOn(); };
    // Binds one limiter setting and records it in launch_, the list LoadLaunchControl enables and
    // loads in a loop. The input, the advance and the gradual limit stay out of that list because
    // the load handles them by separate calls.
    auto launch = [this, launchOn](auto* control, const fields::NamedField& field) {
        auto* b = &Bind(control, field).After([this] { LoadLaunchControl(); });
        b->OnRefused(forms::RefusedEdit::ReloadForm).LoadedWhen(launchOn);
        launch_.push_back(b);
        return b;
    };
    auto* rpmLimit = launch(SS_LAUNCH_rpmLimit, fields::LaunchRpmLimit);
    rpmLimit->Show(GE_LAUNCH_rpmLimit);
    auto* rpmCut = launch(SS_LAUNCH_rpmCut, fields::LaunchRpmCut);
    rpmCut->Show(GE_LAUNCH_rpmCut);
    // The cut stays at least 200 RPM above the activation speed.
    KeepApart(*rpmLimit, *rpmCut, 20);
    launch(SS_LAUNCH_fuelCompensation, fields::LaunchFuelCompensation)->Show(GE_LAUNCH_fuelCompensation, false);
    launch(SS_LAUNCH_powerReduction, fields::LaunchPowerReduction)->Show(GE_LAUNCH_powerReduction);
    // Changing the mode reloads the group, and that is how the advance slider gets the range of
    // the new mode.
    launch(RG_LAUNCH_advanceMode, fields::LaunchAdvanceMode);
    // Its range follows the mode: loaded on its own.
    launchAdvance_ = bindAdvance(*this, SS_LAUNCH_advanceLimit, GE_LAUNCH_advanceLimit, fields::LaunchAdvanceLimit,
                                 fields::LaunchAdvanceMode, launchOn, [this] { LoadLaunchControl(); });
    // Its range follows the limiter's window; the load places it.
    // Not set (0), it shows the window's middle.
    launchGradual_ = &Bind(SS_launchControlRPMGradualInterventionLimit, fields::LaunchGradualLimit)
                          .Show(GE_launchControlRPMGradualInterventionLimit)
                          .LoadedWhen([this, launchOn] {
                              return launchOn() && fields::LaunchGradualLimit.Get(*Config) != 0;
                          });
}

void TFConfiguracionControles::bindTraction()
{
    const auto launchOn = [this] { return this->launchOn(); };
    // Item 0 every gear (stored 3), then up to first, second and fifth.  Without the
    // launch input it rests on no item, whichever load runs.
    topGear_ = &Bind(RG_topGear, fields::TractionTopGear)
                    .Choices({3, 0, 1, 2})
                    .OnRefused(forms::RefusedEdit::ReloadForm)
                    .After([this] { LoadTractionControl(); })
                    .EnabledWhen(launchOn)
                    .RestsAt(-1);
    // Choosing a tab writes nothing: it selects the gear the settings below follow.
    TC_GRAFICAS->OnChange = [this](QObject* s) { TC_GRAFICASChange(s); };
    // The selected gear's settings.  Each write loads the group again: the ramp and the
    // advance's range follow them.  While the control is off they keep the load's blanks.
    auto traction = [this](auto* control, fields::NamedField (*field)(int)) {
        // Gear 0's field only gets the binding started; Follows below ties it to the selected
        // gear.
        auto* b = &Bind(control, field(0))
                       .After([this] { LoadTractionControl(); })
                       .OnRefused(forms::RefusedEdit::ReloadForm)
                       .LoadedWhen([this] { return tractionOn(); });
        // The field is chosen from selectedGear, so whoever changes that variable must run
        // LoadTractionControl as well, or the controls would go on showing the former gear's
        // values.
        Follows(*b, [this] { return selectedGear; }, field);
        traction_.push_back(b);
        return b;
    };
    // Kept in a variable, like the end speed below, because KeepApart needs both bindings. Its gap
    // counts in tens of RPM too: 50 is 500 RPM.
    auto* rpmStart = traction(SS_TRACTION_rpmStart, fields::tractionRpmStart);
    rpmStart->Show(GE_TRACTION_rpmStart);
    auto* rpmEnd = traction(SS_TRACTION_rpmEnd, fields::tractionRpmEnd);
    rpmEnd->Show(GE_TRACTION_rpmEnd);
    // The end speed stays at least 500 RPM above the start speed.
    KeepApart(*rpmStart, *rpmEnd, 50);
    traction(SS_TRACTION_startingTime, fields::tractionStartingTime)->Show(GE_TRACTION_startingTime, false);
    traction(SS_TRACTION_accelerationTime, fields::tractionAccelerationTime)
        ->Show(GE_TRACTION_accelerationTime, false);
    traction(RG_TRACTION_advanceMode, fields::tractionAdvanceMode);
    traction(SS_TRACTION_fuelCompensation, fields::tractionFuelCompensation)
        ->Show(GE_TRACTION_fuelCompensation, false);
    traction(SS_TRACTION_powerReduction, fields::tractionPowerReduction)->Show(GE_TRACTION_powerReduction);
    traction(SS_TRACTION_boostReduction, fields::tractionBoostReduction)->Show(GE_TRACTION_boostReduction);
    // Its range follows the gear's mode, and "Ninguno" blanks it.
    tractionAdvance_ = traction(SS_TRACTION_advanceLimit, fields::tractionAdvanceLimit);
    // This condition repeats tractionOn() and so is complete by itself, without relying on the one
    // the helper set. advanceRange returns false for a mode that has no advance to set, and the
    // value is then not loaded.
    tractionAdvance_->Show(GE_TRACTION_advanceLimit, false).LoadedWhen([this] {
        AdvanceRange r;
        return tractionOn() && advanceRange(fields::tractionAdvanceMode(selectedGear).Get(*Config), r);
    });
}

void TFConfiguracionControles::bindClutch()
{
    const auto launchOn = [this] { return this->launchOn(); };
    // The clutch release: each write loads its group again.  Without the launch input,
    // and the timers without an output, they keep the load's blanks.
    clutchOutput_ = &Bind(CB_AFTERLAUNCHCONTROL_output, fields::ClutchReleaseOutput)
                         .Runs(afterLaunchOutputs)
                         .Unmatched(0)
                         .After([this] { LoadAfterLaunchControl(); })
                         .OnRefused(forms::RefusedEdit::ReloadForm)
                         .LoadedWhen(launchOn);
    // The output and the launch input are separate fields, so an output may still be stored while
    // the input is off; both have to be tested. LoadAfterLaunchControl uses the same condition to
    // enable the timers, and the two must stay in step.
    const auto timed = [this] { return this->launchOn() && fields::ClutchReleaseOutput.Get(*Config) != 0; };
    // Pairs each timer with its display and field so that both get identical bindings. Only
    // sliders go into clutchTimers_, which the load relies on when it takes the control out as a
    // slider.
    for (auto [timer, display, field] :
         {std::tuple{SS_AFTERLAUNCHCONTROL_timerOff0, GE_AFTERLAUNCHCONTROL_timerOff0, fields::ClutchReleaseTimeOff},
          std::tuple{SS_AFTERLAUNCHCONTROL_timerOn0, GE_AFTERLAUNCHCONTROL_timerOn0, fields::ClutchReleaseTimeOn}})
        clutchTimers_.push_back(&Bind(timer, field)
                                     .Show(display, false)
                                     .After([this] { LoadAfterLaunchControl(); })
                                     .OnRefused(forms::RefusedEdit::ReloadForm)
                                     .LoadedWhen(timed));
}

void TFConfiguracionControles::InitControls()
{
    // The form opens on the first gear; the chart's starting range below is that gear's.
    selectedGear = 0;
    TGGraficoXYBMP& c = *GC_TRACTION;
    // Lock has to be matched by the Unlock near the end of this method, after the series is set up
    // too.
    c.Lock();
    c.SetColor(clWhite);
    c.SetBorderEnabled(true);
    c.SetBorderColor(clMaroon);
    c.SetBorderWidth(1);
    c.SetCornerWidth(1);
    c.SetMargen(0, 10);
    // Half of the last x label.
    c.SetMargen(1, 12);
    c.SetMargen(2, 10);
    c.SetMargen(3, 5);
    // Four seconds over the eight divisions set below make half a second each, the scale the load
    // also uses for gear 0.
    c.SetEjes(1, 4.0);
    c.SetEjes(0, 0.0);
    c.SetEjes(3, 6000.0);
    c.SetEjes(2, 0.0);
    c.SetEjeXDivisiones(8);
    c.SetEjeYDivisiones(5);
    c.SetColor(0, 4715499);
    c.SetEjes(4, 0.0);
    c.SetEjes(5, 8.0);
    c.SetHabilitado(0, true);
    c.SetHabilitado(1, false);
    c.SetHabilitado(2, true);
    c.SetHabilitado(5, false);
    c.SetHabilitado(7, true);
    c.SetTitulo(0, QStringLiteral("Advance Curve"));
    c.SetTitulo(1, QStringLiteral("Tiempo"));
    c.SetFormat(ffFixed);
    c.SetDigits(1);
    c.SetPrecision(4);
    const TPen frame(clBlack, 2, psSolid);
    c.SetPenFondoGrilla(&frame);
    const TPen grid(clGray, 1, psDot);
    c.SetPenGrilla(&grid);
    TGSerie& s = *c.Serie00;
    s.SetPuntos(tractionCurve);
    const TPen pen(clNavy, 3, psSolid);
    s.SetPen(&pen);
    // A starting value: the load moves this end to the maps' maximum, for instance 8000 for code
    // 3, and leaves it at 6000 if the code is unknown.
    s.SetEjeY(1, 6000.0);
    s.SetEjeY(0, 0.0);
    s.SetHabilitacion(0, true);
    s.SetHabilitacion(3, true);
    s.SetHabilitacion(4, true);
    s.SetHabilitacion(5, true);
    s.SetRadioMarca(2);
    const TPen markPen(clGray, 2, psSolid);
    s.SetPenMarca(&markPen);
    const TBrush markBrush(33023, bsSolid);
    s.SetBrushMarca(&markBrush);
    s.SetOpacidad(1.0);
    s.SetFormat(ffFixed);
    s.SetDigits(0);
    s.SetTitulo(QStringLiteral("[%] Aporte de Combustible vs RPM"));
    c.Unlock();
    AddSkinnedChart(GC_TRACTION);
    // Uses clutchOutput_, so bindClutch must have run before this method does.
    FillAfterLaunchOutputChoices();
}

void TFConfiguracionControles::LoadControls()
{
    // Each load reads Config for itself, so any of them can also run alone after an edit. Only
    // this one refreshes the launch input selector.
    LoadLaunchControl();
    LoadTractionControl();
    LoadAfterLaunchControl();
}

// ---- launch limiter

void TFConfiguracionControles::LoadLaunchControl()
{
    // Declared first so that it covers the whole load, including the early return for a disabled
    // input.
    forms::LoadingScope loading(*this);
    launch_config_t l{};
    Config->GetLaunchControl(&l);
    ui::Slider* gradual = SS_launchControlRPMGradualInterventionLimit;
    // Loaded before the test below, so the selector shows the stored input even when the rest of
    // the group is blanked.
    LoadBinding(*launchInput_);
    if (l.inputControl == 0) {
        // The speed sliders go to their lower end because 0 lies below their range; the two
        // corrections, whose ranges run on both sides of zero, go to 0.
        SS_LAUNCH_rpmLimit->SetValue(SS_LAUNCH_rpmLimit->MinValue());
        SS_LAUNCH_rpmCut->SetValue(SS_LAUNCH_rpmCut->MinValue());
        SS_LAUNCH_fuelCompensation->SetValue(0);
        SS_LAUNCH_advanceLimit->SetValue(0);
        for (ui::Slider* s : {SS_LAUNCH_rpmLimit, SS_LAUNCH_rpmCut, SS_LAUNCH_fuelCompensation, SS_LAUNCH_advanceLimit,
                              SS_LAUNCH_powerReduction})
            s->SetEnabled(false);
        for (TspSkinGEdit* d : {GE_LAUNCH_advanceLimit, GE_LAUNCH_fuelCompensation, GE_LAUNCH_rpmLimit, GE_LAUNCH_rpmCut,
                                GE_LAUNCH_powerReduction})
            showBlank(d);
        RG_LAUNCH_advanceMode->SetEnabled(false);
        RG_LAUNCH_advanceMode->SetItemIndex(3);
        gradual->SetEnabled(false);
        showBlank(GE_launchControlRPMGradualInterventionLimit);
        return;
    }
    // Converted to RPM for the gradual limit, whose window lies between these two speeds: a stored
    // 400 becomes 4000.
    const int limit = l.rpmLimit * 10, cut = l.rpmCut * 10;
    for (forms::Binding* b : launch_) {
        // The binding holds one of several control types, sliders and a radio group here, so the
        // visit calls SetEnabled on whichever it is. This undoes the disabling done while the
        // input was off.
        std::visit([](auto* c) { c->SetEnabled(true); }, b->control);
        LoadBinding(*b);
    }
    // The advance is not in launch_, so the loop above does not touch it; its range has to follow
    // the mode just read from Config.
    loadAdvance(*this, *launchAdvance_, l.advanceMode);

    // Handled last and apart, since its range depends on both speeds and a stored 0 means that no
    // limit has been set.
    loadGradualLimit(*this, *launchGradual_, limit, cut);
}

// Asks Config and not the selector, so the answer holds before the controls are loaded and while
// they are being changed.
bool TFConfiguracionControles::launchOn() const { return fields::LaunchInputControl.Get(*Config) != 0; }

// ---- traction control

void TFConfiguracionControles::showTractionOff()
{
    // Disables and blanks the group on screen. The chart stays locked here: LoadTractionControl
    // locked it and unlocks it after this call.
    for (ui::Slider* s : {SS_TRACTION_startingTime, SS_TRACTION_rpmStart, SS_TRACTION_rpmEnd,
                          SS_TRACTION_accelerationTime, SS_TRACTION_advanceLimit, SS_TRACTION_fuelCompensation,
                          SS_TRACTION_powerReduction, SS_TRACTION_boostReduction}) {
        s->SetEnabled(false);
        if (s != SS_TRACTION_startingTime)
            s->SetValue(0);
    }
    for (TspSkinGEdit* d : {GE_TRACTION_startingTime, GE_TRACTION_rpmStart, GE_TRACTION_rpmEnd,
                            GE_TRACTION_accelerationTime, GE_TRACTION_advanceLimit, GE_TRACTION_fuelCompensation,
                            GE_TRACTION_powerReduction, GE_TRACTION_boostReduction})
        showBlank(d);
    RG_TRACTION_advanceMode->SetEnabled(false);
    RG_TRACTION_advanceMode->SetItemIndex(3);
}

bool TFConfiguracionControles::tractionOn() const
{
    // 3 is the stored value for "Deshabilitado", not the position of that item, which is 0.
    return launchOn() && fields::TractionTopGear.Get(*Config) != 3;
}

void TFConfiguracionControles::LoadTractionControl()
{
    forms::LoadingScope loading(*this);
    const int topGear = fields::TractionTopGear.Get(*Config);
    // The maps' RPM range ends the speed sliders and the curve.
    const int rpmMax = controles::tractionRpmMaximum(fields::MapRpmRange.Get(*Config));
    TGGraficoXYBMP& chart = *GC_TRACTION;
    TGSerie& serie = *chart.Serie00;
    chart.Lock();
    // The ends are set before the loop below loads the speeds, so the values meet the new range
    // and not the previous one. Code 2 gives 600: the sliders end at 600 and the axis at 6000 RPM,
    // in four divisions of 1500.
    if (rpmMax > 0) {
        SS_TRACTION_rpmStart->SetMaxValue(rpmMax);
        SS_TRACTION_rpmEnd->SetMaxValue(rpmMax);
        serie.SetEjeY(1, rpmMax * 10.0);
        chart.SetEjeYDivisiones(4);
    }
    // Emptied before the test for a disabled control, so that no ramp from an earlier load remains
    // on the chart when the control is off.
    serie.LimpiarSerie();
    serie.SetHabilitacion(5, true);

    // Tabs by stored value, not by item: "Primera y Segunda" is item 2, stored as 1, and gives two
    // tabs. The 0 for stored 3 marks the disabled control.
    static constexpr int counts[] = {1, 2, 5, 0};
    LoadBinding(*topGear_);
    // Without the launch input one tab remains, whatever choice is stored. Otherwise the stored
    // choice is the index into counts, so it must lie within 0-3.
    const int wanted = launchOn() ? counts[topGear] : 1;
    // "Deshabilitado" leaves the tabs as they are.
    const int tabs = wanted == 0 ? std::max(int(TC_GRAFICAS->Tabs().size()), 1) : wanted;
    // Counts the gears that can be selected, which may be fewer than the tabs on view. Disabling
    // the control with five tabs open keeps all five but allows only gear 0.
    gearCount = wanted == 0 ? 1 : wanted;
    {
        // Only the user's choice of a tab is a change; the load's own moves are not.
        const QSignalBlocker block(TC_GRAFICAS->tabBar());
        // Rebuilt only when the number differs, so an ordinary edit of a setting leaves the tab
        // bar alone.
        if (int(TC_GRAFICAS->Tabs().size()) != tabs)
            TC_GRAFICAS->SetTabs(kGearNames.mid(0, tabs));
        // Brings the selection back into range: with the fifth gear selected (index 4), choosing
        // "Primera y Segunda" moves it to index 1. While the control is disabled, a click on
        // another tab ends here at 0 again. It must come before the bindings load, as they follow
        // selectedGear.
        if (selectedGear >= gearCount)
            selectedGear = gearCount - 1;
        // Puts the tab bar back in line with selectedGear after a rebuild or a correction above.
        // With signals blocked, this does not come back through TC_GRAFICASChange and start
        // another load.
        if (TC_GRAFICAS->TabIndex() != selectedGear)
            TC_GRAFICAS->SetTabIndex(selectedGear);
    }

    // Covers both reasons for being off, no launch input and "Deshabilitado". This path needs its
    // own Unlock because it returns before the one at the end.
    if (!tractionOn()) {
        showTractionOff();
        chart.Unlock();
        return;
    }
    // The advance too: its load takes the selected gear's field before its range is set.
    for (forms::Binding* b : traction_) {
        std::visit([](auto* c) { c->SetEnabled(true); }, b->control);
        LoadBinding(*b);
    }
    // Runs after the loop because the advance's range comes from the selected gear's mode, which
    // may differ from that of the gear shown before.
    loadAdvance(*this, *tractionAdvance_, fields::tractionAdvanceMode(selectedGear).Get(*Config));

    const bool first = selectedGear == 0;
    // Gear 0's four seconds in half seconds, the other gears' six in seconds.
    chart.SetEjeXDivisiones(first ? 8 : 6);
    chart.SetEjes(1, first ? 4.0 : 6.0);
    traction_timing_config_t tm{};
    // The ramp is computed from the stored timing of the selected gear, not from slider positions.
    // An edit therefore shows in the curve once it is stored and the load runs again.
    Config->GetTractionTiming(selectedGear, &tm);
    controles::tractionRamp(selectedGear, tm, tractionCurve);
    for (const TPunto& p : tractionCurve)
        serie.AgregarPunto(p);
    chart.Unlock();
}

void TFConfiguracionControles::TC_GRAFICASChange(QObject*)
{
    // An empty selection gives index -1, which is raised to 0 because the field functions take a
    // gear index. The load then corrects an index above the gears allowed.
    selectedGear = std::max(TC_GRAFICAS->TabIndex(), 0);
    LoadTractionControl();
}

// ---- clutch release

void TFConfiguracionControles::FillAfterLaunchOutputChoices()
{
    // The assignments are rebuilt first because the choices are drawn from them. The combo and the
    // binding then both receive the same list, so an item's position means the same entry in each.
    Config->RebuildOutputAssignments();
    buildOutputSequences(1, afterLaunchOutputs, kOutputClutchRelease, 26, 27);
    fillOutputCombo(CB_AFTERLAUNCHCONTROL_output, afterLaunchOutputs);
    // Given again after every rebuild; otherwise the binding could match the stored output against
    // an earlier list.
    clutchOutput_->Runs(afterLaunchOutputs);
}

void TFConfiguracionControles::LoadAfterLaunchControl()
{
    forms::LoadingScope loading(*this);
    // Refilled on each load, since the choices depend on the current output assignments. It must
    // come before the binding is loaded, which looks the stored output up in this list.
    FillAfterLaunchOutputChoices();
    const bool on = launchOn();
    CB_AFTERLAUNCHCONTROL_output->SetEnabled(on);
    // Item 0 is the resting choice. Without the launch input the binding's condition keeps the
    // next line from loading anything, so this is what stays on view.
    CB_AFTERLAUNCHCONTROL_output->SetItemIndex(0);
    LoadBinding(*clutchOutput_);
    const bool timed = on && fields::ClutchReleaseOutput.Get(*Config) != 0;
    for (forms::Binding* b : clutchTimers_) {
        // std::get throws if the control is of another type, so only sliders may be added to
        // clutchTimers_.
        ui::Slider* timer = std::get<ui::Slider*>(b->control);
        timer->SetEnabled(timed);
        if (timed) {
            LoadBinding(*b);
        } else {
            // The timers' range starts at 1, so the blanked slider rests at its lower end and not
            // at 0. The display is the one given to Show in bindClutch.
            timer->SetValue(timer->MinValue());
            showBlank(b->display);
        }
    }
}

// Built during static initialization, before the form exists. The lambda only describes how to
// create the form, so no widget is made at that point.
static const FormRegistration registration("FConfiguracionControles", &FConfiguracionControles,
                                           [] { return new TFConfiguracionControles; });
