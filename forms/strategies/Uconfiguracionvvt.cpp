/*
 * Edits variable cam timing for two pairs of channels, one pair per tab, with two sixteen-bit-free
 * byte curves over speed and load. The member channel holds the first channel of the pair, and
 * each binding, curve access and live value is resolved from it, so a tab change rebinds before it
 * reloads. A full load sets scales and axes first, then the curves, then the controls, whose
 * states follow output, input and mode. Edits of shared fields go to the first channel's record
 * and are then propagated to the second. Loading may itself repair records with an unavailable
 * output or an invalid input.
 */
#include "forms/strategies/Uconfiguracionvvt.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "components/GEdit.h"
#include "components/GGraficoXYBMP.h"
#include "config/Configuration.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "forms/common/Opcionesavanzadas.h"
#include "platform/Gvar.h"
#include "ui/Gauges.h"
#include "ui/Skin.h"

namespace vvt {

// Gives the map cells that hold the speed and load curves. The choice depends on the pair, not on
// the single channel, so both channels of a tab share their curves.
CurveRows curveRows(int channel)
{
    if (channel >= 2)
        return {5, 9, 5, 10};
    return {2, 15, 5, 8};
}

// Load types 0 and 8 put throttle percent on the load axis; the rest are treated as manifold
// pressure. Axis filling and the live cursor both rely on this test, so they stay in the same
// unit.
bool isThrottleLoad(int loadType) { return loadType == 0 || loadType == 8; }

} // namespace vvt

using namespace vvt;

namespace {

const QString kUnused = QStringLiteral("Sin Usar");

forms::FrameSettings settings()
{
    return {.station = forms::FrameStation::Ecu,
            .liveGate = forms::LiveGate::HandshakeClear,
            .refreshWhileActive = forms::RefreshWhileActive::Reload,
            .closing = forms::ClosingStyle::Direct};
}

// Converts to wide text first because the display is given a wchar_t pointer; the local string
// keeps that buffer alive during the call.
void showText(TspSkinGEdit* d, const QString& text)
{
    const std::wstring w = text.toStdWString();
    d->SetVariable(w.c_str());
}

const forms::DisplayLook kLiveLook{.digits = 1, .takesFocus = true};

// The chart refuses an end equal to its other end, so the order of the two sets matters.
void setRange(TGGraficoXYBMP& chart, int lowIndex, double lo, double hi)
{
    // Index 0 means the X axis and 2 the Y axis, with the high end at the next index. Moving 0..10
    // to 10..20 shows the need for the order: a low end of 10 would meet the old high end, so 20
    // is set first.
    const double otherEnd = lowIndex == 0 ? chart.EjeXFin : chart.EjeYFin;
    if (lo == otherEnd) {
        chart.SetEjes(lowIndex + 1, hi);
        chart.SetEjes(lowIndex, lo);
    } else {
        chart.SetEjes(lowIndex, lo);
        chart.SetEjes(lowIndex + 1, hi);
    }
}

// The series keeps a Y range of its own beside the chart's, and its ends need the same care over
// their order.
void setSeriesRange(TGSerie& s, double lo, double hi)
{
    if (lo == s.EjeYFin) {
        s.SetEjeY(1, hi);
        s.SetEjeY(0, lo);
    } else {
        s.SetEjeY(0, lo);
        s.SetEjeY(1, hi);
    }
}

// Converts a stored output number to a combo box item. Stored outputs count from 1 and list
// entries from 0, and item 0 is the unused choice: output 5 matches the entry holding 4, and if
// that entry is at index 2 the result is 3. A result of 0 means that the output is not offered.
int itemOfOutput(const std::vector<TOutputSequence>& list, int output)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].first == output - 1)
            return int(i) + 1;
    return 0;
}

// These ranges are a starting point for both charts; LoadScales and the axis fillers replace them
// with values from the configuration.
forms::CurveChartLook look(const QString& xTitle, int digits)
{
    forms::CurveChartLook l;
    l.xMin = 0;
    l.xMax = 10;
    l.xDivisions = 10;
    l.yMin = 0;
    l.yMax = 100;
    l.yDivisions = 5;
    l.xTitle = xTitle;
    l.seriesColor = clNavy;
    l.markPenColor = clNavy;
    l.markBrushColor = clNavy;
    l.labelDigits = digits;
    return l;
}

constexpr int kFormWidth = 910, kFormHeight = 750;
// A curve the unit does not use in the chosen mode.
constexpr TColor kGreyedCurve = TColor(0x808080);

} // namespace

TFConfiguracionVVT::TFConfiguracionVVT() : ConfigForm("FConfiguracionVVT", settings())
{
    SetCaption("Configuración Leva(s) Variable(s)");
    SetClientSize(kFormWidth, kFormHeight);
    setFixedSize(kFormWidth, kFormHeight);

    TCVVT = new ui::TabControl(this, {"Admisión", "Escape"});
    TCVVT->setObjectName("TCVVT");
    TCVVT->SetBounds(4, 4, kFormWidth - 8, kFormHeight - 46);
    // The client area is laid out when first shown; the pages are placed now.
    QWidget* page = TCVVT->ClientArea();
    const int barH = TCVVT->tabBar()->sizeHint().height();
    page->setGeometry(0, barH, TCVVT->Width(), TCVVT->Height() - barH);

    // The controls have to exist before bindSettings attaches to them, and FormCreate comes after
    // the bindings are in place.
    buildSettings(page);
    buildCurves(page);

    CreateButtons(btAll, 0, kFormHeight - 36);
    SBAceptar->SetBounds(6, kFormHeight - 36, 136, 28);
    SBResetMapa->SetBounds(148, kFormHeight - 36, 170, 28);
    SBRestaurar->SetBounds(324, kFormHeight - 36, 170, 28);
    SBCancelar->SetBounds(kFormWidth - 142, kFormHeight - 36, 136, 28);

    bindSettings();
    FormCreate();
}

// The channels, the mode, the limits and the PID constants.
void TFConfiguracionVVT::buildSettings(QWidget* page)
{
    // ---- the two channels
    auto channelGroup = [&](const char* name, const QString& caption, int x, ui::ComboBox*& output,
                            ui::ComboBox*& input, TspSkinGEdit*& pwm, ui::TiThermometer*& pwmBar,
                            TspSkinGEdit*& phase, ui::TiThermometer*& phaseBar, int n) {
        // The control pointers arrive by reference, so one builder fills the members of both
        // channels. The output boxes stay empty here, because FillOutputLists decides their
        // choices at each load.
        auto* g = new ui::GroupBox(page, caption);
        g->setObjectName(name);
        g->SetBounds(x, 6, 260, 152);
        forms::label(g, "Salida de Control", 8, 22, 120, 24);
        output = forms::comboBox(g, n == 1 ? "CB_VVTCONTROL1_output" : "CB_VVTCONTROL2_output", 130, 22, 122, 24);
        forms::label(g, "Lectura de Fase en:", 8, 54, 120, 24);
        input = forms::comboBox(g, n == 1 ? "CB_VVTCONTROL1_input" : "CB_VVTCONTROL2_input", 130, 54, 122, 24);
        // The item index equals the stored input number, 0 to 4; repairInput treats a greater
        // number as invalid.
        input->SetItems({"Sin Usar", "GA1", "GA2", "GA3", "GA4"});
        forms::label(g, "PWM Salida", 8, 86, 120, 24);
        pwm = forms::valueDisplay(g, n == 1 ? "GE_PWM_1" : "GE_PWM_2", 130, 86, 58, 24, kLiveLook);
        pwmBar = forms::thermometer(g, n == 1 ? "SG_PWM_1" : "SG_PWM_2", 194, 86, 58, 24, 0, 100);
        forms::label(g, "Avance de Levas", 8, 118, 120, 24);
        phase = forms::valueDisplay(g, n == 1 ? "GE_PHASE_1" : "GE_PHASE_2", 130, 118, 58, 24, kLiveLook);
        phaseBar = forms::thermometer(g, n == 1 ? "SG_PHASE_1" : "SG_PHASE_2", 194, 118, 58, 24, 0, 75);
        return g;
    };
    spSkinGroupBox1 = channelGroup("spSkinGroupBox1", "VVT 1", 6, CB_VVTCONTROL1_output, CB_VVTCONTROL1_input,
                                   GE_PWM_1, SG_PWM_1, GE_PHASE_1, SG_PHASE_1, 1);
    spSkinGroupBox2 = channelGroup("spSkinGroupBox2", "VVT 2", 272, CB_VVTCONTROL2_output, CB_VVTCONTROL2_input,
                                   GE_PWM_2, SG_PWM_2, GE_PHASE_2, SG_PHASE_2, 2);

    GB_MODE = forms::groupBox(page, "GB_MODE", "Modo de Trabajo", 6, 164, 440, 118);
    // The modes are check boxes and do not exclude each other by themselves. LoadTabControls sets
    // the marks of all three whenever it shows a known mode.
    auto modeBox = [&](const char* name, const QString& caption, int y) {
        auto* c = new ui::CheckBox(GB_MODE, caption);
        c->setObjectName(name);
        c->SetBounds(10, y, GB_MODE->Width() - 16, 24);
        return c;
    };
    RB_VVT_MODE_FIXED = modeBox("RB_VVT_MODE_FIXED", "Valor de Activación Fijo", 24);
    RB_VVT_MODE_RPM = modeBox("RB_VVT_MODE_RPM", "L. Abierto en función de las RPM y el MAP", 54);
    RB_VVT_MODE_CLOSED_LOOP_INTAKE = modeBox("RB_VVT_MODE_CLOSED_LOOP_INTAKE",
                                             "Control del ángulo de avance en función de las RPMs y el MAP", 84);

    // ---- limits and constants
    GB_LIMITS = forms::groupBox(page, "GB_LIMITS", "Límites de Trabajo", 538, 6, page->width() - 544, 152);
    forms::label(GB_LIMITS, "Velocidad Minima [RPM]", 10, 22, 200, 24);
    SS_rpm_min = forms::spinEdit(GB_LIMITS, "SS_rpm_min", 250, 22, 90, 24, 0, 10000, 100);
    forms::label(GB_LIMITS, "Velocidad Máxima [RPM]", 10, 54, 200, 24);
    SS_rpm_max = forms::spinEdit(GB_LIMITS, "SS_rpm_max", 250, 54, 90, 24, 0, 10000, 100);
    L_pwm_in_fixed_mode = forms::label(GB_LIMITS, "Valor Fijo de PWM [%]", 10, 86, 200, 24);
    L_pwm_in_fixed_mode->setObjectName("L_pwm_in_fixed_mode");
    // This box and SS_pwm_initial edit the same stored field, as a fixed output in one mode and as
    // a starting value in the closed loop. LoadTabControls fills the one that fits the mode.
    SS_pwm_in_fixed_mode = forms::spinEdit(GB_LIMITS, "SS_pwm_in_fixed_mode", 250, 86, 90, 24, 0, 100, 2);

    spSkinGroupBox3 = forms::groupBox(page, "spSkinGroupBox3", "PID", 452, 164, page->width() - 458, 118);
    forms::label(spSkinGroupBox3, "P", 10, 22, 40, 24);
    SS_pid_p = forms::spinEdit(spSkinGroupBox3, "SS_pid_p", 54, 22, 90, 24, 0, 200, 1);
    forms::label(spSkinGroupBox3, "I", 10, 54, 40, 24);
    SS_pid_i = forms::spinEdit(spSkinGroupBox3, "SS_pid_i", 54, 54, 90, 24, 0, 200, 1);
    forms::label(spSkinGroupBox3, "D", 10, 86, 40, 24);
    SS_pid_d = forms::spinEdit(spSkinGroupBox3, "SS_pid_d", 54, 86, 90, 24, 0, 200, 1);
    forms::label(spSkinGroupBox3, "Límite de Corrección [+/- %]", 160, 22, 180, 24);
    SS_correction_limit = forms::spinEdit(spSkinGroupBox3, "SS_correction_limit", 340, 22, 90, 24, 0, 200, 1);
    forms::label(spSkinGroupBox3, "PWM Inicial [%]", 160, 54, 180, 24);
    SS_pwm_initial = forms::spinEdit(spSkinGroupBox3, "SS_pwm_initial", 340, 54, 90, 24, 0, 100, 2);
}

void TFConfiguracionVVT::buildCurves(QWidget* page)
{
    // ---- the curves
    const int curveW = page->width() - 12, curveH = (page->height() - 296) / 2;
    const forms::CurvePanel rpm = forms::makeCurvePanel(page, 6, 290, curveW, curveH, look("RPM x 1000", 0));
    const forms::CurvePanel load =
        forms::makeCurvePanel(page, 6, 290 + curveH + 4, curveW, curveH, look("MAP [BAR]", 1));
    rpm.into(P_PLOT, GC_RPM, UD_RPM, SE_RPM, BT_RPM);
    P_PLOT->setObjectName("P_PLOT");
    load.into(spSkinPanel1, GC_MAP, UD_MAP, SE_MAP, BT_MAP);
    spSkinPanel1->setObjectName("spSkinPanel1");
    // The load chart gives up some width for the scale's check box beside it.
    GC_MAP->SetBounds(3, 3, curveW - 150, curveH - 7);
    // Moves the load curve's editing controls left so that they follow the narrowed chart.
    for (ui::Control* c : std::initializer_list<ui::Control*>{SE_MAP, UD_MAP, BT_MAP})
        c->SetBounds(c->Left() - 54, c->Top(), c->Width(), c->Height());
    RB_LOG = forms::checkBox(spSkinPanel1, "RB_LOG", "Escala Logarítmica", curveW - 144, curveH - 30, 140, 24);
    GC_RPM->setObjectName("GC_RPM");
    GC_MAP->setObjectName("GC_MAP");
    SE_RPM->setObjectName("SE_RPM");
    SE_MAP->setObjectName("SE_MAP");
    for (TGGraficoXYBMP* c : {GC_RPM, GC_MAP}) {
        const TPen ballPen(clGray, 1, psSolid);
        c->SetPenBall(&ballPen);
        c->SetBallRadius(5);
    }

    curves_ = std::make_unique<forms::CurveEditor>(*this);
    // A count is a cell: half a degree in the angle modes, one percent in the others
    // (the scale follows the mode at every load).
    auto storage = [this](bool rpmCurve) {
        // The lambdas look up channel when they run, not when they are built, so the same two
        // curve specifications serve both tabs.
        return forms::CurveStorage::custom(
            [this, rpmCurve](const Configuration& cfg, forms::CurveCounts& out) {
                const CurveRows rows = curveRows(channel);
                const int slot = rpmCurve ? rows.rpmSlot : rows.loadSlot, row = rpmCurve ? rows.rpmRow : rows.loadRow;
                for (int i = 0; i < forms::kCurvePoints; ++i)
                    out[size_t(i)] = int(int8_t(cfg.GetMapCell(slot, row, i)));
            },
            [this, rpmCurve](Configuration& cfg, const forms::CurveCounts& in) {
                // Cells are signed bytes. A compensation of -50 counts is stored as 206 by the
                // mask, and the reader's int8_t cast turns 206 back into -50; without that cast
                // negative points would load as large positive ones.
                const CurveRows rows = curveRows(channel);
                const int slot = rpmCurve ? rows.rpmSlot : rows.loadSlot, row = rpmCurve ? rows.rpmRow : rows.loadRow;
                for (int i = 0; i < forms::kCurvePoints; ++i)
                    cfg.SetMapCell(slot, row, i, uint8_t(in[size_t(i)] & 0xFF));
            });
    };
    forms::CurveSpec r = rpm.spec();
    r.storage = storage(true);
    // A provisional scale: LoadScales replaces it according to the mode before the curves are
    // loaded.
    r.scale = forms::CurveScale::perCount(0.5);
    r.hitTest = forms::CurveHitTest::FirstMatch;
    r.meanDuringDrag = true;
    r.bandEnablesInterpolate = true;
    r.liveLookup = forms::CurveLiveLookup::Interpolate256;
    r.ballThresholdX = 0.1;
    r.ballThresholdY = 1.0;
    r.reloadAxis = [this](forms::CurveAxis& a) { return fillRpmAxis(a); };
    // The load curve starts as a copy of the speed curve's specification, so a setting changed
    // above reaches both unless it is overridden below.
    forms::CurveSpec m = r;
    m.chart = GC_MAP;
    m.selector = UD_MAP;
    m.spin = SE_MAP;
    m.interpolate = BT_MAP;
    m.storage = storage(false);
    m.hitTest = forms::CurveHitTest::NearestX;
    m.meanDuringDrag = false;
    m.reloadAxis = [this](forms::CurveAxis& a) { return fillMapAxis(a); };
    curves_->add(r);
    curves_->add(m);
    AddSkinnedChart(GC_RPM, UD_RPM);
    AddSkinnedChart(GC_MAP, UD_MAP);
}

void TFConfiguracionVVT::bindSettings()
{
    using T = TFConfiguracionVVT;
    // Wraps a member handler so that the three mode boxes and the scale box can be connected in
    // the same way.
    auto click = [this](ui::CheckBox* control, void (T::*h)(QObject*)) {
        control->OnClick = [this, h](QObject* s) { (this->*h)(s); };
    };
    // The tab picks the channel every binding edits: no field of its own.
    TCVVT->OnChange = [this](QObject* s) { TCVVTChange(s); };
    // Not bindings: each mode box picks the channel's mode, clears the record's reserved
    // bytes and goes on to the second channel, and the scales and curves follow.
    click(RB_VVT_MODE_FIXED, &T::RB_VVT_MODE_FIXEDClick);
    click(RB_VVT_MODE_RPM, &T::RB_VVT_MODE_RPMClick);
    click(RB_VVT_MODE_CLOSED_LOOP_INTAKE, &T::RB_VVT_MODE_CLOSED_LOOP_INTAKEClick);
    // The tab's first channel holds these; each write goes on to the second channel, and
    // the closed-loop constants clear the record's reserved bytes.  The form loads them
    // itself (their states follow the mode), so a refused edit reloads it.
    // A box the load leaves blank (no output, or a mode that does not use it) keeps its
    // blank at every load.
    const auto curveModes = [this] {
        // The record is read again at each call, so the answer follows the current tab and the
        // latest write.
        const vvt_config_t a = record(channel);
        return a.output != 0 && a.mode <= VVT_MODE_CLOSED_LOOP_EXHAUST;
    };
    const auto closedLoop = [this] {
        const vvt_config_t a = record(channel);
        return a.output != 0 && (a.mode == VVT_MODE_CLOSED_LOOP_INTAKE || a.mode == VVT_MODE_CLOSED_LOOP_EXHAUST);
    };
    // Binds a number box to a field of the first channel. The field comes as a function of the
    // channel rather than as a fixed field, which lets bindChannel point the same binding at the
    // other pair later.
    auto bind = [this](ui::SpinEdit* control, fields::NamedField (*field)(int), bool clearsReserved,
                       std::function<bool()> loaded) {
        forms::SpinBinding& b =
            Bind(control, field(channel)).OnRefused(forms::RefusedEdit::ReloadForm).LoadedWhen(std::move(loaded));
        // The reserved bytes are cleared before the propagation, so the second channel is updated
        // from a record that is already complete.
        b.After([this, clearsReserved] {
            if (clearsReserved)
                fields::setTogether(*Config, {{fields::vvtReserved2(channel), 0}, {fields::vvtReserved4(channel), 0}});
            Config->PropagateVvtConfig(channel);
        });
        // Registration is what makes the binding follow the tab. A binding left out of this list
        // would keep editing the pair that was current when it was created.
        channelBindings_.push_back({&b, field});
    };
    bind(SS_rpm_min, fields::vvtRpmMin, false, curveModes);
    bind(SS_rpm_max, fields::vvtRpmMax, false, curveModes);
    bind(SS_pwm_in_fixed_mode, fields::vvtPwm, false, curveModes);
    bind(SS_pid_p, fields::vvtPidP, true, closedLoop);
    bind(SS_pid_i, fields::vvtPidI, true, closedLoop);
    bind(SS_pid_d, fields::vvtPidD, true, closedLoop);
    bind(SS_correction_limit, fields::vvtCorrectionLimit, true, closedLoop);
    bind(SS_pwm_initial, fields::vvtPwm, true, closedLoop);
    // The input lists and the second output: what is offered follows the writes, so the
    // whole tab loads again.  The second channel's record takes the first one's shared
    // fields with each of its own.
    auto bindList = [this](ui::ComboBox* control, fields::NamedField (*field)(int), std::function<bool()> loaded) {
        forms::ComboBinding& b = Bind(control, field(channel))
                                     .ReloadAfter()
                                     .OnRefused(forms::RefusedEdit::ReloadForm)
                                     .LoadedWhen(std::move(loaded));
        b.After([this] { Config->PropagateVvtConfig(channel); });
        channelBindings_.push_back({&b, field});
        return &b;
    };
    const auto first = [this] { return record(channel).output != 0; };
    bindList(CB_VVTCONTROL1_input, fields::vvtInput, first);
    bindList(
        CB_VVTCONTROL2_input, [](int ch) { return fields::vvtInput(ch + 1); },
        [this] { return record(channel).output != 0 && record(channel + 1).output != 0; });
    output2_ = bindList(CB_VVTCONTROL2_output, [](int ch) { return fields::vvtOutput(ch + 1); }, first);
    // The channel's output: its choices follow the claims (FillOutputLists), and the whole
    // tab follows it.  A channel that gets its first output starts in fixed mode; "Sin
    // Usar" keeps the mode.
    output1_ = &Bind(CB_VVTCONTROL1_output, fields::vvtOutput(channel))
                    .Unmatched(0)
                    .ReloadAfter()
                    .OnRefused(forms::RefusedEdit::ReloadForm);
    // Output and mode are written together, so a newly used channel does not keep an old
    // closed-loop mode that it may have no input for.
    OnFirstChoice(*output1_, [this](int output) {
        fields::setTogether(*Config, {{fields::vvtOutput(channel), output}, {fields::vvtMode(channel), VVT_MODE_FIXED}});
    });
    // This one was bound without the helpers, so it has to be added to the list by hand.
    channelBindings_.push_back({output1_, fields::vvtOutput});
    // A preference of the charts, no field of the image.
    click(RB_LOG, &T::RB_LOGClick);
}

void TFConfiguracionVVT::FormActivate(QObject* sender)
{
    ConfigForm::FormActivate(sender);
    // Shading comes after the base class has finished its activation work.
    curves_->shadeAll();
}

// ---- records

void TFConfiguracionVVT::bindChannel()
{
    for (const ChannelBinding& c : channelBindings_)
        c.binding->field = c.field(channel);
}

// Returns a copy, zeroed before it is filled. Changing the copy does not change the configuration;
// a repair has to write the fields back as well.
vvt_config_t TFConfiguracionVVT::record(int ch) const
{
    vvt_config_t r{};
    Config->GetVvtConfig(ch, &r);
    return r;
}

// Loads one control through its registered binding. A control that is not in the list is silently
// left as it is.
void TFConfiguracionVVT::loadBound(const forms::BoundControl& control)
{
    for (const ChannelBinding& c : channelBindings_)
        if (c.binding->control == control)
            LoadBinding(*c.binding);
}

// An input above 4 has no entry in the list. It becomes 0, and a mode above VVT_MODE_RPM falls
// back to that mode, since the closed loop needs a phase reading: input 7 in closed loop ends as
// input 0 in the RPM mode. Both the configuration and the caller's copy are updated, so the caller
// can go on with the copy.
void TFConfiguracionVVT::repairInput(int ch, vvt_config_t& r)
{
    if (r.input <= 4)
        return;
    r.input = 0;
    if (r.mode > VVT_MODE_RPM)
        r.mode = VVT_MODE_RPM;
    fields::setTogether(*Config, {{fields::vvtInput(ch), 0}, {fields::vvtMode(ch), r.mode}});
}

// ---- loads

void TFConfiguracionVVT::LoadAll()
{
    // The order matters: LoadScales fills the axes and the value scale that the curve loading
    // uses. The controls come last because their fixed-mode branch deselects and shades curves
    // that must already be loaded.
    LoadScales();
    LoadCurves();
    LoadTabControls();
}

void TFConfiguracionVVT::LoadScales()
{
    const vvt_config_t a = record(channel);
    const bool angle = a.mode == VVT_MODE_CLOSED_LOOP_INTAKE || a.mode == VVT_MODE_CLOSED_LOOP_EXHAUST;
    // Halving both the scale and the limits keeps the range of stored counts the same: 25 degrees
    // at 0.5 per count is 50 counts, as is 50 percent at 1.0. A mode change therefore leaves the
    // cells alone and reads them anew; a cell of 40 is 40 percent or 20 degrees.
    valueScale = angle ? 0.5 : 1.0;
    rpmCurveMin = 0;
    rpmCurveMax = angle ? 50 : 100;
    mapCurveMin = angle ? -25 : -50;
    mapCurveMax = angle ? 25 : 50;
    GC_RPM->Serie00->SetTitulo(angle ? "[°] Ángulo de Avance VVT según RPM" : "[%] Porcentaje PWM de Activación VVT");
    {
        // Marks the changes as a load, so that setting ranges is not taken for an edit by the
        // user.
        forms::LoadingScope loading(*this);
        struct Curve {
            TGGraficoXYBMP* chart;
            int c;
            double lo, hi;
        };
        for (const Curve& k : {Curve{GC_RPM, cRpm, rpmCurveMin, rpmCurveMax}, Curve{GC_MAP, cMap, mapCurveMin, mapCurveMax}}) {
            k.chart->Lock();
            // The chart's and the series' ranges are set to the same ends, and the editor's limits
            // follow, so what can be drawn and what can be entered agree.
            setRange(*k.chart, 2, k.lo, k.hi);
            setSeriesRange(*k.chart->Serie00, k.lo, k.hi);
            k.chart->Unlock();
            curves_->setLimits(k.c, k.lo, k.hi, k.lo, k.hi, valueScale);
            curves_->setScale(k.c, forms::CurveScale::perCount(valueScale));
        }
    }
    // Both curves take their breakpoints from this result. It has to be refreshed before
    // LoadCurves, or the points would be placed on the axis of an earlier configuration.
    initLoadAxis(axes, fields::MapLoadType[3].Get(*Config));
    initRpmAxis(axes, fields::MapRpmRange.Get(*Config));
}

void TFConfiguracionVVT::LoadCurves()
{
    forms::LoadingScope loading(*this);
    curves_->loadAll();
}

// Supplies each point twice: in thousands of rpm for the chart and in plain rpm for lookups, so
// 3000 rpm is drawn at 3.0. Without an output it returns false before touching the pen and the
// range.
bool TFConfiguracionVVT::fillRpmAxis(forms::CurveAxis& x)
{
    for (int i = 0; i < forms::kCurvePoints; ++i) {
        x.x[size_t(i)] = axes.rpmBreakpoints[i] * 0.001;
        x.device[size_t(i)] = axes.rpmBreakpoints[i];
    }
    const vvt_config_t a = record(channel);
    if (a.output == 0)
        return false;
    // In fixed mode the unit does not follow the curve: it is drawn greyed.
    const TPen pen(a.mode == VVT_MODE_FIXED ? kGreyedCurve : clNavy, GC_RPM->Serie00->Pen.Width(), psSolid);
    GC_RPM->Serie00->SetPen(&pen);
    setRange(*GC_RPM, 0, 0, axes.rpmFullScale * 0.001);
    GC_RPM->SetEjeXDivisiones(axes.rpmDivisions);
    return true;
}

// Without a host or its options the logarithmic scale counts as off.
bool TFConfiguracionVVT::usaLog() const { return Host && Host->Options && Host->Options->GetUsaLOG(); }

bool TFConfiguracionVVT::fillMapAxis(forms::CurveAxis& x)
{
    const vvt_config_t a = record(channel);
    const bool tps = isThrottleLoad(axes.loadType);
    for (int i = 0; i < forms::kCurvePoints; ++i) {
        // Pressure is drawn relative to 1 bar: a breakpoint at 1.8 is placed at 0.8, and one at
        // 1.0 at zero. Throttle values need no shift.
        x.x[size_t(i)] = axes.loadAxisValues[i] - (tps ? 0.0 : 1.0);
        x.device[size_t(i)] = axes.loadBreakpoints[i];
    }
    TGSerie& s = *GC_MAP->Serie00;
    if (tps) {
        const bool log = usaLog();
        GC_MAP->SetTitulo(1, "TPS [%]");
        // The logarithmic scale widens the axis to 110 with 11 divisions, so each division still
        // spans 10 as on the plain axis.
        setRange(*GC_MAP, 0, 0, log ? 110 : 100);
        GC_MAP->SetEjeXDivisiones(log ? 11 : 10);
        const TPen pen(a.mode == VVT_MODE_FIXED ? kGreyedCurve : clPurple, 3, psSolid);
        s.SetPen(&pen);
        GC_MAP->SetHabilitado(6, false);
        GC_MAP->SetHabilitado(9, log);
        RB_LOG->SetChecked(log);
        RB_LOG->Show();
    } else {
        GC_MAP->SetTitulo(1, "MAP [BAR]");
        // The full scale is absolute, in thousandths of a bar, so 2500 gives a right end of 1.5
        // relative to the left end of -1.
        setRange(*GC_MAP, 0, -1, (axes.loadFullScale - 1000) * 0.001);
        GC_MAP->SetEjeXDivisiones(axes.loadDivisions);
        const TPen pen(a.mode == VVT_MODE_FIXED ? kGreyedCurve : clRed, 3, psSolid);
        s.SetPen(&pen);
        GC_MAP->SetHabilitado(6, false);
        GC_MAP->SetHabilitado(9, false);
        RB_LOG->Hide();
    }
    const QString kind = tps ? "TPS" : "MAP";
    // Modes up to VVT_MODE_RPM compensate in percent and the closed loops in degrees; a mode
    // beyond those gets a title without a unit.
    if (a.mode <= VVT_MODE_RPM)
        s.SetTitulo("[%] Compensación en función del " + kind);
    else if (a.mode <= VVT_MODE_CLOSED_LOOP_EXHAUST)
        s.SetTitulo("[°] Ángulo de Compensación en función del " + kind);
    else
        s.SetTitulo("Compensación en función del " + kind);
    // Unlike the speed curve, the chart has already been given its axis and titles when an unused
    // channel returns false.
    return a.output != 0;
}

void TFConfiguracionVVT::FillOutputLists()
{
    // Assignments are rebuilt first so that the choices gathered below reflect the current claims
    // on the outputs.
    Config->RebuildOutputAssignments();
    CB_VVTCONTROL1_output->Clear();
    CB_VVTCONTROL2_output->Clear();
    // The unused choice goes in before the sequences, which puts entry i at item i + 1.
    // itemOfOutput counts on that offset.
    CB_VVTCONTROL1_output->AddItem(kUnused);
    CB_VVTCONTROL2_output->AddItem(kUnused);
    const bool intake = channel == 0;
    buildOutputSequences(1, vvt1Outputs, intake ? kOutputVvt0 : kOutputVvt2, 0, 30);
    buildOutputSequences(1, vvt2Outputs, intake ? kOutputVvt1 : kOutputVvt3, 0, 30);
    for (const TOutputSequence& s : vvt1Outputs)
        CB_VVTCONTROL1_output->AddItem(QString::fromStdString(s.text));
    for (const TOutputSequence& s : vvt2Outputs)
        CB_VVTCONTROL2_output->AddItem(QString::fromStdString(s.text));
    // The bindings receive the same sequences that filled the boxes, so this has to follow each
    // rebuild of the lists.
    output1_->Runs(vvt1Outputs);
    output2_->Runs(vvt2Outputs);
}

// Brings the whole tab into line with the two records. It settles the first channel's output, then
// input and mode, then the second channel, because each stage limits the next. Without a usable
// first output it blanks the rest and returns.
void TFConfiguracionVVT::LoadTabControls()
{
    forms::LoadingScope loading(*this);
    FillOutputLists();
    // A default for the paths that do not load the second output: no first output, an unused
    // second channel, or one reset below.
    CB_VVTCONTROL2_output->SetItemIndex(0);
    ui::SpinEdit* pid[] = {SS_pid_p, SS_pid_i, SS_pid_d, SS_correction_limit, SS_pwm_initial};
    auto pidOff = [&] {
        for (ui::SpinEdit* s : pid) {
            s->SetEnabled(false);
            // Cleared rather than set to 0, so that a constant which does not apply cannot be
            // mistaken for a stored zero.
            s->clear();
        }
    };

    vvt_config_t a = record(channel);
    bool usable = a.output != 0;
    if (usable && itemOfOutput(vvt1Outputs, a.output) == 0) {
        // The load's repair, a rule of its own: the output is gone (another function took
        // it, or the model lacks it).
        Config->ResetVvtConfig(channel, &a);
        usable = false;
    }
    // Loaded after the possible reset, so the box shows the output that is now stored.
    LoadBinding(*output1_);
    if (!usable) {
        // The first output box is absent from this list, since choosing an output there is the way
        // to bring the tab back into use.
        for (ui::Control* c : std::initializer_list<ui::Control*>{
                 CB_VVTCONTROL2_output, CB_VVTCONTROL1_input, CB_VVTCONTROL2_input, RB_VVT_MODE_FIXED,
                 RB_VVT_MODE_RPM, RB_VVT_MODE_CLOSED_LOOP_INTAKE, GB_MODE, P_PLOT, spSkinPanel1})
            c->SetEnabled(false);
        CB_VVTCONTROL1_input->SetItemIndex(-1);
        CB_VVTCONTROL2_input->SetItemIndex(-1);
        for (ui::SpinEdit* s : {SS_rpm_min, SS_rpm_max, SS_pwm_in_fixed_mode}) {
            s->SetEnabled(false);
            s->clear();
        }
        pidOff();
        return;
    }

    // Has to run before the controls below read the copy: both the closed-loop box and the mode
    // branch depend on the repaired values.
    repairInput(channel, a);
    CB_VVTCONTROL1_input->SetEnabled(true);
    loadBound(CB_VVTCONTROL1_input);
    GB_MODE->SetEnabled(true);
    RB_VVT_MODE_FIXED->SetEnabled(true);
    RB_VVT_MODE_RPM->SetEnabled(true);
    // The closed loop works from a phase reading, so it is offered only when an input is selected.
    RB_VVT_MODE_CLOSED_LOOP_INTAKE->SetEnabled(a.input != 0);

    auto limits = [&] {
        SS_rpm_min->SetEnabled(true);
        SS_rpm_max->SetEnabled(true);
        loadBound(SS_rpm_min);
        loadBound(SS_rpm_max);
    };
    // Shared by the RPM and closed-loop modes, in which the curves are in use and the fixed value
    // is not.
    auto curveTail = [&] {
        L_pwm_in_fixed_mode->Hide();
        SS_pwm_in_fixed_mode->Hide();
        P_PLOT->SetEnabled(true);
        spSkinPanel1->SetEnabled(true);
        // Hidden, it shows what a change to the fixed mode would start from.
        loadBound(SS_pwm_in_fixed_mode);
        limits();
    };
    // Taken after the repair, so a channel whose closed loop was dropped goes through the RPM
    // branch in this same load.
    const int mode = a.mode;
    if (mode == VVT_MODE_FIXED) {
        RB_VVT_MODE_FIXED->SetChecked(true);
        RB_VVT_MODE_RPM->SetChecked(false);
        RB_VVT_MODE_CLOSED_LOOP_INTAKE->SetChecked(false);
        P_PLOT->SetEnabled(false);
        spSkinPanel1->SetEnabled(false);
        L_pwm_in_fixed_mode->SetCaption("Valor Fijo de PWM [%]");
        // The group's caption changes with the mode, which is why the other branches set theirs
        // again.
        GB_LIMITS->SetCaption("Configuración Modo Fijo");
        L_pwm_in_fixed_mode->Show();
        SS_pwm_in_fixed_mode->Show();
        SS_pwm_in_fixed_mode->SetEnabled(true);
        loadBound(SS_pwm_in_fixed_mode);
        limits();
        pidOff();
        // Nothing of a greyed curve is selected or offered for editing.
        for (int c : {cRpm, cMap}) {
            curves_->deselect(c);
            curves_->shade(c);
            curves_->showMean(c);
        }
    } else if (mode == VVT_MODE_RPM) {
        GB_LIMITS->SetCaption("Límites de Trabajo");
        RB_VVT_MODE_FIXED->SetChecked(false);
        RB_VVT_MODE_RPM->SetChecked(true);
        RB_VVT_MODE_CLOSED_LOOP_INTAKE->SetChecked(false);
        pidOff();
        curveTail();
    } else if (mode == VVT_MODE_CLOSED_LOOP_INTAKE || mode == VVT_MODE_CLOSED_LOOP_EXHAUST) {
        GB_LIMITS->SetCaption("Límites de Trabajo");
        RB_VVT_MODE_FIXED->SetChecked(false);
        RB_VVT_MODE_RPM->SetChecked(false);
        RB_VVT_MODE_CLOSED_LOOP_INTAKE->SetChecked(true);
        // The box for the initial PWM belongs to this set, so the closed loop shows the shared PWM
        // field there while the fixed-value box is hidden.
        for (ui::SpinEdit* s : pid) {
            s->SetEnabled(true);
            loadBound(s);
        }
        curveTail();
    }

    CB_VVTCONTROL2_output->SetEnabled(true);
    // Read only now because the steps above may have reset or changed the first channel; the
    // second has its own output and input to check.
    vvt_config_t b = record(channel + 1);
    bool second = false;
    if (b.output != 0) {
        const int item = itemOfOutput(vvt2Outputs, b.output);
        if (item != 0) {
            loadBound(CB_VVTCONTROL2_output);
            repairInput(channel + 1, b);
            CB_VVTCONTROL2_input->SetEnabled(true);
            loadBound(CB_VVTCONTROL2_input);
            second = true;
        } else {
            // An output that is no longer offered is removed from the record. The box then stays
            // on the unused choice set at the start of the load.
            Config->ResetVvtConfig(channel + 1, &b);
        }
    }
    // Covers both an unused second channel and one that was just reset.
    if (!second) {
        CB_VVTCONTROL2_input->SetEnabled(false);
        CB_VVTCONTROL2_input->SetItemIndex(-1);
    }
}

// ---- live values

void TFConfiguracionVVT::blank(TspSkinGEdit* d, ui::TiThermometer* b)
{
    showText(d, " ");
    b->SetPosition(0);
}

void TFConfiguracionVVT::showPair(TspSkinGEdit* pwmDisplay, ui::TiThermometer* pwmBar, TspSkinGEdit* phaseDisplay,
                                  ui::TiThermometer* phaseBar, livewords::Id phaseWord, livewords::Id pwmWord,
                                  bool hasInput)
{
    // The link is used without a test here, so callers must have checked it first, as
    // ShowLiveValues does.
    const double pwm = Comm()->liveValue(pwmWord);
    pwmDisplay->SetVariable(TGVar(pwm));
    // The bar takes whole steps while the display keeps the fraction: 37.8 puts the bar at 37.
    pwmBar->SetPosition(std::trunc(pwm));
    // PWM is shown whether or not there is a phase input, but a channel without one has no angle
    // to show.
    if (!hasInput) {
        blank(phaseDisplay, phaseBar);
        return;
    }
    // The phase conversion is given the unit's firmware version; 0 stands in when there is no
    // host.
    const int firmware = Host ? Host->StationInfo[0].FirmwareVersion : 0;
    const double phase = Comm()->liveValue(phaseWord, firmware);
    phaseDisplay->SetVariable(TGVar(phase));
    phaseBar->SetPosition(std::trunc(phase));
}

void TFConfiguracionVVT::ShowLiveValues()
{
    const vvt_config_t a = record(channel), b = record(channel + 1);
    FormLink* comm = Comm();
    // The fixed mode counts as nothing to show, because the cursors would run along curves that
    // are not followed. Leaving here without a link also protects showPair.
    if (a.output == 0 || a.mode == VVT_MODE_FIXED || !comm) {
        ClearLiveValues();
        return;
    }
    using livewords::Id;
    const int rpm = comm->liveRaw(Id::Rpm);
    const int tps = comm->liveRaw(Id::ThrottlePosition);
    const int map = comm->liveRaw(Id::ManifoldPressure);
    // The intake tab's pair of actuators, or the exhaust tab's.
    const Id first = channel == 0 ? Id::CamAngleIntake1 : Id::CamAngleExhaust1;
    // The words of a pair follow one another from the first: its phase, its PWM, then the second
    // actuator's phase and PWM, at offsets 0 to 3. Reordering those identifiers would swap
    // readings between the displays.
    showPair(GE_PWM_1, SG_PWM_1, GE_PHASE_1, SG_PHASE_1, first, livewords::nth(first, 1), a.input != 0);
    if (b.output != 0) {
        showPair(GE_PWM_2, SG_PWM_2, GE_PHASE_2, SG_PHASE_2, livewords::nth(first, 2), livewords::nth(first, 3),
                 b.input != 0);
    } else {
        blank(GE_PWM_2, SG_PWM_2);
        blank(GE_PHASE_2, SG_PHASE_2);
    }

    // The raw speed is used for the lookup and the scaled one for the position, matching the two
    // forms that fillRpmAxis supplies.
    curves_->placeBall(cRpm, rpm, rpm * 0.001);
    // The load cursor's threshold in x depends on the axis kind, chosen at run time.
    const bool throttle = isThrottleLoad(axes.loadType);
    const int16_t raw = int16_t(throttle ? tps : map);
    // The relative pressure matches the axis, which is drawn 1 bar lower; the curve lookup uses
    // the raw value instead, matching the device breakpoints.
    const double x = comm->liveValue(throttle ? Id::ThrottlePosition : Id::ManifoldPressureRelative);
    const double y = curves_->valueAtLive(cMap, raw);
    // Small changes do not move the cursor. On a throttle axis a step from 40.0 to 40.6 is ignored
    // if y stays within 1.0, while on a pressure axis a step of 0.02 is enough. The stored
    // position advances only with the cursor, so slow drift adds up and is shown in the end.
    if (std::fabs(x - loadBall.x) > (throttle ? 1.0 : 0.005) || std::fabs(y - loadBall.y) > 1.0) {
        loadBall = {x, y};
        GC_MAP->BallSetPosition(loadBall);
    }
    curves_->showBalls();
}

void TFConfiguracionVVT::ClearLiveValues()
{
    blank(GE_PWM_1, SG_PWM_1);
    blank(GE_PHASE_1, SG_PHASE_1);
    blank(GE_PWM_2, SG_PWM_2);
    blank(GE_PHASE_2, SG_PHASE_2);
    curves_->hideBalls();
}

// ---- frame roles

void TFConfiguracionVVT::ResetEditors()
{
    {
        // The loading scope makes TCVVTChange return at once, so putting the tab back does not
        // start a load of its own. The channel and the bindings are therefore set by hand below.
        forms::LoadingScope loading(*this);
        TCVVT->SetTabIndex(0);
    }
    channel = 0;
    bindChannel();
    ClearLiveValues();
    curves_->resetEditing();
}

void TFConfiguracionVVT::WriteDefaults()
{
    // Both curves of the channel on show, flat at 0.
    for (int c : {cRpm, cMap})
        curves_->writeDefaults(c);
}

// Passes the colours of the host's skin, or of the general skin without a host, to the four live
// gauges.
void TFConfiguracionVVT::SkinChanged()
{
    const ui::SkinColorSet& colors = (Host ? *Host->spSkinData1 : ui::skinData()).SkinColors;
    for (ui::TiThermometer* b : {SG_PWM_1, SG_PWM_2, SG_PHASE_1, SG_PHASE_2}) {
        b->SetBackGroundColor(colors.cBtnFace);
        b->SetIndicatorBackGroundColor(colors.cBtnHighLight);
        b->SetTickLabelFontColor(colors.cBtnText);
        b->SetTickMajorColor(colors.cBtnText);
        b->SetTickMinorColor(colors.cBtnText);
    }
}

// ---- handlers

void TFConfiguracionVVT::TCVVTChange(QObject*)
{
    // A tab set by the program is ignored; ResetEditors does that and updates the channel itself.
    if (IsLoading())
        return;
    // The second tab starts at channel 2, so channel + 1 is the second actuator on either tab: 0
    // and 1, or 2 and 3.
    channel = TCVVT->TabIndex() == 0 ? 0 : 2;
    bindChannel();
    // Any selection belongs to the curves of the tab being left, so it is dropped before the new
    // ones are loaded.
    curves_->resetEditing();
    LoadAll();
    curves_->shadeAll();
}

void TFConfiguracionVVT::setMode(int mode)
{
    // Each mode choice clears the reserved bytes and goes on to the second channel.
    fields::setTogether(*Config, {{fields::vvtMode(channel), mode},
                                  {fields::vvtReserved2(channel), 0},
                                  {fields::vvtReserved4(channel), 0}});
    Config->PropagateVvtConfig(channel);
    // A full load is needed, because the mode also decides the value scale, the chart ranges and
    // titles, and which boxes are enabled.
    LoadAll();
}

void TFConfiguracionVVT::RB_VVT_MODE_FIXEDClick(QObject*)
{
    if (EditAllowed())
        setMode(VVT_MODE_FIXED);
}

void TFConfiguracionVVT::RB_VVT_MODE_RPMClick(QObject*)
{
    if (EditAllowed())
        setMode(VVT_MODE_RPM);
}

void TFConfiguracionVVT::RB_VVT_MODE_CLOSED_LOOP_INTAKEClick(QObject*)
{
    // One box serves both tabs, so the stored closed-loop mode is picked by the pair: intake for
    // channel 0, exhaust for channel 2.
    if (EditAllowed())
        setMode(channel == 0 ? VVT_MODE_CLOSED_LOOP_INTAKE : VVT_MODE_CLOSED_LOOP_EXHAUST);
}

void TFConfiguracionVVT::RB_LOGClick(QObject*)
{
    // Filling the load axis sets this box from the stored preference; the test keeps such a change
    // from writing it back and loading again.
    if (IsLoading())
        return;
    if (Host && Host->Options)
        Host->Options->SetUsaLOG(RB_LOG->Checked());
    // The scale affects the drawing and not the cells, so loading the curves is enough and the
    // other controls keep their state.
    LoadCurves();
}

// Constructed during static initialisation; it pairs the form's name and its pointer with a
// function that creates the form when called.
static const FormRegistration registration("FConfiguracionVVT", &FConfiguracionVVT,
                                           [] { return new TFConfiguracionVVT; });
