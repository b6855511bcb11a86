#pragma once
// Calibration of the throttle module's two sensors: the module calibrates its TPS by
// itself once told to (this form follows its state, error and progress words); the
// pedal's released and fully pressed voltages are captured here from the live tracks
// into the module's configuration.

#include "forms/common/ConfigForm.h"
#include "ui/Controls.h"
#include "ui/Gauges.h"

class TspSkinGEdit;
class FormLink;

// What the module's state and error words say, as the status label shows it.
QString etcCalibrationStatusText(int state, int error);

class TFETCCalibracion : public forms::ConfigForm {
    Q_OBJECT
public:
    TFETCCalibracion();

    // The main window's link, taken on every activation.
    FormLink* Comm = nullptr;

    void FormActivate(QObject* sender) override;
    void spSkinButton5Click(QObject* sender);
    void spSkinButton1Click(QObject* sender);
    void spSkinButton2Click(QObject* sender);

    void LoadControls() override { LoadSettings(); }
    void ShowLiveValues() override;
    void HideLiveValues() override { ClearLiveValues(); }
    void LoadSettings();
    void ClearLiveValues();
    void ApplySkinColors();

    ui::GroupBox *GB_INJECTOR_GROUP_1, *spSkinGroupBox4;
    ui::TiThermometer *SG_EVID2_V_PEDAL_1, *SG_EVID2_V_PEDAL_2, *SG_EVID2_V_TPS_1, *SG_EVID2_V_TPS_2,
        *SG_EVID_ETC_CALIBRATION_PROGRESS;
    TspSkinGEdit *GE_EVID2_V_PEDAL_1, *GE_EVID2_V_PEDAL_2, *GE_EVID2_V_TPS_1, *GE_EVID2_V_TPS_2,
        *GE_EVID_ETC_CALIBRATION_PROGRESS;
    TspSkinGEdit *GE_ECNF_VOLTAGE_FOR_PEDAL_A_RELEASED, *GE_ECNF_VOLTAGE_FOR_PEDAL_A_FULL_THROTTLE,
        *GE_ECNF_VOLTAGE_FOR_PEDAL_B_RELEASED, *GE_ECNF_VOLTAGE_FOR_PEDAL_B_FULL_THROTTLE,
        *GE_ECNF_VOLTAGE_FOR_TPS_A_CLOSED, *GE_ECNF_VOLTAGE_FOR_TPS_A_FULL_THROTTLE, *GE_ECNF_VOLTAGE_FOR_TPS_B_CLOSED,
        *GE_ECNF_VOLTAGE_FOR_TPS_B_FULL_THROTTLE;
    ui::Label* L_EVID_ETC_STATE;
    ui::Button *spSkinButton1, *spSkinButton2, *spSkinButton5;

private:
    void capture(const fields::NamedField& track1, const fields::NamedField& track2);
};
