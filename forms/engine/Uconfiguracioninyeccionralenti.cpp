#include "forms/engine/Uconfiguracioninyeccionralenti.h"

#include <cstring>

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
constexpr int kTargetOnFloor = 400, kTargetMin = 390, kVariationMin = 10, kCompensationSpeedMin = 1;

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

// ---- idle ignition: 16 cells of a spark-map row, the last its check byte

using IdleRecord = idle_ignition_config_t;

void readCells(const Configuration& c, uint8_t* b)
{
    for (int i = 0; i < kRecordSize; ++i)
        b[i] = c.GetSpark3Cell(kRecordRow, i);
}

bool checkByteHolds(const uint8_t* b) { return crc8J1850(b, kRecordSize - 1) == b[kRecordSize - 1]; }

// The defaults, with the bytes the form does not use as read.
void putDefaults(uint8_t* b)
{
    putLe16(b + offsetof(IdleRecord, rpmTarget), 0);
    putLe16(b + offsetof(IdleRecord, lowerAdvanceLimit), uint16_t(-20));
    putLe16(b + offsetof(IdleRecord, upperAdvanceLimit), 20);
    putLe16(b + offsetof(IdleRecord, compensationSpeed), 10);
}

// A record with a failed check byte reads as its defaults.
void readIdleRecord(const Configuration& c, void* record)
{
    auto* b = static_cast<uint8_t*>(record);
    readCells(c, b);
    if (!checkByteHolds(b))
        putDefaults(b);
}

// All 16 cells with a new check byte, the last cell last.  Over a record with a failed
// check byte the defaults are written, with a new target speed but no other change.
void writeIdleRecord(Configuration& c, const void* record)
{
    uint8_t b[kRecordSize];
    std::memcpy(b, record, kRecordSize);
    uint8_t stored[kRecordSize];
    readCells(c, stored);
    if (!checkByteHolds(stored)) {
        const uint16_t target = getLe16(b + offsetof(IdleRecord, rpmTarget));
        putDefaults(b);
        putLe16(b + offsetof(IdleRecord, rpmTarget), target);
    }
    b[kRecordSize - 1] = crc8J1850(b, kRecordSize - 1);
    for (int i = 0; i < kRecordSize; ++i)
        c.SetSpark3Cell(kRecordRow, i, b[i]);
}

constexpr fields::RecordAccess kIdleRecord{readIdleRecord, writeIdleRecord, kRecordSize};
// Below kTargetOnFloor the compensation is off.
const fields::NamedField IdleRpmTarget = RECORD_MEMBER(kIdleRecord, IdleRecord, rpmTarget).Unit("RPM");
// Tenths of a degree either side, the lower stored negative.
const fields::NamedField IdleLowerAdvance = RECORD_MEMBER(kIdleRecord, IdleRecord, lowerAdvanceLimit).Scale(0.1);
const fields::NamedField IdleUpperAdvance = RECORD_MEMBER(kIdleRecord, IdleRecord, upperAdvanceLimit).Scale(0.1);
const fields::NamedField IdleCompensationSpeed =
    RECORD_MEMBER(kIdleRecord, IdleRecord, compensationSpeed).Scale(0.1).Unit("°/s");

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
        captionedSlider(GB_IDLE_IGNITION, "Velocidad de Ralentí Objetivo [RPM]", 58, kTargetMin, 2000, 10, GE_rpmTarget,
                        3, 3);
    SS_lowerAdvanceLimit = captionedSlider(
        GB_IDLE_IGNITION, "Variación de Avance Permitdo [°]", 90, kVariationMin, 100, 2, GE_lowerAdvanceLimit, 3, 1);
    SS_compensationSpeed =
        captionedSlider(GB_IDLE_IGNITION, "Velocidad de Compensación [°/s]", 122, kCompensationSpeedMin, 50, 2,
                        GE_compensationSpeed, 3, 1);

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
    // The displays of the fixed time and of the compensation stay blank while it is off,
    // so showSwitchedValues fills them.
    Bind(SS_VCNF2_IDLE_INJECTION_TIME, fields::IdleInjectionTime)
        .After([this] { showSwitchedValues(); })
        .OnRefused(reload);
    Bind(CB_ENABLE_TIN, fields::IdleInjectionTime).Switch(kInjectionOffCeiling).ReloadAfter().OnRefused(reload);
    // On from off, the target starts at the middle of the idle speed limits.
    Vet(Bind(CB_ENABLE_ADV, IdleRpmTarget).Switch(kTargetOnFloor - 1).ReloadAfter().OnRefused(reload),
        [this](int target) {
            if (!CB_ENABLE_ADV->Checked() || IdleRpmTarget.Get(*Config) > kTargetOnFloor)
                return target;
            return (fields::IdleRpmLow.Get(*Config) + fields::IdleRpmHigh.Get(*Config)) / 2;
        });
    auto compensating = [this] { return compensationOn(); };
    // Off (below kTargetOnFloor) the target slider rests at its minimum.
    Bind(SS_rpmTarget, IdleRpmTarget)
        .Through([](int target) { return target < kTargetOnFloor ? kTargetMin : target; }, [](int at) { return at; })
        .ReloadAfter();
    // One slider for both limits, the variation either side.  Off, both sliders rest at
    // their minimum.
    Bind(SS_lowerAdvanceLimit, IdleLowerAdvance)
        .Through([](int lower) { return -lower; }, [](int variation) { return -variation; })
        .EnabledWhen(compensating)
        .RestsAt(-kVariationMin)
        .After([this] { IdleUpperAdvance.Set(*Config, -IdleLowerAdvance.Get(*Config)); })
        .ReloadAfter();
    Bind(SS_compensationSpeed, IdleCompensationSpeed)
        .EnabledWhen(compensating)
        .RestsAt(kCompensationSpeedMin)
        .ReloadAfter();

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

// ---- load

bool TFConfiguracionInyeccionRalenti::compensationOn() const { return IdleRpmTarget.Get(*Config) >= kTargetOnFloor; }

void TFConfiguracionInyeccionRalenti::LoadControls()
{
    forms::LoadingScope loading(*this);
    LoadBindings();
    showSwitchedValues();
}

void TFConfiguracionInyeccionRalenti::showSwitchedValues()
{
    const int time = fields::IdleInjectionTime.Get(*Config);
    if (time <= kInjectionOffCeiling)
        showEmpty(GE_VCNF2_IDLE_INJECTION_TIME);
    else
        GE_VCNF2_IDLE_INJECTION_TIME->SetVariable(TGVar(fields::IdleInjectionTime.Shown(time)));
    if (compensationOn()) {
        GE_rpmTarget->SetVariable(TGVar(IdleRpmTarget.Get(*Config)));
        GE_lowerAdvanceLimit->SetVariable(TGVar(-IdleLowerAdvance.Shown(IdleLowerAdvance.Get(*Config))));
        GE_compensationSpeed->SetVariable(TGVar(IdleCompensationSpeed.Shown(IdleCompensationSpeed.Get(*Config))));
    } else {
        for (TspSkinGEdit* d : {GE_rpmTarget, GE_lowerAdvanceLimit, GE_compensationSpeed})
            showEmpty(d);
    }
}
