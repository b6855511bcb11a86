#include "forms/diagnosis/Ugbxconfiguracion.h"

#include <algorithm>

#include "forms/common/ControlBuilders.h"
#include "forms/common/Forms.h"

namespace {

const FormRegistration registration("FGBXConfiguracion", &FGBXConfiguracion, [] { return new TFGBXConfiguracion; });

forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Gbx,
            .liveGate = forms::LiveGate::Downloaded,
            .closing = forms::ClosingStyle::Direct,
            .guardedDefaults = true};
}

struct Row {
    int word;
    const char* name;
    bool percent;
    int lo, hi;
};

constexpr int kRpmLo = 400, kRpmHi = 2000, kRampLo = 4, kRampHi = 1500;

// The seven channels of the settings table, top to bottom, and their first word
// (PWM max, PWM min, ramp on, ramp off follow; ED's ramps sit past word 34).
struct Channel {
    const char* name;
    int pwmOn, pwmOff, speedOn, speedOff;
};
const Channel kChannels[7] = {
    {"WK", 16, 17, 18, 19}, {"PRS", 12, 13, 14, 15}, {"FA", 20, 21, 22, 23}, {"FB", 24, 25, 26, 27},
    {"EC", 28, 29, 30, 31}, {"ED", 32, 33, 35, 36}, {"EE", 37, 38, 39, 40},
};

} // namespace

TFGBXConfiguracion::TFGBXConfiguracion() : ConfigForm("FGBXConfiguracion", frameSettings())
{
    SetCaption("Configuracion Avanzada GBOX");
    SetClientSize(644, 470);
    setFixedSize(644, 470);

    auto add = [this](int word, const char* name, bool percent, int lo, int hi, int left, int top) {
        Edit e{word, percent};
        if (percent)
            e.decimal = forms::floatSpinEdit(this, name, left, top, 96, 24, lo, hi, 1, 2);
        else
            e.integer = forms::spinEdit(this, name, left, top, 96, 24, lo, hi, 1);
        Edits.push_back(e);
    };

    // Idle speeds, forward and reverse.
    forms::label(this, "Marcha Adelante", 360, 6, 120, 24);
    forms::label(this, "En reversa", 500, 6, 120, 24);
    forms::label(this, "Liberar por Completo el WK por debajo de [RPM]", 10, 30, 340, 24);
    forms::label(this, "Acoplar por Completo el WK por encima de [RPM]", 10, 60, 340, 24);
    add(3, "SE_GCNF_RPM_IDLE_DISENGAGED", false, kRpmLo, kRpmHi, 360, 30);
    add(4, "SE_GCNF_RPM_IDLE_ENGAGED", false, kRpmLo, kRpmHi, 360, 60);
    add(5, "SE_GCNF_RPM_IDLE_DISENGAGED_IN_REVERSE", false, kRpmLo, kRpmHi, 500, 30);
    add(6, "SE_GCNF_RPM_IDLE_ENGAGED_IN_REVERSE", false, kRpmLo, kRpmHi, 500, 60);

    // Drive levels: WK on the left, PRS on the right.
    forms::label(this, "WK: PWM Liberado [%]", 10, 100, 200, 24);
    add(7, "SE_GCNF_WK_POWER_DISENGAGED", true, 0, 100, 210, 100);
    forms::label(this, "WK: PWM Acoplado [%]", 10, 130, 200, 24);
    add(8, "SE_GCNF_WK_POWER_ENGAGED", true, 0, 100, 210, 130);
    forms::label(this, "PRS: PWM En Neutral [%]", 330, 100, 200, 24);
    add(9, "SE_GCNF_PRS_POWER_NEUTRAL", true, 0, 100, 530, 100);
    forms::label(this, "PRS: PWM Liberado [%]", 330, 130, 200, 24);
    add(10, "SE_GCNF_PRS_POWER_DISENGAGED", true, 0, 100, 530, 130);
    forms::label(this, "PRS: PWM Acoplado [%]", 330, 160, 200, 24);
    add(11, "SE_GCNF_PRS_POWER_ENGAGED", true, 0, 100, 530, 160);

    // The channel table.
    const int cols[4] = {130, 256, 382, 508};
    const char* const heads[4] = {"PWM Mínmo [%]", "PWM Máximo [%]", "Rampa Encendido [ms]", "Rampa Apagado [ms]"};
    for (int c = 0; c < 4; ++c) {
        forms::label(this, heads[c], cols[c], 188, 110, 32, true);
    }
    for (int r = 0; r < 7; ++r) {
        const Channel& ch = kChannels[r];
        const int top = 222 + r * 30;
        forms::label(this, QString("Ajustes ") + ch.name, 10, top, 110, 24);
        const QString base = QString("SE_GCNF_") + ch.name;
        add(ch.pwmOff, (base + "_PWM_OFF").toLatin1().constData(), true, 0, 100, cols[0], top);
        add(ch.pwmOn, (base + "_PWM_ON").toLatin1().constData(), true, 0, 100, cols[1], top);
        add(ch.speedOn, (base + (r == 0 ? "_SPEED_ON" : r == 1 ? "_ON_SPEED" : "_SPEED_ON")).toLatin1().constData(),
            false, kRampLo, kRampHi, cols[2], top);
        add(ch.speedOff, (base + (r == 1 ? "_OFF_SPEED" : "_SPEED_OFF")).toLatin1().constData(), false, kRampLo,
            kRampHi, cols[3], top);
    }
    std::sort(Edits.begin(), Edits.end(), [](const Edit& a, const Edit& b) { return a.word < b.word; });
    for (const Edit& e : Edits) {
        const int word = e.word;
        auto handler = [this, word](QObject*) {
            for (const Edit& x : Edits)
                if (x.word == word)
                    editChange(x);
        };
        if (e.percent)
            e.decimal->OnChange = handler;
        else
            e.integer->OnChange = handler;
    }

    CreateButtons(btAll, 0, 436);
    // From the left: OK, "Valores por Defecto", "Descartar Cambios", Cancel.
    SBAceptar->SetBounds(10, 436, 136, 28);
    SBResetMapa->SetBounds(152, 436, 160, 28);
    SBRestaurar->SetBounds(318, 436, 160, 28);
    SBCancelar->SetBounds(498, 436, 136, 28);
    FormCreate();
}

ui::Control* TFGBXConfiguracion::EditOf(int word) const
{
    for (const Edit& e : Edits)
        if (e.word == word)
            return e.control();
    return nullptr;
}

void TFGBXConfiguracion::LoadControls()
{
    const bool was = Loading;
    Loading = true;
    for (const Edit& e : Edits) {
        const int16_t w = Config->GetGcnf(e.word);
        if (e.percent)
            e.decimal->SetValue(w * 0.1);
        else
            e.integer->SetValue(w);
    }
    Loading = was;
}

void TFGBXConfiguracion::editChange(const Edit& e)
{
    if (!EditAllowed())
        return;
    const int word = e.percent ? forms::toStoredCount(e.decimal->Value() * 10) : e.integer->Value();
    Config->SetGcnf(e.word, int16_t(word & 0xFFFF));
}

// Words already at their default are not written, so they do not go pending.
void TFGBXConfiguracion::WriteDefaults()
{
    for (const Edit& e : Edits)
        Config->SetGcnf(e.word, Config->GetDefaultGcnf(e.word));
}
