#pragma once
// Accelerator pump: the enrichment added while TPS or MAP rises, in percent or as an
// injection time, below and above two engine speeds, with its cold-engine and
// second-half corrections (VCNF2 words 0-3 and a record in map slot 2 row 10).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "forms/common/ConfigForm.h"

class TspSkinGEdit;

// Row 10 of map slot 2, byte i in column i; 16-bit fields little-endian.
struct accel_pump_config_t {
    uint16_t rpmLimitLow = 0;
    uint16_t rpmLimitHigh = 0;
    uint16_t correctionForRpmHi = 0; // 0.1 % or 0.1 ms, by the mode
    int16_t temperatureCompensation = 0;
    int16_t secondHalfCompensation = 0;
    uint8_t temperatureLimitLo = 0;
    uint8_t temperatureLimitHi = 0;
    uint8_t unused[3] = {};
    uint8_t crc = 0;
};
static_assert(offsetof(accel_pump_config_t, crc) == 15);

class TFConfiguracionInyeccionBombaDePique : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionInyeccionBombaDePique();

    ui::CheckBox* CB_ENABLE = nullptr;
    ui::RadioGroup* RG_SS_VCNF2_CORRECCION_TRANSITORIO_DELTA_REFERENCE = nullptr;
    ui::RadioGroup* RG_SS_VCNF2_CORRECCION_TRANSITORIO_DELTA_MODE = nullptr;
    ui::GroupBox* SG_MODE_0 = nullptr;
    ui::Slider* SS_VCNF2_CORRECCION_TRANSITORIO_POSITIVO = nullptr;
    TspSkinGEdit* GE_VCNF2_CORRECCION_TRANSITORIO_POSITIVO = nullptr;
    ui::Slider* SS_PER_rpmLimitLow = nullptr;
    TspSkinGEdit* GE_PER_rpmLimitLow = nullptr;
    ui::Slider* SS_PER_correctionForRpmHi = nullptr;
    TspSkinGEdit* GE_PER_correctionForRpmHi = nullptr;
    ui::Slider* SS_PER_rpmLimitHigh = nullptr;
    TspSkinGEdit* GE_PER_rpmLimitHigh = nullptr;
    ui::GroupBox* SG_MODE_1 = nullptr;
    ui::Slider* SS_VCNF2_CORRECCION_TRANSITORIO_POSITIVO_TINMAX_LO = nullptr;
    TspSkinGEdit* GE_VCNF2_CORRECCION_TRANSITORIO_POSITIVO_TINMAX_LO = nullptr;
    ui::Slider* SS_TIM_rpmLimitLow = nullptr;
    TspSkinGEdit* GE_TIM_rpmLimitLow = nullptr;
    ui::Slider* SS_TIM_correctionForRpmHi = nullptr;
    TspSkinGEdit* GE_TIM_correctionForRpmHi = nullptr;
    ui::Slider* SS_TIM_rpmLimitHigh = nullptr;
    TspSkinGEdit* GE_TIM_rpmLimitHigh = nullptr;
    ui::Slider* SS_VCNF2_CORRECCION_TRANSITORIO_NEGATIVO_DELTAMAX = nullptr;
    TspSkinGEdit* GE_VCNF2_CORRECCION_TRANSITORIO_NEGATIVO_DELTAMAX = nullptr;
    ui::Slider* SS_VCNF2_CORRECCION_TRANSITORIO_DELTA = nullptr;
    TspSkinGEdit* GE_VCNF2_CORRECCION_TRANSITORIO_DELTA = nullptr;
    ui::Slider* SS_secondHalfCompensation = nullptr;
    TspSkinGEdit* GE_secondHalfCompensation = nullptr;
    ui::Slider* SS_temperatureCompensation = nullptr;
    TspSkinGEdit* GE_temperatureCompensation = nullptr;
    ui::SpinEdit* SE_temperatureLimitLo = nullptr;
    ui::SpinEdit* SE_temperatureLimitHi = nullptr;
    ui::Slider* SS_VCNF2_CORRECCION_TRANSITORIO_APROXIMACION = nullptr;
    TspSkinGEdit* GE_VCNF2_CORRECCION_TRANSITORIO_APROXIMACION = nullptr;
    ui::CheckBox* CB_VCNF2_CORRECCION_TRANSITORIO_DELTA_EXTRA_PULSE = nullptr;

    void LoadControls() override;
    void showPermanence();

private:
    // The register fields loaded and written through the table.
    const forms::Binding* positivo_ = nullptr;
    const forms::Binding* tinmax_ = nullptr;
    const forms::Binding* deltaMax_ = nullptr;
    const forms::Binding* delta_ = nullptr;
    const forms::Binding* reference_ = nullptr;
    const forms::Binding* mode_ = nullptr;
    const forms::Binding* extraPulse_ = nullptr;
    const forms::Binding* permanence_ = nullptr;
    // The record's sliders, loaded whatever the mode.
    std::vector<const forms::Binding*> record_;
};
