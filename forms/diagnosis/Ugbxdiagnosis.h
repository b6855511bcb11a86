#pragma once
// The gearbox controller's live diagnosis and manual test: selector, gear, outputs,
// PWM levels, speeds and sensor voltages, and the commands that drive them by hand.
//
// It edits nothing; it takes from the frame only its timer and its place among the
// program's forms, and follows its own tick.

#include <cstdint>

#include "forms/common/ConfigForm.h"

class TspSkinGEdit;
class FormLink;

// Last words seen by the refresh, for the whole process: the boxes and captions are
// rewritten only when the controller's words change.
extern int gbxLastSelector;
extern int gbxLastOutputs;
extern int gbxLastGear;
// Set while the refresh sets check boxes, whose click handlers then send nothing.
extern bool gbxSettingBoxes;

class TFGBXDiagnosis : public forms::ConfigForm {
    Q_OBJECT
public:
    TFGBXDiagnosis();


    ui::Label* L_EVID_ETC_STATE = nullptr;
    ui::Label* L_GVID_SHIFT_STATE = nullptr;
    ui::Label* L_Outputs = nullptr;
    ui::Label* L_Gear = nullptr;
    ui::Label* L_pos = nullptr;

    TspSkinGEdit* GE_GVID_RPM_INPUT = nullptr;
    TspSkinGEdit* GE_GVID_RPM_OUTPUT = nullptr;
    TspSkinGEdit* GE_GVID_RPM_INPUT_TO_OUTPUT_RELATION = nullptr;
    TspSkinGEdit* GE_GVID_RPM_OUTPUT_TO_INPUT_ACCORDING_TO_GEAR = nullptr;
    TspSkinGEdit* GE_GVID_VEHICLE_SPEED = nullptr;
    TspSkinGEdit* GE_GVID_TPS = nullptr;
    TspSkinGEdit* GE_GVID_TEMPERATURE = nullptr;
    TspSkinGEdit* GE_GVID_BRAKE = nullptr;
    TspSkinGEdit* GE_GVID_TORQUE = nullptr;
    TspSkinGEdit* GE_EVID2_V_TPS_MOTOR_POWER = nullptr;
    TspSkinGEdit* GE_EVID2_I_TPS_MOTOR_POWER = nullptr;
    TspSkinGEdit* GE_GA3 = nullptr;
    TspSkinGEdit* GE_GA4 = nullptr;
    TspSkinGEdit* GE_NB3 = nullptr;
    TspSkinGEdit* GE_NC3 = nullptr;
    TspSkinGEdit* GE_NB4 = nullptr;
    TspSkinGEdit* GE_GA6 = nullptr;
    TspSkinGEdit* GE_NB2 = nullptr;
    TspSkinGEdit* GE_NA7 = nullptr;
    TspSkinGEdit* GE_EVID2_ECU_TEMPERATURE = nullptr;
    TspSkinGEdit* GE_GVID_PWM_POS = nullptr;
    TspSkinGEdit* GE_GVID_PWM_PRS = nullptr;
    TspSkinGEdit* GE_GVID_PWM_WK = nullptr;
    TspSkinGEdit* GE_GVID_PWM_EC = nullptr;
    TspSkinGEdit* GE_GVID_PWM_EE = nullptr;
    TspSkinGEdit* GE_GVID_PWM_FB = nullptr;
    TspSkinGEdit* GE_GVID_PWM_ED = nullptr;
    TspSkinGEdit* GE_GVID_PWM_FA = nullptr;

    ui::CheckBox *CB_GC8 = nullptr, *CB_NB8 = nullptr, *CB_POS = nullptr, *CB_PRS = nullptr, *CB_WK = nullptr,
                 *CB_FA = nullptr, *CB_FB = nullptr, *CB_EC = nullptr, *CB_ED = nullptr, *CB_EE = nullptr;
    ui::CheckBox* CB_GEAR[8] = {}; // CB_1 .. CB_8
    ui::CheckBox *CB_P = nullptr, *CB_R = nullptr, *CB_N = nullptr, *CB_D = nullptr, *CB_M = nullptr;
    ui::Button* spSkinButton1 = nullptr; // "Apagar Todo"
    ui::Button* spSkinButton2 = nullptr; // "<<<<"
    ui::Button* spSkinButton3 = nullptr; // ">>>>"

    void ShowLiveValues() override;
    void HideLiveValues() override { ShowNotConnected(); }
    // The skin sets the two large captions' size.
    void SkinChanged() override;
    void ShowNotConnected();
    void SetLargeFonts();
    void SendGear(int gear);
    void SendOutputs();

private:
    void sendSelector(uint8_t state, uint8_t gear);
    void send(const uint8_t* command, int times);
};
