/*
 * Edits two curves of advance correction in degrees, one over coolant temperature and one over
 * intake air temperature. The constructor builds a chart panel for each and hands both to one
 * shared curve editor; after that the form's overrides do little more than pass loading, editing
 * resets, defaults and live markers on to that editor by curve index. Both curves sit in the same
 * configuration record and differ only in the offset where their points start.
 */
#include "forms/engine/Uconfiguracionencendidocompensaciones.h"

#include <cstddef>

#include "components/GGraficoXYBMP.h"
#include "config/RecordTypes.h"
#include "forms/common/CurvePanel.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"

namespace {

const FormRegistration registration("FConfiguracionEncendidoCompensaciones", &FConfiguracionEncendidoCompensaciones,
                                    [] { return new TFConfiguracionEncendidoCompensaciones; });

forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Ecu,
            .liveGate = forms::LiveGate::HandshakeClear,
            .closing = forms::ClosingStyle::Direct};
}

constexpr TColor kMarkColour = 33023;

forms::CurveChartLook look(const QString& xTitle, const QString& seriesTitle)
{
    forms::CurveChartLook l;
    l.xMin = -10;
    l.xMax = 130;
    // The 140 degree span in 14 divisions puts a line every 10 degrees; the y axis does the same
    // with 50 degrees in 5.
    l.xDivisions = 14;
    l.yMin = -25;
    l.yMax = 25;
    l.yDivisions = 5;
    l.xTitle = xTitle;
    l.seriesTitle = seriesTitle;
    l.seriesColor = clNavy;
    l.markPenColor = clGray;
    l.markBrushColor = kMarkColour;
    return l;
}

// 0.2 degree per count; the spin edits accept twice the curve's range.
forms::CurveSpec degreeSpec(const forms::CurvePanel& p, size_t offset)
{
    // Starts from the panel's own spec, which ties the curve to that panel's controls, then adds
    // what both corrections share. Only the offset tells the two curves apart in storage.
    forms::CurveSpec s = p.spec();
    s.axis = forms::temperatureAxis();
    s.storage = forms::CurveStorage::record(&Configuration::GetAdvanceCorrections,
                                            &Configuration::SetAdvanceCorrections, offset, true);
    // At 0.2 degree per count the limits of -25 and 25 degrees are -125 and 125 counts, and one
    // spin step of 1.0 degree is 5 counts.
    s.scale = forms::CurveScale::perCount(0.2);
    s.lo = -25;
    s.hi = 25;
    s.spinMin = -50;
    s.spinMax = 50;
    s.spinIncrement = 1.0;
    // The default is no correction: every point 0.
    return s;
}

} // namespace

TFConfiguracionEncendidoCompensaciones::TFConfiguracionEncendidoCompensaciones()
    : ConfigForm("FConfiguracionEncendidoCompensaciones", frameSettings())
{
    SetCaption("Compensación Adicional del Avance");
    SetClientSize(766, 420);

    const forms::CurvePanel coolant = forms::makeCurvePanel(
        this, 5, 5, 757, 177,
        look("Temperatura del Motor", "[°] Compensación en función de la Temperatura del Motor"));
    const forms::CurvePanel air = forms::makeCurvePanel(
        this, 5, 187, 757, 177,
        look("Temperatura de Admisión", "[°] Compensación en función de la Temperatura de Admisión"));
    coolant.into(SP_COOLANT, GC_COOLANTTEMPERATURECORRECTION, UD_COOLANTTEMPERATURECORRECTION,
                 SE_COOLANTTEMPERATURECORRECTION, BT_COOLANTTEMPERATURECORRECTION);
    air.into(SP_AIR, GC_AIRTEMPERATURECORRECTION, UD_AIRTEMPERATURECORRECTION, SE_AIRTEMPERATURECORRECTION,
             BT_AIRTEMPERATURECORRECTION);

    // The overrides below use Curves without testing it, so it has to exist before the base class
    // can call them.
    Curves = std::make_unique<forms::CurveEditor>(*this);
    // Added in the order of the Curve enum, coolant 0 and air 1, which are the numbers the rest of
    // the form uses to address the editor.
    Curves->add(degreeSpec(coolant, offsetof(advance_corrections_config_t, coolantCorrection)));
    Curves->add(degreeSpec(air, offsetof(advance_corrections_config_t, airCorrection)));

    CreateButtons(btAll, 0, 380);
    // From the left: OK, "Valores por Defecto", "Descartar Cambios", Cancel.
    SBAceptar->SetBounds(5, 380, 136, 28);
    SBResetMapa->SetBounds(146, 380, 160, 28);
    SBRestaurar->SetBounds(311, 380, 160, 28);
    SBCancelar->SetBounds(626, 380, 136, 28);

    AddSkinnedChart(GC_COOLANTTEMPERATURECORRECTION, UD_COOLANTTEMPERATURECORRECTION);
    AddSkinnedChart(GC_AIRTEMPERATURECORRECTION, UD_AIRTEMPERATURECORRECTION);

    FormCreate();
}

void TFConfiguracionEncendidoCompensaciones::FormActivate(QObject* sender)
{
    ConfigForm::FormActivate(sender);
    Curves->shade(cAir);
    Curves->shade(cCoolant);
}

void TFConfiguracionEncendidoCompensaciones::ResetEditors() { Curves->resetEditing(); }

void TFConfiguracionEncendidoCompensaciones::LoadControls()
{
    Curves->load(cAir);
    Curves->load(cCoolant);
}

// Both curves to 0; the cranking advance and the return angle stay.
void TFConfiguracionEncendidoCompensaciones::WriteDefaults()
{
    for (int c : {cCoolant, cAir})
        Curves->writeDefaults(c);
}

void TFConfiguracionEncendidoCompensaciones::ShowLiveValues()
{
    FormLink* comm = Comm();
    if (!comm)
        return;
    // The raw reading serves both as the lookup input and as the position on the chart, so one raw
    // count is taken as one degree of the temperature axis.
    const int air = comm->liveRaw(livewords::Id::AirTemperature);
    const int coolant = comm->liveRaw(livewords::Id::CoolantTemperature);
    Curves->placeBall(cAir, air, air);
    Curves->placeBall(cCoolant, coolant, coolant);
    Curves->showBalls();
}

void TFConfiguracionEncendidoCompensaciones::HideLiveValues() { Curves->hideBalls(); }
