#pragma once
// The nitrous form: activation input, advance and fuel while nitrous is on, the
// solenoid output, the RPM, MAP and TPS windows, a delay and a longest activation.

#include <vector>

#include "config/Outputchannels.h"
#include "forms/common/ConfigForm.h"

class TspSkinGEdit;

namespace nitro {

// Shown values to stored steps, as the boxes' fields convert them: every conversion
// truncates toward zero, and a value on its spin edit's grid stores exactly that step.
int rpmSteps(int rpm);
int mapSteps(double bar);
int tpsSteps(double tps);
int waitSteps(double seconds);
int timeoutSteps(double seconds);
// A window end moved by the user: the other end keeps 5 steps away, within 0-255.
void setLow(uint8_t& low, uint8_t& high, int value);
void setHigh(uint8_t& low, uint8_t& high, int value);
// The record after choosing output number `n`: a first output seeds every window whose
// low end is 0.
void chooseOutput(nitro_config_t& r, int n);

} // namespace nitro

class TFConfiguracionControlesNitro : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionControlesNitro();

    ui::GroupBox* GBNitroControl;
    ui::ComboBox* CB_NITRO_inputSelector;
    ui::Slider* SS_NITRO_fuelCompensation;
    TspSkinGEdit* GE_NITRO_fuelCompensation;
    ui::ComboBox* CB_nitro_output;
    ui::RadioGroup* RG_NITRO_advanceMode;
    ui::Slider* SS_NITRO_advanceLimit;
    TspSkinGEdit* GE_NITRO_advanceLimit;
    ui::SpinEdit* SE_nitro_rpm_lo;
    ui::SpinEdit* SE_nitro_rpm_hi;
    ui::FloatSpinEdit* SE_nitro_map_lo;
    ui::FloatSpinEdit* SE_nitro_map_hi;
    ui::SpinEdit* SE_nitro_tps_lo;
    ui::SpinEdit* SE_nitro_tps_hi;
    ui::FloatSpinEdit* SE_time_to_wait_before_activation;
    ui::FloatSpinEdit* SE_time_out_once_activated;

    std::vector<TOutputSequence> nitroOutputs;

    void LoadControls() override;
    void BuildOutputChoices();

private:
    forms::Binding* input_ = nullptr;
    forms::ComboBinding* output_ = nullptr;
    forms::Binding *advance_ = nullptr, *fuel_ = nullptr, *mode_ = nullptr;
    std::vector<forms::Binding*> windows_;
    template <class C>
    void bindWindow(C* low, C* high, const fields::NamedField& lowField, const fields::NamedField& highField);
};

// FConfiguracionControlesNitro: forms/common/Forms.h.
