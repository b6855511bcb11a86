/*
 * Edits three percentage corrections, each a curve in its own row of one map slot, with a ball
 * that follows the live reading. The constructor describes each curve by its panel, axis, storage
 * row and limits and adds it to the CurveEditor; loading, defaults and live display then address
 * the curves by their Curve index. That index follows the order of adding, which differs from both
 * the order on screen and the row numbers.
 */
#include "forms/engine/Uconfiguracioninyeccionadicional.h"

#include "components/GGraficoXYBMP.h"
#include "forms/common/CurvePanel.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"

namespace {

const FormRegistration registration("FConfiguracionInyeccionAdicional", &FConfiguracionInyeccionAdicional,
                                    [] { return new TFConfiguracionInyeccionAdicional; });

forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Ecu,
            .liveGate = forms::LiveGate::HandshakeClear,
            .closing = forms::ClosingStyle::Direct};
}

constexpr int kSlot = 2;
// Storage rows, not editor indexes: coolant is row 0 but curve 2, and battery voltage is row 2 but
// curve 0. Mixing the two up would edit the wrong correction.
constexpr int kCoolantRow = 0, kAirRow = 1, kVbatRow = 2;
// Below this battery voltage (mV) the correction does not apply.
constexpr int kVbatFloor = 7000;

// Shared by the coolant and air charts; its range of 50 percent either way matches the limit given
// to percentSpec for both.
forms::CurveChartLook temperatureLook(const QString& xTitle, const QString& seriesTitle)
{
    forms::CurveChartLook l;
    l.xMin = -10;
    l.xMax = 130;
    l.xDivisions = 14;
    l.yMin = -50;
    l.yMax = 50;
    l.yDivisions = 5;
    l.xTitle = xTitle;
    l.seriesTitle = seriesTitle;
    l.seriesColor = clNavy;
    return l;
}

// One count is one percent, and the same limit bounds the curve and its spin box in both
// directions. The axis is left for the caller to fill in before the curve is added.
forms::CurveSpec percentSpec(const forms::CurvePanel& p, int row, double limit)
{
    forms::CurveSpec s = p.spec();
    s.storage = forms::CurveStorage::mapRow(kSlot, row, true);
    s.scale = forms::CurveScale::perCount(1);
    s.lo = -limit;
    s.hi = limit;
    s.spinMin = -limit;
    s.spinMax = limit;
    s.spinIncrement = 1.0;
    // The defaults are no correction: every point 0.
    return s;
}

} // namespace

TFConfiguracionInyeccionAdicional::TFConfiguracionInyeccionAdicional()
    : ConfigForm("FConfiguracionInyeccionAdicional", frameSettings())
{
    SetCaption("Compensaciones ");
    SetClientSize(768, 588);

    const forms::CurvePanel coolant = forms::makeCurvePanel(
        this, 5, 5, 757, 177,
        temperatureLook("Temperatura del Motor", "[%] Corrección en función de la Temperatura del Motor"));
    const forms::CurvePanel air = forms::makeCurvePanel(
        this, 5, 187, 757, 177,
        temperatureLook("Temperatura de Admisión", "[%] Corrección en función de la Temperatura de Admisión"));
    forms::CurveChartLook vbatLook;
    vbatLook.xMin = 7;
    vbatLook.xMax = 16;
    vbatLook.xDivisions = 9;
    vbatLook.yMin = -25;
    vbatLook.yMax = 25;
    vbatLook.yDivisions = 5;
    vbatLook.xTitle = "Tensión de Batería";
    vbatLook.seriesTitle = "[%] Corrección en función de la Tensión de Batería";
    vbatLook.seriesColor = clNavy;
    const forms::CurvePanel vbat = forms::makeCurvePanel(this, 5, 369, 757, 177, vbatLook);

    coolant.into(SP_COOLANT, GC_COOLANTTEMPERATURECORRECTION, UD_COOLANTTEMPERATURECORRECTION,
                 SE_COOLANTTEMPERATURECORRECTION, BT_COOLANTTEMPERATURECORRECTION);
    air.into(SP_AIR, GC_AIRTEMPERATURECORRECTION, UD_AIRTEMPERATURECORRECTION, SE_AIRTEMPERATURECORRECTION,
             BT_AIRTEMPERATURECORRECTION);
    vbat.into(SP_VBAT, GC_VBATCORRECTION, UD_VBATCORRECTION, SE_VBATCORRECTION, BT_VBATCORRECTION);

    Curves = std::make_unique<forms::CurveEditor>(*this);

    // Each point has a position in volts for the chart and one in millivolts for the device, and
    // the two must stay in step. Point 0 is 7.5 V and 7500, point 15 is 15.0 V and 15000, which
    // fits an int16_t.
    forms::CurveSpec v = percentSpec(vbat, kVbatRow, 25);
    for (int i = 0; i < forms::kCurvePoints; ++i) {
        v.axis.x[size_t(i)] = 7.5 + 0.5 * i;
        v.axis.device[size_t(i)] = int16_t(7500 + 500 * i);
    }
    // Affects the ball only: a reading of 6999 puts it at 0, while 7000 already keeps the curve's
    // value y.
    v.liveY = [](int16_t raw, double y) { return raw < kVbatFloor ? 0.0 : y; };
    Curves->add(v);

    forms::CurveSpec a = percentSpec(air, kAirRow, 50);
    a.axis = forms::temperatureAxis();
    Curves->add(a);

    // Added last although its panel is at the top, because cCoolant is 2.
    forms::CurveSpec c = percentSpec(coolant, kCoolantRow, 50);
    c.axis = forms::temperatureAxis();
    Curves->add(c);

    // Creates the buttons that the lines below then place.
    CreateButtons(btAll, 0, 553);
    // From the left: OK, "Valores por Defecto", "Descartar Cambios", Cancel.
    SBAceptar->SetBounds(5, 553, 136, 28);
    SBResetMapa->SetBounds(146, 553, 160, 28);
    SBRestaurar->SetBounds(311, 553, 160, 28);
    SBCancelar->SetBounds(626, 553, 136, 28);

    AddSkinnedChart(GC_COOLANTTEMPERATURECORRECTION, UD_COOLANTTEMPERATURECORRECTION);
    AddSkinnedChart(GC_AIRTEMPERATURECORRECTION, UD_AIRTEMPERATURECORRECTION);
    AddSkinnedChart(GC_VBATCORRECTION, UD_VBATCORRECTION);

    // The band follows the selection once the curves are loaded.
    FormCreate();
}

void TFConfiguracionInyeccionAdicional::FormActivate(QObject* sender)
{
    // The base class goes first, then the shading of the three curves is refreshed.
    ConfigForm::FormActivate(sender);
    Curves->shadeAll();
}

void TFConfiguracionInyeccionAdicional::ResetEditors() { Curves->resetEditing(); }

void TFConfiguracionInyeccionAdicional::LoadControls()
{
    Curves->load(cVbat);
    Curves->load(cAir);
    Curves->load(cCoolant);
}

void TFConfiguracionInyeccionAdicional::WriteDefaults()
{
    // Each curve is written on its own, as each has its own row.
    for (int c : {cCoolant, cAir, cVbat})
        Curves->writeDefaults(c);
}

void TFConfiguracionInyeccionAdicional::ShowLiveValues()
{
    // With no link the balls stay as they are.
    FormLink* comm = Comm();
    if (!comm)
        return;
    using livewords::Id;
    // Each ball takes the raw reading, which is in the units of the device axis, and the converted
    // one for the chart.
    Curves->placeBall(cVbat, comm->liveRaw(Id::Supply2Volts), comm->liveValue(Id::Supply2Volts));
    Curves->placeBall(cAir, comm->liveRaw(Id::AirTemperature), comm->liveValue(Id::AirTemperature));
    Curves->placeBall(cCoolant, comm->liveRaw(Id::CoolantTemperature), comm->liveValue(Id::CoolantTemperature));
    Curves->showBalls();
}

void TFConfiguracionInyeccionAdicional::HideLiveValues() { Curves->hideBalls(); }
