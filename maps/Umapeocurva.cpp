/*
 * Edits a map as two curves, one along RPM and one along load, whose sum is the live value; one
 * instance serves ignition advance, the other the mixture target as AFR or lambda.
 * `ConfigureInstance()` picks slot, scale, titles and limits in counts, and `ApplyLimits()` then
 * turns those into display ranges, so they run in that order. On a reload `ReloadAxes()` refreshes
 * the shared axes first, and the curve editor pulls them and the counts in through callbacks. An
 * edit of either curve writes both back, and live readings move a ball on each chart and drive the
 * total.
 */
#include "maps/Umapeocurva.h"

#include <cmath>

#include "components/GEdit.h"
#include "components/GGraficoXYBMP.h"
#include "components/GSerie.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "platform/Gvar.h"
#include "ui/Skin.h"

namespace {

forms::FrameSettings curveEditorFrame()
{
    return {.station = forms::FrameStation::Ecu,
            .timerMs = 50,
            .liveGate = forms::LiveGate::HandshakeClear,
            .closing = forms::ClosingStyle::ModalResult,
            .snapshotOnOpen = true};
}

constexpr int kPanelWidth = 673, kPanelHeight = 249;
constexpr int kChartLeft = 6, kChartWidth = 661;
constexpr int kClientWidth = 773, kClientHeight = 553;
constexpr int kButtonsGap = 8, kButtonHeight = 28;

// The x range and divisions are starting values; `reloadRpmAxis()` sets them from the image's RPM
// range on each load.
forms::CurveChartLook rpmLook()
{
    forms::CurveChartLook l;
    l.xMin = 0;
    l.xMax = 6.5;
    l.xDivisions = 12;
    l.xTitle = "RPM x 1000";
    l.seriesColor = clBlack;
    l.markPenColor = clBlack;
    l.markBrushColor = clBlack;
    l.labelDigits = 1;
    return l;
}

// Starts as a manifold pressure chart, with x in bar relative to 1 bar, so -1 is vacuum and 0 is 1
// bar. `reloadLoadAxis()` sets the range, title and pen colour once the load type is known.
forms::CurveChartLook loadLook()
{
    forms::CurveChartLook l;
    l.xMin = -1;
    l.xMax = 0;
    l.xDivisions = 10;
    l.xTitle = "MAP [BAR]";
    l.seriesColor = clRed;
    l.markPenColor = clRed;
    l.markBrushColor = clRed;
    l.labelDigits = 1;
    return l;
}

const ui::SkinColorSet& skinColours() { return (Host ? *Host->spSkinData1 : ui::skinData()).SkinColors; }

} // namespace

TFMapeoCurva::TFMapeoCurva(const QString& globalName)
    : ConfigForm(globalName, curveEditorFrame()),
      instance_(globalName == "FMapeoCurvaAFR" ? Instance::Afr : Instance::Advance)
{
    SetClientSize(kClientWidth, kClientHeight);

    const forms::CurvePanel rpm =
        maps::makeSimplePanel(this, 4, 4, kPanelWidth, kPanelHeight, kChartLeft, kChartWidth, rpmLook());
    rpm.into(SK_VS_RPM, GC_RPM, UD_RPM_PREV_NEXT, SE_VS_RPM, BT_INTERPOLATE_RPM);
    const forms::CurvePanel load =
        maps::makeSimplePanel(this, 4, 256, kPanelWidth, kPanelHeight, kChartLeft, kChartWidth, loadLook());
    load.into(SK_VS_MAP, GC_MAP, UD_MAP_PREV_NEXT, SE_VS_MAP, BT_INTERPOLATE_MAP);
    GC_MAP->EjeXFont.SetColor(clBlue);
    for (TGGraficoXYBMP* chart : {GC_RPM, GC_MAP})
        chart->SetTitulo(0, QString());

    // A child of the load panel, so it moves along when `ConfigureInstance()` places that panel at
    // the top or in the lower half.
    RB_LOG = forms::checkBox(SK_VS_MAP, "RB_LOG", "Escala Logarítmica", kChartLeft + 4, 216, 170, 24);
    RB_LOG->OnClick = [this](QObject* s) { RB_LOGClick(s); };

    GB_TOTAL = forms::groupBox(this, "GB_TOTAL", "[°] Total", kPanelWidth + 8, 4, kClientWidth - kPanelWidth - 12,
                               kPanelHeight);
    GE_TOTAL = maps::totalDisplay(GB_TOTAL, 6, 24, GB_TOTAL->width() - 12, 28);
    SG_TOTAL = new ui::TiThermometer(GB_TOTAL, Qt::Vertical);
    SG_TOTAL->setGeometry(14, 60, GB_TOTAL->width() - 28, kPanelHeight - 68);
    SG_TOTAL->SetIndicatorColor(clMaroon);

    // Position and size are provisional; `ConfigureInstance()` lays out the button row, whose
    // height depends on the instance.
    CreateButtons(btAll, 0, 0, 120, kButtonHeight, kButtonsGap);
    SB_MODE = new ui::Button(this, "Cambiar a Modo Experto");
    SB_MODE->setObjectName("SB_MODE");
    SB_MODE->OnClick = [this](QObject* s) { SB_MODEClick(s); };

    curves_ = std::make_unique<forms::CurveEditor>(*this);
    forms::CurveSpec r = rpm.spec();
    r.axis = axes_.rpm;
    // Called by the curve editor on a load; it copies from `axes_`, so `ReloadAxes()` has to run
    // before `loadAll()`.
    r.reloadAxis = [this](forms::CurveAxis& a) { return reloadRpmAxis(a); };
    r.storage = forms::CurveStorage::custom(
        [this](const Configuration& c, forms::CurveCounts& out) {
            for (int i = 0; i < forms::kCurvePoints; ++i) {
                const uint8_t b = c.GetMapCell(mapSlot_, 1, i);
                // The base curve is unsigned and the compensation signed, and which is which
                // depends on the instance. Here, for the mixture, a byte of 246 is -10 counts, or
                // -1.0 AFR; for advance 200 is 40.0 degrees and would turn into -56 counts if read
                // as signed.
                out[size_t(i)] = baseRowIsLoad_ ? int(int8_t(b)) : int(b);
            }
        },
        [this](Configuration&, const forms::CurveCounts&) { WriteBack(); });
    r.hitTest = forms::CurveHitTest::FirstMatch;
    maps::applySimpleRules(r);
    curves_->add(r);

    forms::CurveSpec m = load.spec();
    m.axis = axes_.load;
    m.reloadAxis = [this](forms::CurveAxis& a) { return reloadLoadAxis(a); };
    m.storage = forms::CurveStorage::custom(
        [this](const Configuration& c, forms::CurveCounts& out) {
            for (int i = 0; i < forms::kCurvePoints; ++i) {
                const uint8_t b = c.GetMapCell(mapSlot_, 0, i);
                // The mirror image of the RPM curve: signed for advance, where the load curve
                // compensates (246 is -10 counts, -2.0 degrees), and unsigned for the mixture,
                // where it is the base.
                out[size_t(i)] = baseRowIsLoad_ ? int(b) : int(int8_t(b));
            }
        },
        [this](Configuration&, const forms::CurveCounts&) { WriteBack(); });
    m.hitTest = forms::CurveHitTest::NearestX;
    m.meanDuringDrag = false;
    maps::applySimpleRules(m);
    curves_->add(m);

    AddSkinnedChart(GC_RPM, UD_RPM_PREV_NEXT);
    AddSkinnedChart(GC_MAP, UD_MAP_PREV_NEXT);

    FormCreate();
    // Scale and limits must be set before `ApplyLimits()` uses them; `ShowOffline()` then leaves
    // the total blank and the balls hidden until live values come.
    ConfigureInstance();
    ApplyLimits();
    ShowOffline();
}

void TFMapeoCurva::FormActivate(QObject* sender)
{
    // The base class binds the instance and loads the curves first, so the shading works on the
    // curves of this activation.
    ConfigForm::FormActivate(sender);
    curves_->shadeAll();
}

// A tick reaches `curves_`, which is destroyed after this body, so the timer has to stop first.
TFMapeoCurva::~TFMapeoCurva() { Timer1.SetEnabled(false); }

void TFMapeoCurva::ConfigureInstance()
{
    forms::LoadingScope loading(*this);
    int digits = 0;
    if (instance_ == Instance::Advance) {
        SetCaption("Ajuste de Avance");
        baseTitle_ = "[°] Avance";
        compensationTitle_ = "[°] Compensación de Avance";
        GB_TOTAL->SetCaption("[°] Total");
        mapSlot_ = 0;
        DefaultMaps = {mapSlot_};
        mulA_ = 1;
        divB_ = 5;
        rpmLo_ = 0;
        rpmHi_ = 250;
        // Counts at 1/5 degree: the load curve adds -25..+25 degrees to an RPM curve of 0..50.
        loadLo_ = -125;
        loadHi_ = 125;
        // The thermometer covers the range of the base curve, not the sum of both ranges.
        gaugeLo_ = rpmLo_;
        gaugeHi_ = rpmHi_;
        baseRowIsLoad_ = false;
        baseTitleOnLoad_ = false;
        lambda_ = false;
        digits = 0;
    } else {
        // Decided at each binding, so a change of the AFR preference shows at the next activation.
        // Both views edit the same counts of slot 6.
        lambda_ = !maps::usesAfr();
        mapSlot_ = 6;
        DefaultMaps = {mapSlot_};
        divB_ = 10;
        if (lambda_) {
            SetCaption("Ajuste de la curva de Lambda Objetivo");
            baseTitle_ = "Lambda objetivo";
            compensationTitle_ = "Compensación de Lambda";
            GB_TOTAL->SetCaption("Lambda");
            // lambda = AFR / 15
            mulA_ = 1.0 / 15;
            digits = 2;
        } else {
            SetCaption("Ajuste de la relación Aire/Combustible");
            baseTitle_ = "A.F.R. Objetivo";
            compensationTitle_ = "Compensación de A.F.R.";
            GB_TOTAL->SetCaption("A.F.R.");
            mulA_ = 1;
            digits = 1;
        }
        // The limits are display values: lambda 0.70..1.20 and +-0.2, AFR 8..18 and +-1.
        const double top = lambda_ ? 12 : 180, bottom = lambda_ ? 7 : 80, comp = lambda_ ? 2 : 10;
        // For lambda, 12 / (1/15) = 180 counts, which show as 1.20; the bottom is 105 counts and
        // the compensation +-30. 1/15 has no exact binary form, so a plain cast could lose a count
        // where `lround` does not.
        loadHi_ = int(std::lround(top / mulA_));
        loadLo_ = int(std::lround(bottom / mulA_));
        rpmHi_ = int(std::lround(comp / mulA_));
        rpmLo_ = -rpmHi_;
        gaugeLo_ = loadLo_;
        gaugeHi_ = loadHi_;
        // Moves the signed reading to the RPM row; it has to agree with the limits above, where
        // only the RPM range goes below zero.
        baseRowIsLoad_ = true;
        baseTitleOnLoad_ = true;
    }
    // The mixture instance hides the RPM panel, lifts the load panel into its place and shrinks
    // the form by one panel, from 553 to 304. The hidden curve is still loaded and written back,
    // so its compensation is kept.
    const bool rpmShown = instance_ == Instance::Advance;
    SK_VS_RPM->SetBounds(4, rpmShown ? 4 : 256, kPanelWidth, kPanelHeight);
    SK_VS_RPM->SetVisible(rpmShown);
    SK_VS_MAP->SetBounds(4, rpmShown ? 256 : 4, kPanelWidth, kPanelHeight);
    const int height = rpmShown ? kClientHeight : kClientHeight - kPanelHeight;
    SetClientSize(kClientWidth, height);
    // From the left: OK, "Valores por Defecto", "Descartar Cambios", the mode switch, Cancel.
    const int y = height - kButtonHeight - 8;
    SBAceptar->SetBounds(4, y, 110, kButtonHeight);
    SBResetMapa->SetBounds(122, y, 160, kButtonHeight);
    SBRestaurar->SetBounds(290, y, 160, kButtonHeight);
    SB_MODE->SetBounds(458, y, 190, kButtonHeight);
    SBCancelar->SetBounds(kClientWidth - 114, y, 110, kButtonHeight);
    GC_MAP->Serie00->SetDigits(digits);
    GC_RPM->Serie00->SetDigits(lambda_ ? 2 : 1);
    SE_VS_RPM->SetDecimals(2);
    SE_VS_MAP->SetDecimals(2);
}

void TFMapeoCurva::ApplyLimits()
{
    axes_ = maps::defaultAxes();
    // Display units per stored count: 0.2 degrees, 0.1 AFR or 1/150 of lambda. Everything below is
    // a count limit times this factor.
    const double k = mulA_ / divB_;
    for (ui::UpDown* sel : {UD_RPM_PREV_NEXT, UD_MAP_PREV_NEXT}) {
        sel->SetMin(0);
        sel->SetMax(16);
    }
    SG_TOTAL->SetTickMajorCount(6);
    // Decimals follow the counts per unit: 5 for advance and 10 for AFR give one, 150 for lambda
    // gives two.
    SG_TOTAL->SetTickLabelPrecision(maps::tickDecimals(mulA_, divB_));
    maps::setChartY(*GC_RPM, *GC_RPM->Serie00, rpmLo_ * k, rpmHi_ * k);
    maps::setChartY(*GC_MAP, *GC_MAP->Serie00, loadLo_ * k, loadHi_ * k);
    curves_->setScale(cRpm, {mulA_, divB_});
    curves_->setScale(cLoad, {mulA_, divB_});
    curves_->setLimits(cRpm, rpmLo_ * k, rpmHi_ * k, rpmLo_ * k, rpmHi_ * k, 1.0);
    curves_->setLimits(cLoad, loadLo_ * k, loadHi_ * k, loadLo_ * k, loadHi_ * k, 1.0);
    // The gauge shows the total, so for lambda it runs from 0.70 to 1.20 even though base plus
    // compensation could go beyond.
    SG_TOTAL->SetPositionMin(gaugeLo_ * k);
    SG_TOTAL->SetPositionMax(gaugeHi_ * k);
}

void TFMapeoCurva::ResetEditors()
{
    ConfigureInstance();
    ApplyLimits();
    curves_->resetEditing();
}

void TFMapeoCurva::ReloadAxes() { axes_ = maps::readAxes(*Config, mapSlot_); }

void TFMapeoCurva::ReloadAll()
{
    // First, because `loadAll()` reaches the reload callbacks, which copy these axes into the
    // curves and charts.
    ReloadAxes();
    forms::LoadingScope loading(*this);
    curves_->loadAll();
}

bool TFMapeoCurva::reloadRpmAxis(forms::CurveAxis& axis)
{
    axis = axes_.rpm;
    maps::setRpmChartAxis(*GC_RPM, axes_);
    GC_RPM->Serie00->SetTitulo((baseTitleOnLoad_ ? compensationTitle_ : baseTitle_) + " en función de RPM");
    return true;
}

bool TFMapeoCurva::reloadLoadAxis(forms::CurveAxis& axis)
{
    axis = axes_.load;
    // Read anew on each load, because the preference is shared with the other curve editors and
    // may have changed there.
    const bool log = maps::usesLogScale();
    maps::setLoadChartAxis(*GC_MAP, axes_, log);
    const TPen pen(axes_.tps ? clPurple : clRed, 3, psSolid);
    GC_MAP->Serie00->SetPen(&pen);
    GC_MAP->Serie00->SetTitulo((baseTitleOnLoad_ ? baseTitle_ : compensationTitle_) +
                               (axes_.tps ? " en función del TPS" : " en función del MAP"));
    {
        // Setting the box from code must not store a preference: on a pressure axis it is
        // unchecked whatever the preference says, and `RB_LOGClick()` would otherwise save that as
        // "off".
        forms::LoadingScope loading(*this);
        RB_LOG->SetChecked(axes_.tps && log);
        RB_LOG->SetVisible(axes_.tps);
    }
    // Depends on the unit of the load axis, so it is set again whenever the axis is reloaded.
    curves_->setBallThresholds(cLoad, maps::loadBallThresholdX(axes_), 1.0);
    return true;
}

// Both storages end here, since a simple slot is written as a whole: load counts to row 0, RPM
// counts to row 1, zeros elsewhere. Saving one curve alone would wipe the other.
void TFMapeoCurva::WriteBack()
{
    maps::writeSimpleSlot(*Config, mapSlot_, curves_->counts(cLoad), curves_->counts(cRpm));
}

void TFMapeoCurva::SB_MODEClick(QObject*)
{
    if (!EditAllowed())
        return;
    // The curves are expanded to a full table and the mode stored before the table editor is
    // shown, because that editor reads all 16 x 16 cells from the image.
    if (instance_ == Instance::Advance) {
        Config->ExpandSimpleMap(0, kSimpleMapAdvance);
        fields::MapModeAdvance.Set(*Config, fields::kMapModeTable);
        showForm("FMapeo");
    } else {
        Config->ExpandSimpleMap(6, kSimpleMapAfr);
        fields::MapModeAfr.Set(*Config, fields::kMapModeTable);
        showForm("FMapeoAFR");
    }
    SetModalResult(ui::mrOk);
    Close();
}

void TFMapeoCurva::RB_LOGClick(QObject*)
{
    if (IsLoading())
        return;
    // Stored before the reload: `reloadLoadAxis()` takes the scale from the preference, not from
    // the box.
    maps::storeLogScale(RB_LOG->Checked());
    forms::LoadingScope loading(*this);
    curves_->loadAll();
}

void TFMapeoCurva::ShowLive()
{
    FormLink* comm = Comm();
    if (!comm)
        return;
    // The words are taken as signed 16-bit numbers, so 65526 counts as -10.
    const auto rpm = int16_t(comm->liveRaw(livewords::Id::Rpm));
    const auto tps = int16_t(comm->liveRaw(livewords::Id::ThrottlePosition));
    const auto map = int16_t(comm->liveRaw(livewords::Id::ManifoldPressure));
    curves_->placeBall(cRpm, rpm, rpm / 1000.0);
    // The ball has to use the quantity the load axis is drawn in, throttle or manifold pressure.
    const int16_t load = axes_.tps ? tps : map;
    curves_->placeBall(cLoad, load, maps::liveLoadX(axes_, load));
    // Base plus compensation, each read off its curve at the live point, then cut to whole counts.
    // For advance, 24.33 + 1.50 = 25.83 is 129.15 counts, shown as 129 counts, or 25.8.
    total_ = maps::cutToCounts(curves_->valueAtLive(cRpm, rpm) + curves_->valueAtLive(cLoad, load), mulA_, divB_);
    SG_TOTAL->SetPosition(total_);
    GE_TOTAL->SetVariable(TGVar(total_));
    curves_->showBalls();
}

void TFMapeoCurva::ShowOffline()
{
    // An empty text instead of 0, which would look like a measured total.
    GE_TOTAL->SetVariable(TGVar(L""));
    SG_TOTAL->SetPosition(0);
    curves_->hideBalls();
}

void TFMapeoCurva::SkinChanged()
{
    // The size is set on a copy of the display's current font, so its other attributes stay as
    // they are.
    QFont f = GE_TOTAL->font();
    f.setPointSize(12);
    GE_TOTAL->setFont(f);
    const ui::SkinColorSet& c = skinColours();
    SG_TOTAL->SetBackGroundColor(c.cBtnFace);
    SG_TOTAL->SetIndicatorBackGroundColor(c.cBtnHighLight);
    SG_TOTAL->SetTickLabelFontColor(c.cBtnText);
    SG_TOTAL->SetTickMajorColor(c.cBtnText);
    SG_TOTAL->SetTickMinorColor(c.cBtnText);
}

namespace {

// The name passed to the constructor selects the instance and must equal the registered one.
const FormRegistration advance("FMapeoCurva", &FMapeoCurva, [] { return new TFMapeoCurva("FMapeoCurva"); });
const FormRegistration afr("FMapeoCurvaAFR", &FMapeoCurvaAFR, [] { return new TFMapeoCurva("FMapeoCurvaAFR"); });

} // namespace
