/*
 * Edits the function and parameters of the general inputs and shows their live readings. An
 * input's setting is one 16-bit word in Config: bindings write list choices and slider moves to
 * it, and the form then rereads it into `inputs[i].word`, from which UpdateInputControls picks
 * captions, ranges and visible rows. Live readings take a separate path, from the link's raw words
 * through ShowLiveValue, which scales them by the function in that same copy. The constructor must
 * have made the bindings, and SetupInputs filled the `inputs` pointers, before anything is loaded
 * or shown, because those paths dereference both without a check.
 */
#include "forms/strategies/Uconfiguracionsensores.h"

#include <algorithm>
#include <cmath>

#include "components/GEdit.h"
#include "config/NamedFields.h"
#include "config/Outputchannels.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "platform/Gvar.h"
#include "ui/Graphics.h"
#include "ui/Skin.h"

// A static object, so the form's name, its global pointer and its factory are registered during
// static initialisation, before any code asks for the form by name.
static const FormRegistration registration("FConfiguracionSensores", &FConfiguracionSensores,
                                           [] { return new TFConfiguracionSensores; });

namespace sensores {

// The position in this table is the code stored in the word, and list items are filled in the same
// order. Moving an entry would therefore change what a choice writes, so a new name must go at the
// place of its code.
const QString inputFunctionNames[kFunctions + 1] = {
    QStringLiteral("No conectado"),
    QStringLiteral("Entrada Analógica"),
    QStringLiteral("Activo Alto"),
    QStringLiteral("Activo Bajo"),
    QStringLiteral("Sensor de Velocidad Eje Tractor"),
    QStringLiteral("Sensor de Velocidad Eje Libre"),
    QStringLiteral("Power Shift Analógico"),
    QStringLiteral("Sensor de Fase"),
    QStringLiteral("Sensor de Velocidad Adicional"),
    QStringLiteral("Sensor de RPM Adicional 1"),
    QStringLiteral("Sensor de RPM Adicional 2"),
    QStringLiteral("Modo GNC"),
    QStringLiteral("Ajuste de Avance"),
    QStringLiteral("Sensor Presión Wastegate"),
    QStringLiteral("Sensor Presión de Escape"),
    QStringLiteral("Sensor Temperatura de Escape"),
    QString(),
};

// Each field is masked before it is shifted, so an oversized value wraps instead of spilling into
// its neighbour: a low of 64 is stored as 0. For example, function 1 with low 1 and high 18 gives
// 1 + 16 + 18432 = 0x4811.
uint16_t makeWord(int function, int low, int high)
{
    return uint16_t((function & 0x0F) | (low & 0x3F) << 4 | (high & 0x3F) << 10);
}

// Defaults are filled in only when both fields are zero; otherwise the old bits are carried over
// and simply read in the new function's terms. An empty word changed to code 1 gets low 1 and high
// 18, shown as 0.25 and 4.75; changed to code 6 it gets 5 and 20, shown as 0.5 and 2.1.
uint16_t withFunction(uint16_t word, int code)
{
    int low = lowOf(word), high = highOf(word);
    if (code == 1 && low == 0 && high == 0) {
        low = 1;
        high = 18;
    } else if (code == 6 && low == 0 && high == 0) {
        low = 5;
        high = 20;
    }
    return makeWord(code, low, high);
}

// Codes 0 and 10 fall to grey here, but ShowLiveValue clears those inputs before it asks for a
// colour.
uint32_t liveColour(int code)
{
    switch (code) {
    case 1: return clGreen;
    case 2: return clRed;
    case 3: return clYellow;
    case 4: return clBlue;
    case 5: return clNavy;
    case 6: return clPurple;
    case 7: return RGB(186, 161, 0);
    case 8: return clBlue;
    case 9: return clBlack;
    case 11: return clNavy;
    case 12: return clYellow;
    case 13: return clMaroon;
    case 14: return RGB(80, 32, 17);
    case 15: return RGB(208, 80, 17);
    default: return clGray;
    }
}

} // namespace sensores

using namespace sensores;

namespace {

// Designated initialisers must stay in the order in which FrameSettings declares its members, so a
// new setting has to be inserted at its place rather than appended.
forms::FrameSettings settings()
{
    return {.station = forms::FrameStation::Ecu,
            .liveGate = forms::LiveGate::HandshakeClear,
            .refreshWhileActive = forms::RefreshWhileActive::Reload,
            // Cancel reverts in the close, by the modal result the buttons leave.
            .closing = forms::ClosingStyle::ModalResult,
            .hideLive = forms::HideLive::Once,
            .activation = forms::ActivationOnLine::Keep,
            // Every activation starts with blank live values.
            .hideLiveOnActivation = true};
}

constexpr int kGroupW = 337, kGroupH = 142;

const QString kInput5Full = QStringLiteral("Configuración Entrada 5 (Conector GRIS Pin A5)");
const QString kInput5Other = QStringLiteral("Configuración Entrada 5 (Conector GRIS Pin C6)");

// The default serves inputs 1 to 4, where the pin number equals the input number: `arg` replaces
// both `%1` marks, so index 2 gives "Entrada 3" and "Pin A3". Index 4 starts with the full
// pin-out's caption, and UpdateInputControls switches it when the model calls for the other one.
QString groupCaption(int i)
{
    switch (i) {
    case 4: return kInput5Full;
    case 5: return QStringLiteral("Configuración Entrada 6 (Conector GRIS Pin A6)");
    case 6: return QStringLiteral("Configuración Entrada 7 (Conector NEGRO Pin A7)");
    case 7: return QStringLiteral("Configuración Entrada 8 (Conector NEGRO Pin C4)");
    default: return QStringLiteral("Configuración Entrada %1 (Conector GRIS Pin A%1)").arg(i + 1);
    }
}

// The parameter sliders' positions by function, and what a position stores: a speed
// count in steps of 4 pulses, an RPM count as it stands, the advance steps, and the
// voltages in millivolts (an upper one a step above what is stored).
int clampPosition(int v) { return std::clamp(v, 0, 15750); }
// The pair must undo each other, or a load followed by a write would shift the value: count 1000
// sits at position 4000 and comes back as 4000 / 4 = 1000. The clamp at 15750 caps the count at
// 3937, which fits the 12 bits.
int speedPosition(int n) { return n * 4; }
int speedCount(int v) { return clampPosition(v) / 4; }
int samePosition(int n) { return n; }
int rpmCount(int v) { return clampPosition(v); }
// The slider runs to 64 but the field has six bits, so the top position is stored as 63 rather
// than wrapping to 0.
int gncCount(int v) { return std::min(clampPosition(v), 63); }
int advanceCount(int v) { return std::clamp(v, 2, 50); }
int analogPosition(int low) { return low * 250; }
// The clamp limit is 63 x 250, so the result never exceeds the six-bit field. Positions between
// steps round down: 1100 gives 4.
int analogCount(int v) { return clampPosition(v) / 250; }
int shiftPosition(int low) { return low * 100; }
int shiftCount(int v) { return std::min(clampPosition(v), 5000) / 100; }
int analogUpperPosition(int high) { return (high + 1) * 250; }
// Takes off the step that analogUpperPosition adds: 4750 / 250 - 1 = 18, and 18 goes back to 4750.
// The lower clamp of 250 keeps the result from reaching -1, and 16000 gives 63, the largest value
// the field holds.
int analogUpperCount(int v) { return std::clamp(v, 250, 16000) / 250 - 1; }
int shiftUpperPosition(int high) { return (high + 1) * 100; }
// At the slider's ends, 500 gives 4 and 5000 gives 49. The same one-step offset applies as for the
// analog upper limit, but with steps of 100.
int shiftUpperCount(int v) { return std::min(std::clamp(v, 250, 16000), 5000) / 100 - 1; }
// A choice of function keeps the parameters, or brings the function's defaults into
// two empty ones, in the same write.
void chooseFunction(uint8_t* word, int code)
{
    // The word lies in the record low byte first, so it is assembled and split by hand,
    // independently of the machine's byte order.
    const uint16_t w = withFunction(uint16_t(word[0] | word[1] << 8), code);
    word[0] = uint8_t(w);
    word[1] = uint8_t(w >> 8);
}

// Sets the state only when it differs, since the refresh paths call this repeatedly with the same
// value. `enableWidget` below does the same for controls that have Qt's own `isEnabled` and
// `setEnabled`.
template <typename C>
void enable(C* c, bool on)
{
    if (c->Enabled() != on)
        c->SetEnabled(on);
}

template <typename C>
void enableWidget(C* c, bool on)
{
    if (c->isEnabled() != on)
        c->setEnabled(on);
}

} // namespace

// Builds the input groups in two columns of four and ties the type list and both sliders of each
// to fields of the input's word. Index 5, for instance, lands at left 8 + 337 + 6 = 351 and top 6
// + 146 = 152. The lambdas capture the index by value, because they run long after the loop has
// ended.
TFConfiguracionSensores::TFConfiguracionSensores() : ConfigForm("FConfiguracionSensores", settings())
{
    SetCaption(QStringLiteral("Configuración de las Entradas Generales"));
    SetClientSize(696, 634);
    Position = ui::FormPosition::ScreenCenter;
    setFixedSize(696, 634);

    for (int i = 0; i < kInputs; ++i) {
        const QString n = QString::number(i + 1);
        const int left = i < 4 ? 8 : 8 + kGroupW + 6;
        const int top = 6 + (i % 4) * (kGroupH + 4);
        auto* g = GB_Sensor[i] = new ui::GroupBox(this, groupCaption(i));
        g->setObjectName("GB_Sensor" + n);
        g->SetBounds(left, top, kGroupW, kGroupH);

        LL_Sensor_type[i] = new ui::Label(g, QStringLiteral("Tipo de Sensor"));
        LL_Sensor_type[i]->setObjectName("LL_Sensor" + n + "_type");
        LL_Sensor_type[i]->SetBounds(8, 24, 96, 22);
        CB_Sensor_type[i] = new ui::ComboBox(g);
        CB_Sensor_type[i]->setObjectName("CB_Sensor" + n + "_type");
        CB_Sensor_type[i]->SetBounds(106, 22, 222, 24);

        LL_Sensor_minRange[i] = new ui::Label(g, QStringLiteral("Tensión Mínima [V]"));
        LL_Sensor_minRange[i]->setObjectName("LL_Sensor" + n + "_minRange");
        LL_Sensor_minRange[i]->SetWordWrap(true);
        LL_Sensor_minRange[i]->SetBounds(8, 50, 112, 28);
        SS_Sensor_minRange[i] = forms::slider(g, "SS_Sensor" + n + "_minRange", 122, 53, 138, 22, 0, 16000, 250);
        GE_Sensor_minRange[i] = forms::valueDisplay(g, "GE_Sensor" + n + "_minRange", 266, 52, 62, 22);

        LL_Sensor_maxRange[i] = new ui::Label(g, QStringLiteral("Tensión Máxima [V]"));
        LL_Sensor_maxRange[i]->setObjectName("LL_Sensor" + n + "_maxRange");
        LL_Sensor_maxRange[i]->SetWordWrap(true);
        LL_Sensor_maxRange[i]->SetBounds(8, 80, 112, 28);
        SS_Sensor_maxRange[i] = forms::slider(g, "SS_Sensor" + n + "_maxRange", 122, 83, 138, 22, 0, 16000, 250);
        GE_Sensor_maxRange[i] = forms::valueDisplay(g, "GE_Sensor" + n + "_maxRange", 266, 82, 62, 22);

        SG_Sensor[i] = new ui::TiThermometer(g, Qt::Horizontal);
        SG_Sensor[i]->setObjectName("SG_Sensor" + n);
        SG_Sensor[i]->SetBounds(8, 114, 252, 18);
        SG_Sensor[i]->SetPositionMin(0);
        SG_Sensor[i]->SetPositionMax(1000);
        SG_Sensor[i]->SetPosition(0);
        SG_Sensor[i]->SetShowTickLabels(false);
        SG_Sensor[i]->SetTickMajorCount(0);
        SG_Sensor[i]->SetTickMinorCount(0);
        GE_Sensor[i] = forms::valueDisplay(g, "GE_Sensor" + n, 266, 112, 62, 22);

        // After a choice the word is read back from Config instead of being built from the list
        // item, because chooseFunction may have put default parameters into it as well.
        typeBinding_[i] = &Bind(CB_Sensor_type[i], fields::generalInputFunction(i))
                               .OnRefused(forms::RefusedEdit::ReloadForm)
                               .After([this, i] {
                                   inputs[i].word = Config->GetGeneralInput(i);
                                   UpdateInputControls(i);
                               });
        // Puts chooseFunction in place of a plain write of the function bits, so the code and its
        // default parameters reach the word together.
        Rewrites(*typeBinding_[i], chooseFunction);
        // The low and high fields are just the starting point: UpdateInputControls points these
        // bindings at the field and conversion that the current function needs.
        minBinding_[i] =
            &Bind(SS_Sensor_minRange[i], fields::generalInputLow(i)).After([this, i] { parameterWritten(i, false); });
        maxBinding_[i] =
            &Bind(SS_Sensor_maxRange[i], fields::generalInputHigh(i)).After([this, i] { parameterWritten(i, true); });
    }

    CreateButtons(btOk, 8, 6 + 4 * (kGroupH + 4) + 2);
    CreateButtons(btCancel, 696 - 8 - 136, 6 + 4 * (kGroupH + 4) + 2);
    FormCreate();
}

// Fills the type lists and gathers the control pointers of an input into one record, so that later
// code needs only the index. The words stay 0 until LoadInputs reads them from Config.
void TFConfiguracionSensores::SetupInputs()
{
    QStringList names;
    // Stops at kFunctions, which leaves out the empty last name.
    for (int c = 0; c < kFunctions; ++c)
        names << inputFunctionNames[c];
    // Without a host form the colours come from the shared skin data instead.
    const ui::SkinColorSet& colors = (Host ? *Host->spSkinData1 : ui::skinData()).SkinColors;
    for (int i = 0; i < kInputs; ++i) {
        {
            // Filling the list moves its shown item.
            forms::LoadingScope loading(*this);
            CB_Sensor_type[i]->SetItems(names);
        }
        TSensorSettingUI& in = inputs[i];
        in.word = 0;
        in.groupBox = GB_Sensor[i];
        in.typeCombo = CB_Sensor_type[i];
        in.typeLabel = LL_Sensor_type[i];
        in.minSlider = SS_Sensor_minRange[i];
        in.minDisplay = GE_Sensor_minRange[i];
        in.minLabel = LL_Sensor_minRange[i];
        in.maxDisplay = GE_Sensor_maxRange[i];
        in.maxLabel = LL_Sensor_maxRange[i];
        in.maxSlider = SS_Sensor_maxRange[i];
        in.liveDisplay = GE_Sensor[i];
        in.liveGauge = SG_Sensor[i];
        ui::TiThermometer* g = SG_Sensor[i];
        g->SetBackGroundColor(colors.cBtnFace);
        g->SetIndicatorBackGroundColor(colors.cBtnHighLight);
        g->SetTickLabelFontColor(colors.cBtnText);
        g->SetTickMajorColor(colors.cBtnText);
        g->SetTickMinorColor(colors.cBtnText);
        g->SetIndicatorColor(clGray);
    }
}

void TFConfiguracionSensores::LoadInputs()
{
    for (int i = 0; i < kInputs; ++i)
        SetInputWord(i, Config->GetGeneralInput(i));
}

// Sets the form's copy and refreshes the controls; it does not write Config. The word must be
// stored first, since UpdateInputControls chooses the layout from it. An index out of range is
// ignored.
void TFConfiguracionSensores::SetInputWord(int index, uint16_t word)
{
    if (index < 0 || index >= kInputs)
        return;
    TSensorSettingUI& in = inputs[index];
    in.word = word;
    LoadBinding(*typeBinding_[index]);
    UpdateInputControls(index);
}

// True if either the configured model or the connected station is an IAC or six-output one. The
// station's platform counts only while on line, so off line the configured model decides alone.
bool TFConfiguracionSensores::fullPinOut() const
{
    const int platform = Host ? Host->StationInfo[0].Platform : 0;
    const int configured = fields::DeviceModel.Get(*Config);
    if ((online() && isIacModelCode(platform)) || isIacModelCode(configured))
        return true;
    return (online() && isSixOutputModelCode(platform)) || isSixOutputModelCode(configured);
}

// A hidden parameter is also disabled, so its slider and display do not stay active out of sight.
void TFConfiguracionSensores::showParameter(ui::Label* label, ui::Slider* slider, TspSkinGEdit* display, bool shown)
{
    label->SetVisible(shown);
    slider->SetVisible(shown);
    enable(slider, shown);
    display->setVisible(shown);
    enableWidget(display, shown);
}

// Lays out one input for the function in its word: captions, slider ranges, conversions, values
// and visibility. The bindings are first reset to the analog fields and conversions, because the
// previous function may have left them on a 12-bit count; the switch then overrides what differs.
// Ranges are set before the bindings load, so that a position is not limited by the old function's
// range.
void TFConfiguracionSensores::UpdateInputControls(int index)
{
    if (index < 0 || index >= kInputs)
        return;
    TSensorSettingUI& in = inputs[index];
    // Changing ranges and loading bindings moves the sliders; the scope marks those moves as a
    // load and not as edits by the user.
    forms::LoadingScope loading(*this);

    const bool full = fullPinOut();
    if (index == 4)
        in.groupBox->SetCaption(full ? kInput5Full : kInput5Other);
    if (index == 0) {
        // The engine set-up's phase signal holds input 1 whatever its word says.
        const bool phase = fields::TriggerPhase.Get(*Config) != 0;
        // Replaces only the function bits in the form's copy, so 0x4811 becomes 0x4817 while
        // Config keeps its word. The list is disabled for as long as the phase signal holds the
        // input.
        if (phase)
            in.word = uint16_t((in.word & ~0x0F) | 7);
        enable(in.typeCombo, !phase);
    }

    const uint16_t w = in.word;
    const int code = functionOf(w), low = lowOf(w), high = highOf(w), n = countOf(w);
    forms::SliderBinding& lower = *minBinding_[index];
    forms::SliderBinding& upper = *maxBinding_[index];
    lower.field = fields::generalInputLow(index);
    lower.Through(analogPosition, analogCount);
    upper.field = fields::generalInputHigh(index);
    upper.Through(analogUpperPosition, analogUpperCount);
    // The two orders keep the minimum from passing the maximum midway. Going from 0-100 to
    // 500-5000, the new minimum lies above the old maximum, so the maximum is raised first; going
    // back, the minimum is lowered first.
    auto range = [](ui::Slider* s, int increment, int min, int max) {
        s->SetIncrement(increment);
        // The range first, so the position is limited only by this function's range.
        if (min > s->MaxValue()) {
            s->SetMaxValue(max);
            s->SetMinValue(min);
        } else {
            s->SetMinValue(min);
            s->SetMaxValue(max);
        }
    };
    auto real = [](TspSkinGEdit* d, double v) { d->SetVariable(TGVar(v)); };
    auto whole = [](TspSkinGEdit* d, int v) { d->SetVariable(TGVar(v)); };
    auto text = [](TspSkinGEdit* d, const wchar_t* t) { d->SetVariable(TGVar(t)); };

    bool minShown = true, maxShown = false;
    switch (code) {
    case 4: case 5: case 8:
        in.minLabel->SetCaption(QStringLiteral("Pulsos cada 10 metros"));
        // A count spans both fields, so the binding must move from the low field to the 12-bit
        // one, or a write would lose the upper bits. The display shows the count itself, not the
        // slider position, which is four times larger.
        lower.field = fields::generalInputCount(index);
        lower.Through(speedPosition, speedCount);
        range(in.minSlider, 4, 0, 16000);
        whole(in.minDisplay, n);
        break;
    case 9: case 10:
        in.minLabel->SetCaption(QStringLiteral("Pulsos por vuelta"));
        lower.field = fields::generalInputCount(index);
        lower.Through(samePosition, rpmCount);
        range(in.minSlider, 1, 0, 100);
        whole(in.minDisplay, n);
        break;
    case 11:
        in.minLabel->SetCaption(QStringLiteral("Avance a compensar"));
        // Uses the low field alone, at 0.25 a step: 20 shows as 5.0, and the largest value, 63, as
        // 15.75.
        lower.Through(samePosition, gncCount);
        range(in.minSlider, 1, 0, 64);
        real(in.minDisplay, low * 0.25);
        break;
    case 12:
        in.minLabel->SetCaption(QStringLiteral("Avance a compensar"));
        lower.Through(samePosition, advanceCount);
        // Moves in twos from 2 to 40, at 0.5 a unit, so the display runs from 1.0 to 20.0.
        range(in.minSlider, 2, 2, 40);
        real(in.minDisplay, low * 0.5);
        break;
    case 1:
        in.minLabel->SetCaption(QStringLiteral("Tension Minima [V]"));
        range(in.minSlider, 250, 0, 16000);
        real(in.minDisplay, low * 0.25);
        in.maxLabel->SetCaption(QStringLiteral("Tension Maxima [V]"));
        range(in.maxSlider, 250, 0, 16000);
        real(in.maxDisplay, (high + 1) * 0.25);
        maxShown = true;
        break;
    // Works in steps of 0.1: low 5 shows 0.5 and high 20 shows 2.1. At the ends of the sliders,
    // low 0 and high 49, the display shows DES instead of a number.
    case 6:
        in.minLabel->SetCaption(QStringLiteral("Tension Cambio Descendente [V]"));
        lower.Through(shiftPosition, shiftCount);
        range(in.minSlider, 100, 0, 4500);
        if (low * 0.1 <= 0)
            text(in.minDisplay, L"DES");
        else
            real(in.minDisplay, low * 0.1);
        in.maxLabel->SetCaption(QStringLiteral("Tension Cambio Ascendente [V]"));
        upper.Through(shiftUpperPosition, shiftUpperCount);
        range(in.maxSlider, 100, 500, 5000);
        // Compared in tenths: 50 x 0.1 is a hair below 5.0 in binary.
        if (high + 1 >= 50)
            text(in.maxDisplay, L"DES");
        else
            real(in.maxDisplay, (high + 1) * 0.1);
        maxShown = true;
        break;
    // The remaining codes have no parameters, so both rows are hidden.
    default: minShown = false; break;
    }
    // Loaded also where hidden, so that a load of either shows the same in any state.
    LoadBinding(lower);
    LoadBinding(upper);
    // Inputs 6 and 8 are shown only with the full pin-out. When the group is hidden its rows are
    // left as they were; the next update with the full pin-out sets them.
    if (index == 5 || index == 7) {
        in.groupBox->SetVisible(full);
        if (!full)
            return;
    }
    showParameter(in.minLabel, in.minSlider, in.minDisplay, minShown);
    showParameter(in.maxLabel, in.maxSlider, in.maxDisplay, maxShown);
}

// Runs after the binding has written its field, so Config already holds the new value. The
// function is taken from Config too, because for input 1 the form's copy may carry the imposed
// code 7.
void TFConfiguracionSensores::parameterWritten(int index, bool upper)
{
    TSensorSettingUI& in = inputs[index];
    const int code = functionOf(Config->GetGeneralInput(index));
    // An analog range and the power-shift thresholds keep the lower field at or below
    // the upper one: the field not moved gives way.
    if (code == 1 || code == 6) {
        const fields::NamedField lowField = fields::generalInputLow(index), highField = fields::generalInputHigh(index);
        const int low = lowField.Get(*Config), high = highField.Get(*Config);
        // With low 20 and high 18, moving the lower slider raises high to 20, while moving the
        // upper one drops low to 18. Equal fields still leave one step between the limits, as the
        // upper is shown a step higher: 18 and 18 read 4.50 and 4.75 for code 1. Other functions
        // are left out, since a count uses both fields as one number.
        if (low > high) {
            if (upper)
                lowField.Set(*Config, high);
            else
                highField.Set(*Config, low);
        }
    }
    in.word = Config->GetGeneralInput(index);
    UpdateInputControls(index);
}

void TFConfiguracionSensores::ShowLiveValues()
{
    for (int i = 0; i < kInputs; ++i)
        ShowLiveValue(i);
}

void TFConfiguracionSensores::ClearLiveValues()
{
    for (int i = 0; i < kInputs; ++i)
        ClearLiveValue(i);
}

// Scales one raw live word for the gauge, which runs from 0 to 1000, and separately for the
// display. Without a link the raw value is taken as 0. Codes 0 and 10 have no live reading and are
// cleared.
void TFConfiguracionSensores::ShowLiveValue(int index)
{
    if (index < 0 || index >= kInputs)
        return;
    TSensorSettingUI& in = inputs[index];
    const int code = functionOf(in.word);
    if (code == 0 || code == 10) {
        ClearLiveValue(index);
        return;
    }
    FormLink* comm = Comm();
    const int w = comm ? comm->liveRaw(livewords::nth(livewords::Id::GeneralInput1, index)) : 0;
    // Enabling also tells ClearLiveValue that there is something to clear.
    enableWidget(in.liveDisplay, true);
    enable(in.liveGauge, true);
    const uint32_t colour = liveColour(code);
    if (in.liveGauge->IndicatorColor() != colour)
        in.liveGauge->SetIndicatorColor(colour);
    ui::TiThermometer* g = in.liveGauge;
    TspSkinGEdit* d = in.liveDisplay;
    switch (code) {
    case 1: case 2: case 3: case 11:
        g->SetPosition(w);
        d->SetVariable(TGVar(int(std::trunc(g->Position()))));
        break;
    case 4: case 5: case 8:
        // The gauge is stretched threefold, so it is full at a raw value of about 333, while the
        // display shows the raw number.
        g->SetPosition(w * 3);
        d->SetVariable(TGVar(w));
        break;
    case 6:
        // Raw 250 puts the gauge at 500, half way, and shows 2.5; the gauge is full at raw 500,
        // shown as 5.
        g->SetPosition(w * 2);
        d->SetVariable(TGVar(w * 0.01));
        break;
    case 7:
        g->SetPosition(w);
        d->SetVariable(TGVar(double(w)));
        break;
    case 9:
        g->SetPosition(w);
        d->SetVariable(TGVar(w));
        break;
    case 12:
        g->SetPosition(w);
        d->SetVariable(TGVar(g->Position() * 0.1));
        break;
    case 13: {
        // Tenths are dropped, not rounded: raw 1239 gives 123 on both gauge and display.
        const int v = int(std::trunc(w * 0.1));
        g->SetPosition(v);
        d->SetVariable(TGVar(double(v)));
        break;
    }
    case 14: {
        // The raw value is in tenths with an offset of 100, so 4500 gives 350. Values below 1000
        // come out negative or zero: 500 gives -50.
        const int v = int(std::trunc(w * 0.1 - 100));
        g->SetPosition(v);
        d->SetVariable(TGVar(double(v)));
        break;
    }
    case 15:
        g->SetPosition(w);
        d->SetVariable(TGVar(g->Position()));
        break;
    default: break;
    }
}

// The enabled states serve as the mark that a value is showing, so repeated calls on an already
// cleared input change nothing.
void TFConfiguracionSensores::ClearLiveValue(int index)
{
    if (index < 0 || index >= kInputs)
        return;
    TSensorSettingUI& in = inputs[index];
    if (in.liveDisplay->isEnabled()) {
        in.liveDisplay->setEnabled(false);
        in.liveDisplay->SetText(QString());
    }
    if (in.liveGauge->Enabled()) {
        in.liveGauge->SetPosition(0);
        in.liveGauge->SetIndicatorColor(clGray);
        in.liveGauge->SetEnabled(false);
    }
}
