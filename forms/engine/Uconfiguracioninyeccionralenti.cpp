#include "forms/engine/Uconfiguracioninyeccionralenti.h"

#include "components/GEdit.h"
#include "config/Crc.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/Forms.h"
#include "platform/Gvar.h"
#include "protocol/Protocol.h"

namespace {

const FormRegistration registration("FConfiguracionInyeccionRalenti", &FConfiguracionInyeccionRalenti,
                                    [] { return new TFConfiguracionInyeccionRalenti; });

constexpr int kRecordRow = 9, kRecordSize = 16;
// Stored injection times up to this (0.001 ms) mean the fixed time is off.
constexpr int kInjectionOffCeiling = 100;
constexpr int kRpmGap = 200;
constexpr int kTargetOnFloor = 400;

TspSkinGEdit* display(QWidget* parent, int left, int top, int precision, int digits)
{
    return forms::valueDisplay(parent, QString(), left, top, 80, 24,
                               {.precision = precision, .digits = digits, .takesFocus = true});
}

// A caption with its slider and the slider's value display beside it, switched as one.
ui::Slider* captionedSlider(QWidget* parent, const QString& caption, int top, int lo, int hi, int step,
                            TspSkinGEdit*& shown, int precision, int digits)
{
    ui::Label* label = forms::label(parent, caption, 10, top, 250, 24);
    ui::Slider* slider = forms::slider(parent, QString(), 265, top, 265, 24, lo, hi, step);
    shown = display(parent, 540, top, precision, digits);
    slider->SetCompanions({label, shown});
    return slider;
}

void showEmpty(TspSkinGEdit* d) { d->SetVariable(TGVar(L"")); }

} // namespace

TFConfiguracionInyeccionRalenti::TFConfiguracionInyeccionRalenti()
    : ConfigForm("FConfiguracionInyeccionRalenti", forms::FrameSettings{})
{
    SetCaption("Configuración Ralentí");
    SetClientSize(640, 462);
    Position = ui::FormPosition::ScreenCenter;

    GB_IDLE_LIMITS = new ui::GroupBox(this, "Limites para determinar si el motor está en condición de Ralentí.");
    GB_IDLE_LIMITS->SetBounds(5, 5, 630, 160);
    SS_VCNF2_IDLE_RPM_LIMIT_LOW =
        captionedSlider(GB_IDLE_LIMITS, "Velocidad mínima [RPM]", 28, 300, 2000, 50, GE_VCNF2_IDLE_RPM_LIMIT_LOW, 6, 5);
    SS_VCNF2_IDLE_RPM_LIMIT_HIGH = captionedSlider(
        GB_IDLE_LIMITS, "Velocidad Máxima [RPM]", 60, 300, 2000, 50, GE_VCNF2_IDLE_RPM_LIMIT_HIGH, 6, 5);
    SS_VCNF2_IDLE_MAP_LIMIT_HIGH =
        captionedSlider(GB_IDLE_LIMITS, "Valor de MAP Máximo [B]", 92, 20, 200, 5, GE_VCNF2_IDLE_MAP_LIMIT_HIGH, 3, 3);
    SS_VCNF2_IDLE_TPS_LIMIT_HIGH =
        captionedSlider(GB_IDLE_LIMITS, "Valor de TPS Máximo [%]", 124, 0, 100, 2, GE_VCNF2_IDLE_TPS_LIMIT_HIGH, 3, 3);

    GB_IDLE_INJECTION = new ui::GroupBox(this, "Inyección");
    GB_IDLE_INJECTION->SetBounds(5, 170, 630, 94);
    CB_ENABLE_TIN = new ui::CheckBox(GB_IDLE_INJECTION, "Habilitar Tiempo Fijo de Inyección en Ralentí");
    CB_ENABLE_TIN->SetBounds(10, 26, 400, 24);
    SS_VCNF2_IDLE_INJECTION_TIME = captionedSlider(
        GB_IDLE_INJECTION, "Tiempo Fijo de Inyección [ms]", 58, 1000, 15000, 5, GE_VCNF2_IDLE_INJECTION_TIME, 5, 3);

    GB_IDLE_IGNITION = new ui::GroupBox(this, "Encendido");
    GB_IDLE_IGNITION->SetBounds(5, 269, 630, 154);
    CB_ENABLE_ADV = new ui::CheckBox(GB_IDLE_IGNITION, "Habilitar Compensación de Encendido");
    CB_ENABLE_ADV->SetBounds(10, 26, 400, 24);
    SS_rpmTarget =
        captionedSlider(GB_IDLE_IGNITION, "Velocidad de Ralentí Objetivo [RPM]", 58, 390, 2000, 10, GE_rpmTarget, 3, 3);
    SS_lowerAdvanceLimit = captionedSlider(
        GB_IDLE_IGNITION, "Variación de Avance Permitdo [°]", 90, 10, 100, 2, GE_lowerAdvanceLimit, 3, 1);
    SS_compensationSpeed =
        captionedSlider(GB_IDLE_IGNITION, "Velocidad de Compensación [°/s]", 122, 1, 50, 2, GE_compensationSpeed, 3, 1);

    // The high limit stays 200 above the low one, whichever is moved.
    auto& rpmLow = Bind(SS_VCNF2_IDLE_RPM_LIMIT_LOW, fields::IdleRpmLow).Show(GE_VCNF2_IDLE_RPM_LIMIT_LOW);
    auto& rpmHigh = Bind(SS_VCNF2_IDLE_RPM_LIMIT_HIGH, fields::IdleRpmHigh).Show(GE_VCNF2_IDLE_RPM_LIMIT_HIGH);
    KeepApart(rpmLow, rpmHigh, kRpmGap);
    // The MAP limit shows as gauge pressure in bar; both limits share word 11.
    Bind(SS_VCNF2_IDLE_MAP_LIMIT_HIGH, fields::IdleMapLimitHigh).Show(GE_VCNF2_IDLE_MAP_LIMIT_HIGH, false);
    Bind(SS_VCNF2_IDLE_TPS_LIMIT_HIGH, fields::IdleTpsLimitHigh).Show(GE_VCNF2_IDLE_TPS_LIMIT_HIGH);

    // Any time the slider gives (1000 or more) switches the fixed time on; the check box
    // follows on the reload the register write brings.  Switching it on writes the default.
    constexpr forms::RefusedEdit reload = forms::RefusedEdit::ReloadForm;
    injectionTime_ = &Bind(SS_VCNF2_IDLE_INJECTION_TIME, fields::IdleInjectionTime)
                          .Show(GE_VCNF2_IDLE_INJECTION_TIME, false)
                          .OnRefused(reload);
    Bind(CB_ENABLE_TIN, fields::IdleInjectionTime).Switch(kInjectionOffCeiling).ReloadAfter().OnRefused(reload);
    CB_ENABLE_ADV->OnClick = [this](QObject* s) { CB_ENABLE_ADVClick(s); };
    SS_rpmTarget->OnChange = [this](QObject* s) { SS_rpmTargetChange(s); };
    SS_lowerAdvanceLimit->OnChange = [this](QObject* s) { SS_lowerAdvanceLimitChange(s); };
    SS_compensationSpeed->OnChange = [this](QObject* s) { SS_compensationSpeedChange(s); };

    CreateButtons(btOk | btCancel, 0, 428);
    SBAceptar->SetBounds(5, 428, 136, 28);
    SBCancelar->SetBounds(499, 428, 136, 28);

    FormCreate();
}

void TFConfiguracionInyeccionRalenti::FormActivate(QObject* sender)
{
    CheckInjectorCounts();
    ConfigForm::FormActivate(sender);
}

// ---- injector counts

bool TFConfiguracionInyeccionRalenti::InjectorCountConsistent(int cylinders, int injectors)
{
    if (injectors < 1)
        return true;
    if (injectors > cylinders || cylinders % injectors != 0)
        return false;
    return double(cylinders) / injectors <= 6.0;
}

int TFConfiguracionInyeccionRalenti::CorrectedInjectorCount(int cylinders)
{
    return cylinders > 4 && cylinders % 2 == 0 ? cylinders / 2 : cylinders;
}

void TFConfiguracionInyeccionRalenti::CheckInjectorCounts()
{
    const int cylinders = fields::EngineCylinders.Get(*Config);
    for (int rail = 0; rail < 2; ++rail) {
        // Rail 2 is read after a correction of rail 1, which rewrote the same word.
        const fields::NamedField& count = rail == 0 ? fields::Rail1Injectors : fields::Rail2Injectors;
        const int injectors = count.Get(*Config);
        if (rail == 1 && injectors == 0)
            continue;
        if (InjectorCountConsistent(cylinders, injectors))
            continue;
        const QString text = QString("El ajuste de la configuración no es consistemte para la Rampa %1. ¿Desea corregir "
                                     "la misma en base a la cantidad de cilindros y el orden de encendido?")
                                 .arg(rail + 1);
        if (!AskYesNo(text, "Configuracion de Inyección Inconsistente"))
            continue;
        count.Set(*Config, CorrectedInjectorCount(cylinders));
    }
}

// ---- the idle ignition record

bool TFConfiguracionInyeccionRalenti::ReadIdleIgnition(idle_ignition_config_t& rec) const
{
    uint8_t b[kRecordSize];
    for (int i = 0; i < kRecordSize; ++i)
        b[i] = Config->GetSpark3Cell(kRecordRow, i);
    using R = idle_ignition_config_t;
    rec.rpmTarget = uint16_t(getLe16(b + offsetof(R, rpmTarget)));
    rec.lowerAdvanceLimit = int16_t(getLe16(b + offsetof(R, lowerAdvanceLimit)));
    rec.upperAdvanceLimit = int16_t(getLe16(b + offsetof(R, upperAdvanceLimit)));
    rec.compensationSpeed = int16_t(getLe16(b + offsetof(R, compensationSpeed)));
    for (size_t i = 0; i < rec.unused.size(); ++i)
        rec.unused[i] = b[offsetof(R, unused) + i];
    return crc8J1850(b, kRecordSize - 1) == b[kRecordSize - 1];
}

void TFConfiguracionInyeccionRalenti::WriteIdleIgnition(const idle_ignition_config_t& rec)
{
    using R = idle_ignition_config_t;
    uint8_t b[kRecordSize];
    putLe16(b + offsetof(R, rpmTarget), rec.rpmTarget);
    putLe16(b + offsetof(R, lowerAdvanceLimit), rec.lowerAdvanceLimit);
    putLe16(b + offsetof(R, upperAdvanceLimit), rec.upperAdvanceLimit);
    putLe16(b + offsetof(R, compensationSpeed), rec.compensationSpeed);
    for (size_t i = 0; i < rec.unused.size(); ++i)
        b[offsetof(R, unused) + i] = rec.unused[i];
    b[kRecordSize - 1] = crc8J1850(b, kRecordSize - 1);
    for (int i = 0; i < kRecordSize; ++i)
        Config->SetSpark3Cell(kRecordRow, i, b[i]);
}

idle_ignition_config_t TFConfiguracionInyeccionRalenti::DefaultIdleIgnition(const idle_ignition_config_t& asRead)
{
    idle_ignition_config_t d;
    d.rpmTarget = 0;
    d.lowerAdvanceLimit = -20;
    d.upperAdvanceLimit = 20;
    d.compensationSpeed = 10;
    d.unused = asRead.unused;
    return d;
}

// ---- load

void TFConfiguracionInyeccionRalenti::LoadControls()
{
    const bool was = Loading;
    Loading = true;
    LoadBindings();
    Loading = true;

    const int time = fields::IdleInjectionTime.Get(*Config);
    if (time <= kInjectionOffCeiling) {
        SS_VCNF2_IDLE_INJECTION_TIME->SetValue(SS_VCNF2_IDLE_INJECTION_TIME->MinValue());
        showEmpty(GE_VCNF2_IDLE_INJECTION_TIME);
        CB_ENABLE_TIN->SetChecked(false);
    } else {
        CB_ENABLE_TIN->SetChecked(true);
        LoadBinding(*injectionTime_);
    }

    idle_ignition_config_t rec;
    if (ReadIdleIgnition(rec) && rec.rpmTarget >= kTargetOnFloor) {
        CB_ENABLE_ADV->SetChecked(true);
        SS_rpmTarget->SetValue(rec.rpmTarget);
        GE_rpmTarget->SetVariable(TGVar(int(rec.rpmTarget)));
        SS_lowerAdvanceLimit->SetValue(-rec.lowerAdvanceLimit);
        SS_lowerAdvanceLimit->SetEnabled(true);
        GE_lowerAdvanceLimit->SetVariable(TGVar(-rec.lowerAdvanceLimit * 0.1));
        SS_compensationSpeed->SetValue(rec.compensationSpeed);
        SS_compensationSpeed->SetEnabled(true);
        GE_compensationSpeed->SetVariable(TGVar(rec.compensationSpeed * 0.1));
    } else {
        CB_ENABLE_ADV->SetChecked(false);
        for (ui::Slider* s : {SS_rpmTarget, SS_lowerAdvanceLimit, SS_compensationSpeed})
            s->SetValue(s->MinValue());
        for (TspSkinGEdit* d : {GE_rpmTarget, GE_lowerAdvanceLimit, GE_compensationSpeed})
            showEmpty(d);
        SS_lowerAdvanceLimit->SetEnabled(false);
        SS_compensationSpeed->SetEnabled(false);
    }
    Loading = was;
}

// ---- handlers

void TFConfiguracionInyeccionRalenti::CB_ENABLE_ADVClick(QObject*)
{
    if (!EditAllowed())
        return;
    idle_ignition_config_t rec;
    if (!ReadIdleIgnition(rec))
        rec = DefaultIdleIgnition(rec);
    if (!CB_ENABLE_ADV->Checked())
        rec.rpmTarget = 0;
    else if (rec.rpmTarget <= kTargetOnFloor)
        rec.rpmTarget = uint16_t((fields::IdleRpmLow.Get(*Config) + fields::IdleRpmHigh.Get(*Config)) / 2);
    WriteIdleIgnition(rec);
    LoadControls();
}

void TFConfiguracionInyeccionRalenti::SS_rpmTargetChange(QObject*)
{
    if (!EditAllowed())
        return;
    idle_ignition_config_t rec;
    if (!ReadIdleIgnition(rec))
        rec = DefaultIdleIgnition(rec);
    rec.rpmTarget = uint16_t(SS_rpmTarget->Value());
    WriteIdleIgnition(rec);
    LoadControls();
}

// With a failed check byte the record takes its defaults rather than this one change.
void TFConfiguracionInyeccionRalenti::SS_lowerAdvanceLimitChange(QObject*)
{
    if (!EditAllowed())
        return;
    idle_ignition_config_t rec;
    if (!ReadIdleIgnition(rec)) {
        rec = DefaultIdleIgnition(rec);
    } else {
        rec.lowerAdvanceLimit = int16_t(-SS_lowerAdvanceLimit->Value());
        rec.upperAdvanceLimit = int16_t(SS_lowerAdvanceLimit->Value());
    }
    WriteIdleIgnition(rec);
    LoadControls();
}

void TFConfiguracionInyeccionRalenti::SS_compensationSpeedChange(QObject*)
{
    if (!EditAllowed())
        return;
    idle_ignition_config_t rec;
    if (!ReadIdleIgnition(rec))
        rec = DefaultIdleIgnition(rec);
    else
        rec.compensationSpeed = int16_t(SS_compensationSpeed->Value());
    WriteIdleIgnition(rec);
    LoadControls();
}
