/*
 * Edits one sixteen-point percentage curve whose horizontal axis is either throttle opening or
 * manifold pressure. The constructor builds the chart and hands it to a CurveEditor as curve 0;
 * loading, resetting, writing defaults and moving the live ball are all forwarded to that editor.
 * At a load the reloadAxis callback picks the axis from the load type, keeps it in CurveAxis and
 * restyles the chart. ShowLiveValues later reads CurveAxis to choose the sensor, so the ball
 * matches the chart only after a load has set it.
 */
#include "forms/engine/Uconfiguracioninyeccioncomplementaria.h"

#include "components/GGraficoXYBMP.h"
#include "config/NamedFields.h"
#include "forms/common/CurvePanel.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"

namespace {

const FormRegistration registration("FConfiguracionInyeccionComplementaria", &FConfiguracionInyeccionComplementaria,
                                    [] { return new TFConfiguracionInyeccionComplementaria; });

using Axis = TFConfiguracionInyeccionComplementaria::Axis;

constexpr int kSlot = 2, kRow = 5;
constexpr double kLimit = 50;

// Tenths of a percent of throttle, so 10 to 950 is 1 % to 95 %. The spacing is uneven, 1.5 % at
// the bottom and 10 % in the middle. A list shorter than kCurvePoints would still compile and
// leave zeros at the end.
constexpr int16_t kTpsBreakpoints[forms::kCurvePoints] = {10,  25,  45,  70,  100, 150, 200, 250,
                                                          300, 400, 500, 600, 700, 800, 875, 950};

forms::CurveAxis tpsAxis()
{
    forms::CurveAxis a;
    for (size_t i = 0; i < size_t(forms::kCurvePoints); ++i) {
        a.device[i] = kTpsBreakpoints[i];
        // Whole percent: 2.5 % is drawn at 2.
        a.x[i] = kTpsBreakpoints[i] / 10;
    }
    return a;
}

forms::CurveAxis mapAxis()
{
    forms::CurveAxis a;
    for (size_t i = 0; i < size_t(forms::kCurvePoints); ++i) {
        // Absolute pressure in even steps: point 0 is 100 mbar, drawn at -0.90 bar, and point 15
        // is 100 + 60 * 15 = 1000 mbar, drawn at 0.
        const int mbar = 100 + 60 * int(i);
        a.device[i] = int16_t(mbar);
        // Gauge pressure: 1000 mbar is 0.00 bar on the chart.
        a.x[i] = (mbar - 1000) / 1000.0;
    }
    return a;
}

forms::CurveChartLook lookFor(Axis axis)
{
    forms::CurveChartLook l;
    l.yMin = -kLimit;
    l.yMax = kLimit;
    l.yDivisions = 5;
    l.xDivisions = 10;
    l.spinDecimals = 2;
    if (axis == Axis::Tps) {
        l.xMin = 0;
        l.xMax = 100;
        l.labelDigits = 0;
        l.xTitle = "TPS [%]";
        l.seriesTitle = "Compensación complementaria en función del TPS";
        l.seriesColor = clPurple;
    } else {
        l.xMin = -1;
        l.xMax = 0;
        l.labelDigits = 2;
        l.xTitle = "MAP [BAR]";
        l.seriesTitle = "Compensación complementaria en función del MAP";
        l.seriesColor = clRed;
    }
    return l;
}

} // namespace

// Every load type gets an axis: those not listed, such as 0, 7 or 8, fall through to MAP.
TFConfiguracionInyeccionComplementaria::Axis TFConfiguracionInyeccionComplementaria::AxisForLoadType(int loadType)
{
    switch (loadType) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 9:
        return Axis::Tps;
    default:
        return Axis::Map;
    }
}

TFConfiguracionInyeccionComplementaria::TFConfiguracionInyeccionComplementaria()
    : ConfigForm("FConfiguracionInyeccionComplementaria", forms::FrameSettings{})
{
    SetCaption("Compensación complementaria p/Inyección");
    SetClientSize(768, 236);
    Position = ui::FormPosition::ScreenCenter;

    // The first load replaces these texts with the axis' own.
    forms::CurveChartLook initial;
    initial.yMin = -kLimit;
    initial.yMax = kLimit;
    initial.xTitle = "Temperatura del Motor";
    initial.seriesTitle = "[%] Corrección en función de la Temperatura del Motor";
    initial.seriesColor = clNavy;
    // The panel's controls are copied into the members here, before the reload callback and
    // AddSkinnedChart use them.
    const forms::CurvePanel p = forms::makeCurvePanel(this, 5, 5, 757, 190, initial);
    p.into(spSkinPanel1, GC_COOLANTTEMPERATURECORRECTION, UD_COOLANTTEMPERATURECORRECTION,
           SE_COOLANTTEMPERATURECORRECTION, BT_COOLANTTEMPERATURECORRECTION);

    Curves = std::make_unique<forms::CurveEditor>(*this);
    forms::CurveSpec s = p.spec();
    // A starting axis only, in step with CurveAxis's initial Map; the callback below replaces it.
    s.axis = mapAxis();
    // CurveAxis, the breakpoints and the chart's look change together here. Setting one without
    // the others would place the ball by one quantity on a chart drawn for the other.
    s.reloadAxis = [this](forms::CurveAxis& axis) {
        CurveAxis = AxisForLoadType(fields::MapLoadType[3].Get(*Config));
        axis = CurveAxis == Axis::Tps ? tpsAxis() : mapAxis();
        forms::applyCurveChartLook(*GC_COOLANTTEMPERATURECORRECTION, lookFor(CurveAxis));
        return true;
    };
    s.storage = forms::CurveStorage::mapRow(kSlot, kRow, true);
    // One stored count is 1 %, so the limits of -50 and 50 are also the limits in counts.
    s.scale = forms::CurveScale::perCount(1);
    s.lo = -kLimit;
    s.hi = kLimit;
    s.spinMin = -kLimit;
    s.spinMax = kLimit;
    s.spinIncrement = 1;
    // The selector never leaves the last point.
    s.selectorEnd = forms::kCurvePoints - 1;
    // The default is no correction: every point 0.
    Curves->add(s);

    CreateButtons(btAll, 0, 202);
    // From the left: OK, "Valores por Defecto", "Descartar Cambios", Cancel.
    SBAceptar->SetBounds(5, 202, 136, 28);
    SBResetMapa->SetBounds(146, 202, 160, 28);
    SBRestaurar->SetBounds(311, 202, 160, 28);
    SBCancelar->SetBounds(626, 202, 136, 28);

    AddSkinnedChart(GC_COOLANTTEMPERATURECORRECTION, UD_COOLANTTEMPERATURECORRECTION);

    FormCreate();
}

void TFConfiguracionInyeccionComplementaria::FormActivate(QObject* sender)
{
    ConfigForm::FormActivate(sender);
    Curves->shadeAll();
}

void TFConfiguracionInyeccionComplementaria::ResetEditors() { Curves->resetEditing(); }

void TFConfiguracionInyeccionComplementaria::LoadControls() { Curves->loadAll(); }

void TFConfiguracionInyeccionComplementaria::WriteDefaults()
{
    Curves->writeDefaults(0);
}

// The ball takes two readings, matching the two scales of a CurveAxis: the raw one for the
// breakpoints and the converted one for the drawn position. For MAP the second is the relative
// pressure, because the chart runs from -1 to 0 bar. Without a link nothing is moved or shown.
void TFConfiguracionInyeccionComplementaria::ShowLiveValues()
{
    FormLink* comm = Comm();
    if (!comm)
        return;
    using livewords::Id;
    if (CurveAxis == Axis::Tps)
        Curves->placeBall(0, comm->liveRaw(Id::ThrottlePosition), comm->liveValue(Id::ThrottlePosition));
    else
        Curves->placeBall(0, comm->liveRaw(Id::ManifoldPressure), comm->liveValue(Id::ManifoldPressureRelative));
    Curves->showBalls();
}

void TFConfiguracionInyeccionComplementaria::HideLiveValues() { Curves->hideBalls(); }
