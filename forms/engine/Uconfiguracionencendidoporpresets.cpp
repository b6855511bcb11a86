/*
 * Lets eight one-byte presets, packed two to a word in the configuration, stand in for the advance
 * map. Whether they are on is worked out from the bytes themselves; the check box switches them by
 * writing defaults or zeros to all eight and reloading the form. Slider edits reach the bytes
 * through bindings, and a second group shows the values reported over the link. One byte index
 * ties together the label table, the sliders, the displays, the defaults and the configuration
 * fields, so their orders must agree.
 */
#include "forms/engine/Uconfiguracionencendidoporpresets.h"

#include <QFont>

#include "components/GEdit.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "ui/Gauges.h"
#include "ui/Skin.h"

namespace {

const FormRegistration registration("FConfiguracionEncendidoPorPresets", &FConfiguracionEncendidoPorPresets,
                                    [] { return new TFConfiguracionEncendidoPorPresets; });

forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Ecu,
            .liveGate = forms::LiveGate::HandshakeClear,
            .closing = forms::ClosingStyle::Direct,
            .hideLive = forms::HideLive::EveryOffLineTick,
            .activation = forms::ActivationOnLine::Set};
}

// Byte indices of the two ends of the cut range. LoadControls also uses kCutLow as a boundary: the
// sliders below it are disabled while the presets are off, these two are not.
constexpr int kCutLow = 6, kCutHigh = 7;
// The cut range keeps at least this many hundreds of RPM.
constexpr int kCutSpan = 2;

// The limits are in stored units, not displayed ones: a maximum of 120 with a scale of 100 reads
// as 12000 RPM.
struct PresetByte {
    const char* label;
    int min, max;
    int scale; // shown as byte x scale
};
// Rows 1 to 5 start at 1 because presetsOn takes a 0 in any of them as presets off, so a slider
// must not be able to store one; row 0 may be 0. The two cut rows are offset by kCutSpan at both
// ends, 10 against 12 and 118 against 120, so every lower end leaves room for a valid upper end.
const PresetByte kPresetBytes[TFConfiguracionEncendidoPorPresets::kBytes] = {
    {"Avance Inicial desde [°]", 0, 50, 1},
    {"Avance Inicial Hasta [°]", 1, 50, 1},
    {"Limite p/Avance Inicial [RPM]", 1, 120, 100},
    {"Rango de Avance Medio [°]", 1, 50, 1},
    {"Limite p/Avance Medio [RPM]", 1, 120, 100},
    {"Rango de Avance Final [°]", 1, 50, 1},
    {"Rango de Corte Inicial [RPM]", 10, 118, 100},
    {"Rango de Corte Final [RPM]", 12, 120, 100},
};

// The live values right-aligned in fixed point; the presets in the display's general format.
const forms::DisplayLook kLiveLook{.align = Qt::AlignRight | Qt::AlignVCenter};
const forms::DisplayLook kPresetLook{.fixed = false};

} // namespace

// In stored units: the speed limits 30 and 70 mean 3000 and 7000 RPM, and the cut range runs from
// 10000 to 12000 RPM. Entries 1 to 5 must stay nonzero, or the presets would read as off right
// after being switched on.
const int TFConfiguracionEncendidoPorPresets::kEnabledDefaults[kBytes] = {0, 40, 30, 15, 70, 15, 100, 120};

TFConfiguracionEncendidoPorPresets::TFConfiguracionEncendidoPorPresets()
    : ConfigForm("FConfiguracionEncendidoPorPresets", frameSettings())
{
    SetCaption(QString::fromUtf8("Configuración del control de encendido por Presets"));
    SetClientSize(640, 520);

    RB_EnablePresets = forms::checkBox(
        this, "RB_EnablePresets",
        "Habilitar Presets como referencia para el control del avance. El mapa de avance queda desabilitado", 8, 8, 624,
        24);

    static const char* const names[kBytes] = {"initialAdvanceLowLimit", "initialAdvanceHiLimit",
                                              "initialAdvanceRPMLimit", "firstAdvanceAddLimit",
                                              "firstAdvanceAddRPMLimit", "secondAdvanceAddLimit",
                                              "RPMLimitLow",           "RPMLimitHi"};
    for (int i = 0; i < kBytes; ++i) {
        // Rows are 36 pixels apart, so the last one starts at 292 and ends at 318, just above the
        // live group at 332.
        const int y = 40 + i * 36;
        ui::Label* caption = forms::label(this, QString::fromUtf8(kPresetBytes[i].label), 8, y + 4, 210, 18);
        sliders_[i] = forms::slider(this, QString("SS_") + names[i], 222, y, 300, 26, kPresetBytes[i].min,
                                    kPresetBytes[i].max, 1);
        displays_[i] = forms::valueDisplay(this, QString("GE_") + names[i], 530, y, 100, 26, kPresetLook);
        sliders_[i]->SetCompanions({caption, displays_[i]});
    }
    // The named members point at the same controls as the arrays; the loops in this form go
    // through the arrays.
    SS_initialAdvanceLowLimit = sliders_[0];
    SS_initialAdvanceHiLimit = sliders_[1];
    SS_initialAdvanceRPMLimit = sliders_[2];
    SS_firstAdvanceAddLimit = sliders_[3];
    SS_firstAdvanceAddRPMLimit = sliders_[4];
    SS_secondAdvanceAddLimit = sliders_[5];
    SS_RPMLimitLow = sliders_[6];
    SS_RPMLimitHi = sliders_[7];
    GE_initialAdvanceLowLimit = displays_[0];
    GE_initialAdvanceHiLimit = displays_[1];
    GE_initialAdvanceRPMLimit = displays_[2];
    GE_firstAdvanceAddLimit = displays_[3];
    GE_firstAdvanceAddRPMLimit = displays_[4];
    GE_secondAdvanceAddLimit = displays_[5];
    GE_RPMLimitLow = displays_[6];
    GE_RPMLimitHi = displays_[7];

    static const char* const liveLabels[4] = {"Avance Inicial Actual [°]", "Avance Medio Actual [°]",
                                              "Avance Final Actual [°]", "Corte Actual [RPM]"};
    static const char* const liveNames[4] = {"PRESET_AVANCE_INICIAL", "PRESET_AVANCE_MEDIO", "PRESET_AVANCE_FINAL",
                                             "PRESET_RPM_CORTE"};
    auto* gbLive = new ui::GroupBox(this, "");
    gbLive->SetBounds(8, 332, 624, 140);
    for (int k = 0; k < 4; ++k) {
        const int y = 14 + k * 30;
        auto* l = new ui::Label(gbLive, QString::fromUtf8(liveLabels[k]));
        l->setObjectName(QString("L_VCID2_") + liveNames[k]);
        l->SetBounds(10, y + 4, 200, 18);
        live_[k] = forms::valueDisplay(gbLive, QString("GE_VCID2_") + liveNames[k], 214, y, 100, 26, kLiveLook);
        gauges_[k] = new ui::TiThermometer(gbLive, Qt::Horizontal);
        gauges_[k]->setObjectName(QString("SG_VCID2_") + liveNames[k]);
        gauges_[k]->SetBounds(324, y + 10, 290, 6);
        gauges_[k]->SetPositionMin(0);
        // The first three gauges show degrees and the last one RPM; 12000 matches the highest cut
        // the sliders can set, 120 x 100.
        gauges_[k]->SetPositionMax(k == 3 ? 12000 : 50);
        gauges_[k]->SetPosition(0);
        gauges_[k]->SetShowTickLabels(false);
        gauges_[k]->SetTickMajorCount(0);
        gauges_[k]->SetTickMinorCount(0);
    }
    GE_VCID2_PRESET_AVANCE_INICIAL = live_[0];
    GE_VCID2_PRESET_AVANCE_MEDIO = live_[1];
    GE_VCID2_PRESET_AVANCE_FINAL = live_[2];
    GE_VCID2_PRESET_RPM_CORTE = live_[3];
    SG_VCID2_PRESET_AVANCE_INICIAL = gauges_[0];
    SG_VCID2_PRESET_AVANCE_MEDIO = gauges_[1];
    SG_VCID2_PRESET_AVANCE_FINAL = gauges_[2];
    SG_VCID2_PRESET_RPM_CORTE = gauges_[3];

    // Off, every slider rests at its minimum whatever its byte holds, and its display is
    // empty: the form sets them so and the loads leave them, a refused edit's included.
    forms::SliderBinding* bytes[kBytes] = {};
    for (int i = 0; i < kBytes; ++i)
        bytes[i] = &Bind(sliders_[i], fields::IgnitionPresetBytes[i])
                        .Scale(kPresetBytes[i].scale)
                        .Show(displays_[i])
                        .LoadedWhen([this] { return presetsOn(); })
                        .OnRefused(forms::RefusedEdit::ReloadForm);
    // The cut range keeps its span, both ends in their one word; off, a write still shows
    // both ends as stored until the form loads again.
    KeepApart(*bytes[kCutLow], *bytes[kCutHigh], kCutSpan);
    // Hooked to both ends, because keeping the span may change the end that the user did not move.
    for (int i : {kCutLow, kCutHigh})
        bytes[i]->After([this] { showCutRange(); });

    // Not a binding: on while five bytes are set, and switched, all eight bytes of the
    // four words take their defaults or 0.
    RB_EnablePresets->OnClick = [this](QObject* s) { RB_EnablePresetsClick(s); };

    CreateButtons(btOk | btCancel, 0, 0);
    SBAceptar->SetBounds(8, 484, 136, 28);
    SBCancelar->SetBounds(496, 484, 136, 28);
    FormCreate();
}

// Fills b, which must have room for kBytes entries, with the bytes as stored, before any display
// scaling.
void TFConfiguracionEncendidoPorPresets::readBytes(int* b) const
{
    for (int i = 0; i < kBytes; ++i)
        b[i] = fields::IgnitionPresetBytes[i].Get(*Config);
}

// Word w takes bytes 2w and 2w + 1, so word 3 holds both ends of the cut range. Each word is built
// up from 0, not from its stored value, so nothing of the old contents survives and b must supply
// all eight bytes.
void TFConfiguracionEncendidoPorPresets::writeBytes(const int* b)
{
    // A word at a time, so none holds half its new bytes.
    for (int w = 0; w < 4; ++w)
        fields::IgnitionPresetWords[w].Set(
            *Config, fields::IgnitionPresetBytes[2 * w + 1].Into(fields::IgnitionPresetBytes[2 * w].Into(0, b[2 * w]),
                                                                b[2 * w + 1]));
}

// b0 and the cut range take no part: a zero start is a valid preset.
bool TFConfiguracionEncendidoPorPresets::presetsOn() const
{
    int b[kBytes];
    readBytes(b);
    // A single 0 among these five is enough to count as off. The enabled defaults begin 0, 40, 30,
    // 15, 70, 15 and so count as on in spite of their leading 0.
    return b[1] && b[2] && b[3] && b[4] && b[5];
}

// Follows a write to either cut byte. With the presets on, the bindings show the bytes and nothing
// is left to do; with them off, the loads skip these controls, so the stored values are put on
// them here.
void TFConfiguracionEncendidoPorPresets::showCutRange()
{
    if (presetsOn())
        return;
    // Marks the form as loading while the sliders are set by code and not by the user.
    forms::LoadingScope loading(*this);
    for (int i : {kCutLow, kCutHigh}) {
        const int stored = fields::IgnitionPresetBytes[i].Get(*Config);
        sliders_[i]->SetValue(stored);
        // The slider holds the byte and the display the scaled value: 100 on the slider reads
        // 10000.
        displays_[i]->SetVariable(TGVar(stored * kPresetBytes[i].scale));
    }
}

// Reads the on state once and applies it to the check box and the sliders. Off, the controls are
// first put in their resting state; the bindings load last, and their LoadedWhen condition then
// leaves that state alone.
void TFConfiguracionEncendidoPorPresets::LoadControls()
{
    forms::LoadingScope loading(*this);
    const bool enabled = presetsOn();
    RB_EnablePresets->SetChecked(enabled);
    for (int i = 0; i < kBytes; ++i) {
        if (i < kCutLow)
            sliders_[i]->SetEnabled(enabled);
        if (!enabled) {
            sliders_[i]->SetValue(sliders_[i]->MinValue());
            displays_[i]->SetVariable(TGVar(L""));
        }
    }
    LoadBindings();
}

// Replaces all eight bytes, the cut range included, and then reloads so that the controls show
// what was stored. Switching off does not remember the old presets: switching on again brings back
// kEnabledDefaults, not the user's earlier values. Nothing is written when editing is not allowed.
void TFConfiguracionEncendidoPorPresets::RB_EnablePresetsClick(QObject*)
{
    if (!EditAllowed())
        return;
    // Zero-filled, so an unticked box writes zeros without a branch of its own.
    int b[kBytes] = {};
    if (RB_EnablePresets->Checked())
        for (int i = 0; i < kBytes; ++i)
            b[i] = kEnabledDefaults[i];
    writeBytes(b);
    LoadControls();
}

void TFConfiguracionEncendidoPorPresets::ShowLiveValues()
{
    FormLink* comm = Comm();
    if (!comm)
        return;
    using livewords::Id;
    for (int k = 0; k < 3; ++k) {
        // Steps from the initial advance through the next two live values, which have to follow it
        // in the same order as the first three displays.
        const double v = comm->liveValue(livewords::nth(Id::PresetInitialAdvance, k));
        live_[k]->SetVariable(TGVar(v));
        gauges_[k]->SetPosition(v);
    }
    // The raw word is shown as RPM without scaling, unlike the stored cut bytes, which count
    // hundreds.
    const int cut = comm->liveRaw(Id::PresetCutOff);
    live_[3]->SetVariable(TGVar(cut));
    gauges_[3]->SetPosition(cut);
}

// Ends in the same state however often it runs, which the EveryOffLineTick setting in
// frameSettings relies on.
void TFConfiguracionEncendidoPorPresets::HideLiveValues()
{
    for (int k = 0; k < 4; ++k) {
        live_[k]->SetVariable(TGVar(L""));
        gauges_[k]->SetPosition(gauges_[k]->PositionMin());
    }
}

void TFConfiguracionEncendidoPorPresets::SkinChanged()
{
    // Without a host the colours come from the global skin data.
    const ui::SkinColorSet& colors = (Host ? *Host->spSkinData1 : ui::skinData()).SkinColors;
    for (ui::TiThermometer* g : gauges_) {
        g->SetBackGroundColor(colors.cBtnFace);
        g->SetIndicatorBackGroundColor(colors.cBtnHighLight);
        g->SetTickLabelFontColor(colors.cBtnText);
        g->SetTickMajorColor(colors.cBtnText);
        g->SetTickMinorColor(colors.cBtnText);
    }
    // Only the point size is set; the rest of the font stays as the display has it.
    for (TspSkinGEdit* e : live_) {
        QFont f = e->font();
        f.setPointSize(11);
        e->setFont(f);
    }
}
