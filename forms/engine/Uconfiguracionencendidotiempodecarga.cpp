/*
 * Edits the base charge time of the ignition coils and three curves that correct it in
 * milliseconds over battery voltage, engine speed and load. The base time is a bound slider, while
 * the curves are rows of one map slot run by a shared curve editor. The battery axis is fixed; the
 * other two depend on the configuration, so LoadControls works them out into Axes and the editor
 * fetches them through each curve's reloadAxis callback. The compensated time on display is the
 * one reported over the link, not a sum made here.
 */
#include "forms/engine/Uconfiguracionencendidotiempodecarga.h"

#include <QFont>

#include "components/GEdit.h"
#include "components/GGraficoXYBMP.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/CurvePanel.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"

namespace {

const FormRegistration registration("FConfiguracionEncendidoTiempoDeCarga", &FConfiguracionEncendidoTiempoDeCarga,
                                    [] { return new TFConfiguracionEncendidoTiempoDeCarga; });

forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Ecu,
            .liveGate = forms::LiveGate::HandshakeClear,
            .closing = forms::ClosingStyle::Direct};
}

constexpr int kSlot = 2;
// Storage rows within the slot, unrelated to the indices cVbat, cSpeed and cLoad that address the
// curve editor.
constexpr int kVbatRow = 6, kSpeedRow = 7, kLoadRow = 8;
// Below this battery voltage (mV) the engine unit applies no battery correction.
constexpr int kVbatFloor = 7000;

forms::CurveChartLook look(const QString& xTitle, const QString& seriesTitle, int digits)
{
    forms::CurveChartLook l;
    // This range, one volt per division, suits the battery curve. The speed and load charts get
    // their own range from setXRange when their axes are loaded.
    l.xMin = 7;
    l.xMax = 16;
    l.xDivisions = 9;
    l.yMin = -5;
    l.yMax = 5;
    l.yDivisions = 10;
    l.xTitle = xTitle;
    l.seriesTitle = seriesTitle;
    l.seriesColor = clNavy;
    l.markPenColor = clBlack;
    l.markBrushColor = clBlack;
    l.labelDigits = digits;
    return l;
}

// The chart accepts a new x range only when the ends never meet on the way.
void setXRange(TGGraficoXYBMP& chart, double lo, double hi, int divisions)
{
    // Expects lo below hi. Going from 7..16 to 20..30, setting the start first would put it past
    // the old end of 16, so the end moves first. Going from 7..16 to -1..3, the start moves first,
    // because an end of 3 would fall below the old start of 7.
    if (lo >= chart.EjeXFin) {
        chart.SetEjes(1, hi);
        chart.SetEjes(0, lo);
    } else {
        chart.SetEjes(0, lo);
        chart.SetEjes(1, hi);
    }
    chart.SetEjeXDivisiones(divisions);
}

} // namespace

TFConfiguracionEncendidoTiempoDeCarga::TFConfiguracionEncendidoTiempoDeCarga()
    : ConfigForm("FConfiguracionEncendidoTiempoDeCarga", frameSettings())
{
    SetCaption(QString::fromUtf8("Configuración del Tiempo de Carga de las Bobinas de Encendido"));
    SetClientSize(768, 625);
    // Must be set before the curve specs below copy them into their scale. A stored count is worth
    // 1.0 / 10.0, that is 0.1 ms.
    DwellMultiplier = 1.0;
    DwellDivisor = 10.0;

    forms::label(this, "Tiempo Inicial de Carga de Bobina[ms]", 8, 4, 300, 18);
    SS_VCNF_IGNITION_LOAD_TIME = forms::slider(this, "SS_VCNF_IGNITION_LOAD_TIME", 8, 22, 300, 26, 1000, 4000, 250);
    GE_VCNF_IGNITION_LOAD_TIME = forms::valueDisplay(this, "GE_VCNF_IGNITION_LOAD_TIME", 316, 20, 80, 28);
    forms::label(this, "Tiempo de Carga Actual Compensado [ms]", 470, 4, 290, 18);
    GE_VCID2_IGNITION_LOAD_TIME = forms::valueDisplay(this, "GE_VCID2_IGNITION_LOAD_TIME", 470, 20, 100, 28);

    const forms::CurvePanel load = forms::makeCurvePanel(
        this, 5, 54, 757, 177, look("MAP", QString::fromUtf8("[ms] Corrección en función de la Carga"), 1));
    const forms::CurvePanel speed = forms::makeCurvePanel(
        this, 5, 235, 757, 177,
        look("RPM", QString::fromUtf8("[ms] Corrección en función de la velocidad del motor"), 0));
    const forms::CurvePanel vbat = forms::makeCurvePanel(
        this, 5, 416, 757, 177,
        look(QString::fromUtf8("Tensión de Batería"),
             QString::fromUtf8("[ms] Corrección en función de la Tensión de Batería"), 0));

    // The members named for coolant carry the load panel and those named for air the speed panel.
    // The axis callbacks below depend on this pairing when they set a chart's range.
    load.into(SP_COOLANT, GC_COOLANTTEMPERATURECORRECTION, UD_COOLANTTEMPERATURECORRECTION,
              SE_COOLANTTEMPERATURECORRECTION, BT_COOLANTTEMPERATURECORRECTION);
    speed.into(SP_AIR, GC_AIRTEMPERATURECORRECTION, UD_AIRTEMPERATURECORRECTION, SE_AIRTEMPERATURECORRECTION,
               BT_AIRTEMPERATURECORRECTION);
    vbat.into(SP_VBAT, GC_VBATCORRECTION, UD_VBATCORRECTION, SE_VBATCORRECTION, BT_VBATCORRECTION);

    Curves = std::make_unique<forms::CurveEditor>(*this);
    // Builds what the three curves have in common; the row, the spin limit and the vertical ball
    // threshold are left to the caller. The limits of -5 and 5 ms are -50 and 50 counts at this
    // scale.
    auto curve = [this](const forms::CurvePanel& p, int row, double spinLimit, double ballY) {
        forms::CurveSpec s = p.spec();
        s.storage = forms::CurveStorage::mapRow(kSlot, row, true);
        s.scale = {DwellMultiplier, DwellDivisor};
        s.lo = -5;
        s.hi = 5;
        s.spinMin = -spinLimit;
        s.spinMax = spinLimit;
        s.spinIncrement = 0.1;
        // The lookup runs in microseconds.
        s.liveFactor = 1000;
        s.ballThresholdX = 0.1;
        s.ballThresholdY = ballY;
        return s;
    };

    // The defaults: the battery curve falls from 1.8 ms at 7.5 V to -0.6 ms at 15 V, the
    // other two are flat at 0.
    forms::CurveSpec v = curve(vbat, kVbatRow, 25, 0.1);
    v.defaults = {18, 15, 12, 10, 8, 6, 4, 3, 1, 0, -1, -2, -3, -4, -5, -6};
    for (int i = 0; i < forms::kCurvePoints; ++i) {
        // The chart axis is in volts and the device axis in millivolts: point 0 is 7.5 V and 7500,
        // point 15 is 15 V and 15000. The two must describe the same points, or the marker would
        // leave the drawn curve.
        v.axis.x[size_t(i)] = 7.5 + 0.5 * i;
        v.axis.device[size_t(i)] = int16_t(7500 + 500 * i);
    }
    // Overrides the looked-up correction for the marker only: a raw 6900 gives 0, while 7000 and
    // above keep y.
    v.liveY = [](int16_t raw, double y) { return raw < kVbatFloor ? 0.0 : y; };
    Curves->add(v);

    forms::CurveSpec s = curve(speed, kSpeedRow, 50, 0.2);
    // Reads Axes at call time, so LoadControls has to fill it before loading this curve. Speed
    // uses the same numbers for the chart and for the lookup.
    s.reloadAxis = [this](forms::CurveAxis& axis) {
        for (int i = 0; i < forms::kCurvePoints; ++i) {
            axis.x[size_t(i)] = Axes.rpmBreakpoints[i];
            axis.device[size_t(i)] = Axes.rpmBreakpoints[i];
        }
        setXRange(*GC_AIRTEMPERATURECORRECTION, 0, Axes.rpmFullScale, Axes.rpmDivisions);
        return true;
    };
    Curves->add(s);

    forms::CurveSpec m = curve(load, kLoadRow, 50, 0.2);
    m.reloadAxis = [this](forms::CurveAxis& axis) {
        for (int i = 0; i < forms::kCurvePoints; ++i) {
            // Turns a breakpoint in thousandths into a pressure relative to 1.0: 1000 is drawn at
            // 0 and 2500 at 1.5. The chart's end goes through the same conversion, while the
            // lookup keeps the unshifted value.
            axis.x[size_t(i)] = Axes.loadBreakpoints[i] / 1000.0 - 1.0;
            axis.device[size_t(i)] = Axes.loadBreakpoints[i];
        }
        setXRange(*GC_COOLANTTEMPERATURECORRECTION, -1, Axes.loadFullScale * 0.001 - 1.0, Axes.loadDivisions);
        return true;
    };
    Curves->add(m);

    Bind(SS_VCNF_IGNITION_LOAD_TIME, fields::CoilDwellTime).Show(GE_VCNF_IGNITION_LOAD_TIME, false);

    CreateButtons(btAll, 0, 595);
    // From the left: OK, "Valores por Defecto", "Descartar Cambios", Cancel.
    SBAceptar->SetBounds(5, 595, 136, 28);
    SBResetMapa->SetBounds(146, 595, 160, 28);
    SBRestaurar->SetBounds(311, 595, 160, 28);
    SBCancelar->SetBounds(626, 595, 136, 28);

    AddSkinnedChart(GC_COOLANTTEMPERATURECORRECTION, UD_COOLANTTEMPERATURECORRECTION);
    AddSkinnedChart(GC_AIRTEMPERATURECORRECTION, UD_AIRTEMPERATURECORRECTION);
    AddSkinnedChart(GC_VBATCORRECTION, UD_VBATCORRECTION);

    ownFonts();
    FormCreate();
}

void TFConfiguracionEncendidoTiempoDeCarga::FormActivate(QObject* sender)
{
    ownFonts();
    ConfigForm::FormActivate(sender);
    Curves->shade(cVbat);
    Curves->shade(cSpeed);
    Curves->shade(cLoad);
}

// The two value displays keep a larger font than the skin's.
void TFConfiguracionEncendidoTiempoDeCarga::ownFonts()
{
    // Only the size is replaced, so the rest of each font is kept.
    for (TspSkinGEdit* e : {GE_VCNF_IGNITION_LOAD_TIME, GE_VCID2_IGNITION_LOAD_TIME}) {
        QFont f = e->font();
        f.setPointSize(12);
        e->setFont(f);
    }
}

void TFConfiguracionEncendidoTiempoDeCarga::ResetEditors() { Curves->resetEditing(); }

void TFConfiguracionEncendidoTiempoDeCarga::LoadControls()
{
    LoadBindings();
    // Taken from the first map's entry only. The substitution below changes this local copy and
    // leaves the configuration alone.
    int loadType = fields::MapLoadType[0].Get(*Config);
    // Throttle-position load types chart over the first pressure axis here.
    if (loadType == 0 || loadType == 8)
        loadType = 1;
    // Both axes must be ready before the curves load, since the speed and load curves copy their
    // breakpoints from Axes.
    initLoadAxis(Axes, loadType);
    initRpmAxis(Axes, fields::MapRpmRange.Get(*Config));
    Curves->load(cVbat);
    Curves->load(cSpeed);
    Curves->load(cLoad);
}

// The base dwell keeps its value.
void TFConfiguracionEncendidoTiempoDeCarga::WriteDefaults()
{
    for (int c : {cVbat, cSpeed, cLoad})
        Curves->writeDefaults(c);
}

void TFConfiguracionEncendidoTiempoDeCarga::ShowLiveValues()
{
    FormLink* comm = Comm();
    if (!comm)
        return;
    using livewords::Id;
    // Each call pairs the raw reading, in the units of the device axis, with the value in chart
    // units. For load that means the unshifted pressure for the lookup and the relative one for
    // the position, matching the shift of 1.0 in its axis.
    Curves->placeBall(cVbat, comm->liveRaw(Id::Supply2Volts), comm->liveValue(Id::Supply2Volts));
    Curves->placeBall(cSpeed, comm->liveRaw(Id::Rpm), comm->liveValue(Id::Rpm));
    Curves->placeBall(cLoad, comm->liveRaw(Id::ManifoldPressure), comm->liveValue(Id::ManifoldPressureRelative));
    Curves->showBalls();
    GE_VCID2_IGNITION_LOAD_TIME->SetVariable(TGVar(comm->liveValue(Id::Dwell)));
}

void TFConfiguracionEncendidoTiempoDeCarga::HideLiveValues()
{
    Curves->hideBalls();
    GE_VCID2_IGNITION_LOAD_TIME->SetVariable(TGVar(L" "));
}
