/*
 * Edits a fuel map kept in simple mode as curves: one load curve per injector rail and one RPM
 * compensation that both rails share, next to a single idle injection time. The curve editor holds
 * the counts, and its storage callbacks rewrite a rail's whole slot from that rail's load counts
 * and the shared RPM counts. Loading runs the other way and in a fixed order: the axes from rail
 * 1's slot, then the curves that are plotted on them, then the idle time. Both rails are drawn on
 * one chart, so the form decides which rail a mouse move, click or key belongs to and keeps the
 * selection on one rail at a time. With live data, each total is the rail's load value plus the
 * compensation at the current RPM.
 */
#include "maps/Umapeocurvavedual.h"

#include <algorithm>
#include <cmath>

#include "components/GEdit.h"
#include "components/GGraficoXYBMP.h"
#include "config/NamedFields.h"
#include "config/RecordTypes.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "forms/common/Scale.h"
#include "platform/Gvar.h"
#include "ui/Skin.h"

namespace {

// Registered during static initialisation; the lambda builds the form only when it is called.
const FormRegistration registration("FMapeoCurvaVEDual", &FMapeoCurvaVEDual, [] { return new TFMapeoCurvaVEDual; });

forms::FrameSettings dualFrame()
{
    return {.station = forms::FrameStation::Ecu,
            .timerMs = 50,
            .liveGate = forms::LiveGate::HandshakeClear,
            .closing = forms::ClosingStyle::ModalResult,
            .snapshotOnOpen = true};
}

constexpr int kKeyEnter = 13, kKeyLineFeed = 10, kKeyLeft = 37, kKeyRight = 39;

// Layout: the curve panels on the left, the totals on the right.
constexpr int kPanelWidth = 756, kMapPanelHeight = 270, kRpmPanelHeight = 249;
// The chart starts at 115 to leave room for the idle chart, which takes x = 4 to 109 of the same
// panel. Its right edge is 115 + 633 = 748, 8 short of the panel's 756.
constexpr int kChartLeft = 115, kChartWidth = 633, kChartHeight = 202;
constexpr int kTotalsLeft = kPanelWidth + 8;
constexpr int kTotalsTwoRails = 149, kTotalsOneRail = 77;
// The totals start at 756 + 8 = 764, so the box ends at 913 with two rails and at 841 with one.
// Both client widths leave 2 more; change them together with the box widths.
constexpr int kWidthTwoRails = 915, kWidthOneRail = 843;
constexpr int kRpmPanelTop = 4 + kMapPanelHeight + 4;
// The rows stack up from the heights above: the RPM panel starts at 4 + 270 + 4 = 278, the buttons
// at 278 + 249 + 6 = 533, and the client area ends at 533 + 28 + 8 = 569.
constexpr int kButtonsTop = kRpmPanelTop + kRpmPanelHeight + 6;
constexpr int kClientHeight = kButtonsTop + 28 + 8;

// Red goes in the low byte, the TColor order: rgb(128, 64, 64) gives 0x404080.
constexpr TColor rgb(int r, int g, int b) { return TColor(r | (g << 8) | (b << 16)); }

forms::CurveChartLook look(const QString& xTitle, TColor colour)
{
    forms::CurveChartLook l;
    l.xMin = 0;
    l.xMax = 6.5;
    l.xDivisions = 12;
    l.xTitle = xTitle;
    l.seriesColor = colour;
    l.markPenColor = colour;
    l.markBrushColor = colour;
    l.labelDigits = 1;
    return l;
}

ui::TiThermometer* totalGauge(QWidget* parent)
{
    auto* g = new ui::TiThermometer(parent, Qt::Vertical);
    g->SetIndicatorColor(clMaroon);
    return g;
}

// Without a host window the colours come from the default skin data.
const ui::SkinColorSet& skinColours() { return (Host ? *Host->spSkinData1 : ui::skinData()).SkinColors; }

// Nothing is copied from another series: this gives one series a solid line of width 3 and filled
// marks of radius 2, all in the given colour.
void copyMarks(TGSerie& to, TColor colour)
{
    const TPen pen(colour, 3, psSolid);
    to.SetPen(&pen);
    const TPen mark(colour, 2, psSolid);
    to.SetPenMarca(&mark);
    const TBrush fill(colour, bsSolid);
    to.SetBrushMarca(&fill);
    to.SetRadioMarca(2);
    to.SetHabilitacion(4, true);
    to.SetHabilitacion(5, true);
    to.SetFormat(ffFixed);
    to.SetPrecision(4);
}

} // namespace

// The order of the steps matters. The controls must exist before the curve specs take their
// pointers, curves_ must exist before ApplyLimits and ShowOffline use it, and SetTitlesAndScales
// must run before ApplyLimits, which reads the scale and the load limit it sets.
TFMapeoCurvaVEDual::TFMapeoCurvaVEDual() : ConfigForm("FMapeoCurvaVEDual", dualFrame())
{
    SetClientSize(kWidthTwoRails, kClientHeight);
    // "Valores por Defecto" returns both rails' slots to their default tables, also
    // while the second rail is not shown.
    DefaultMaps = {kSlotRail1, kSlotRail2};

    // ---- upper panel: idle time, both rails' load curves
    const forms::CurvePanel map = maps::makeSimplePanel(this, 4, 4, kPanelWidth, kMapPanelHeight, kChartLeft,
                                                        kChartWidth, look("MAP [BAR]", clRed));
    // This hands the panel's controls to the members, so whatever uses SK_VS_MAP as a parent or
    // touches GC_MAP has to come after it.
    map.into(SK_VS_MAP, GC_MAP, UD_MAP_PREV_NEXT, SE_VS_MAP_RAIL_1, BT_INTERPOLATE_MAP_1);
    GC_MAP->SetBounds(kChartLeft, 26, kChartWidth, kChartHeight);
    GC_MAP->EjeXFont.SetColor(clBlue);
    GC_MAP->SetTitulo(0, QString());
    copyMarks(*GC_MAP->Serie01, rgb(128, 64, 64));

    RB_LOG = forms::checkBox(SK_VS_MAP, "RB_LOG", "Escala Logarítmica", kChartLeft + 4, 2, 170, 22);
    RB_LOG->OnClick = [this](QObject* s) { RB_LOGClick(s); };

    GC_RALENTI = new TGGraficoXYBMP(SK_VS_MAP);
    GC_RALENTI->setObjectName("GC_RALENTI");
    GC_RALENTI->SetBounds(4, 26, kChartLeft - 10, kChartHeight);
    {
        TGGraficoXYBMP& c = *GC_RALENTI;
        c.SetColor(clWhite);
        c.SetMargen(0, 10);
        c.SetMargen(1, 5);
        c.SetMargen(2, 10);
        c.SetMargen(3, 5);
        const TPen frame(clBlack, 2, psSolid);
        c.SetPenFondoGrilla(&frame);
        const TPen grid(clGray, 1, psDot);
        c.SetPenGrilla(&grid);
        // x runs from 0 to 2 and y from 0 to 20 ms; the one idle point is drawn at x = 1, the
        // middle of the chart.
        c.SetEjes(0, 0.0);
        c.SetEjes(1, 2.0);
        c.SetEjes(2, 0.0);
        c.SetEjes(3, 20.0);
        c.SetEjeXDivisiones(1);
        c.SetEjeYDivisiones(5);
        c.SetHabilitado(0, false);
        // The series labels its own y scale; the chart's would repeat it.
        c.SetHabilitado(1, false);
        c.SetHabilitado(2, false);
        c.SetHabilitado(5, false);
        c.SetFormat(ffFixed);
        c.SetPrecision(4);
        c.SetDigits(0);
        const TPen ballPen(clGray, 1, psDot);
        c.SetPenBall(&ballPen);
        const TBrush ballBrush(clGray, bsSolid);
        c.SetBrushBall(&ballBrush);
        c.SetBallRadius(5);
        TGSerie& s = *c.Serie00;
        copyMarks(s, clBlue);
        const TPen mark(clNavy, 2, psSolid);
        s.SetPenMarca(&mark);
        const TBrush fill(clNavy, bsSolid);
        s.SetBrushMarca(&fill);
        s.SetEjeY(0, 0.0);
        s.SetEjeY(1, 20.0);
        s.SetDigits(2);
        s.SetTitulo("T.Ralenti [ms]");
        // The series gets the form's own idlePoints_ array, the same one idleHitTest searches for
        // the point under the pointer.
        s.SetPuntos(idlePoints_.data(), int(idlePoints_.size()));
        c.setMouseTracking(true);
        c.OnMouseMove = [this](TObject*, TShiftState, int X, int Y) { GC_RALENTIMouseMove(X, Y); };
        c.OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { GC_RALENTIMouseDown(); };
        c.OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { GC_RALENTIMouseUp(); };
        c.OnClick = [this](TObject*) { GC_RALENTIClick(); };
    }

    // The row starts at 26 + 202 + 8 = 236. Its tallest control, the selector, is 32 high and ends
    // at 268, just inside the 270 of the panel.
    const int row = 26 + kChartHeight + 8;
    SE_RALENTI = forms::floatSpinEdit(SK_VS_MAP, "SE_RALENTI", 4, row + 3, 80, 26, 0, 20, 0.1, 2);
    // idleTime_ keeps the address of the binding, because loading and dragging go through it too.
    // The callback redraws the point so that the chart follows the stored value.
    idleTime_ = &Bind(SE_RALENTI, fields::IdleInjectionTime).After([this] { showIdlePoint(); });

    SE_VS_MAP_RAIL_1->SetBounds(92, row + 3, 84, 26);
    LL_VS_MAP_RAIL_1 = forms::label(SK_VS_MAP, "Rampa Principal", 180, row + 6, 105, 20);
    BT_INTERPOLATE_MAP_1->SetBounds(289, row + 2, 90, 28);
    UD_MAP_PREV_NEXT->SetBounds(383, row, 60, 32);
    BT_INTERPOLATE_MAP_2 = forms::button(SK_VS_MAP, "BT_INTERPOLATE_MAP_2", "Interpolar", 447, row + 2, 90, 28);
    LL_VS_MAP_RAIL_2 = forms::label(SK_VS_MAP, "LL_VS_MAP_RAIL_2", "Rampa Secundaria", 541, row + 6, 115, 20);
    SE_VS_MAP_RAIL_2 = forms::floatSpinEdit(SK_VS_MAP, "SE_VS_MAP_RAIL_2", 660, row + 3, 84, 26, 0, 100, 1, 2);

    // ---- lower panel: the shared RPM compensation
    const forms::CurvePanel rpm = maps::makeSimplePanel(this, 4, kRpmPanelTop, kPanelWidth, kRpmPanelHeight,
                                                        kChartLeft, kChartWidth, look("RPM x 1000", clBlack));
    rpm.into(SK_VS_RPM, GC_RPM, UD_RPM_PREV_NEXT, SE_VS_RPM_RAIL_1, BT_INTERPOLATE_RPM_1);
    GC_RPM->SetTitulo(0, QString());

    // ---- totals
    GB_TOTAL = new ui::GroupBox(this, "[%] Total");
    GB_TOTAL->setObjectName("GB_TOTAL");
    // 533 - 10 = 523 high: the gauges run from 24 to 477 and the displays start below them at 483.
    const int totalsHeight = kButtonsTop - 10;
    GB_TOTAL->SetBounds(kTotalsLeft, 4, kTotalsTwoRails, totalsHeight);
    SG_TOTAL_RAIL1 = totalGauge(GB_TOTAL);
    SG_TOTAL_RAIL1->setGeometry(3, 24, 71, totalsHeight - 70);
    GE_TOTAL_RAIL1 = maps::totalDisplay(GB_TOTAL, 6, totalsHeight - 40, 65, 28);
    SG_TOTAL_RAIL2 = totalGauge(GB_TOTAL);
    SG_TOTAL_RAIL2->setGeometry(75, 24, 72, totalsHeight - 70);
    GE_TOTAL_RAIL2 = maps::totalDisplay(GB_TOTAL, 78, totalsHeight - 40, 65, 28);

    // ---- buttons along the bottom: OK, defaults, discard, the mode switch, Cancel
    CreateButtons(btAll, 0, kButtonsTop, 120, 28);
    SB_MODE = new ui::Button(this, "Cambiar a Modo Experto");
    SB_MODE->setObjectName("SB_MODE");
    SB_MODE->OnClick = [this](QObject* s) { SB_MODEClick(s); };

    // ---- the curves
    curves_ = std::make_unique<forms::CurveEditor>(*this);
    forms::CurveSpec r = rpm.spec();
    r.axis = axes_.rpm;
    r.reloadAxis = [this](forms::CurveAxis& a) { return reloadRpmAxis(a); };
    r.storage = forms::CurveStorage::custom(
        [](const Configuration& c, forms::CurveCounts& out) {
            // The compensation can be negative, so the cell is read as a signed byte: 246 becomes
            // -10. Only rail 1's slot is read; if the two slots differ, rail 1's curve is shown
            // and the next RPM edit writes it to both.
            for (int i = 0; i < forms::kCurvePoints; ++i)
                out[size_t(i)] = int8_t(c.GetMapCell(kSlotRail1, 1, i));
        },
        // Both rails take the shared curve, also with one rail fitted.
        [this](Configuration&, const forms::CurveCounts&) {
            // The counts passed to the callback are not used. writeRail takes them from curves_,
            // so the editor must already hold the new values when it calls this.
            WriteBackRail1();
            WriteBackRail2();
            ShowRail2Controls();
        });
    maps::applySimpleRules(r);
    // The specs carry no index of their own, so the order of the add calls has to match cRpm,
    // cRail1, cRail2, which later calls use to address the curves.
    curves_->add(r);

    // Builds the part of the spec that both rails have in common. The selector is left out because
    // the rails share it and UD_MAP_PREV_NEXTChange handles it. The storage lambdas copy slot,
    // since they outlive this call and a reference to it would dangle.
    auto rail = [&](TGSerie* series, ui::FloatSpinEdit* spin, ui::Button* interpolate, int slot) {
        forms::CurveSpec s;
        s.chart = GC_MAP;
        s.series = series;
        s.spin = spin;
        s.interpolate = interpolate;
        s.axis = axes_.load;
        // No int8_t cast here, unlike the RPM row: load counts go up to 250, and a signed byte
        // would turn everything above 127 negative.
        s.storage = forms::CurveStorage::custom(
            [slot](const Configuration& c, forms::CurveCounts& out) {
                for (int i = 0; i < forms::kCurvePoints; ++i)
                    out[size_t(i)] = c.GetMapCell(slot, 0, i);
            },
            [this, slot](Configuration&, const forms::CurveCounts&) {
                if (slot == kSlotRail1)
                    WriteBackRail1();
                else
                    WriteBackRail2();
            });
        s.hitTest = forms::CurveHitTest::NearestX;
        s.meanDuringDrag = false;
        maps::applySimpleRules(s);
        return s;
    };
    forms::CurveSpec r1 = rail(GC_MAP->Serie00, SE_VS_MAP_RAIL_1, BT_INTERPOLATE_MAP_1, kSlotRail1);
    r1.reloadAxis = [this](forms::CurveAxis& a) { return reloadRail1Axis(a); };
    curves_->add(r1);
    forms::CurveSpec r2 = rail(GC_MAP->Serie01, SE_VS_MAP_RAIL_2, BT_INTERPOLATE_MAP_2, kSlotRail2);
    r2.reloadAxis = [this](forms::CurveAxis& a) { return reloadRail2Axis(a); };
    curves_->add(r2);

    // One chart carries both rails: its events follow the rails' own rules.
    GC_MAP->OnMouseMove = [this](TObject*, TShiftState, int X, int Y) { GC_MAPMouseMove(X, Y); };
    GC_MAP->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { GC_MAPMouseDown(); };
    GC_MAP->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { GC_MAPMouseUp(); };
    GC_MAP->OnClick = [this](TObject*) { GC_MAPClick(); };
    UD_MAP_PREV_NEXT->OnChange = [this](QObject* s) { UD_MAP_PREV_NEXTChange(s); };
    SE_VS_MAP_RAIL_1->OnKeyDown = [this](QObject*, int& key, ui::ShiftState) { SE_VS_MAP_RAILEditKeyDown(cRail1, key); };
    SE_VS_MAP_RAIL_2->OnKeyDown = [this](QObject*, int& key, ui::ShiftState) { SE_VS_MAP_RAILEditKeyDown(cRail2, key); };

    AddSkinnedChart(GC_RPM, UD_RPM_PREV_NEXT);
    AddSkinnedChart(GC_MAP, UD_MAP_PREV_NEXT);
    AddSkinnedChart(GC_RALENTI);

    // Places the bottom buttons as well, so CreateButtons and SB_MODE must come first. It leaves
    // rail2Shown_ alone; ShowRail2Controls settles the real number of rails when the curves are
    // loaded.
    layOut(true);
    FormCreate();
    SetTitlesAndScales();
    ApplyLimits();
    ShowOffline();
}

void TFMapeoCurvaVEDual::FormActivate(QObject* sender)
{
    ConfigForm::FormActivate(sender);
    curves_->shade(cRpm);
    ShadeLoadChart();
}

// Stops the timer before curves_ and the other members are destroyed, as a tick after that would
// use them.
TFMapeoCurvaVEDual::~TFMapeoCurvaVEDual() { Timer1.SetEnabled(false); }

// ---- set-up

void TFMapeoCurvaVEDual::SetTitlesAndScales()
{
    // The mode is read from the configuration on every call, so the titles and scales follow a
    // changed mode. ApplyLimits has to run afterwards to carry the new scale to the charts, gauges
    // and curves.
    injection_advance_config_t advance{};
    Config->GetInjectionAdvance(&advance);
    // A mode above 2 is treated as 0, the percentage mode.
    mode_ = advance.injectionMode <= 2 ? advance.injectionMode : 0;
    const bool time = mode_ == 1 || mode_ == 2;
    if (time) {
        SetCaption("Ajuste de Tiempo de Inyección Combustible");
        loadText_ = "[ms] Tiempo de Inyección de Combustible";
        compensationText_ = "[ms] Compensación de Combustible";
        GB_TOTAL->SetCaption("[ms] Total");
        // A count is worth mulA_ / divB_: 0.05 ms in mode 1 and 0.1 ms in mode 2. The top count of
        // 250 is therefore 12.5 ms or 25 ms.
        mulA_ = mode_ == 1 ? 1 : 2;
        divB_ = 20;
        loadHi_ = 250;
    } else {
        SetCaption("Ajuste de Combustible");
        loadText_ = "[%] Aporte de Combustible";
        compensationText_ = "[%] Compensación de Combustible";
        GB_TOTAL->SetCaption("[%] Total");
        // Half a percent per count, so the top count of 200 is 100 %.
        mulA_ = 1;
        divB_ = 2;
        loadHi_ = 200;
    }
    const int digits = time ? 1 : 0;
    GC_MAP->Serie00->SetDigits(digits);
    GC_MAP->Serie01->SetDigits(digits);
    GC_RPM->Serie00->SetDigits(digits);
}

// Puts the current scale on the selectors, gauges, charts and curves. It also sets axes_ back to
// the defaults, so ReloadAxes must run after it before curves are loaded from a configuration.
void TFMapeoCurvaVEDual::ApplyLimits()
{
    axes_ = maps::defaultAxes();
    // The limits are kept in counts and multiplied by k into shown units, for example 200 * 0.5 =
    // 100 %.
    const double k = mulA_ / divB_;
    for (ui::UpDown* sel : {UD_RPM_PREV_NEXT, UD_MAP_PREV_NEXT}) {
        sel->SetMin(0);
        sel->SetMax(16);
    }
    for (ui::TiThermometer* g : {SG_TOTAL_RAIL1, SG_TOTAL_RAIL2}) {
        g->SetTickMajorCount(6);
        g->SetTickLabelPrecision(maps::tickDecimals(mulA_, divB_));
        g->SetPositionMin(0);
        g->SetPositionMax(loadHi_ * k);
    }
    maps::setChartY(*GC_RPM, *GC_RPM->Serie00, kRpmLo * k, kRpmHi * k);
    maps::setChartY(*GC_MAP, *GC_MAP->Serie00, 0, loadHi_ * k);
    maps::setChartY(*GC_MAP, *GC_MAP->Serie01, 0, loadHi_ * k);
    for (int c : {cRpm, cRail1, cRail2})
        curves_->setScale(c, {mulA_, divB_});
    curves_->setLimits(cRpm, kRpmLo * k, kRpmHi * k, kRpmLo * k, kRpmHi * k, 1.0);
    curves_->setLimits(cRail1, 0, loadHi_ * k, 0, loadHi_ * k, 1.0);
    curves_->setLimits(cRail2, 0, loadHi_ * k, 0, loadHi_ * k, 1.0);
    SE_VS_RPM_RAIL_1->SetDecimals(2);
}

// Drops any hover or drag first (-1 means none), so that a drag begun before the reset cannot go
// on writing. Afterwards axes_ holds the defaults until ReloadAll reads the slot again.
void TFMapeoCurvaVEDual::ResetEditors()
{
    idleHovered_ = idleDragged_ = -1;
    idleInside_ = false;
    mapPointerInPlot_ = false;
    SetTitlesAndScales();
    ApplyLimits();
    curves_->resetEditing();
    GC_RALENTI->Serie00->SetPuntos(idlePoints_.data(), int(idlePoints_.size()));
}

// ---- loading

void TFMapeoCurvaVEDual::ReloadAxes() { axes_ = maps::readAxes(*Config, kSlotRail1); }

// The axes come first because the reload callbacks that loadAll relies on copy them from axes_.
// Both rails are plotted on the axes of rail 1's slot.
void TFMapeoCurvaVEDual::ReloadAll()
{
    ReloadAxes();
    LoadCurves();
    LoadIdleTime();
}

void TFMapeoCurvaVEDual::LoadCurves()
{
    // Marks the control changes below as loading, not as user edits. The scopes must nest:
    // reloadRail1Axis and ShowRail2Controls open their own.
    forms::LoadingScope loading(*this);
    curves_->loadAll();
    ShowRail2Controls();
}

bool TFMapeoCurvaVEDual::reloadRpmAxis(forms::CurveAxis& axis)
{
    axis = axes_.rpm;
    maps::setRpmChartAxis(*GC_RPM, axes_);
    GC_RPM->Serie00->SetTitulo(compensationText_ + " en función de RPM");
    return true;
}

// Besides its own series, this sets what the rails share on the chart: the x axis, the log box and
// the ball thresholds of both curves. reloadRail2Axis therefore touches its own series only.
bool TFMapeoCurvaVEDual::reloadRail1Axis(forms::CurveAxis& axis)
{
    axis = axes_.load;
    const bool log = maps::usesLogScale();
    maps::setLoadChartAxis(*GC_MAP, axes_, log);
    const bool time = mode_ == 1 || mode_ == 2;
    const QString what = time ? "Tiempo de Inyección vs " : "Aporte de Combustible vs ";
    GC_MAP->Serie00->SetTitulo(what + (axes_.tps ? "TPS" : "MAP") + (time ? " Rampa 1 [ms]" : " Rampa 1 [%]"));
    const TPen pen(axes_.tps ? clPurple : clRed, 3, psSolid);
    GC_MAP->Serie00->SetPen(&pen);
    {
        // Without the scope, a click event raised by SetChecked would make RB_LOGClick store the
        // scale and start another LoadCurves inside this one. The box is shown only with a TPS
        // axis.
        forms::LoadingScope loading(*this);
        RB_LOG->SetChecked(axes_.tps && log);
        RB_LOG->SetVisible(axes_.tps);
    }
    curves_->setBallThresholds(cRail1, maps::loadBallThresholdX(axes_), 1.0);
    curves_->setBallThresholds(cRail2, maps::loadBallThresholdX(axes_), 1.0);
    return true;
}

// With one rail fitted it switches the second series off and returns false; the axis has been
// handed over by then all the same.
bool TFMapeoCurvaVEDual::reloadRail2Axis(forms::CurveAxis& axis)
{
    axis = axes_.load;
    TGSerie& s = *GC_MAP->Serie01;
    const bool two = Config->HasTwoInjectorRails();
    s.SetHabilitacion(3, two);
    // Rail 2 shares rail 1's y scale, which rail 1's labels already show.
    s.SetHabilitacion(0, false);
    s.SetHabilitacion(2, two);
    if (!two)
        return false;
    const bool time = mode_ == 1 || mode_ == 2;
    const QString what = time ? "[ms] Tiempo de Inyección vs " : "[%] Aporte de Combustible vs ";
    s.SetTitulo(what + (axes_.tps ? "TPS Rampa 2" : "MAP Rampa 2"));
    const TPen pen(axes_.tps ? rgb(128, 0, 64) : rgb(128, 64, 64), 3, psSolid);
    s.SetPen(&pen);
    return true;
}

void TFMapeoCurvaVEDual::layOut(bool twoRails)
{
    for (QWidget* w : std::initializer_list<QWidget*>{BT_INTERPOLATE_MAP_2, SE_VS_MAP_RAIL_2, LL_VS_MAP_RAIL_2,
                                                      SG_TOTAL_RAIL2, GE_TOTAL_RAIL2})
        w->setVisible(twoRails);
    GB_TOTAL->SetWidth(twoRails ? kTotalsTwoRails : kTotalsOneRail);
    const int width = twoRails ? kWidthTwoRails : kWidthOneRail;
    SetClientSize(width, kClientHeight);
    SBAceptar->SetBounds(4, kButtonsTop, 110, 28);
    SBResetMapa->SetBounds(122, kButtonsTop, 160, 28);
    SBRestaurar->SetBounds(290, kButtonsTop, 160, 28);
    SB_MODE->SetBounds(458, kButtonsTop, 190, 28);
    // Cancel follows the right edge: its left is 801 at width 915 and 729 at width 843. Both are
    // clear of SB_MODE, which ends at 648.
    SBCancelar->SetBounds(width - 114, kButtonsTop, 110, 28);
}

// Runs on each load and each RPM edit, so it returns early unless the number of rails differs from
// the last one laid out. Hiding the controls does not change rail 2's slot.
void TFMapeoCurvaVEDual::ShowRail2Controls()
{
    const int two = Config->HasTwoInjectorRails() ? 1 : 0;
    if (two == rail2Shown_)
        return;
    forms::LoadingScope loading(*this);
    rail2Shown_ = two;
    layOut(two != 0);
}

void TFMapeoCurvaVEDual::LoadIdleTime()
{
    LoadBinding(*idleTime_);
    showIdlePoint();
}

void TFMapeoCurvaVEDual::showIdlePoint()
{
    // The stored word is in microseconds: 2500 gives 2.5 ms. It is taken as signed, so 40000
    // becomes -25.536 and is drawn at the lower stop of 0.5. The stops affect the drawing only;
    // the configuration keeps its value.
    const double t = int16_t(fields::IdleInjectionTime.Get(*Config)) * 0.001;
    // Kept inside the chart.
    const double y = t <= 0.5 ? 0.5 : t >= 19.7 ? 19.7 : t;
    TGSerie& s = *GC_RALENTI->Serie00;
    // The series is emptied and refilled under the lock, which needs its Unlock on every path out.
    GC_RALENTI->Lock();
    s.LimpiarSerie();
    s.AgregarPunto({1.0, y});
    s.AgregarPunto({1.0, y});
    s.SetHabilitacion(3, true);
    s.SetHabilitacion(0, true);
    s.SetHabilitacion(2, true);
    s.SetHabilitacion(5, true);
    GC_RALENTI->BallSetPosition(TPunto{1.0, y});
    GC_RALENTI->Unlock();
}

// ---- write-back

void TFMapeoCurvaVEDual::writeRail(int slot, Curve rail)
{
    // Both rows go in on each write, load counts first and RPM counts second, because the slot is
    // rewritten whole. A load edit thus also stores the current compensation in that rail's slot.
    maps::writeSimpleSlot(*Config, slot, curves_->counts(rail), curves_->counts(cRpm));
}

void TFMapeoCurvaVEDual::WriteBackRail1() { writeRail(kSlotRail1, cRail1); }
void TFMapeoCurvaVEDual::WriteBackRail2() { writeRail(kSlotRail2, cRail2); }

// ---- the load chart's two rails

bool TFMapeoCurvaVEDual::firstSelected(Curve c, int& first, int& last) const
{
    // Gives the lowest and highest selected index, or -1 for both and a false result when nothing
    // is selected. Points 3, 4 and 5 give first = 3 and last = 5.
    first = last = -1;
    for (int i = 0; i < forms::kCurvePoints; ++i)
        if (curves_->selected(c, i)) {
            if (first < 0)
                first = i;
            last = i;
        }
    return first >= 0;
}

// Draws the selection band and enables the matching interpolate button. If both rails have a
// selection, rail 1 wins. Call it after each change of selection on this chart, as the band is not
// updated otherwise.
void TFMapeoCurvaVEDual::ShadeLoadChart()
{
    forms::LoadingScope loading(*this);
    int f1, l1, f2, l2;
    const bool has1 = firstSelected(cRail1, f1, l1);
    const bool has2 = firstSelected(cRail2, f2, l2);
    TGGraficoXYBMP& chart = *GC_MAP;
    if (has1 || has2) {
        const Curve c = has1 ? cRail1 : cRail2;
        const int first = has1 ? f1 : f2, last = has1 ? l1 : l2;
        const auto& p = curves_->points(c);
        chart.SetColor(0, has1 ? kRail1Band : kRail2Band);
        // The band reaches halfway to the neighbouring points: with points at 1.0, 1.5 and 2.0 and
        // the middle one selected, it runs from 1.25 to 1.75. The first and last points have no
        // outer neighbour, so the chart's own edge is used instead of indexing past the array.
        chart.SetEjes(4, first == 0 ? chart.EjeXOrigen : (p[size_t(first - 1)].x + p[size_t(first)].x) / 2);
        chart.SetEjes(5, last == forms::kCurvePoints - 1 ? chart.EjeXFin : (p[size_t(last)].x + p[size_t(last + 1)].x) / 2);
        chart.SetHabilitado(5, true);
    } else {
        chart.SetEjes(4, chart.EjeXOrigen);
        chart.SetEjes(5, chart.EjeXOrigen);
        chart.SetHabilitado(5, false);
    }
    // Interpolating needs two different end points. Because of !has1 on the next line, the two
    // buttons are not enabled together.
    BT_INTERPOLATE_MAP_1->SetEnabled(has1 && l1 > f1);
    BT_INTERPOLATE_MAP_2->SetEnabled(!has1 && has2 && l2 > f2);
}

void TFMapeoCurvaVEDual::GC_MAPMouseMove(int X, int Y)
{
    TPunto p;
    mapPointerInPlot_ = GC_MAP->ObtenerPuntoClick(X, Y, &p);
    if (!mapPointerInPlot_) {
        curves_->mouseMove(cRail1, X, Y);
        curves_->mouseMove(cRail2, X, Y);
        return;
    }
    // Read before rail 1 gets the move, so that the decision below uses the state from before it.
    const bool rail1Dragging = curves_->dragged(cRail1) != -1;
    // Rail 1 first: its hover, or its drag.
    curves_->mouseMove(cRail1, X, Y);
    // Rail 2 drags only when rail 1 does not, and hovers only where rail 1 has no point.
    const bool rail2Dragging = curves_->dragged(cRail2) != -1;
    // A rail 2 drag keeps going even where it crosses a rail 1 point; testing the hover alone
    // would stall it there. When rail 2 is skipped, its earlier hover is not refreshed, which is
    // why mouse down and click test rail 1 first.
    if (rail2Dragging ? !rail1Dragging : curves_->hovered(cRail1) < 0)
        curves_->mouseMove(cRail2, X, Y);
}

// Takes no position: it relies on the hover left by the last mouse move. The other rail is
// deselected before the press is passed on, so one rail at most keeps a selection.
void TFMapeoCurvaVEDual::GC_MAPMouseDown()
{
    Curve taken, other;
    if (curves_->dragged(cRail1) == -1 && curves_->hovered(cRail1) >= 0) {
        taken = cRail1;
        other = cRail2;
    } else if (curves_->dragged(cRail2) == -1 && curves_->hovered(cRail2) >= 0) {
        taken = cRail2;
        other = cRail1;
    } else {
        return;
    }
    curves_->deselect(other);
    curves_->mouseDown(taken);
    ShadeLoadChart();
    curves_->showMean(other);
}

void TFMapeoCurvaVEDual::GC_MAPMouseUp()
{
    curves_->mouseUp(cRail1);
    curves_->mouseUp(cRail2);
}

// A click on a point leaves the selection with that rail; a click on empty chart or outside the
// plot clears both. Both boxes are refreshed, since either selection may have changed.
void TFMapeoCurvaVEDual::GC_MAPClick()
{
    if (mapPointerInPlot_ && curves_->hovered(cRail1) >= 0) {
        curves_->deselect(cRail2);
        curves_->click(cRail1);
    } else if (mapPointerInPlot_ && curves_->hovered(cRail2) >= 0) {
        curves_->deselect(cRail1);
        curves_->click(cRail2);
    } else {
        curves_->deselect(cRail1);
        curves_->deselect(cRail2);
    }
    ShadeLoadChart();
    curves_->showMean(cRail1);
    curves_->showMean(cRail2);
}

void TFMapeoCurvaVEDual::UD_MAP_PREV_NEXTChange(QObject*)
{
    if (!EditAllowed())
        return;
    const int p = UD_MAP_PREV_NEXT->Position();
    // The selector's range goes up to 16, so positions without a point are dropped here.
    if (p < 0 || p >= forms::kCurvePoints)
        return;
    int f1, l1, f2, l2;
    const bool has1 = firstSelected(cRail1, f1, l1);
    const bool has2 = firstSelected(cRail2, f2, l2);
    if (!has1 && !has2)
        return;
    forms::LoadingScope loading(*this);
    // The rail whose selection starts further left moves, and rail 1 wins a tie: starts at 7 and 4
    // choose rail 2. The selection shrinks to the single point p. With nothing selected the
    // selector has no effect.
    const Curve c = has1 && (!has2 || f1 <= f2) ? cRail1 : cRail2;
    const Curve other = c == cRail1 ? cRail2 : cRail1;
    curves_->selectOnly(c, p);
    curves_->deselect(other);
    curves_->showMean(c);
    curves_->showMean(other);
    ShadeLoadChart();
}

void TFMapeoCurvaVEDual::SE_VS_MAP_RAILEditKeyDown(Curve rail, int& key)
{
    if (key == kKeyLeft || key == kKeyRight) {
        const bool right = key == kKeyRight;
        // Clearing the key uses it up, so the box does not also move its text cursor.
        key = 0;
        int first, last;
        const bool any = firstSelected(rail, first, last);
        // Steps from the first selected point and stops at the ends. With 3 to 5 selected, Right
        // goes to 4 and Left to 2; with nothing selected, both go to point 0.
        const int target = right ? (any ? std::min(first + 1, forms::kCurvePoints - 1) : 0)
                                 : (any && first > 0 ? first - 1 : 0);
        const Curve other = rail == cRail1 ? cRail2 : cRail1;
        curves_->selectOnly(rail, target);
        curves_->deselect(other);
        ShadeLoadChart();
        curves_->showMean(rail);
        curves_->showMean(other);
        // Opened just for this call, so that moving the selector to match is not handled as the
        // user pressing it.
        forms::LoadingScope loading(*this);
        UD_MAP_PREV_NEXT->SetPosition(target);
        return;
    }
    if (key == kKeyEnter || key == kKeyLineFeed)
        curves_->spinKey(rail, key);
}

// ---- idle injection time

int TFMapeoCurvaVEDual::idleHitTest(double x, double y) const
{
    const TGSerie& s = *GC_RALENTI->Serie00;
    // 5 % of the y range, 1 ms here: a point at 2.5 ms is hit from above 1.5 to below 3.5. In x
    // the reach of 1.0 around x = 1 covers the whole width of the chart.
    const double ty = (s.EjeYFin - s.EjeYOrigen) * 0.05;
    for (const TPunto& p : idlePoints_)
        if (std::fabs(x - p.x) < 1.0 && std::fabs(y - p.y) < ty)
            return 0;
    return -1;
}

void TFMapeoCurvaVEDual::GC_RALENTIMouseMove(int X, int Y)
{
    TPunto p;
    if (!GC_RALENTI->ObtenerPuntoClick(X, Y, &p)) {
        // Leaving the plot clears the hover but not the drag. Coming back with the button still
        // down writes nothing more, because the branch below wants both; a new drag needs a
        // release first.
        idleHovered_ = -1;
        idleInside_ = false;
        return;
    }
    idleInside_ = true;
    idlePointer_ = p;
    // The hover is not worked out again during a drag, so a fast pointer does not lose the point.
    if (idleDragged_ == -1)
        idleHovered_ = idleHitTest(p.x, p.y);
    else if (idleHovered_ == 0)
        WriteShown(*idleTime_, p.y); // in whole microseconds, finer than the box shows
}

void TFMapeoCurvaVEDual::GC_RALENTIMouseDown()
{
    if (idleDragged_ == -1 && idleHovered_ >= 0)
        idleDragged_ = idleHovered_;
}

void TFMapeoCurvaVEDual::GC_RALENTIMouseUp() { idleDragged_ = idleHovered_ = -1; }

void TFMapeoCurvaVEDual::GC_RALENTIClick()
{
    if (idleInside_ && idleHovered_ >= 0 && IsActive())
        SE_RALENTI->setFocus();
}

// ---- mode switch and the log scale

void TFMapeoCurvaVEDual::SB_MODEClick(QObject*)
{
    if (!EditAllowed())
        return;
    // Both slots are expanded before the mode changes and the other form opens, so that form finds
    // full tables. Rail 2 is included even when it is not fitted.
    Config->ExpandSimpleMap(kSlotRail1, kSimpleMapFuel);
    Config->ExpandSimpleMap(kSlotRail2, kSimpleMapFuel);
    fields::MapModeFuel.Set(*Config, fields::kMapModeTable);
    showForm("FMapeoVE");
    // Closes as accepted, since the slots and the mode have just been changed.
    SetModalResult(ui::mrOk);
    Close();
}

void TFMapeoCurvaVEDual::RB_LOGClick(QObject*)
{
    // reloadRail1Axis sets the box under a loading scope, and this return stops that from starting
    // another reload.
    if (IsLoading())
        return;
    // Store first: LoadCurves gets the scale back through usesLogScale while it rebuilds the load
    // axis.
    maps::storeLogScale(RB_LOG->Checked());
    LoadCurves();
}

// ---- live values

bool TFMapeoCurvaVEDual::idleBallOn() const { return GC_RALENTI->BallEnabled; }

void TFMapeoCurvaVEDual::ShowLive()
{
    FormLink* comm = Comm();
    if (!comm)
        return;
    const auto idle = int16_t(fields::IdleInjectionTime.Get(*Config));
    const auto rpmLow = int16_t(fields::IdleRpmLow.Get(*Config));
    const auto rpmHigh = int16_t(fields::IdleRpmHigh.Get(*Config));
    // These two limits are stored in tens and scaled up to compare with the raw live words: 5
    // stands for 50.
    const int mapLimit = fields::IdleMapLimitHigh.Get(*Config) * 10, tpsLimit = fields::IdleTpsLimitHigh.Get(*Config) * 10;

    // Live words are taken as signed 16-bit values, so 65526 counts as -10.
    const auto rpm = int16_t(comm->liveRaw(livewords::Id::Rpm));
    const auto tps = int16_t(comm->liveRaw(livewords::Id::ThrottlePosition));
    const auto map = int16_t(comm->liveRaw(livewords::Id::ManifoldPressure));

    // The curve lookup uses plain RPM, while the chart is in thousands: 3500 is placed at x = 3.5.
    curves_->placeBall(cRpm, rpm, rpm / 1000.0);
    const double yRpm = curves_->valueAtLive(cRpm, rpm);
    // The load word must match the axis the curves were loaded with, so axes_ chooses between
    // throttle and manifold pressure.
    const int16_t load = axes_.tps ? tps : map;
    // The load ball follows rail 1.
    curves_->placeBall(cRail1, load, maps::liveLoadX(axes_, load));
    const double y1 = curves_->valueAtLive(cRail1, load);
    const double y2 = curves_->valueAtLive(cRail2, load);
    // Each rail's total is its load curve plus the shared compensation, in whole counts.
    total1_ = maps::cutToCounts(yRpm + y1, mulA_, divB_);
    total2_ = maps::cutToCounts(yRpm + y2, mulA_, divB_);
    // Rail 2's total is computed and set even while its gauge is hidden. As an example, a load
    // value of 40 % with a compensation of -5 % shows 35 %.
    SG_TOTAL_RAIL1->SetPosition(total1_);
    GE_TOTAL_RAIL1->SetVariable(TGVar(total1_));
    SG_TOTAL_RAIL2->SetPosition(total2_);
    GE_TOTAL_RAIL2->SetVariable(TGVar(total2_));

    // All limits are exclusive: an RPM equal to either bound is not idle. The injection time must
    // also be above 300 microseconds, or 0.3 ms.
    const bool inIdle = idle > 300 && map < mapLimit && tps < tpsLimit && rpm > rpmLow && rpm < rpmHigh;
    GC_RALENTI->SetHabilitado(8, inIdle);
    curves_->showBalls();
}

// Resets the displays and gauges only; total1_ and total2_ keep their last live values.
void TFMapeoCurvaVEDual::ShowOffline()
{
    for (TspSkinGEdit* d : {GE_TOTAL_RAIL1, GE_TOTAL_RAIL2})
        d->SetVariable(TGVar(L""));
    SG_TOTAL_RAIL1->SetPosition(0);
    SG_TOTAL_RAIL2->SetPosition(0);
    curves_->hideBalls();
}

void TFMapeoCurvaVEDual::SkinChanged()
{
    for (TspSkinGEdit* d : {GE_TOTAL_RAIL1, GE_TOTAL_RAIL2}) {
        // Only the size is changed, so the display keeps the rest of its current font.
        QFont f = d->font();
        f.setPointSize(12);
        d->setFont(f);
    }
    const ui::SkinColorSet& c = skinColours();
    for (ui::TiThermometer* g : {SG_TOTAL_RAIL1, SG_TOTAL_RAIL2}) {
        g->SetBackGroundColor(c.cBtnFace);
        g->SetIndicatorBackGroundColor(c.cBtnHighLight);
        g->SetTickLabelFontColor(c.cBtnText);
        g->SetTickMajorColor(c.cBtnText);
        g->SetTickMinorColor(c.cBtnText);
    }
}
