/*
 * Edits the accelerator-pump settings of an engine configuration: several single named fields plus
 * a 16-byte record kept in one row of cells with its own check byte. The constructor builds the
 * controls and binds the fields to them, and LoadControls brings the stored values back into the
 * controls. The record's fields go through one read and write pair that unpacks and repacks the
 * whole row. Percentage mode and time mode have a control group each over the same record fields,
 * so an edit there reloads the form to keep both in step. The intensity word doubles as the on/off
 * switch: zero disables everything but the enabling check box.
 */
#include "forms/engine/Uconfiguracioninyeccionbombadepique.h"

#include <initializer_list>

#include "components/GEdit.h"
#include "config/Crc.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/Forms.h"
#include "platform/Gvar.h"
#include "protocol/Protocol.h"

namespace {

// Constructed during static initialisation, before any form exists. It ties the form's name to the
// global form pointer and to a factory, so the form itself is built only when the lambda is
// called.
const FormRegistration registration("FConfiguracionInyeccionBombaDePique", &FConfiguracionInyeccionBombaDePique,
                                    [] { return new TFConfiguracionInyeccionBombaDePique; });

// The record takes columns 0 to 15 of this row. The size also sets the length of the local byte
// buffers, so every offset in the struct has to stay below it.
constexpr int kRecordRow = 10, kRecordSize = 16;
// 500 in steps of 25 gives 21 slider positions, which showPermanence numbers from 1 to 21.
constexpr int kPermanenceTop = 500, kPermanenceStep = 25;
// The slider ranges leave room for this gap at both ends: the lower limits are 500 and 1000, and a
// low speed at its top of 8000 needs 8500, well under the high slider's 10000.
constexpr int kRpmGap = 500;
// The unit's cold-engine enrichment works only over more than 20 degrees: a pair any
// closer is read back as the default pair.
constexpr int kTemperatureGap = 21;

const forms::DisplayLook kThreeDigits{.precision = 3, .digits = 1, .takesFocus = true};
const forms::DisplayLook kSixDigits{.precision = 6, .digits = 1, .takesFocus = true};

void showEmpty(TspSkinGEdit* d) { d->SetVariable(TGVar(L"")); }

// The record as stored, or its defaults when the check byte fails; a temperature pair
// less than 21 degC apart reads as 0 / 80.  Bytes 12-14 are carried as stored.
void readPumpRecord(const Configuration& c, void* out)
{
    // The untyped pointer comes from the signature RecordAccess takes. The caller must pass room
    // for a whole accel_pump_config_t, and both paths below fill in all of its fields.
    auto& rec = *static_cast<accel_pump_config_t*>(out);
    uint8_t b[kRecordSize];
    for (int i = 0; i < kRecordSize; ++i)
        b[i] = c.GetSpark3Cell(kRecordRow, i);
    using R = accel_pump_config_t;
    // Copied ahead of the check, so the default path returns these bytes as well and a later write
    // puts them back unchanged.
    for (size_t i = 0; i < sizeof rec.unused; ++i)
        rec.unused[i] = b[offsetof(R, unused) + i];
    rec.crc = b[offsetof(R, crc)];
    // The check byte covers only the bytes in front of it, so a field placed after it in the
    // struct would go unprotected. One wrong byte discards all the stored settings together, not
    // just the damaged one.
    if (crc8J1850(b, offsetof(R, crc)) != rec.crc) {
        // Read unsigned because it may become the high-speed intensity below, which is an unsigned
        // field.
        const int word0 = uint16_t(fields::PumpIntensity.Get(c));
        rec.rpmLimitLow = 1000;
        rec.rpmLimitHigh = 4000;
        // Without a valid record the high-speed value copies the low-speed one of the current
        // mode: the intensity in mode 0, the added time in any other. An intensity of 1200
        // therefore reads as 1200 at both ends, and the pump does not change with engine speed.
        rec.correctionForRpmHi = uint16_t(fields::PumpMode.Get(c) == 0 ? word0 : fields::PumpMaxAddedTime.Get(c));
        // In tenths of a percent: 500 is 50 % more for a cold engine, and the -250 below is a 25 %
        // reduction.
        rec.temperatureCompensation = 500;
        rec.secondHalfCompensation = -250;
        rec.temperatureLimitLo = 0;
        rec.temperatureLimitHi = 80;
        return;
    }
    rec.rpmLimitLow = uint16_t(getLe16(b + offsetof(R, rpmLimitLow)));
    rec.rpmLimitHigh = uint16_t(getLe16(b + offsetof(R, rpmLimitHigh)));
    rec.correctionForRpmHi = uint16_t(getLe16(b + offsetof(R, correctionForRpmHi)));
    // The two compensations are signed, and the cast restores the sign: the stored word 0xFF06
    // becomes -250, not 65286.
    rec.temperatureCompensation = int16_t(getLe16(b + offsetof(R, temperatureCompensation)));
    rec.secondHalfCompensation = int16_t(getLe16(b + offsetof(R, secondHalfCompensation)));
    rec.temperatureLimitLo = b[offsetof(R, temperatureLimitLo)];
    rec.temperatureLimitHi = b[offsetof(R, temperatureLimitHi)];
    // The gap must exceed 20, so 10 and 30 are replaced by the defaults while 10 and 31 are kept.
    // Only the temperature pair is replaced; the rest of the record stays as read.
    if (!(rec.temperatureLimitHi > rec.temperatureLimitLo + 20 && rec.temperatureLimitHi != 0)) {
        rec.temperatureLimitLo = 0;
        rec.temperatureLimitHi = 80;
    }
}

// The record with a new check byte, cell by cell in column order.
void writePumpRecord(Configuration& c, const void* in)
{
    const auto& rec = *static_cast<const accel_pump_config_t*>(in);
    using R = accel_pump_config_t;
    // The buffer starts uninitialised, so the lines below must set all 16 bytes: five words, two
    // temperatures, the three carried bytes and the check byte. A new field has to be added here
    // as well as in the reader.
    uint8_t b[kRecordSize];
    putLe16(b + offsetof(R, rpmLimitLow), rec.rpmLimitLow);
    putLe16(b + offsetof(R, rpmLimitHigh), rec.rpmLimitHigh);
    putLe16(b + offsetof(R, correctionForRpmHi), rec.correctionForRpmHi);
    putLe16(b + offsetof(R, temperatureCompensation), rec.temperatureCompensation);
    putLe16(b + offsetof(R, secondHalfCompensation), rec.secondHalfCompensation);
    b[offsetof(R, temperatureLimitLo)] = rec.temperatureLimitLo;
    b[offsetof(R, temperatureLimitHi)] = rec.temperatureLimitHi;
    for (size_t i = 0; i < sizeof rec.unused; ++i)
        b[offsetof(R, unused) + i] = rec.unused[i];
    // Must come after all the other bytes are in place, since it is computed from them. The check
    // byte held in the incoming record is ignored, so a record filled with defaults also becomes
    // valid once it is written.
    b[offsetof(R, crc)] = crc8J1850(b, offsetof(R, crc));
    for (int i = 0; i < kRecordSize; ++i)
        c.SetSpark3Cell(kRecordRow, i, b[i]);
}

// The record is this form's own: its fields are declared with it.
constexpr fields::RecordAccess kPumpRecord{&readPumpRecord, &writePumpRecord, int(sizeof(accel_pump_config_t))};
constexpr fields::NamedField PumpRpmLow = RECORD_MEMBER(kPumpRecord, accel_pump_config_t, rpmLimitLow).Unit("RPM");
constexpr fields::NamedField PumpRpmHigh = RECORD_MEMBER(kPumpRecord, accel_pump_config_t, rpmLimitHigh).Unit("RPM");
// 0.1 % or 0.1 ms, by the mode.
constexpr fields::NamedField PumpHighRpmIntensity =
    RECORD_MEMBER(kPumpRecord, accel_pump_config_t, correctionForRpmHi).Scale(1, 10);
constexpr fields::NamedField PumpColdEnrichment =
    RECORD_MEMBER(kPumpRecord, accel_pump_config_t, temperatureCompensation).Scale(1, 10).Unit("%");
constexpr fields::NamedField PumpSecondHalf =
    RECORD_MEMBER(kPumpRecord, accel_pump_config_t, secondHalfCompensation).Scale(1, 10).Unit("%");
constexpr fields::NamedField PumpColdFrom = RECORD_MEMBER(kPumpRecord, accel_pump_config_t, temperatureLimitLo).Unit("°C");
constexpr fields::NamedField PumpColdUpTo = RECORD_MEMBER(kPumpRecord, accel_pump_config_t, temperatureLimitHi).Unit("°C");

} // namespace

// Controls come first, then the bindings that refer to them, then the buttons, and FormCreate
// last.
TFConfiguracionInyeccionBombaDePique::TFConfiguracionInyeccionBombaDePique()
    : ConfigForm("FConfiguracionInyeccionBombaDePique", forms::FrameSettings{})
{
    SetCaption("Configuración para la Bomba de Pique");
    SetClientSize(623, 509);
    Position = ui::FormPosition::ScreenCenter;

    // The one setting that LoadControls never disables; otherwise a pump that is switched off
    // could not be switched on again here.
    CB_ENABLE = new ui::CheckBox(this, "Habilitar Bomba de Pique");
    CB_ENABLE->SetBounds(10, 6, 300, 22);
    RG_SS_VCNF2_CORRECCION_TRANSITORIO_DELTA_REFERENCE =
        new ui::RadioGroup(this, "Fuente de Referencia", {"MAP", "TPS"});
    RG_SS_VCNF2_CORRECCION_TRANSITORIO_DELTA_REFERENCE->SetColumns(2);
    RG_SS_VCNF2_CORRECCION_TRANSITORIO_DELTA_REFERENCE->SetBounds(5, 30, 304, 56);
    // The item order has to match the stored modes given to Choices further down: item 0 is mode
    // 0, percentage, and item 1 is mode 1, time.
    RG_SS_VCNF2_CORRECCION_TRANSITORIO_DELTA_MODE =
        new ui::RadioGroup(this, "Modo de Ajuste", {"Porcentaje", "Tiempo de Inyección"});
    RG_SS_VCNF2_CORRECCION_TRANSITORIO_DELTA_MODE->SetColumns(2);
    RG_SS_VCNF2_CORRECCION_TRANSITORIO_DELTA_MODE->SetBounds(314, 30, 304, 56);

    // The two mode groups share one place; a load leaves one of them visible.
    const int groupTop = 90, col2 = 308, sw = 210;
    SG_MODE_0 = new ui::GroupBox(this, "Porcentaje");
    SG_MODE_0->SetBounds(5, groupTop, 613, 162);
    forms::label(SG_MODE_0, "Intensidad .. [%]", 10, 22, 290, 18);
    // The range includes 0, and a stored intensity of 0 is what LoadControls takes as a pump that
    // is switched off.
    SS_VCNF2_CORRECCION_TRANSITORIO_POSITIVO = forms::slider(SG_MODE_0, QString(), 10, 40, sw, 24, 0, 3000, 50);
    GE_VCNF2_CORRECCION_TRANSITORIO_POSITIVO = forms::valueDisplay(SG_MODE_0, QString(), 225, 40, 70, 24, kThreeDigits);
    forms::label(SG_MODE_0, ".. para velocidades menores a [RPM]", 10, 70, 290, 18);
    SS_PER_rpmLimitLow = forms::slider(SG_MODE_0, QString(), 10, 88, sw, 24, 500, 8000, 50);
    GE_PER_rpmLimitLow = forms::valueDisplay(SG_MODE_0, QString(), 225, 88, 70, 24, kThreeDigits);
    forms::label(SG_MODE_0, "Intensidad .. [%]", col2, 22, 290, 18);
    SS_PER_correctionForRpmHi = forms::slider(SG_MODE_0, QString(), col2, 40, sw, 24, 0, 3000, 1);
    GE_PER_correctionForRpmHi = forms::valueDisplay(SG_MODE_0, QString(), col2 + 215, 40, 70, 24, kThreeDigits);
    forms::label(SG_MODE_0, "..para velocidades mayores a [RPM]", col2, 70, 290, 18);
    SS_PER_rpmLimitHigh = forms::slider(SG_MODE_0, QString(), col2, 88, sw, 24, 1000, 10000, 50);
    GE_PER_rpmLimitHigh = forms::valueDisplay(SG_MODE_0, QString(), col2 + 215, 88, 70, 24, kThreeDigits);

    // Modes 2 and 3 change neither group: the form opens showing only the second.
    SG_MODE_0->SetVisible(false);
    SG_MODE_1 = new ui::GroupBox(this, "Tiempo de Inyección Máximo");
    SG_MODE_1->SetBounds(5, groupTop, 613, 162);
    forms::label(SG_MODE_1, "Tiempo inyección adicional [ms]..", 10, 22, 290, 18);
    SS_VCNF2_CORRECCION_TRANSITORIO_POSITIVO_TINMAX_LO = forms::slider(SG_MODE_1, QString(), 10, 40, sw, 24, 0, 250, 1);
    GE_VCNF2_CORRECCION_TRANSITORIO_POSITIVO_TINMAX_LO =
        forms::valueDisplay(SG_MODE_1, QString(), 225, 40, 70, 24, kThreeDigits);
    forms::label(SG_MODE_1, ".. para RPM menores a", 10, 70, 290, 18);
    SS_TIM_rpmLimitLow = forms::slider(SG_MODE_1, QString(), 10, 88, sw, 24, 500, 8000, 50);
    GE_TIM_rpmLimitLow = forms::valueDisplay(SG_MODE_1, QString(), 225, 88, 70, 24, kThreeDigits);
    forms::label(SG_MODE_1, "Tiempo inyección adicional [ms]..", col2, 22, 290, 18);
    SS_TIM_correctionForRpmHi = forms::slider(SG_MODE_1, QString(), col2, 40, sw, 24, 0, 250, 1);
    GE_TIM_correctionForRpmHi = forms::valueDisplay(SG_MODE_1, QString(), col2 + 215, 40, 70, 24, kThreeDigits);
    forms::label(SG_MODE_1, "..para RPM mayores a", col2, 70, 290, 18);
    SS_TIM_rpmLimitHigh = forms::slider(SG_MODE_1, QString(), col2, 88, sw, 24, 1000, 10000, 50);
    GE_TIM_rpmLimitHigh = forms::valueDisplay(SG_MODE_1, QString(), col2 + 215, 88, 70, 24, kThreeDigits);
    forms::label(SG_MODE_1, "Porcentaje de Variación TPS/MAP para aplicar el Tiempo Máximo [%/s]", 10, 116, 590, 18);
    SS_VCNF2_CORRECCION_TRANSITORIO_NEGATIVO_DELTAMAX =
        forms::slider(SG_MODE_1, QString(), 10, 134, 508, 24, 1, 250, 1);
    GE_VCNF2_CORRECCION_TRANSITORIO_NEGATIVO_DELTAMAX =
        forms::valueDisplay(SG_MODE_1, QString(), col2 + 215, 134, 70, 24, kThreeDigits);

    // Below the groups: a wrapped label on the left, the slider and its display right.
    int y = groupTop + 166;
    // The rows below start at 256 and step by 34, which puts the last check box at 426 and its
    // lower edge at 448. The buttons sit at a fixed 476, so one more row would run into them.
    const int lw = 360, sx = 372, sWide = 165, dx = 543;
    forms::label(this, "Variación Minima de TPS/MAP para activar Bomba de Pique  [%]", 10, y, lw, 32, true);
    SS_VCNF2_CORRECCION_TRANSITORIO_DELTA = forms::slider(this, QString(), sx, y + 4, sWide, 24, 10, 200, 5);
    GE_VCNF2_CORRECCION_TRANSITORIO_DELTA = forms::valueDisplay(this, QString(), dx, y + 4, 70, 24, kSixDigits);
    y += 34;
    forms::label(this, "Reducción de la bomba de pique cuando el TPS/MAP está por encima del 50 % [%]", 10, y, lw, 32,
                 true);
    // In tenths of a percent the range runs from -80 % to +20 %, so this setting can also
    // strengthen the pump in the upper half.
    SS_secondHalfCompensation = forms::slider(this, QString(), sx, y + 4, sWide, 24, -800, 200, 25);
    GE_secondHalfCompensation = forms::valueDisplay(this, QString(), dx, y + 4, 70, 24, kSixDigits);
    y += 34;
    forms::label(this, "Enriquecimiento de la Bomba de Pique con motor frío [%]", 10, y, lw, 32, true);
    SS_temperatureCompensation = forms::slider(this, QString(), sx, y + 4, sWide, 24, 0, 3000, 25);
    GE_temperatureCompensation = forms::valueDisplay(this, QString(), dx, y + 4, 70, 24, kSixDigits);
    y += 34;
    forms::label(this, "El enriquecimiento de la bomba de pique por motor frío funciona desde [°C]", 10, y, lw, 32,
                 true);
    SE_temperatureLimitLo = new ui::SpinEdit(this, 0, 50);
    SE_temperatureLimitLo->SetEditorEnabled(true);
    SE_temperatureLimitLo->SetBounds(sx, y + 4, 60, 24);
    forms::label(this, "..  hasta ... [°C]", sx + 70, y + 7, 100, 18);
    SE_temperatureLimitHi = new ui::SpinEdit(this, 50, 100);
    SE_temperatureLimitHi->SetEditorEnabled(true);
    SE_temperatureLimitHi->SetBounds(dx + 10, y + 4, 60, 24);
    y += 34;
    forms::label(this, "Permanencia [Ciclos]", 10, y + 7, lw, 18);
    SS_VCNF2_CORRECCION_TRANSITORIO_APROXIMACION =
        forms::slider(this, QString(), sx, y + 4, sWide, 24, 0, kPermanenceTop, kPermanenceStep);
    GE_VCNF2_CORRECCION_TRANSITORIO_APROXIMACION = forms::valueDisplay(this, QString(), dx, y + 4, 70, 24, kSixDigits);
    y += 34;
    CB_VCNF2_CORRECCION_TRANSITORIO_DELTA_EXTRA_PULSE =
        new ui::CheckBox(this, "Habilitar un pulso de Extra Inyectada en Modo Full-group");
    CB_VCNF2_CORRECCION_TRANSITORIO_DELTA_EXTRA_PULSE->SetBounds(10, y, 600, 22);

    using namespace fields;
    // The address of the binding is kept, here and in the members and list below, and LoadControls
    // follows it at every load. The bindings must therefore stay at the same place in memory for
    // as long as the form lives.
    positivo_ = &Bind(SS_VCNF2_CORRECCION_TRANSITORIO_POSITIVO, PumpIntensity)
                     .Show(GE_VCNF2_CORRECCION_TRANSITORIO_POSITIVO, false);
    tinmax_ = &Bind(SS_VCNF2_CORRECCION_TRANSITORIO_POSITIVO_TINMAX_LO, PumpMaxAddedTime)
                   .Show(GE_VCNF2_CORRECCION_TRANSITORIO_POSITIVO_TINMAX_LO, false);
    deltaMax_ = &Bind(SS_VCNF2_CORRECCION_TRANSITORIO_NEGATIVO_DELTAMAX, PumpRateLimit)
                     .Show(GE_VCNF2_CORRECCION_TRANSITORIO_NEGATIVO_DELTAMAX);
    delta_ = &Bind(SS_VCNF2_CORRECCION_TRANSITORIO_DELTA, PumpDelta).Show(GE_VCNF2_CORRECCION_TRANSITORIO_DELTA, false);
    reference_ = &Bind(RG_SS_VCNF2_CORRECCION_TRANSITORIO_DELTA_REFERENCE, PumpDeltaReference);
    // Checked means the extra pulse is on: the bit holds 0.
    extraPulse_ = &Bind(CB_VCNF2_CORRECCION_TRANSITORIO_DELTA_EXTRA_PULSE, PumpNoExtraPulse).OnOff(0, 1);

    // Switching on writes the default intensity; the form loads the box itself.
    // On while word 0 is not 0, a negative intensity included: the word read unsigned.
    Bind(CB_ENABLE, fields::PumpIntensity.Signed(false))
        .Switch(0)
        .ReloadAfter()
        .OnRefused(forms::RefusedEdit::ReloadForm);
    // Modes 2 and 3 are never written here: they show as the last item, whichever load
    // ran.
    mode_ = &Bind(RG_SS_VCNF2_CORRECCION_TRANSITORIO_DELTA_MODE, fields::PumpMode)
                 .Choices({0, 1})
                 .Unmatched(1)
                 .ReloadAfter();
    // Switching the mode converts nothing: the stored values read in the new unit.  The
    // slider runs the other way round: further right keeps the pump on longer.
    permanence_ = &Bind(SS_VCNF2_CORRECCION_TRANSITORIO_APROXIMACION, fields::PumpPermanence)
                       .Through([](int count) { return kPermanenceTop - count; },
                                [](int position) { return kPermanenceTop - position; })
                       .OnRefused(forms::RefusedEdit::ReloadForm)
                       .After([this] { showPermanence(); });
    // The record's sliders: both groups show the same fields, so each change reloads
    // the form; the two speeds are kept 500 RPM apart.
    for (auto [low, lowShown, high, highShown, intensity, intensityShown] :
         {std::tuple{SS_PER_rpmLimitLow, GE_PER_rpmLimitLow, SS_PER_rpmLimitHigh, GE_PER_rpmLimitHigh,
                     SS_PER_correctionForRpmHi, GE_PER_correctionForRpmHi},
          std::tuple{SS_TIM_rpmLimitLow, GE_TIM_rpmLimitLow, SS_TIM_rpmLimitHigh, GE_TIM_rpmLimitHigh,
                     SS_TIM_correctionForRpmHi, GE_TIM_correctionForRpmHi}}) {
        // The loop runs once per group, so each of these three fields ends up with two bindings.
        // The reload after an edit is what brings the hidden group's copy up to date.
        auto& lo = Bind(low, PumpRpmLow).Show(lowShown).ReloadAfter();
        auto& hi = Bind(high, PumpRpmHigh).Show(highShown).ReloadAfter();
        // Pairs the two sliders of the same group, the lower one first.
        KeepApart(lo, hi, kRpmGap);
        record_.push_back(&lo);
        record_.push_back(&hi);
        // One stored word serves both groups, and only the unit differs: 200 reads as 20 % in the
        // first and as 20 ms in the second.
        record_.push_back(&Bind(intensity, PumpHighRpmIntensity).Show(intensityShown, false).ReloadAfter());
    }
    record_.push_back(&Bind(SS_temperatureCompensation, PumpColdEnrichment).Show(GE_temperatureCompensation, false).ReloadAfter());
    record_.push_back(&Bind(SS_secondHalfCompensation, PumpSecondHalf).Show(GE_secondHalfCompensation, false).ReloadAfter());
    // The cold-engine pair is kept as far apart as a read accepts, both in one write: a
    // read of a pair any closer gives the default pair.  The boxes do not reload the form
    // (one may still be typed in).
    auto& coldFrom = Bind(SE_temperatureLimitLo, PumpColdFrom);
    // The two boxes' ranges meet at 50, so the ranges alone do not keep the pair valid: from 50
    // the upper box needs at least 71, and an upper value of 50 allows at most 29 below.
    auto& coldUpTo = Bind(SE_temperatureLimitHi, PumpColdUpTo);
    KeepApart(coldFrom, coldUpTo, kTemperatureGap);
    record_.push_back(&coldFrom);
    record_.push_back(&coldUpTo);

    // Comes before the two moves that follow, which need the buttons to exist. The right one ends
    // at 618, in line with the right edge of the mode groups.
    CreateButtons(btOk | btCancel, 0, 476);
    SBAceptar->SetBounds(5, 476, 136, 28);
    SBCancelar->SetBounds(482, 476, 136, 28);
    // Kept last because LoadControls dereferences the binding pointers and walks record_, all of
    // which are filled in above.
    FormCreate();
}

// ---- load

void TFConfiguracionInyeccionBombaDePique::LoadControls()
{
    // A scope object, so it covers both ways out of the function, including the early return for a
    // switched-off pump. The code in between sets controls whose bindings can write to the
    // configuration.
    forms::LoadingScope loading(*this);
    const int mode = fields::PumpMode.Get(*Config);
    // Only compared with zero, so the sign does not matter: a negative intensity counts as
    // switched on, in agreement with the check box's binding.
    const int16_t word0 = int16_t(fields::PumpIntensity.Get(*Config));

    // Everything that follows the on/off state. A new setting has to be added here, or it stays
    // usable while the pump is off.
    const std::initializer_list<ui::Control*> settings = {
        RG_SS_VCNF2_CORRECCION_TRANSITORIO_DELTA_REFERENCE,
        RG_SS_VCNF2_CORRECCION_TRANSITORIO_DELTA_MODE,
        SS_VCNF2_CORRECCION_TRANSITORIO_POSITIVO,
        SS_PER_rpmLimitLow,
        SS_PER_correctionForRpmHi,
        SS_PER_rpmLimitHigh,
        SS_VCNF2_CORRECCION_TRANSITORIO_POSITIVO_TINMAX_LO,
        SS_TIM_rpmLimitLow,
        SS_TIM_correctionForRpmHi,
        SS_TIM_rpmLimitHigh,
        SS_VCNF2_CORRECCION_TRANSITORIO_NEGATIVO_DELTAMAX,
        SS_VCNF2_CORRECCION_TRANSITORIO_DELTA,
        SS_secondHalfCompensation,
        SS_temperatureCompensation,
        SS_VCNF2_CORRECCION_TRANSITORIO_APROXIMACION,
        CB_VCNF2_CORRECCION_TRANSITORIO_DELTA_EXTRA_PULSE,
        SE_temperatureLimitLo,
        SE_temperatureLimitHi,
    };
    // Held apart from the settings because a switched-off pump has these emptied as well as
    // disabled.
    const std::initializer_list<TspSkinGEdit*> displays = {
        GE_VCNF2_CORRECCION_TRANSITORIO_POSITIVO,
        GE_PER_rpmLimitLow,
        GE_PER_correctionForRpmHi,
        GE_PER_rpmLimitHigh,
        GE_VCNF2_CORRECCION_TRANSITORIO_POSITIVO_TINMAX_LO,
        GE_TIM_rpmLimitLow,
        GE_TIM_correctionForRpmHi,
        GE_TIM_rpmLimitHigh,
        GE_VCNF2_CORRECCION_TRANSITORIO_NEGATIVO_DELTAMAX,
        GE_VCNF2_CORRECCION_TRANSITORIO_DELTA,
        GE_secondHalfCompensation,
        GE_temperatureCompensation,
        GE_VCNF2_CORRECCION_TRANSITORIO_APROXIMACION,
    };

    // There is no separate enable flag; the intensity word alone decides, in time mode too.
    if (word0 == 0) {
        // Switched off: the controls keep what they showed, disabled and without values.
        CB_ENABLE->SetChecked(false);
        // The same arrangement the constructor leaves, whatever mode is stored, so the groups
        // never overlap while the pump is off.
        SG_MODE_0->SetVisible(false);
        SG_MODE_1->SetVisible(true);
        for (ui::Control* c : settings)
            c->SetEnabled(false);
        for (TspSkinGEdit* d : displays) {
            d->setEnabled(false);
            showEmpty(d);
        }
        return;
    }

    // Undoes the switched-off state before any value is loaded. The displays emptied by it are
    // filled again by the loads below.
    CB_ENABLE->SetChecked(true);
    for (ui::Control* c : settings)
        c->SetEnabled(true);
    for (TspSkinGEdit* d : displays)
        d->setEnabled(true);
    LoadBinding(*reference_);
    LoadBinding(*mode_);

    LoadBinding(*permanence_);
    // The binding has no display of its own, because the number shown is a step count and not the
    // stored value; it is refreshed here on a load and by the binding's After on an edit.
    showPermanence();
    LoadBinding(*delta_);
    LoadBinding(*extraPulse_);
    // With any other mode the visible group and these three sliders stay as they were, while the
    // mode selector shows its last item.
    if (mode == 0 || mode == 1) {
        SG_MODE_0->SetVisible(mode == 0);
        SG_MODE_1->SetVisible(mode == 1);
        // The hidden group too reads the word in its own unit, so a control shows one
        // value for it whichever way it was loaded.
        LoadBinding(*positivo_);
        LoadBinding(*deltaMax_);
        LoadBinding(*tinmax_);
    }

    // The record's controls of both groups, whatever the mode.
    for (const forms::Binding* b : record_)
        LoadBinding(*b);
}

// ---- register handlers

// The permanence in steps of the slider, 1 the shortest.
void TFConfiguracionInyeccionBombaDePique::showPermanence()
{
    // Counts down from the top of the range: 500 gives 1, 300 gives 200 / 25 + 1 = 9 and 0 gives
    // 21. The division drops the remainder, so a stored 490, which lies between two steps, also
    // shows 1.
    const int word3 = fields::PumpPermanence.Get(*Config);
    GE_VCNF2_CORRECCION_TRANSITORIO_APROXIMACION->SetVariable(TGVar((kPermanenceTop - word3) / kPermanenceStep + 1));
}
