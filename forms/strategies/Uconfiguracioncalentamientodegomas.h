#pragma once
// The burnout form: burnout mode (tyre warming) and the launch limiter that works
// inside it, both usable only while launch control has an input.

#include <vector>

#include "config/Outputchannels.h"
#include "forms/common/ConfigForm.h"

class TspSkinGEdit;

namespace burnout {

// Fields of VCNF2 words 16-19 read as one 64-bit set: {shift, width}.
struct Bits {
    int shift, width;
};
constexpr Bits kInput{0, 4};
constexpr Bits kSecondOutput{4, 6};
constexpr Bits kWarningLight{10, 6};
constexpr Bits kStart{16, 12};
constexpr Bits kEnd{32, 12};
constexpr Bits kAdvance{44, 8}; // straddles words 18 and 19
constexpr Bits kFuel{52, 8};
constexpr Bits kMode{60, 2};
// Words 58-60, the launch limiter in burnout mode.
constexpr Bits kLaunchLimit{4, 12};
constexpr Bits kLaunchAdvance{16, 8};
constexpr Bits kLaunchFuel{24, 8};
constexpr Bits kLaunchCut{32, 12};
constexpr Bits kLaunchMode{44, 2};

// Input codes behind the selector's items 0-3.
int inputCodeOfItem(int item);
int itemOfInputCode(int code);

} // namespace burnout

class TFConfiguracionCalentamientoDeGomas : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionCalentamientoDeGomas();

    ui::ComboBox* CB_BURNOUT_inputSelector;
    ui::GroupBox* GBLaunchControl;
    ui::Slider* SS_LAUNCH_rpmLimit;
    TspSkinGEdit* GE_LAUNCH_rpmLimit;
    ui::Slider* SS_launchInBurnoutControlRPMGradualInterventionLimit;
    TspSkinGEdit* GE_launchInBurnoutControlRPMGradualInterventionLimit;
    ui::Slider* SS_LAUNCH_rpmCut;
    TspSkinGEdit* GE_LAUNCH_rpmCut;
    ui::RadioGroup* RG_LAUNCH_advanceMode;
    ui::Slider* SS_LAUNCH_advanceLimit;
    TspSkinGEdit* GE_LAUNCH_advanceLimit;
    ui::Slider* SS_LAUNCH_fuelCompensation;
    TspSkinGEdit* GE_LAUNCH_fuelCompensation;
    ui::GroupBox* spSkinGroupBox1;
    ui::ComboBox* CB_BURNOUT_outputMode;
    ui::Slider* SS_BURNOUT_rpmStart;
    TspSkinGEdit* GE_BURNOUT_rpmStart;
    ui::Slider* SS_burnoutControlRPMGradualInterventionLimit;
    TspSkinGEdit* GE_burnoutControlRPMGradualInterventionLimit;
    ui::Slider* SS_BURNOUT_rpmEnd;
    TspSkinGEdit* GE_BURNOUT_rpmEnd;
    ui::RadioGroup* RG_BURNOUT_advanceMode;
    ui::Slider* SS_BURNOUT_advanceLimit;
    TspSkinGEdit* GE_BURNOUT_advanceLimit;
    ui::Slider* SS_BURNOUT_fuelCompensation;
    TspSkinGEdit* GE_BURNOUT_fuelCompensation;

    std::vector<TOutputSequence> warningLightOutputs;

    void LoadControls() override;
    void LoadBurnoutControls();
    void LoadLaunchInBurnoutControls();
    void BuildOutputChoices();

private:
    // The settings of each group that lie within one word; the loads set their states.
    std::vector<forms::Binding*> burnout_, launch_;
    forms::Binding* burnoutInput_ = nullptr;
    forms::ComboBinding* warningLight_ = nullptr;
    forms::Binding* burnoutAdvance_ = nullptr;
    forms::Binding* launchAdvance_ = nullptr;
    forms::Binding* launchGradual_ = nullptr;
    forms::Binding* burnoutGradual_ = nullptr;
};

// FConfiguracionCalentamientoDeGomas: forms/common/Forms.h.
