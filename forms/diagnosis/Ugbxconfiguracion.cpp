/*
 * Builds a fixed-size dialog that edits the settings words of the gearbox controller. The
 * constructor creates one spin edit per named field and records each in Edits, sorts that list by
 * word and then binds every control to its field; FormCreate comes last, once the controls are
 * bound. From then on Edits is the single list the other methods work from: EditOf searches it for
 * a control and WriteDefaults walks it to reset the fields. A setting missing from Edits is
 * therefore neither bound, found nor reset.
 */
#include "forms/diagnosis/Ugbxconfiguracion.h"

#include <algorithm>

#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/Forms.h"

namespace {

// The object is never used by name; its constructor does the work at program start-up, tying the
// form's name and global pointer to a factory. No form is built until that factory is called.
const FormRegistration registration("FGBXConfiguracion", &FGBXConfiguracion, [] { return new TFGBXConfiguracion; });

forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Gbx,
            .liveGate = forms::LiveGate::Downloaded,
            .closing = forms::ClosingStyle::Direct,
            .guardedDefaults = true};
}

// Limits of the whole-number edits: the four speed edits share the first pair, the fourteen ramp
// edits the second. Percentages take 0 to 100 where they are added.
constexpr int kRpmLo = 400, kRpmHi = 2000, kRampLo = 4, kRampHi = 1500;

// The seven channels of the settings table, top to bottom, as the fields list them.
const char* const kChannels[7] = {"WK", "PRS", "FA", "FB", "EC", "ED", "EE"};

} // namespace

TFGBXConfiguracion::TFGBXConfiguracion() : ConfigForm("FGBXConfiguracion", frameSettings())
{
    SetCaption("Configuracion Avanzada GBOX");
    SetClientSize(644, 470);
    setFixedSize(644, 470);

    // Creates the control and records it in one step, so no edit can be on screen without being in
    // Edits. The address of the field is kept, so the argument must be an object that outlives the
    // form, not a temporary.
    auto add = [this](const fields::NamedField& field, const char* name, bool percent, int lo, int hi, int left,
                      int top) {
        Edit e{&field, field.index, percent};
        // Just one of the two pointers is set and the other stays null. The percent flag says
        // which, and both control() and the binding loop rely on it.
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
    add(fields::GbxWkReleaseRpm, "SE_GCNF_RPM_IDLE_DISENGAGED", false, kRpmLo, kRpmHi, 360, 30);
    add(fields::GbxWkEngageRpm, "SE_GCNF_RPM_IDLE_ENGAGED", false, kRpmLo, kRpmHi, 360, 60);
    add(fields::GbxWkReleaseRpmReverse, "SE_GCNF_RPM_IDLE_DISENGAGED_IN_REVERSE", false, kRpmLo, kRpmHi, 500, 30);
    add(fields::GbxWkEngageRpmReverse, "SE_GCNF_RPM_IDLE_ENGAGED_IN_REVERSE", false, kRpmLo, kRpmHi, 500, 60);

    // Drive levels: WK on the left, PRS on the right.
    forms::label(this, "WK: PWM Liberado [%]", 10, 100, 200, 24);
    add(fields::GbxWkPwmReleased, "SE_GCNF_WK_POWER_DISENGAGED", true, 0, 100, 210, 100);
    forms::label(this, "WK: PWM Acoplado [%]", 10, 130, 200, 24);
    add(fields::GbxWkPwmEngaged, "SE_GCNF_WK_POWER_ENGAGED", true, 0, 100, 210, 130);
    forms::label(this, "PRS: PWM En Neutral [%]", 330, 100, 200, 24);
    add(fields::GbxPrsPwmNeutral, "SE_GCNF_PRS_POWER_NEUTRAL", true, 0, 100, 530, 100);
    forms::label(this, "PRS: PWM Liberado [%]", 330, 130, 200, 24);
    add(fields::GbxPrsPwmReleased, "SE_GCNF_PRS_POWER_DISENGAGED", true, 0, 100, 530, 130);
    forms::label(this, "PRS: PWM Acoplado [%]", 330, 160, 200, 24);
    add(fields::GbxPrsPwmEngaged, "SE_GCNF_PRS_POWER_ENGAGED", true, 0, 100, 530, 160);

    // The channel table.
    const int cols[4] = {130, 256, 382, 508};
    const char* const heads[4] = {"PWM Mínmo [%]", "PWM Máximo [%]", "Rampa Encendido [ms]", "Rampa Apagado [ms]"};
    for (int c = 0; c < 4; ++c) {
        forms::label(this, heads[c], cols[c], 188, 110, 32, true);
    }
    // Row r supplies both the channel name and the index into the four field arrays, so kChannels
    // must stay in the order of those arrays. The last row, r = 6, starts at 222 + 6 * 30 = 402
    // and ends at 426, just above the buttons at 436.
    for (int r = 0; r < 7; ++r) {
        const char* const name = kChannels[r];
        const int top = 222 + r * 30;
        forms::label(this, QString("Ajustes ") + name, 10, top, 110, 24);
        const QString base = QString("SE_GCNF_") + name;
        add(fields::GbxChannelPwmMin[r], (base + "_PWM_OFF").toLatin1().constData(), true, 0, 100, cols[0], top);
        add(fields::GbxChannelPwmMax[r], (base + "_PWM_ON").toLatin1().constData(), true, 0, 100, cols[1], top);
        // Row 1 puts the words of its ramp names the other way round: PRS gives
        // SE_GCNF_PRS_ON_SPEED where WK gives SE_GCNF_WK_SPEED_ON.
        add(fields::GbxChannelRampOn[r], (base + (r == 0 ? "_SPEED_ON" : r == 1 ? "_ON_SPEED" : "_SPEED_ON")).toLatin1().constData(),
            false, kRampLo, kRampHi, cols[2], top);
        add(fields::GbxChannelRampOff[r], (base + (r == 1 ? "_OFF_SPEED" : "_SPEED_OFF")).toLatin1().constData(), false, kRampLo,
            kRampHi, cols[3], top);
    }
    // The edits were added in screen order. Sorting first makes both the binding below and
    // WriteDefaults run in ascending word order.
    std::sort(Edits.begin(), Edits.end(), [](const Edit& a, const Edit& b) { return a.word < b.word; });
    for (const Edit& e : Edits) {
        if (e.percent)
            Bind(e.decimal, *e.field);
        else
            Bind(e.integer, *e.field);
    }

    CreateButtons(btAll, 0, 436);
    // From the left: OK, "Valores por Defecto", "Descartar Cambios", Cancel.
    SBAceptar->SetBounds(10, 436, 136, 28);
    SBResetMapa->SetBounds(152, 436, 160, 28);
    SBRestaurar->SetBounds(318, 436, 160, 28);
    SBCancelar->SetBounds(498, 436, 136, 28);
    FormCreate();
}

// A linear search, which is enough for a few dozen edits. A word without an edit gives null, so
// the result needs a check before use.
ui::Control* TFGBXConfiguracion::EditOf(int word) const
{
    for (const Edit& e : Edits)
        if (e.word == word)
            return e.control();
    return nullptr;
}

// Words already at their default are not written, so they do not go pending.
void TFGBXConfiguracion::WriteDefaults()
{
    // Works on the configuration through the fields, not on the controls, and needs Config to be
    // set.
    for (const Edit& e : Edits)
        e.field->SetStationDefault(*Config);
}
