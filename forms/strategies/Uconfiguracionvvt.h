#pragma once
// Variable valve timing: four cam-actuator channels on two tabs (intake, exhaust), a
// pair per tab whose first channel holds the mode, RPM window and constants of both,
// the live PWM and cam advance, and the tab's two curves against engine speed and
// against load.

#include <memory>
#include <vector>

#include "components/GSerie.h"
#include "config/Outputchannels.h"
#include "config/RecordTypes.h"
#include "config/Register.h"
#include "forms/common/ConfigForm.h"
#include "forms/common/CurveEditor.h"
#include "forms/common/CurvePanel.h"
#include "livewords/LiveWords.h"

class TGGraficoXYBMP;
class TspSkinGEdit;
namespace ui {
class TiThermometer;
}

namespace vvt {

// Where a tab's curves live: RPM curve and load curve, slot and row.
struct CurveRows {
    int rpmSlot, rpmRow, loadSlot, loadRow;
};
CurveRows curveRows(int channel);

// Load types 0 and 8 chart throttle position, every other type manifold pressure.
bool isThrottleLoad(int loadType);

} // namespace vvt

class TFConfiguracionVVT : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionVVT();
    void FormActivate(QObject* sender) override;

    ui::TabControl* TCVVT;
    ui::GroupBox* spSkinGroupBox1;
    ui::GroupBox* spSkinGroupBox2;
    ui::ComboBox* CB_VVTCONTROL1_output;
    ui::ComboBox* CB_VVTCONTROL2_output;
    ui::ComboBox* CB_VVTCONTROL1_input;
    ui::ComboBox* CB_VVTCONTROL2_input;
    TspSkinGEdit* GE_PWM_1;
    TspSkinGEdit* GE_PWM_2;
    TspSkinGEdit* GE_PHASE_1;
    TspSkinGEdit* GE_PHASE_2;
    ui::TiThermometer* SG_PWM_1;
    ui::TiThermometer* SG_PWM_2;
    ui::TiThermometer* SG_PHASE_1;
    ui::TiThermometer* SG_PHASE_2;
    ui::GroupBox* GB_MODE;
    ui::CheckBox* RB_VVT_MODE_FIXED;
    ui::CheckBox* RB_VVT_MODE_RPM;
    ui::CheckBox* RB_VVT_MODE_CLOSED_LOOP_INTAKE;
    ui::GroupBox* GB_LIMITS;
    ui::SpinEdit* SS_rpm_min;
    ui::SpinEdit* SS_rpm_max;
    ui::Label* L_pwm_in_fixed_mode;
    ui::SpinEdit* SS_pwm_in_fixed_mode;
    ui::GroupBox* spSkinGroupBox3;
    ui::SpinEdit* SS_pid_p;
    ui::SpinEdit* SS_pid_i;
    ui::SpinEdit* SS_pid_d;
    ui::SpinEdit* SS_correction_limit;
    ui::SpinEdit* SS_pwm_initial;

    // The RPM curve and the load curve.
    ui::Panel* P_PLOT;
    TGGraficoXYBMP* GC_RPM;
    ui::UpDown* UD_RPM;
    ui::FloatSpinEdit* SE_RPM;
    ui::Button* BT_RPM;
    ui::Panel* spSkinPanel1;
    TGGraficoXYBMP* GC_MAP;
    ui::UpDown* UD_MAP;
    ui::FloatSpinEdit* SE_MAP;
    ui::Button* BT_MAP;
    ui::CheckBox* RB_LOG;

    // The tab's first channel (0 intake, 2 exhaust); the second is channel + 1.
    int channel = 0;
    std::vector<TOutputSequence> vvt1Outputs, vvt2Outputs;
    map_axes_t axes{};
    double valueScale = 1.0;
    double rpmCurveMin = 0, rpmCurveMax = 100, mapCurveMin = -50, mapCurveMax = 50;
    TPunto loadBall;

    forms::CurveEditor& Curves() { return *curves_; }
    static constexpr int cRpm = 0, cMap = 1;

    // ---- frame roles
    void LoadControls() override { LoadAll(); }
    void ShowLiveValues() override;
    void HideLiveValues() override { ClearLiveValues(); }
    void ResetEditors() override;
    void WriteDefaults() override;
    void SkinChanged() override;

    void LoadAll();
    void LoadScales();
    void LoadCurves();
    // Fills the output lists and every control of the tab from the pair's records.
    void LoadTabControls();
    void FillOutputLists();
    void ClearLiveValues();

    void TCVVTChange(QObject* sender);
    void RB_VVT_MODE_FIXEDClick(QObject* sender);
    void RB_VVT_MODE_RPMClick(QObject* sender);
    void RB_VVT_MODE_CLOSED_LOOP_INTAKEClick(QObject* sender);
    void RB_LOGClick(QObject* sender);

private:
    void buildSettings(QWidget* page);
    void buildCurves(QWidget* page);
    void bindSettings();
    // The pair's settings, one field each; their fields follow the tab.
    struct ChannelBinding {
        forms::Binding* binding;
        fields::NamedField (*field)(int channel);
    };
    std::vector<ChannelBinding> channelBindings_;
    forms::ComboBinding* output1_ = nullptr;
    forms::ComboBinding* output2_ = nullptr;
    void bindChannel();
    // The control's binding loaded; its state (enabled, blank) stays the form's.
    void loadBound(const forms::BoundControl& control);
    vvt_config_t record(int ch) const;
    void setMode(int mode);
    // An input above 4 is no input, and closed loop needs one.
    void repairInput(int ch, vvt_config_t& r);
    bool fillRpmAxis(forms::CurveAxis& a);
    bool fillMapAxis(forms::CurveAxis& a);
    bool usaLog() const;
    void showPair(TspSkinGEdit* pwmDisplay, ui::TiThermometer* pwmBar, TspSkinGEdit* phaseDisplay,
                  ui::TiThermometer* phaseBar, livewords::Id phase, livewords::Id pwm, bool hasInput);
    void blank(TspSkinGEdit* d, ui::TiThermometer* bar);

    std::unique_ptr<forms::CurveEditor> curves_;
};

// FConfiguracionVVT: forms/common/Forms.h.
