#pragma once
// The launch form: the launch limiter, the passive traction control per gear that acts
// when the launch button is released, and the clutch-release solenoid.  The launch
// input governs all three groups.

#include <vector>

#include "components/GSerie.h"
#include "config/Outputchannels.h"
#include "forms/common/ConfigForm.h"

class TGGraficoXYBMP;
class TspSkinGEdit;

namespace controles {

constexpr int kGears = 5;
// The upper end of the traction RPM sliders for VCNF 23 = 0-5; -1 leaves them.
int tractionRpmMaximum(int vcnf23);
// The three points of a gear's speed ramp (x in s, y in RPM).
void tractionRamp(int gear, const traction_timing_config_t& t, TPunto points[3]);

} // namespace controles

class TFConfiguracionControles : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionControles();

    // launch limiter
    ui::GroupBox* GBLaunchControl;
    ui::ComboBox* CB_LAUNCH_inputControl;
    ui::Slider* SS_LAUNCH_rpmLimit;
    TspSkinGEdit* GE_LAUNCH_rpmLimit;
    ui::Slider* SS_launchControlRPMGradualInterventionLimit;
    TspSkinGEdit* GE_launchControlRPMGradualInterventionLimit;
    ui::Slider* SS_LAUNCH_rpmCut;
    TspSkinGEdit* GE_LAUNCH_rpmCut;
    ui::Slider* SS_LAUNCH_powerReduction;
    TspSkinGEdit* GE_LAUNCH_powerReduction;
    ui::RadioGroup* RG_LAUNCH_advanceMode;
    ui::Slider* SS_LAUNCH_advanceLimit;
    TspSkinGEdit* GE_LAUNCH_advanceLimit;
    ui::Slider* SS_LAUNCH_fuelCompensation;
    TspSkinGEdit* GE_LAUNCH_fuelCompensation;

    // traction control
    ui::GroupBox* GBPassiveTractionControl;
    ui::RadioGroup* RG_topGear;
    ui::TabControl* TC_GRAFICAS;
    ui::Slider* SS_TRACTION_startingTime;
    TspSkinGEdit* GE_TRACTION_startingTime;
    ui::Slider* SS_TRACTION_rpmStart;
    TspSkinGEdit* GE_TRACTION_rpmStart;
    TGGraficoXYBMP* GC_TRACTION;
    ui::Slider* SS_TRACTION_rpmEnd;
    TspSkinGEdit* GE_TRACTION_rpmEnd;
    ui::Slider* SS_TRACTION_accelerationTime;
    TspSkinGEdit* GE_TRACTION_accelerationTime;
    ui::RadioGroup* RG_TRACTION_advanceMode;
    ui::Slider* SS_TRACTION_advanceLimit;
    TspSkinGEdit* GE_TRACTION_advanceLimit;
    ui::Slider* SS_TRACTION_fuelCompensation;
    TspSkinGEdit* GE_TRACTION_fuelCompensation;
    ui::Slider* SS_TRACTION_powerReduction;
    TspSkinGEdit* GE_TRACTION_powerReduction;
    ui::Slider* SS_TRACTION_boostReduction;
    TspSkinGEdit* GE_TRACTION_boostReduction;

    // clutch release
    ui::GroupBox* GBAfterLaunchControl;
    ui::ComboBox* CB_AFTERLAUNCHCONTROL_output;
    ui::Slider* SS_AFTERLAUNCHCONTROL_timerOff0;
    TspSkinGEdit* GE_AFTERLAUNCHCONTROL_timerOff0;
    ui::Slider* SS_AFTERLAUNCHCONTROL_timerOn0;
    TspSkinGEdit* GE_AFTERLAUNCHCONTROL_timerOn0;

    std::vector<TOutputSequence> afterLaunchOutputs;
    int selectedGear = 0;
    TPunto tractionCurve[3];
    // Tabs the gear choice allows at the last load.
    int gearCount = 1;

    void LoadControls() override;
    void LoadLaunchControl();
    void LoadTractionControl();
    void LoadAfterLaunchControl();
    void FillAfterLaunchOutputChoices();

    // Selects the gear the traction controls show; writes nothing.
    void TC_GRAFICASChange(QObject* sender);

protected:
    void InitControls() override;

private:
    void buildLaunchGroup();
    void buildTractionGroup();
    void buildClutchGroup();
    void bindLaunch();
    void bindTraction();
    void bindClutch();
    forms::Binding* topGear_ = nullptr;
    forms::Binding* launchGradual_ = nullptr;
    // The launch limiter's settings; the load sets their states.
    std::vector<forms::Binding*> launch_;
    forms::Binding* launchAdvance_ = nullptr;
    forms::Binding* launchInput_ = nullptr;
    // The selected gear's traction settings, the advance among them; the load sets their states.
    std::vector<forms::Binding*> traction_;
    forms::SliderBinding* tractionAdvance_ = nullptr;
    forms::ComboBinding* clutchOutput_ = nullptr;
    std::vector<forms::Binding*> clutchTimers_;
    bool launchOn() const;
    bool tractionOn() const;
    void showTractionOff();
};

// FConfiguracionControles: forms/common/Forms.h.
