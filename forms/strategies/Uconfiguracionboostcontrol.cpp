/*
 * Edits the boost control settings, with the general settings on top and, below them, a page of
 * time curves and a page with the duty table. Bindings carry the plain settings; the stored
 * control type, which packs a time base and a loop mode into one number, is shown by hand as five
 * check boxes. LoadSettings turns that type into closedLoopUnits, which decides between percent
 * and bar, so it must run before the curve's values are shown. Curve edits write single points to
 * the configuration and then redraw from it, while the selection and the drag state live in the
 * form.
 */
#include "forms/strategies/Uconfiguracionboostcontrol.h"

#include <algorithm>
#include <cmath>

#include "components/GPlotXY.h"
#include "config/Configuration.h"
#include "config/NamedFields.h"
#include "config/RecordTypes.h"
#include "config/Register.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "forms/common/Scale.h"
#include "ui/Grid.h"
#include "ui/Skin.h"

namespace boostcontrol {

// Ascending breakpoints, 0.25 apart but for the last step from 3.5 to 4.0. The grid's captions
// show them less 1.0, so the first row reads 0.5, while the live cell is looked up with the values
// as they stand here.
const double kPressureRows[kTableRows] = {1.5, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0, 3.25, 3.5, 4.0};

// A duty byte in its units: 0.05 bar in closed loop, 0.5 % otherwise; at most 200.
double dutyScale(bool closedLoop) { return closedLoop ? 0.05 : 0.5; }
// 200 counts are 100 % at 0.5 per count, or 10 bar at 0.05 per count.
constexpr int kMaxDutyByte = 200;

// A byte of 50 reads as 25 % in open loop and as 2.5 bar in closed loop.
double dutyShown(int byte, bool closedLoop) { return byte * dutyScale(closedLoop); }

// The old type is ignored and the result is 0 or 1, which is open loop with the time base in bit
// 0. Choosing a time base while type 5 is stored therefore also leaves closed loop.
int typeForTimeBase(int, int timeBase) { return timeBase & 1; }

// A type is the loop mode times two plus the time base. Changing the loop keeps bit 0: type 3 with
// loop mode 2 gives 2 * 2 + 1 = 5.
int typeForLoopMode(int type, int loopMode)
{
    // A type outside 0 to 5 has no time base to keep and is returned unchanged, so clicking a loop
    // box does not alter it.
    if (type < 0 || type > 5)
        return type;
    return loopMode * 2 + (type & 1);
}

} // namespace boostcontrol

using namespace boostcontrol;

namespace {

const QString kUnused = QStringLiteral("Sin Usar");
// One tab for each curve when the time base is the gear change; LoadTimeCurve swaps them with the
// single full-run tab.
const QStringList kGearTabs = {"Primera", "Segunda", "Tercera", "Cuarta", "Quinta"};

forms::FrameSettings settings()
{
    return {.station = forms::FrameStation::Ecu,
            .liveGate = forms::LiveGate::HandshakeClear,
            // Typing must not be undone by reloads that other forms' writes ask for.
            .refreshWhileActive = forms::RefreshWhileActive::Drop,
            .closing = forms::ClosingStyle::Direct};
}

// The default floating-point text of a number.
QString numberText(double v) { return QString::number(v, 'g', 15); }

// Changes the colour alone; width and style are taken over from the pen the series already has.
void setPen(TGPlotXYData* s, TColor c)
{
    const TPen p(c, s->Pen.Width(), s->Pen.Style());
    s->SetPen(&p);
}

constexpr int kFormWidth = 900, kFormHeight = 730;

} // namespace

TFConfiguracionBoostControl::TFConfiguracionBoostControl() : ConfigForm("FConfiguracionBoostControl", settings())
{
    SetCaption("Configuración Boost Control");
    SetClientSize(kFormWidth, kFormHeight);
    Position = ui::FormPosition::ScreenCenter;
    setFixedSize(kFormWidth, kFormHeight);
    // The controls come before the table editor below, which is handed SGMapeo and SE_CORRECTION.
    buildSettings();
    buildPages();
    CreateButtons(btOk, 8, kFormHeight - 36);
    CreateButtons(btCancel, kFormWidth - 8 - 136, kFormHeight - 36);

    forms::GridEditorSettings g;
    g.rows = kTableRows;
    g.cols = kTableCols;
    g.colWidth = 44;
    // Works the axes out from the configuration at each call, so the columns follow the stored RPM
    // range instead of the one in force when the form was built.
    g.axes = [this] {
        forms::GridAxes a;
        a.corner = "[%]";
        map_axes_t axes{};
        initRpmAxis(axes, fields::MapRpmRange.Get(*Config));
        for (int j = 0; j < kTableCols; ++j) {
            a.colTexts << numberText(axes.rpmAxisValues[j]);
            a.colPoints.push_back(axes.rpmAxisValues[j]);
        }
        for (double p : kPressureRows) {
            a.rowTexts << numberText(p - 1.0);
            // The caption is lowered by 1.0 but the point is not, because ShowLiveCell passes the
            // manifold pressure on the scale of the breakpoints.
            a.rowPoints.push_back(p);
        }
        // Below the first breakpoint or past the last by more than one spacing there is
        // no live cell; on a midpoint the upper cell runs.
        a.colRule = {true, true, false};
        a.rowRule = {true, true, false};
        return a;
    };
    // Half a percent per stored count.
    g.cells = forms::recordCells(*Config, &Configuration::GetBoostCurves, &Configuration::SetBoostCurves,
                                 &boost_curves_config_t::initialDutyTable, 0.5);
    // Limits in percent, 0 to 200 stored counts. The table stays in percent in closed loop too;
    // closedLoopUnits does not reach it.
    g.minValue = 0;
    g.maxValue = 100;
    g.boxStep = 1;
    // Keeps the editor from moving the focus to its box while another form is active or the time
    // curves are in front.
    g.meanTakesFocus = [this] { return IsActive() && SP_MAP_VS_RPM_TABLE->isVisible(); };
    // The settings are moved into the editor, so g must not be used after this line. The functions
    // in it capture the form, which owns the editor through table_.
    table_ = std::make_unique<forms::GridEditor>(*this, *SGMapeo, SE_CORRECTION, std::move(g));

    SBMapeoMas5->OnClick = [this](QObject*) { table_->Step(5); };
    SBMapeoMas1->OnClick = [this](QObject*) { table_->Step(1); };
    SBMapeoMenos1->OnClick = [this](QObject*) { table_->Step(-1); };
    SBMapeoMenos5->OnClick = [this](QObject*) { table_->Step(-5); };

    // LoadControls uses table_ without a test, so the editor has to exist before the form is first
    // loaded.
    FormCreate();
}

// Defaulted here, where GridEditor is a complete type, as destroying the unique_ptr in table_
// requires.
TFConfiguracionBoostControl::~TFConfiguracionBoostControl() = default;

void TFConfiguracionBoostControl::buildSettings()
{
    // ---- first row: outputs, control type, loop mode
    spSkinGroupBox1 = forms::groupBox(this, "spSkinGroupBox1", "Configuración de la Salida", 8, 6, 290, 132);
    forms::label(spSkinGroupBox1, "Salida control de Presión", 10, 24, 150, 22, true);
    CB_BOOSTCONTROL_output1 = forms::comboBox(spSkinGroupBox1, "CB_BOOSTCONTROL_output1", 164, 24, 116, 24);
    forms::label(spSkinGroupBox1, "Frecuencia del PWM [Hz]", 10, 60, 150, 22, true);
    SE_FREQ = forms::spinEdit(spSkinGroupBox1, "SE_FREQ", 164, 60, 116, 24, 20, 400, 2);
    ui::Label* reliefCaption = forms::label(spSkinGroupBox1, "Salida control de Alivio", 10, 96, 150, 22, true);
    CB_BOOSTCONTROL_output2 = forms::comboBox(spSkinGroupBox1, "CB_BOOSTCONTROL_output2", 164, 96, 116, 24);
    CB_BOOSTCONTROL_output2->SetCompanions({reliefCaption});

    GB_MODE = forms::groupBox(this, "GB_MODE", "Tipo de Control", 306, 6, 290, 132);
    forms::label(GB_MODE, "Tiempo Tirada [s]", 10, 24, 150, 22, true);
    SE_TIME = forms::spinEdit(GB_MODE, "SE_TIME", 194, 24, 86, 24, 5, 60, 5);
    // This box and the next act as a pair, though nothing here links them: LoadSettings ticks one
    // or the other from bit 0 of the stored type. The three loop boxes further down work alike,
    // from the type divided by two.
    CB_BCM_TIME_FROM_LAUNCH =
        forms::checkBox(GB_MODE, "CB_BCM_TIME_FROM_LAUNCH", "Por tiempo luego de botón de largada", 10, 62, 272, 22);
    CB_BCM_TIME_FROM_GEAR_CHANGE =
        forms::checkBox(GB_MODE, "CB_BCM_TIME_FROM_GEAR_CHANGE", "Por marcha y tiempo por cambio", 10, 94, 272, 22);

    CB_MODE = forms::groupBox(this, "CB_MODE", "Modo de Control", 604, 6, 288, 132);
    CB_BCM_OPENLOOP = forms::checkBox(CB_MODE, "CB_BCM_OPENLOOP", "L. Abierto en Porcentaje", 10, 22, 270, 22);
    CB_BCM_CLOSEDLOOP_MAP =
        forms::checkBox(CB_MODE, "CB_BCM_CLOSEDLOOP_MAP", "L. Cerrado por Presión de Turbo", 10, 46, 270, 22);
    CB_BCM_CLOSEDLOOP_WASTEGATE = forms::checkBox(CB_MODE, "CB_BCM_CLOSEDLOOP_WASTEGATE",
                                                  "L. Cerrado por Presión en la Wastegate", 10, 70, 270, 22);
    LSE_wastegate_initial_pressure =
        forms::label(CB_MODE, "Presión Inicial de la wastegate [B]", 10, 94, 180, 34, true);
    LSE_wastegate_initial_pressure->setObjectName("LSE_wastegate_initial_pressure");
    SE_wastegate_initial_pressure =
        forms::floatSpinEdit(CB_MODE, "SE_wastegate_initial_pressure", 194, 100, 86, 24, 0, 5, 0.05, 2);

    // ---- second row: pressure loop, limits and launch, tyre warming
    GB_PID = forms::groupBox(this, "GB_PID", "Lazo de Control de Presión", 8, 146, 290, 196);
    const int pidX = 194;
    forms::label(GB_PID, "PID P", 10, 24, 170, 22, true);
    SE_PID_P = forms::spinEdit(GB_PID, "SE_PID_P", pidX, 24, 86, 24, 0, 10000, 20);
    forms::label(GB_PID, "PID I", 10, 58, 170, 22, true);
    SE_PID_I = forms::spinEdit(GB_PID, "SE_PID_I", pidX, 58, 86, 24, 0, 100, 1);
    forms::label(GB_PID, "PID D", 10, 92, 170, 22, true);
    SE_PID_D = forms::spinEdit(GB_PID, "SE_PID_D", pidX, 92, 86, 24, 0, 20000, 10);
    forms::label(GB_PID, "Límite de Corrección [+/- %]", 10, 126, 180, 22, true);
    SE_PID_LIMIT = forms::spinEdit(GB_PID, "SE_PID_LIMIT", pidX, 126, 86, 24, 0, 1000, 10);
    forms::label(GB_PID, "PWM Inicial [%]", 10, 160, 170, 22, true);
    SE_initial_pwm = forms::spinEdit(GB_PID, "SE_initial_pwm", pidX, 160, 86, 24, 0, 1000, 10);

    spSkinGroupBox4 = forms::groupBox(this, "spSkinGroupBox4", "Límites", 306, 146, 290, 100);
    forms::label(spSkinGroupBox4, "Desactivar si rotación es menor a [RPM]:", 10, 22, 180, 32, true);
    SE_RPM_MIN = forms::spinEdit(spSkinGroupBox4, "SE_RPM_MIN", 194, 26, 86, 24, 0, 10000, 100);
    forms::label(spSkinGroupBox4, "Desactivar si TPS es menor a [%]", 10, 60, 180, 32, true);
    SE_TPS_MIN = forms::spinEdit(spSkinGroupBox4, "SE_TPS_MIN", 194, 64, 86, 24, 0, 100, 1);

    GB_Largador = forms::groupBox(this, "GB_Largador", "Con Largador Accionado", 306, 252, 290, 90);
    LSE_LAUNCH = forms::label(GB_Largador, "Largando [%]", 10, 36, 170, 22, true);
    LSE_LAUNCH->setObjectName("LSE_LAUNCH");
    SE_LAUNCH = forms::floatSpinEdit(GB_Largador, "SE_LAUNCH", 194, 36, 86, 24, 0, 100, 0.5, 2);

    GB_Calentamiento = forms::groupBox(this, "GB_Calentamiento", "Calentando Gomas", 604, 146, 288, 100);
    LSE_pwm_burnout_active = forms::label(GB_Calentamiento, "Calentando Gomas [%]", 10, 26, 180, 22, true);
    LSE_pwm_burnout_active->setObjectName("LSE_pwm_burnout_active");
    SE_pwm_burnout_active =
        forms::floatSpinEdit(GB_Calentamiento, "SE_pwm_burnout_active", 194, 26, 86, 24, 0, 100, 0.5, 2);
    LSE_pwm_burnout = forms::label(GB_Calentamiento, "Con Largador [%]", 10, 62, 180, 22, true);
    LSE_pwm_burnout->setObjectName("LSE_pwm_burnout");
    SE_pwm_burnout = forms::floatSpinEdit(GB_Calentamiento, "SE_pwm_burnout", 194, 62, 86, 24, 0, 100, 0.5, 2);

    // A refused edit reloads the form: the captions and units beside the boxes follow
    // the stored type.
    auto bind = [this](auto* control, const fields::NamedField& field) -> auto& {
        return Bind(control, field).OnRefused(forms::RefusedEdit::ReloadForm);
    };
    // Every setting is off while no output drives the solenoid; the pressure loop's
    // settings and the relief output show nothing outside closed loop (the record keeps
    // them).
    auto on = [this] { return fields::BoostPressureOutput.Get(*Config) != 0; };
    // Its choices follow the claims (FillOutputChoices); the whole form follows it.
    pressureOutput_ = &bind(CB_BOOSTCONTROL_output1, fields::BoostPressureOutput).Unmatched(0).ReloadAfter();
    // The chosen output is written in the same call as the defaults, so the record goes from
    // unused to complete in one step.
    OnFirstChoice(*pressureOutput_, [this](int chosen) {
        using namespace fields;
        // The first output chosen starts from the defaults (the
        // record's before the words).
        setTogether(*Config, {{BoostPidP, BoostPidP.defaultValue},
                              {BoostPidI, BoostPidI.defaultValue},
                              {BoostPidD, BoostPidD.defaultValue},
                              {BoostPidLimit, BoostPidLimit.defaultValue},
                              {BoostBurnoutDuty, BoostBurnoutDuty.defaultValue},
                              {BoostWastegateInitialPressure,
                               BoostWastegateInitialPressure.defaultValue},
                              {BoostInitialPwm, BoostInitialPwm.defaultValue},
                              {BoostReliefOutput, BoostReliefOutput.defaultValue},
                              {BoostFrequency, BoostFrequency.defaultValue},
                              {BoostPressureOutput, chosen},
                              {BoostControlType, BoostControlType.defaultValue},
                              {BoostLaunchDuty, BoostLaunchDuty.defaultValue},
                              {BoostRunTime, BoostRunTime.defaultValue},
                              {BoostTpsMinimum, BoostTpsMinimum.defaultValue},
                              {BoostRpmMinimum, BoostRpmMinimum.defaultValue},
                              {BoostUnshown, BoostUnshown.defaultValue}});
    });
    // Reads closedLoopUnits when it is asked, not when it is bound, so LoadSettings has to update
    // that flag before LoadBindings. The test of the output comes first because the flag keeps its
    // last value while the output is unused.
    auto closedLoop = [this, on] { return on() && closedLoopUnits; };
    bind(SE_FREQ, fields::BoostFrequency).EnabledWhen(on);
    bind(SE_TPS_MIN, fields::BoostTpsMinimum).EnabledWhen(on);
    // Shown in whole steps of the box, rounded down; stored as typed up to 250 s.
    bind(SE_TIME, fields::BoostRunTime)
        .Through([](int count) { return count / 5 * 5; }, [](int position) { return position; })
        .BoxRange(5, 60)
        .EnabledWhen(on)
        .After([this] {
            // The run time is the end of the time axis, and points sit at fixed fractions of it,
            // so the points and the selection band both have to be laid out again.
            LoadTimeCurve();
            ShowCurveSelection();
        });
    bind(SE_RPM_MIN, fields::BoostRpmMinimum).EnabledWhen(on);
    // Captures the local bind and closedLoop by reference, which holds because pid is called only
    // inside this function.
    auto pid = [&](ui::SpinEdit* box, const fields::NamedField& field) -> forms::SpinBinding& {
        return bind(box, field).EnabledWhen(closedLoop).RestsAt(0);
    };
    pid(SE_PID_P, fields::BoostPidP);
    pid(SE_PID_I, fields::BoostPidI);
    pid(SE_PID_D, fields::BoostPidD);
    // Whole percent, truncated; the box takes up to 1000 %, the record holds up to 100 %.
    pid(SE_PID_LIMIT, fields::BoostPidLimit).Truncated();
    // The box accepts numbers up to 1000, but the limits hold the stored count to 200.
    pid(SE_initial_pwm, fields::BoostInitialPwm).Limits(0, kMaxDutyByte).BoxRange(0, 1000).Truncated();
    // Their units follow the loop (LoadSettings).
    dutyBindings_ = {&bind(SE_LAUNCH, fields::BoostLaunchDuty), &bind(SE_pwm_burnout, fields::BoostBurnoutLaunchDuty),
                     &bind(SE_pwm_burnout_active, fields::BoostBurnoutDuty)};
    // Open-loop units to begin with; LoadSettings sets the scale again from the stored type
    // whenever an output is in use.
    for (forms::DecimalBinding* b : dutyBindings_)
        b->Scale(dutyScale(false)).Limits(0, kMaxDutyByte).EnabledWhen(on);
    // Shown only in closed loop; the relief output's choices follow the outputs free
    // (FillOutputChoices).
    bind(SE_wastegate_initial_pressure, fields::BoostWastegateInitialPressure);
    reliefOutput_ =
        &bind(CB_BOOSTCONTROL_output2, fields::BoostReliefOutput).ReloadAfter().EnabledWhen(closedLoop).RestsAt(0);
    // Not bindings: the five boxes show one stored type as a time base and a loop, and a
    // click sets its own part (a time base reopens the loop), the pages' units with it.
    auto click = [this](ui::CheckBox* control, void (TFConfiguracionBoostControl::*h)(QObject*)) {
        control->OnClick = [this, h](QObject* s) { (this->*h)(s); };
    };
    using T = TFConfiguracionBoostControl;
    // Each handler works out a new type from the stored one, not from the ticks on screen, and
    // setControlType then draws the ticks afresh.
    click(CB_BCM_TIME_FROM_LAUNCH, &T::CB_BCM_TIME_FROM_LAUNCHClick);
    click(CB_BCM_TIME_FROM_GEAR_CHANGE, &T::CB_BCM_TIME_FROM_GEAR_CHANGEClick);
    click(CB_BCM_OPENLOOP, &T::CB_BCM_OPENLOOPClick);
    click(CB_BCM_CLOSEDLOOP_MAP, &T::CB_BCM_CLOSEDLOOP_MAPClick);
    click(CB_BCM_CLOSEDLOOP_WASTEGATE, &T::CB_BCM_CLOSEDLOOP_WASTEGATEClick);
}

// Builds both pages at the same place in one client area. They are switched by hiding one and
// showing the other, in TC_TiempoAndTableChange.
void TFConfiguracionBoostControl::buildPages()
{
    TC_TiempoAndTable = new ui::TabControl(
        this, {"Control por Tiempo", "Tabla de Porcentaje PWM Inicial (en función de MAP,RPM)"});
    TC_TiempoAndTable->setObjectName("TC_TiempoAndTable");
    TC_TiempoAndTable->SetBounds(8, 350, kFormWidth - 16, kFormHeight - 350 - 44);
    // The tab controls lay out their client areas when first shown; the pages are sized now.
    QWidget* area = TC_TiempoAndTable->ClientArea();
    // The page gets what the tab bar leaves: the control's height less the bar's preferred height.
    // The inner tab control below is measured the same way.
    const int pageW = kFormWidth - 16, pageH = TC_TiempoAndTable->Height() - TC_TiempoAndTable->tabBar()->sizeHint().height();
    area->setGeometry(0, TC_TiempoAndTable->Height() - pageH, pageW, pageH);

    // ---- time curves
    SP_TimeCurves = forms::panel(area, "SP_TimeCurves", 0, 0, pageW, pageH);
    TC_GRAFICAS = new ui::TabControl(SP_TimeCurves, {"Tirada Completa"});
    TC_GRAFICAS->setObjectName("TC_GRAFICAS");
    TC_GRAFICAS->SetBounds(6, 6, pageW - 190, pageH - 12);
    const int plotH = TC_GRAFICAS->Height() - TC_GRAFICAS->tabBar()->sizeHint().height();
    TC_GRAFICAS->ClientArea()->setGeometry(0, TC_GRAFICAS->Height() - plotH, TC_GRAFICAS->Width(), plotH);
    Plot = new TGPlotXY(TC_GRAFICAS->ClientArea());
    Plot->setObjectName("Plot");
    Plot->SetBounds(2, 2, TC_GRAFICAS->Width() - 4, plotH - 4);
    Plot->SetTitulo(0, "Advance Curve");
    Plot->SetTitulo(1, "Tiempo");
    Plot->SetTitulo(2, "[%] Porcentaje Presión Aplicada a la Wastegate");
    Plot->SetHabilitado(0, true);
    Plot->SetHabilitado(1, true);
    Plot->SetHabilitado(2, true);
    // The series' titles name the unit of the loop shown; the axis title would repeat one.
    Plot->SetHabilitado(3, false);
    Plot->SetHabilitado(4, false);
    Plot->SetEjeXDivisiones(5);
    Plot->SetEjeYDivisiones(5);
    // Starting values. LoadTimeCurve later replaces the end of the time axis (index 1) with the
    // stored run time and the top (index 3) with the one for the loop in use.
    Plot->SetEjes(0, 0);
    Plot->SetEjes(1, 5);
    Plot->SetEjes(2, 0);
    Plot->SetEjes(3, 100);
    Plot->ColorResaltado = clYellow;
    Plot->SetBallRadius(5);
    Plot->SetFormat(ffFixed);
    Plot->SetDigits(1);
    {
        TGPlotXYData* s0 = Plot->PlotXYData00;
        TPen pen{clNavy, 2, psSolid};
        s0->SetPen(&pen);
        s0->SetPenMarca(&pen);
        TBrush brush{clNavy, bsSolid};
        s0->SetBrushMarca(&brush);
        s0->SetRadioMarca(2);
        s0->SetHabilitacion(3, true);
        s0->SetHabilitacion(4, true);
        s0->SetHabilitacion(5, true);
        // The scale runs 1.75 past 0 and past 100, which leaves room for the marks of points that
        // lie on either limit.
        s0->SetEjeY(0, -1.75);
        s0->SetEjeY(1, 101.75);
        const char* titles[] = {"[%] Porcentaje Presión Aplicada a la Wastegate", "[BAR] Presión de Turbo Objetivo (MAP)",
                                "[BAR] Presión de Wastegate Objetivo."};
        // These three series get a title but no points: they serve as the legend. The first title
        // is on at the start, and LoadTimeCurve turns on the one that matches the loop.
        for (int k = 1; k <= 3; ++k) {
            TGPlotXYData* s = Plot->GetPlotXYData(k);
            s->SetTitulo(titles[k - 1]);
            s->SetHabilitacion(2, true);
            s->SetHabilitacion(3, k == 1);
        }
    }
    // Hovering picks the point a press will catch, so moves count without a button.
    Plot->setMouseTracking(true);
    Plot->OnMouseMove = [this](TObject*, TShiftState, int X, int Y) { PlotMouseMove(X, Y); };
    // The press passes no coordinates on: PlotMouseDown uses the point and the position that the
    // last PlotMouseMove left behind.
    Plot->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { PlotMouseDown(); };
    Plot->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { PlotMouseUp(); };
    Plot->OnClick = [this](TObject*) { PlotClick(); };
    TC_GRAFICAS->OnChange = [this](QObject* s) { TC_GRAFICASChange(s); };

    const int sideX = pageW - 174;
    LValue = forms::label(SP_TimeCurves, "Presión [%]", sideX, 40, 160, 22, true);
    LValue->setObjectName("LValue");
    SE_PWM = forms::floatSpinEdit(SP_TimeCurves, "SE_PWM", sideX, 66, 160, 24, 0, 100, 0.5, 2);
    // The key is passed by reference, so the handler can set it to 0 once it has dealt with it.
    SE_PWM->OnKeyDown = [this](QObject*, int& key, ui::ShiftState) { SE_PWMEditKeyDown(key); };
    SE_PWM->EnterOnExit = true;
    // The step is in curve units, where 0.5 is one stored count. That is 0.5 % in open loop and
    // 0.05 bar in closed loop, the same as the increment LoadSettings gives the box.
    SE_PWM->OnUpClick = [this](QObject*) { SE_PWMStep(0.5); };
    SE_PWM->OnDownClick = [this](QObject*) { SE_PWMStep(-0.5); };
    BT_INTERPOLATE = forms::button(SP_TimeCurves, "BT_INTERPOLATE", "Interpolar", sideX, 104, 160, 28);
    BT_INTERPOLATE->OnClick = [this](QObject* s) { BT_INTERPOLATEClick(s); };
    L_TX = forms::label(SP_TimeCurves, QString(), sideX, 144, 160, 44, true);
    L_TX->setObjectName("L_TX");
    L_TX->Hide();

    // ---- duty table
    SP_MAP_VS_RPM_TABLE = forms::panel(area, "SP_MAP_VS_RPM_TABLE", 0, 0, pageW, pageH);
    SGMapeo = new ui::Grid(SP_MAP_VS_RPM_TABLE, kTableCols + 1, kTableRows + 1);
    SGMapeo->setObjectName("SGMapeo");
    SGMapeo->SetDefaultColWidth(44);
    SGMapeo->SetDefaultRowHeight(24);
    // Room for 17 columns of 45 and 11 rows of 24, headings included: 768 by 272. The buttons
    // start 12 to the right of it, at 788, and take the 88 that are left on a page 884 wide.
    SGMapeo->SetBounds(8, 10, 17 * 45 + 3, 11 * 24 + 8);
    const int bx = 8 + 17 * 45 + 3 + 12, bw = pageW - bx - 8;
    SBMapeoMas5 = forms::button(SP_MAP_VS_RPM_TABLE, "SBMapeoMas5", "+ 5 %", bx, 10, bw, 26);
    SBMapeoMas1 = forms::button(SP_MAP_VS_RPM_TABLE, "SBMapeoMas1", "+ 1 %", bx, 42, bw, 26);
    SE_CORRECTION = forms::floatSpinEdit(SP_MAP_VS_RPM_TABLE, "SE_CORRECTION", bx, 78, bw, 24, 0, 100, 1, 2);
    SBMapeoMenos1 = forms::button(SP_MAP_VS_RPM_TABLE, "SBMapeoMenos1", "-1 %", bx, 112, bw, 26);
    SBMapeoMenos5 = forms::button(SP_MAP_VS_RPM_TABLE, "SBMapeoMenos5", "- 5%", bx, 144, bw, 26);
    // Starts hidden because the curves' tab is the one selected first.
    SP_MAP_VS_RPM_TABLE->Hide();

    TC_TiempoAndTable->SetTabIndex(0);
    // Attached after the first tab is set, so that setting it does not run the handler during
    // construction.
    TC_TiempoAndTable->OnChange = [this](QObject* s) { TC_TiempoAndTableChange(s); };
}

// ---- frame roles

void TFConfiguracionBoostControl::LoadControls()
{
    // First, because ShowCurveMean needs closedLoopUnits to choose between percent and bar.
    LoadSettings();
    table_->Reload();
    // Before ShowCurveSelection, which places its band by the axis end set here. LoadTimeCurve
    // also enables the interpolate button when an output is in use, and ShowCurveSelection then
    // turns it off if fewer than two points are selected.
    LoadTimeCurve();
    ShowCurveMean();
    ShowCurveSelection();
}

// Drops the selection and the drag, with -1 standing for no point, and goes back to the first
// curve. Nothing is redrawn here; the next load shows the result.
void TFConfiguracionBoostControl::ResetEditors()
{
    Seleccionado.fill(false);
    PuntoSobreElCursor = -1;
    PuntoEnEdicion = -1;
    selectedCurve = 0;
}

void TFConfiguracionBoostControl::SkinChanged()
{
    // Without a host the colours come from the general skin data.
    const ui::SkinColorSet& colors = (Host ? *Host->spSkinData1 : ui::skinData()).SkinColors;
    Plot->SetBorderEnabled(true);
    Plot->SetBorderColor(colors.cBtnFace);
    Plot->SetColor(colors.cBtnFace);
    Plot->BrushFondoGrilla.SetColor(colors.cBtnFace);
    Plot->EjeXFont.SetColor(colors.cBtnText);
    Plot->EjeYFont.SetColor(colors.cBtnText);
    Plot->TituloFont.SetColor(colors.cBtnText);
    // The curve itself, series 0, is not coloured here: its pen depends on the loop, and
    // LoadTimeCurve sets it.
    setPen(Plot->PlotXYData01, colors.cBtnText);
    setPen(Plot->PlotXYData02, clRed);
    setPen(Plot->PlotXYData03, clNavy);
    setPen(Plot->PlotXYData04, clPurple);
    Plot->SetHabilitado(4, false);
    Plot->Repaint();
}

// ---- settings

void TFConfiguracionBoostControl::FillOutputChoices()
{
    // The assignments are rebuilt before the two lists, so that outputs claimed or released by
    // other functions since the last load are taken into account.
    Config->RebuildOutputAssignments();
    // Puts the unused entry at item 0, which moves each sequence one place down: entry i of the
    // list is item i + 1, as itemOf counts.
    auto fill = [](std::vector<TOutputSequence>& list, int kind, ui::ComboBox* combo) {
        buildOutputSequences(1, list, kind, 0, 30);
        combo->Clear();
        combo->AddItem(kUnused);
        for (const TOutputSequence& s : list)
            combo->AddItem(QString::fromStdString(s.text));
    };
    fill(pressureOutputChoices, kOutputBoost1, CB_BOOSTCONTROL_output1);
    fill(reliefOutputChoices, kOutputBoost2, CB_BOOSTCONTROL_output2);
    pressureOutput_->Runs(pressureOutputChoices);
    reliefOutput_->Runs(reliefOutputChoices);
}

namespace {

// Finds the combo item for a stored output number. Stored numbers start at 1 and sequences at 0,
// so number 7 matches the entry whose first is 6; if that entry has index 2, the result is 3. A
// result of 0 means the output is not on offer.
int itemOf(const std::vector<TOutputSequence>& list, int number)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].first == number - 1)
            return int(i) + 1;
    return 0;
}

} // namespace

void TFConfiguracionBoostControl::LoadSettings()
{
    forms::LoadingScope loading(*this);
    using namespace fields;
    // Must precede the check below, which looks the stored output up in the fresh list.
    FillOutputChoices();

    bool on = BoostPressureOutput.Get(*Config) != 0;
    if (on && itemOf(pressureOutputChoices, BoostPressureOutput.Get(*Config)) == 0) {
        // The load's repair, a rule of its own: another function has claimed the output
        // since, so boost control is off.
        BoostPressureOutput.Set(*Config, 0);
        // The flag was read before the repair, so it has to be cleared by hand for the disabled
        // branch to be taken.
        on = false;
    }

    if (!on) {
        // The units stay those of the last type shown.  Whole groups grey out, their
        // captions with their boxes, as the others do.
        for (ui::Control* c : std::initializer_list<ui::Control*>{CB_MODE, GB_MODE, CB_BCM_TIME_FROM_LAUNCH,
                                                                  CB_BCM_TIME_FROM_GEAR_CHANGE, GB_PID,
                                                                  spSkinGroupBox4, GB_Largador, GB_Calentamiento})
            c->SetEnabled(false);
        LSE_wastegate_initial_pressure->Hide();
        SE_wastegate_initial_pressure->Hide();
        // The bindings are loaded on this path too, so the boxes show the record and their
        // enabling conditions see that no output is in use.
        LoadBindings();
        return;
    }

    for (ui::Control* c : std::initializer_list<ui::Control*>{GB_MODE, spSkinGroupBox4, GB_Largador, GB_Calentamiento})
        c->SetEnabled(true);
    CB_BCM_TIME_FROM_LAUNCH->SetEnabled(true);
    CB_BCM_TIME_FROM_GEAR_CHANGE->SetEnabled(true);
    const int type = BoostControlType.Get(*Config);
    // Types above 5 are unknown. They are shown as open loop with neither time base ticked, and
    // the stored number stays as it is until a time base is chosen.
    const bool known = type <= 5;
    // Types 2 to 5 are closed loop. Type 3, for example, ticks the gear-change box (bit 0 is 1)
    // and the turbo-pressure loop (3 / 2 is 1).
    closedLoopUnits = known && type >= 2;
    // The scale has to be right before LoadBindings shows the values: a stored 40 reads as 20 %
    // with one scale and as 2 bar with the other.
    for (forms::DecimalBinding* b : dutyBindings_)
        b->Scale(dutyScale(closedLoopUnits));
    CB_BCM_TIME_FROM_LAUNCH->SetChecked(known && (type & 1) == 0);
    CB_BCM_TIME_FROM_GEAR_CHANGE->SetChecked(known && (type & 1) == 1);
    const int loop = known ? type / 2 : 0;
    CB_BCM_OPENLOOP->SetChecked(loop == 0);
    CB_BCM_CLOSEDLOOP_MAP->SetChecked(loop == 1);
    CB_BCM_CLOSEDLOOP_WASTEGATE->SetChecked(loop == 2);
    CB_MODE->SetEnabled(true);
    if (known)
        for (ui::CheckBox* c : {CB_BCM_OPENLOOP, CB_BCM_CLOSEDLOOP_MAP, CB_BCM_CLOSEDLOOP_WASTEGATE})
            c->SetEnabled(true);

    const QString unit = closedLoopUnits ? "[B]" : "[%]";
    if (closedLoopUnits) {
        // A relief output another function has claimed since is none.
        if (BoostReliefOutput.Get(*Config) != 0 && itemOf(reliefOutputChoices, BoostReliefOutput.Get(*Config)) == 0)
            BoostReliefOutput.Set(*Config, 0);
        LSE_wastegate_initial_pressure->Show();
        SE_wastegate_initial_pressure->Show();
    } else {
        LSE_wastegate_initial_pressure->Hide();
        SE_wastegate_initial_pressure->Hide();
    }
    // One click of the arrows is one stored count in either unit.
    for (ui::FloatSpinEdit* s : {SE_LAUNCH, SE_pwm_burnout, SE_pwm_burnout_active, SE_PWM})
        s->SetIncrement(closedLoopUnits ? 0.05 : 0.5);
    // The curve's box is no binding: its range follows the units by hand.
    SE_PWM->SetMaxValue(closedLoopUnits ? 10 : 100);
    if (closedLoopUnits)
        SE_PWM->SetMinValue(0);
    GB_PID->SetEnabled(closedLoopUnits);
    LValue->SetCaption("Presión " + unit);
    LSE_LAUNCH->SetCaption("Largando " + unit);
    LSE_pwm_burnout->SetCaption("Con Largador " + unit);
    LSE_pwm_burnout_active->SetCaption("Calentando Gomas " + unit);
    // Last, because the enabling conditions read closedLoopUnits and the duty boxes use the scale
    // set above.
    LoadBindings();
}

void TFConfiguracionBoostControl::setControlType(int type)
{
    fields::BoostControlType.Set(*Config, type);
    // The units of the pages follow the type, so they are shown after the settings.
    LoadSettings();
    reloadPages();
}

// The part of LoadControls that depends on the units without the settings, for use after
// LoadSettings has already run.
void TFConfiguracionBoostControl::reloadPages()
{
    table_->Reload();
    LoadTimeCurve();
    ShowCurveMean();
    ShowCurveSelection();
}

// Stores type 0 whatever was there before: from type 4 the time base stays but the wastegate loop
// is left for open loop.
void TFConfiguracionBoostControl::CB_BCM_TIME_FROM_LAUNCHClick(QObject*)
{
    if (!EditAllowed())
        return;
    setControlType(typeForTimeBase(fields::BoostControlType.Get(*Config), 0));
}

// Stores type 1, so the loop goes back to open here as well; a closed loop has to be chosen again
// afterwards.
void TFConfiguracionBoostControl::CB_BCM_TIME_FROM_GEAR_CHANGEClick(QObject*)
{
    if (!EditAllowed())
        return;
    setControlType(typeForTimeBase(fields::BoostControlType.Get(*Config), 1));
}

// Keeps the time base: type 5 becomes 1 and type 4 becomes 0.
void TFConfiguracionBoostControl::CB_BCM_OPENLOOPClick(QObject*)
{
    if (!EditAllowed())
        return;
    setControlType(typeForLoopMode(fields::BoostControlType.Get(*Config), 0));
}

// Loop mode 1 gives type 2 or 3: from type 1, timing by gear change is kept and 3 is stored.
void TFConfiguracionBoostControl::CB_BCM_CLOSEDLOOP_MAPClick(QObject*)
{
    if (!EditAllowed())
        return;
    setControlType(typeForLoopMode(fields::BoostControlType.Get(*Config), 1));
}

// Loop mode 2 gives type 4 or 5, again by the time base already stored.
void TFConfiguracionBoostControl::CB_BCM_CLOSEDLOOP_WASTEGATEClick(QObject*)
{
    if (!EditAllowed())
        return;
    setControlType(typeForLoopMode(fields::BoostControlType.Get(*Config), 2));
}

// ---- time curves

double TFConfiguracionBoostControl::ReadCurvePoint(int c, int i) const
{
    if (c < 0 || c >= kCurves || i < 0 || i >= kCurvePoints)
        return 0;
    // The curves lie end to end in one map slot, read as rows of 16 cells. A running index of 37
    // is row 2, column 5.
    const int k = kCurvePoints * c + i;
    // A count is half a curve unit, so a stored 90 is 45. Curve units run from 0 to 100 in both
    // loops; the change to bar is made where a value is shown.
    return Config->GetMapCell(kCurveSlot, k / 16, k % 16) * 0.5;
}

void TFConfiguracionBoostControl::WriteCurvePoint(int c, int i, double y)
{
    if (c < 0 || c >= kCurves || i < 0 || i >= kCurvePoints)
        return;
    // Clamped before it is doubled: 100 becomes 200, which fits the byte, whereas 130 would become
    // 260 and wrap. Callers can therefore pass sums that overshoot either limit.
    y = std::clamp(y, 0.0, 100.0);
    const int k = kCurvePoints * c + i;
    Config->SetMapCell(kCurveSlot, k / 16, k % 16, uint8_t(forms::toStoredCount(y * 2)));
}

// A point's time is its index times 2 % of the time axis: in a 10 s run, point 5 lies at 1 s.
// Changing the run time moves the points in time and leaves their values alone.
double TFConfiguracionBoostControl::PointTime(int i) const { return i * Plot->EjeXFin * 0.02; }

void TFConfiguracionBoostControl::LoadTimeCurve()
{
    forms::LoadingScope loading(*this);
    TGPlotXYData* s0 = Plot->PlotXYData00;
    // Both ways out of this method unlock the plot and repaint it; a new return would have to do
    // the same.
    Plot->Lock();
    // Cleared before the output is tested, so that the plot is empty while boost control is off.
    s0->LimpiarSerie();
    if (fields::BoostPressureOutput.Get(*Config) == 0) {
        TC_GRAFICAS->SetEnabled(false);
        SE_PWM->SetEnabled(false);
        BT_INTERPOLATE->SetEnabled(false);
        Plot->Unlock();
        Plot->Repaint();
        return;
    }
    TC_GRAFICAS->SetEnabled(true);
    SE_PWM->SetEnabled(true);
    BT_INTERPOLATE->SetEnabled(true);
    const int type = fields::BoostControlType.Get(*Config);
    if (type & 1) {
        // The tabs are replaced only when their number is wrong. This method runs after each edit,
        // drags included, and must not rebuild them every time.
        if (TC_GRAFICAS->Tabs().size() != 5)
            TC_GRAFICAS->SetTabs(kGearTabs);
        TC_GRAFICAS->SetTabIndex(selectedCurve);
    } else {
        if (TC_GRAFICAS->Tabs().size() != 1)
            TC_GRAFICAS->SetTabs({"Tirada Completa"});
        TC_GRAFICAS->SetTabIndex(0);
        // The full run uses the first curve, so a gear chosen earlier must not stay selected.
        selectedCurve = 0;
    }
    const int loop = type / 2;
    // Written out for loops 1 and 2 so that an unknown type, such as 7 with loop 3, is drawn in
    // percent like open loop.
    const bool pressure = loop == 1 || loop == 2;
    Plot->GetPlotXYData(1)->SetHabilitacion(3, !pressure);
    Plot->GetPlotXYData(2)->SetHabilitacion(3, loop == 1);
    Plot->GetPlotXYData(3)->SetHabilitacion(3, loop == 2);
    setPen(s0, loop == 1 ? clRed : loop == 2 ? clMaroon : clNavy);
    // A pressure is drawn in bar, as its box shows it, over all the 0-10 bar a point
    // takes, so that every point stays in sight and within reach of the mouse.
    plotPerCurveUnit = pressure ? 0.1 : 1;
    // In closed loop this is 10.175 bar. The series and the plot get the same top, so the curve
    // and the axis beside it agree.
    const double top = 101.75 * plotPerCurveUnit;
    s0->SetEjeY(0, -1.75 * plotPerCurveUnit);
    s0->SetEjeY(1, top);
    Plot->SetEjes(3, top);
    Plot->SetEjes(1, fields::BoostRunTime.Get(*Config));
    // Read after the run time has been set as the axis end, so the points match the times
    // PointTime gives.
    const double end = Plot->EjeXFin;
    for (int i = 0; i < kCurvePoints; ++i)
        s0->AgregarPunto({i * end * 0.02, ReadCurvePoint(selectedCurve, i) * plotPerCurveUnit});
    Plot->Unlock();
    Plot->Repaint();
}

// Takes the mouse position in drawn units, bar or percent, and returns the index of the point it
// catches, or -1.
int TFConfiguracionBoostControl::HitTest(double x, double y) const
{
    const TGPlotXYData* s0 = Plot->PlotXYData00;
    // In a 15 s run the reach is 0.2 s to either side while points are 0.3 s apart, so two can be
    // in reach at once. The loop returns the first: at 0.45 s that is point 1 at 0.3 s, not point
    // 2 at 0.6 s.
    const double tx = (Plot->EjeXFin - Plot->EjeXOrigen) / 75;
    const double ty = (s0->EjeYFin - s0->EjeYOrigen) / 12;
    for (int i = 0; i < s0->CantidadPuntos; ++i) {
        const TPunto p = s0->LeerPunto(i);
        if (std::fabs(x - p.x) < tx && std::fabs(y - p.y) < ty)
            return i;
    }
    return -1;
}

// Gives the outermost marked points and does not report gaps: marks at 3 and 8 give 3 to 8. With
// nothing marked both are -1 and the result is false.
bool TFConfiguracionBoostControl::selectionRange(int& first, int& last) const
{
    first = last = -1;
    for (int i = 0; i < kCurvePoints; ++i)
        if (Seleccionado[size_t(i)]) {
            if (first < 0)
                first = i;
            last = i;
        }
    return first >= 0;
}

void TFConfiguracionBoostControl::ShowCurveMean()
{
    forms::LoadingScope loading(*this);
    int first, last;
    double mean = 0;
    if (selectionRange(first, last)) {
        double sum = 0;
        for (int i = first; i <= last; ++i) {
            // Showing the mean also fills the selection: after marks at 3 and 8, points 4 to 7
            // become marked as well.
            Seleccionado[size_t(i)] = true;
            sum += ReadCurvePoint(selectedCurve, i);
        }
        mean = sum / (last - first + 1);
        // Curve units to bar: points of 20 and 30 have a mean of 25, shown as 2.5.
        if (closedLoopUnits)
            mean *= 0.1;
    }
    // With nothing selected the box shows 0.
    SE_PWM->SetValue(mean);
}

void TFConfiguracionBoostControl::ShowCurveSelection()
{
    int first, last;
    const double x0 = Plot->EjeXOrigen, x1 = Plot->EjeXFin;
    if (!selectionRange(first, last)) {
        // With no selection the band is folded onto the axis origin and switched off.
        Plot->SetEjes(4, x0);
        Plot->SetEjes(5, x0);
        Plot->SetHabilitado(5, false);
        L_TX->Hide();
        BT_INTERPOLATE->SetEnabled(false);
    } else {
        // Widens the band by 1/64 of the axis on both sides, so a single point still gets a
        // visible one: 0.25 s each way in a 16 s run.
        const double margin = (x1 - x0) / 64;
        Plot->SetEjes(4, PointTime(first) - margin);
        Plot->SetEjes(5, PointTime(last) + margin);
        Plot->SetHabilitado(5, true);
        L_TX->SetCaption(first == last ? "En t = " + numberText(PointTime(first)) + " [s]"
                                       : "Entre " + numberText(PointTime(first)) + " y " +
                                             numberText(PointTime(last)) + " [s]");
        L_TX->Show();
        // Interpolation needs two different ends.
        BT_INTERPOLATE->SetEnabled(first != last);
    }
    Plot->Repaint();
}

// Does nothing while the form is not active, so a redraw does not pull the focus away from another
// window.
void TFConfiguracionBoostControl::focusPwm()
{
    if (SE_PWM->isEnabled() && IsActive())
        SE_PWM->SetFocus();
}

void TFConfiguracionBoostControl::afterCurveEdit()
{
    // The curve is read back from the configuration, so it shows what was stored after clamping to
    // whole counts. The mean comes after the redraw for the same reason, taken from the stored
    // points.
    LoadTimeCurve();
    ShowCurveSelection();
    ShowCurveMean();
    Plot->Repaint();
    focusPwm();
}

void TFConfiguracionBoostControl::PlotMouseMove(int X, int Y)
{
    TPunto p;
    if (!Plot->ObtenerPuntoClick(X, Y, &p)) {
        // Leaving the plotting area forgets the point under the cursor. During a drag that point
        // is not looked up again, so the drag writes nothing more, even if the mouse comes back
        // before the button is released.
        PuntoSobreElCursor = -1;
        MouseEnLaGrafica = false;
        return;
    }
    MouseEnLaGrafica = true;
    // From drawn units to curve units, so dragging counts alike in both loops: 3.5 bar becomes 35.
    // The lower bound for the mouse is 1, not 0.
    p.y = std::clamp(p.y / plotPerCurveUnit, 1.0, 100.0);
    PosicionDelMouse = p;
    if (PuntoEnEdicion < 0) {
        // HitTest compares with the points as drawn, so the height is turned back into drawn
        // units.
        PuntoSobreElCursor = HitTest(p.x, p.y * plotPerCurveUnit);
        return;
    }
    // Even a move too small to change a value marks the press as moved, which PlotClick takes into
    // account.
    SinMover = false;
    if (PuntoSobreElCursor < 0 || PuntoSobreElCursor >= kCurvePoints)
        return;
    // The distance is measured from the press and cut to whole curve units: a move from 40 to 43.7
    // is 3. It is added to the snapshot and not to the present values, so successive moves do not
    // add up, and points held at a limit get their spacing back when the drag returns.
    const int d = int(std::trunc(PosicionDelMouse.y - PosicionAlPresionar.y));
    if (d == 0)
        return;
    int first, last;
    if (selectionRange(first, last)) {
        for (int i = first; i <= last; ++i)
            WriteCurvePoint(selectedCurve, i, snapshot[size_t(i)] + d);
    } else {
        WriteCurvePoint(selectedCurve, PuntoEnEdicion, snapshot[size_t(PuntoEnEdicion)] + d);
    }
    afterCurveEdit();
}

void TFConfiguracionBoostControl::PlotMouseDown()
{
    // A press counts only over a point and while no other point is held.
    if (PuntoEnEdicion >= 0 || PuntoSobreElCursor < 0 || PuntoSobreElCursor >= kCurvePoints)
        return;
    SinMover = true;
    PuntoEnEdicion = PuntoSobreElCursor;
    PosicionAlPresionar = PosicionDelMouse;
    Seleccionado[size_t(PuntoSobreElCursor)] = true;
    // The whole curve is copied, as the drag may move a range of points and not just the one
    // pressed.
    for (int i = 0; i < kCurvePoints; ++i)
        snapshot[size_t(i)] = ReadCurvePoint(selectedCurve, i);
    ShowCurveMean();
    ShowCurveSelection();
    focusPwm();
}

// Ends the drag and nothing else; the selection and SinMover are left as they are for PlotClick.
void TFConfiguracionBoostControl::PlotMouseUp() { PuntoEnEdicion = -1; }

void TFConfiguracionBoostControl::PlotClick()
{
    // A press without a move makes sure the point is marked, and after a drag its mark stays as it
    // was. A click away from the points clears the selection.
    if (MouseEnLaGrafica && PuntoSobreElCursor >= 0 && PuntoSobreElCursor < kCurvePoints)
        Seleccionado[size_t(PuntoSobreElCursor)] = Seleccionado[size_t(PuntoSobreElCursor)] || SinMover;
    else
        Seleccionado.fill(false);
    ShowCurveMean();
    ShowCurveSelection();
    focusPwm();
}

void TFConfiguracionBoostControl::SE_PWMEditKeyDown(int& key)
{
    if (!EditAllowed())
        return;
    int first, last;
    const bool any = selectionRange(first, last);
    if (key == ui::VK_LEFT || key == ui::VK_RIGHT) {
        const bool left = key == ui::VK_LEFT;
        // Consumes the arrow, so the box does not act on it as well.
        key = 0;
        Seleccionado.fill(false);
        // Goes on from the edge of the selection and leaves one point marked: from 3 to 8, left
        // gives 2 and right gives 9, stopping at the ends of the curve. With nothing selected,
        // right starts at the first point and left selects none.
        if (any)
            Seleccionado[size_t(left ? std::max(first - 1, 0) : std::min(first + 1, kCurvePoints - 1))] = true;
        else if (!left)
            Seleccionado[0] = true;
        ShowCurveMean();
        ShowCurveSelection();
        focusPwm();
        return;
    }
    if (key != ui::VK_RETURN && key != ui::VK_LINEFEED)
        return;
    key = 0;
    // Takes the typed text into the box's value before that value is read.
    SE_PWM->interpretText();
    // Bar back to curve units: 2.5 becomes 25.
    const double v = SE_PWM->Value() * (closedLoopUnits ? 10 : 1);
    if (any) {
        // The whole range gets the same value, unlike the arrows of the box, which move each point
        // from where it stands.
        for (int i = first; i <= last; ++i)
            WriteCurvePoint(selectedCurve, i, v);
    } else if (PuntoEnEdicion >= 0) {
        WriteCurvePoint(selectedCurve, PuntoEnEdicion, v);
    }
    afterCurveEdit();
}

void TFConfiguracionBoostControl::SE_PWMStep(double delta)
{
    if (!EditAllowed())
        return;
    int first, last;
    if (selectionRange(first, last)) {
        // Each point moves from its own value, so the shape of the range is kept until a point
        // meets 0 or 100.
        for (int i = first; i <= last; ++i)
            WriteCurvePoint(selectedCurve, i, ReadCurvePoint(selectedCurve, i) + delta);
    } else if (PuntoEnEdicion >= 0) {
        WriteCurvePoint(selectedCurve, PuntoEnEdicion, ReadCurvePoint(selectedCurve, PuntoEnEdicion) + delta);
    }
    afterCurveEdit();
}

void TFConfiguracionBoostControl::BT_INTERPOLATEClick(QObject*)
{
    int first, last;
    if (!selectionRange(first, last) || first == last)
        return;
    // Both ends are read before anything is written, since the loop starts by writing the first
    // point.
    const double y0 = ReadCurvePoint(selectedCurve, first), y1 = ReadCurvePoint(selectedCurve, last);
    // Draws a straight line and leaves the last point alone. From 20 at point 2 to 40 at point 6,
    // point 3 gets 20 + 1 * 20 / 4 = 25 and point 4 gets 30.
    for (int i = first; i < last; ++i)
        WriteCurvePoint(selectedCurve, i, y0 + (i - first) * (y1 - y0) / (last - first));
    afterCurveEdit();
}

void TFConfiguracionBoostControl::TC_GRAFICASChange(QObject*)
{
    if (!EditAllowed())
        return;
    // Clamped so that the index remains a valid curve whatever the tab control reports.
    selectedCurve = std::clamp(TC_GRAFICAS->TabIndex(), 0, kCurves - 1);
    LoadTimeCurve();
}

void TFConfiguracionBoostControl::TC_TiempoAndTableChange(QObject*)
{
    if (TC_TiempoAndTable->TabIndex() == 1) {
        SP_TimeCurves->Hide();
        SP_MAP_VS_RPM_TABLE->Show();
        // The page coming into view is loaded again, so it shows the configuration as it is now;
        // the other branch does the same for the curves.
        table_->Reload();
    } else {
        SP_MAP_VS_RPM_TABLE->Hide();
        SP_TimeCurves->Show();
        LoadTimeCurve();
        ShowCurveMean();
        ShowCurveSelection();
    }
}

// ---- duty table

void TFConfiguracionBoostControl::ShowLiveCell()
{
    // The live cell belongs to the table, so nothing is looked up while the curves are in front.
    if (TC_TiempoAndTable->TabIndex() != 1)
        return;
    FormLink* comm = Comm();
    if (!comm)
        return;
    // Speed goes to the columns and pressure to the rows, on the scales the axes were given as
    // points; the pressure is not lowered by 1.0 as the captions are.
    table_->ShowLiveCell(comm->liveRaw(livewords::Id::Rpm), comm->liveValue(livewords::Id::ManifoldPressureBar));
}

// Constructed at static initialization; it links the form's name and global pointer with the
// function that creates the form.
static const FormRegistration registration("FConfiguracionBoostControl", &FConfiguracionBoostControl,
                                           [] { return new TFConfiguracionBoostControl; });
