/*
 * Sets the ignition timing against the running engine: it can hold the advance at a fixed angle,
 * corrects the stored offset angle and shows the live advance on a gauge. The fixed advance is a
 * command sent over the link and is not stored, whereas the offset is written to the configuration
 * and then loaded back. Live ticks arrive in ShowLiveValues or, off line, in HideLiveValues; both
 * use the EngineStopped flag to reload the form once for each stop instead of at every tick.
 * FormActivate clears that flag.
 */
#include "forms/engine/Uconfiguracionencendido.h"

#include <QFont>

#include "components/GEdit.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "protocol/Protocol.h"
#include "ui/Gauges.h"
#include "ui/Skin.h"

// Stands outside the class, so the state outlives the form: a form opened later toggles from
// whatever was left here.
bool fixedAdvanceActive = false;

namespace {

const FormRegistration registration("FConfiguracionEncendido", &FConfiguracionEncendido,
                                    [] { return new TFConfiguracionEncendido; });

forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Ecu,
            .liveGate = forms::LiveGate::HandshakeClear,
            .closing = forms::ClosingStyle::Direct,
            .hideLive = forms::HideLive::EveryOffLineTick,
            // Activation loads, so the first on-line tick does not load again.
            .activation = forms::ActivationOnLine::Set};
}

// While the engine turns one change moves the offset by at most 2.5 degrees.
constexpr int kRunningStep = 25;

// Each caption names what the next click will do, so the release text shows while the advance is
// held.
const QString kFix = QStringLiteral("Fijar Avance");
const QString kRelease = QStringLiteral("Restablecer Avance");

TspSkinGEdit* display(QWidget* parent, const char* name, int x, int y, int w, int h, int points, int decimals)
{
    TspSkinGEdit* e = forms::valueDisplay(parent, name, x, y, w, h, {.digits = decimals});
    QFont f = e->font();
    f.setPointSize(points);
    e->setFont(f);
    return e;
}

} // namespace

TFConfiguracionEncendido::TFConfiguracionEncendido() : ConfigForm("FConfiguracionEncendido", frameSettings())
{
    SetCaption("Puesta a Punto del Encendido");
    SetClientSize(560, 330);

    auto* gbFixed = new ui::GroupBox(this, "Fijar Avance");
    gbFixed->SetBounds(8, 8, 300, 172);
    forms::label(gbFixed, QString::fromUtf8("Avance a Fijar [°]"), 10, 22, 160, 18);
    SS_FIXED_ADVANCE = forms::slider(gbFixed, "SS_FIXED_ADVANCE", 10, 44, 200, 26, -20, 20, 2);
    GE_FIXED_ADVANCE = display(gbFixed, "GE_FIXED_ADVANCE", 218, 42, 70, 28, 12, 0);
    BT_ANULAR_AVANCE = forms::button(gbFixed, "BT_ANULAR_AVANCE", kFix, 10, 80, 278, 28);
    auto* note = new ui::Label(gbFixed, QString::fromUtf8("IMPORTANTE: La fijación del avance se aplica solo cuando el "
                                                          "motor está girando por encima de las 1500 RPMs"));
    note->SetWordWrap(true);
    note->SetBounds(10, 114, 280, 52);

    auto* gbOffset = new ui::GroupBox(this, QString::fromUtf8("Corrección PMS  [°]"));
    gbOffset->SetBounds(8, 188, 300, 80);
    // The slider counts tenths of a degree: its range of -800..800 is -80.0 to 80.0 degrees.
    SS_VCNF_IGNITION_OFFSET_ANGLE =
        forms::slider(gbOffset, "SS_VCNF_IGNITION_OFFSET_ANGLE", 10, 30, 200, 26, -800, 800, 1);
    GE_VCNF_IGNITION_OFFSET_ANGLE = display(gbOffset, "GE_VCNF_IGNITION_OFFSET_ANGLE", 218, 28, 70, 28, 12, 2);

    SGAVANCE = new ui::TiAngularGauge(this);
    SGAVANCE->setObjectName("SGAVANCE");
    SGAVANCE->SetBounds(320, 8, 230, 200);
    SGAVANCE->SetPositionMin(-20);
    SGAVANCE->SetPositionMax(50);
    // Eight major ticks over -20..50 leave seven gaps, one every 10 degrees.
    SGAVANCE->SetTickMajorCount(8);
    SGAVANCE->SetLabel1Text("Avance");
    SGAVANCE->SetPosition(0);
    GEAVANCE = display(this, "GEAVANCE", 340, 210, 190, 40, 22, 2);

    CreateButtons(btOk | btCancel, 0, 0);
    SBAceptar->SetBounds(8, 294, 136, 28);
    SBCancelar->SetBounds(416, 294, 136, 28);

    // Not a binding, which writes on every move: it writes once the user lets go, so the
    // limit while running counts from where the user took hold of the slider.
    SS_VCNF_IGNITION_OFFSET_ANGLE->OnChanged = [this](QObject* s) { SS_VCNF_IGNITION_OFFSET_ANGLEChanged(s); };
    // Uses OnChange, not OnChanged, so a held advance follows the slider while it is being moved.
    SS_FIXED_ADVANCE->OnChange = [this](QObject* s) { SS_FIXED_ADVANCEChange(s); };
    BT_ANULAR_AVANCE->OnClick = [this](QObject* s) { BT_ANULAR_AVANCEClick(s); };

    SS_FIXED_ADVANCE->SetValue(0);
    // The read-out is filled directly and does not count on the line above to report a change.
    GE_FIXED_ADVANCE->SetVariable(TGVar(0));
    FormCreate();
}

void TFConfiguracionEncendido::FormActivate(QObject* sender)
{
    ConfigForm::FormActivate(sender);
    // Arms engineStoppedStep again, so the first tick that finds the engine stopped or the link
    // down reloads the form once.
    EngineStopped = false;
}

void TFConfiguracionEncendido::LoadControls()
{
    forms::LoadingScope loading(*this);
    // No teeth: an ignition distributor, whose timing is set on the distributor.
    if (fields::TriggerTeeth.Get(*Config) == 0) {
        // The slider is closed and its read-out blanked, so no offset is shown that has no meaning
        // for such an engine.
        SS_VCNF_IGNITION_OFFSET_ANGLE->SetEnabled(false);
        GE_VCNF_IGNITION_OFFSET_ANGLE->SetVariable(TGVar(L" "));
    } else {
        SS_VCNF_IGNITION_OFFSET_ANGLE->SetEnabled(true);
        // The offset is signed: the bit pattern 0xFF83 is read as -125 and shown as -12.5 degrees.
        const int16_t v = int16_t(fields::IgnitionOffsetAngle.Get(*Config));
        SS_VCNF_IGNITION_OFFSET_ANGLE->SetValue(v);
        GE_VCNF_IGNITION_OFFSET_ANGLE->SetVariable(TGVar(v * 0.1));
    }
}

void TFConfiguracionEncendido::SS_VCNF_IGNITION_OFFSET_ANGLEChanged(QObject*)
{
    if (!EditAllowed())
        return;
    int v = SS_VCNF_IGNITION_OFFSET_ANGLE->Value();
    FormLink* comm = Comm();
    // The limit applies only when a link exists and reports a speed other than 0; otherwise the
    // value is written as it was set.
    if (comm && comm->liveRaw(livewords::Id::Rpm) != 0) {
        // Counts from the stored value, in tenths: with 100 stored, a release at 180 writes 125
        // and one at 110 writes 110.
        const int c = fields::IgnitionOffsetAngle.Get(*Config);
        if (v > c + kRunningStep)
            v = c + kRunningStep;
        else if (v < c - kRunningStep)
            v = c - kRunningStep;
    }
    fields::IgnitionOffsetAngle.Set(*Config, v);
    // Puts the slider back on what was stored, so a limited change is visible and the next one
    // starts from there. Going from 0 to 70 with the engine turning takes three moves: 25, 50, 70.
    LoadControls();
}

void TFConfiguracionEncendido::sendFixedAdvance(int degrees)
{
    if (FormLink* comm = Comm())
        comm->SendFixedAdvance(0, uint8_t(int8_t(degrees)));
}

// A station command, not a configuration change: no loading test, no edit guard.
void TFConfiguracionEncendido::SS_FIXED_ADVANCEChange(QObject*)
{
    // The read-out follows the slider even without a link; the command, the flag and the caption
    // wait for link state 2.
    GE_FIXED_ADVANCE->SetVariable(TGVar(SS_FIXED_ADVANCE->Value()));
    if (LinkState(0) != 2)
        return;
    // Moving the slider is enough to hold the advance, without a click on the button, so flag and
    // caption have to change here too.
    fixedAdvanceActive = true;
    sendFixedAdvance(SS_FIXED_ADVANCE->Value());
    BT_ANULAR_AVANCE->SetCaption(kRelease);
}

void TFConfiguracionEncendido::BT_ANULAR_AVANCEClick(QObject*)
{
    if (LinkState(0) != 2)
        return;
    // Flag, command and caption change together. Holding sends the slider's present angle; letting
    // go uses the same command with the release value.
    fixedAdvanceActive = !fixedAdvanceActive;
    if (fixedAdvanceActive) {
        sendFixedAdvance(SS_FIXED_ADVANCE->Value());
        BT_ANULAR_AVANCE->SetCaption(kRelease);
    } else {
        if (FormLink* comm = Comm())
            comm->SendFixedAdvance(0, kFixedAdvanceRelease);
        BT_ANULAR_AVANCE->SetCaption(kFix);
    }
}

// A stop reloads once, which also shows the stored value after limited changes.
void TFConfiguracionEncendido::engineStoppedStep()
{
    if (EngineStopped)
        return;
    // Set before the load, so later ticks return at once and do not reload the form under the
    // user's hand.
    EngineStopped = true;
    LoadControls();
}

void TFConfiguracionEncendido::ShowLiveValues()
{
    FormLink* comm = Comm();
    if (!comm)
        return;
    // A speed above 0 arms the flag again, so the next stop gets its own reload.
    if (comm->liveRaw(livewords::Id::Rpm) <= 0)
        engineStoppedStep();
    else
        EngineStopped = false;
    const double advance = comm->liveValue(livewords::Id::Advance);
    SGAVANCE->SetPosition(advance);
    GEAVANCE->SetVariable(TGVar(advance));
}

// Every tick off line.
void TFConfiguracionEncendido::HideLiveValues()
{
    // Being off line counts as a stop: the first such tick reloads and the rest only clear the
    // live values.
    engineStoppedStep();
    GEAVANCE->SetVariable(TGVar(L""));
    SGAVANCE->SetPosition(0);
}

void TFConfiguracionEncendido::SkinChanged()
{
    // Sets the 22 points from the constructor again, so a change of skin does not leave the large
    // read-out in another size.
    QFont f = GEAVANCE->font();
    f.setPointSize(22);
    GEAVANCE->setFont(f);
    // Without a host form the colours come from the common skin data.
    const ui::SkinColorSet& colors = (Host ? *Host->spSkinData1 : ui::skinData()).SkinColors;
    SGAVANCE->SetBackGroundColor(colors.cBtnFace);
    SGAVANCE->SetLabel1FontColor(colors.cBtnText);
    SGAVANCE->SetLabel2FontColor(colors.cBtnText);
    SGAVANCE->SetTickLabelFontColor(colors.cBtnText);
    SGAVANCE->SetPointerColor(colors.cBtnText);
    SGAVANCE->SetTickMajorColor(colors.cBtnText);
    SGAVANCE->SetTickMinorColor(colors.cBtnText);
    SGAVANCE->SetHubColor(colors.cBtnText);
}
