/*
 * Learns the two end stops of a throttle sensor from live readings and stores them in the
 * configuration as one packed word. While the link is in state 2, the timer handler reads the
 * voltage in millivolts, clamps it and widens the learned low and high marks. OK becomes available
 * once the span between them is wide enough. The inversion flag decides which mark counts as the
 * released pedal, both in the displays and in the stored word. Losing the link discards the
 * learned marks, while Cancel leaves without writing.
 */
#include "forms/strategies/Uconfiguraciontps.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "components/GEdit.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "platform/Gvar.h"
#include "ui/Skin.h"

static const FormRegistration registration("FConfiguracionTPS", &FConfiguracionTPS, [] { return new TFConfiguracionTPS; });

namespace tps {

// Inversion swaps the roles, not the readings: with 500 and 4500 mV, a normal sensor has released
// 500 and full 4500, an inverted one released 4500 and full 500. ShowLimits makes the same choice,
// so the two must change together.
uint16_t rangesWord(int lowestMv, int highestMv, bool inverted)
{
    const int released = inverted ? highestMv : lowestMv;
    const int full = inverted ? lowestMv : highestMv;
    using fields::TpsFull, fields::TpsReleased;
    return TpsFull.Into(TpsReleased.Into(0, TpsReleased.Count(released)), TpsFull.Count(full));
}

} // namespace tps

namespace {

forms::FrameSettings settings()
{
    return {.station = forms::FrameStation::Ecu,
            .liveGate = forms::LiveGate::None,
            .closing = forms::ClosingStyle::Direct,
            .closeStopsTimer = true};
}

} // namespace

TFConfiguracionTPS::TFConfiguracionTPS() : ConfigForm("FConfiguracionTPS", settings())
{
    SetCaption(QStringLiteral("Calibración del TPS"));
    SetClientSize(700, 196);
    setFixedSize(700, 196);

    spSkinStdLabel2 = new ui::Label(
        this, QStringLiteral("Pisar a fondo y soltar el pedal del aclerador varias veces. Presionar OK al finalizar."));
    spSkinStdLabel2->setObjectName("spSkinStdLabel2");
    spSkinStdLabel2->SetWordWrap(true);
    spSkinStdLabel2->SetBounds(10, 8, 680, 36);

    SG_VCID2_V_TPS = new ui::TiThermometer(this, Qt::Horizontal);
    SG_VCID2_V_TPS->setObjectName("SG_VCID2_V_TPS");
    SG_VCID2_V_TPS->SetBounds(10, 48, 680, 46);
    SG_VCID2_V_TPS->SetPositionMin(0);
    SG_VCID2_V_TPS->SetPositionMax(5);
    SG_VCID2_V_TPS->SetPosition(0);
    SG_VCID2_V_TPS->SetTickMajorCount(6);
    SG_VCID2_V_TPS->SetTickLabelPrecision(1);
    SG_VCID2_V_TPS->SetShowTickLabels(true);

    auto* lower = new ui::Label(this, QStringLiteral("Lectura TPS con Pedal Liberado [V]"));
    lower->setObjectName("LL_VCNF_TPS_RANGES_LOWER_LIMIT");
    lower->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lower->SetBounds(10, 108, 250, 30);
    GE_VCNF_TPS_RANGES_LOWER_LIMIT = forms::valueDisplay(this, "GE_VCNF_TPS_RANGES_LOWER_LIMIT", 266, 108, 80, 30);
    GE_VCNF_TPS_RANGES_UPPER_LIMIT = forms::valueDisplay(this, "GE_VCNF_TPS_RANGES_UPPER_LIMIT", 354, 108, 80, 30);
    forms::label(this, "LL_VCNF_TPS_RANGES_UPPER_LIMIT", QStringLiteral("[V] Lectura TPS con Pedal a Fondo"), 440, 108,
                 250, 30);

    SB_Invertir = forms::button(this, "SB_Invertir", QStringLiteral("Invertir Topes"), 10, 156, 136, 28);
    CreateButtons(btOk | btCancel, 700 - 10 - 2 * 136 - 8, 156);
    // The handlers set the result themselves, after the word is written.
    SBAceptar->ModalResult = ui::mrNone;
    SBCancelar->ModalResult = ui::mrNone;
    SBAceptar->OnClick = [this](QObject*) { SBAceptarClick(); };
    SBCancelar->OnClick = [this](QObject*) { SBCancelarClick(); };
    SB_Invertir->OnClick = [this](QObject*) { SB_InvertirClick(); };
    // Held in a replaceable function so that the pause can be swapped or emptied; SBAceptarClick
    // skips it when it is empty.
    BlockingWait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };

    ApplySkinColors();
    FormCreate();
    // Runs last because it writes to the displays, the gauge and the OK button created above.
    ResetLearning();
}

void TFConfiguracionTPS::ApplySkinColors()
{
    const ui::SkinColorSet& c = (Host ? *Host->spSkinData1 : ui::skinData()).SkinColors;
    for (TspSkinGEdit* e : {GE_VCNF_TPS_RANGES_LOWER_LIMIT, GE_VCNF_TPS_RANGES_UPPER_LIMIT}) {
        QFont f = e->font();
        f.setPointSize(12);
        e->setFont(f);
    }
    SG_VCID2_V_TPS->SetBackGroundColor(c.cBtnFace);
    SG_VCID2_V_TPS->SetIndicatorBackGroundColor(c.cBtnHighLight);
    SG_VCID2_V_TPS->SetTickLabelFontColor(c.cBtnText);
    SG_VCID2_V_TPS->SetTickMajorColor(c.cBtnText);
    SG_VCID2_V_TPS->SetTickMinorColor(c.cBtnText);
}

// The marks start crossed, low at 5000 and high at 0, so the first clamped reading replaces both.
// The inversion flag is left alone here, so a choice made by the user survives a lost link.
void TFConfiguracionTPS::ResetLearning()
{
    GE_VCNF_TPS_RANGES_LOWER_LIMIT->SetText(QString());
    GE_VCNF_TPS_RANGES_UPPER_LIMIT->SetText(QString());
    SG_VCID2_V_TPS->SetPosition(SG_VCID2_V_TPS->PositionMin());
    online = false;
    highestMv = 0;
    lowestMv = 5000;
    SBAceptar->SetEnabled(false);
}

void TFConfiguracionTPS::ShowLimits()
{
    const int released = inverted ? highestMv : lowestMv;
    const int full = inverted ? lowestMv : highestMv;
    GE_VCNF_TPS_RANGES_LOWER_LIMIT->SetVariable(TGVar(released * 0.001));
    GE_VCNF_TPS_RANGES_UPPER_LIMIT->SetVariable(TGVar(full * 0.001));
}

void TFConfiguracionTPS::Timer1Timer(QObject*)
{
    const int state = LinkState(0);
    // The reset runs once, on the tick that finds the link gone; later ticks see online false and
    // leave the empty displays as they are.
    if (state < 2) {
        if (online) {
            online = false;
            ResetLearning();
        }
        return;
    }
    if (state != 2)
        return;
    // The dialog learns also while the main window identifies a unit.
    online = true;
    FormLink* comm = Comm();
    currentMv = comm ? comm->liveRaw(livewords::Id::TpsSensorVolts) : 0;
    // The gauge gets the reading before the clamp, so it can show voltages outside the bounds that
    // learning accepts.
    SG_VCID2_V_TPS->SetPosition(currentMv * 0.001);
    currentMv = std::clamp(currentMv, tps::kLowestMv, tps::kHighestMv);
    if (lowestMv > currentMv) {
        lowestMv = currentMv;
        ShowLimits();
    }
    if (highestMv < currentMv) {
        highestMv = currentMv;
        ShowLimits();
    }
    // Readings of 900 and then 3900 mV give a span of 3000, above 500, and enable OK; a span of
    // exactly 500 does not.
    SBAceptar->SetEnabled(highestMv - lowestMv > tps::kMinimumSpanMv);
}

void TFConfiguracionTPS::SB_InvertirClick()
{
    inverted = !inverted;
    ShowLimits();
}

void TFConfiguracionTPS::SBAceptarClick()
{
    // The word is written before the wait and before the dialog closes, so the caller finds it in
    // the configuration when it sees mrOk.
    fields::TpsEndStops.Set(*Config, int16_t(tps::rangesWord(lowestMv, highestMv, inverted)));
    if (BlockingWait)
        BlockingWait(250);
    SetModalResult(ui::mrOk);
    // Setting the result ends a modal showing; a window shown non-modally has to be closed
    // explicitly.
    if (!IsModal())
        Close();
}

void TFConfiguracionTPS::SBCancelarClick()
{
    SetModalResult(ui::mrCancel);
    if (!IsModal())
        Close();
}
