#pragma once
// The engine unit's equipment on one form: tachometer output, installed sensors (MAP
// range, throttle source, probe and temperature sensor types, with the buttons that
// open the custom-sensor forms), the two radiator fans, the panel's light bar and
// shift light, and the starter.

#include <vector>

#include "config/Outputchannels.h"
#include "forms/common/ConfigForm.h"

class TspSkinGEdit;

class TFConfiguracionAdicional : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionAdicional();

    // The MAP sensor's full scale (mbar) per item of CB_VCNF_MAPRANGE; the last is the
    // custom sensor, stored as 0x8000.
    static constexpr int kMapRanges = 40;
    static const int kMapRange[kMapRanges];
    // The throttle calibration written when the analog input is chosen.
    static constexpr int16_t kDefaultTpsCalibration = 24325;

    ui::ComboBox* CB_VCNF_TACHOMETER_LOW = nullptr;
    ui::ComboBox* CB_VCNF_TACHOMETER_HIGH = nullptr;
    ui::GroupBox* GBEquipamiento = nullptr;
    ui::ComboBox* CB_VCNF_MAPRANGE = nullptr;
    ui::Button* SB_customMap = nullptr;
    ui::ComboBox* CB_TPS = nullptr;
    ui::Button* SB_TPS_CALIBRATION = nullptr;
    ui::ComboBox* SGTipoSonda1 = nullptr;
    ui::ComboBox* SGTipoSonda2 = nullptr;
    ui::ComboBox* CB_VCNF_TSTG = nullptr;
    ui::Button* SB_TSTG = nullptr;
    ui::ComboBox* CB_VCNF_TSTA = nullptr;
    ui::Button* SB_TSTA = nullptr;

    ui::ComboBox* CB_FAN_1_outputSignal = nullptr;
    ui::Slider* SS_FAN_1_turnOnTemp = nullptr;
    TspSkinGEdit* GE_FAN_1_turnOnTemp = nullptr;
    ui::Slider* SS_FAN_1_hysteresys = nullptr;
    TspSkinGEdit* GE_FAN_1_hysteresys = nullptr;
    ui::ComboBox* CB_FAN_2_outputSignal = nullptr;
    ui::Slider* SS_FAN_2_turnOnTemp = nullptr;
    TspSkinGEdit* GE_FAN_2_turnOnTemp = nullptr;
    ui::Slider* SS_FAN_2_hysteresys = nullptr;
    TspSkinGEdit* GE_FAN_2_hysteresys = nullptr;

    ui::Slider* SS_VCNF_RPM_VUMETER_LOW = nullptr;
    TspSkinGEdit* GE_VCNF_RPM_VUMETER_LOW = nullptr;
    ui::Slider* SS_VCNF_RPM_VUMETER_HIGH = nullptr;
    TspSkinGEdit* GE_VCNF_RPM_VUMETER_HIGH = nullptr;
    ui::Slider* SS_VCNF_RPM_SHIFT_LIGHT = nullptr;
    TspSkinGEdit* GE_VCNF_RPM_SHIFT_LIGHT = nullptr;
    ui::RadioGroup* CG_vumeterSingle = nullptr;
    ui::RadioGroup* CG_shiftBlinks = nullptr;

    ui::ComboBox* CB_crank_output = nullptr;
    ui::SpinEdit* SE_cranking_rpm_limit = nullptr;
    ui::SpinEdit* SS_cranking_time_limit = nullptr;

    // One list of single outputs per output choice.
    std::vector<TOutputSequence> TachometerSequences, Fan1Sequences, Fan2Sequences, StarterSequences;
    // The MAP range question is asked once per activation.
    bool MapWarningArmed = false;

    void LoadControls() override;

    void FormActivate(QObject* sender) override;
    void SB_TPS_CALIBRATIONClick(QObject* sender);
    void SB_customMapClick(QObject* sender);
    void SB_TSTGClick(QObject* sender);
    void SB_TSTAClick(QObject* sender);
    void GBEquipamientoDblClick(QObject* sender);
    void SS_VCNF_RPM_SHIFT_LIGHTChange(QObject* sender);
    void CG_vumeterSingleClick(QObject* sender);
    void CG_shiftBlinksClick(QObject* sender);

    // The item CB_VCNF_MAPRANGE shows for a stored VCNF 0.
    static int MapRangeItem(int16_t word);
    // The item CB_TPS shows for a stored VCNF 4: not connected, analog input, network.
    static int TpsItem(int16_t word);

private:
    void buildEquipment();
    void buildFansAndLights();
    void bindSettings();
    void fillLists();
    forms::ComboBinding* tachometerOutput_ = nullptr;
    forms::ComboBinding* fanOutput_[2] = {};
    forms::ComboBinding* starterOutput_ = nullptr;
    struct Fan {
        int k; // 0 or 1
        ui::ComboBox* output;
        ui::Slider* on;
        TspSkinGEdit* onShown;
        ui::Slider* off;
        TspSkinGEdit* offShown;
        std::vector<TOutputSequence>* sequences;
        int first, last;
    };
    void fillOutputList(ui::ComboBox* box, std::vector<TOutputSequence>& list, int kind, int first, int last);
    static int itemOfOutput(const std::vector<TOutputSequence>& list, int oneBased);
    void fanOutputs(const Fan& fan);
    void fanDisplay(const Fan& fan);
    void fanTemperatures(const Fan& fan);
    void lightsDisplay();
    void starterOutputs();
    void starterDisplay();
    void writeShiftWord(int rpm, bool full, bool steady);

    Fan fans_[2];
};
