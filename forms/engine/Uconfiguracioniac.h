#pragma once
// Idle air control: the actuator (stepper motor, air valve or none), its travel and
// speed, the idle targets and aperture limits with and without air conditioning, the
// idle controller's factors, and two rest-position curves over coolant temperature.
// Everything lives in one checksummed record in map slot 14.

#include <memory>

#include "config/RecordTypes.h"
#include "forms/common/ConfigForm.h"
#include "forms/common/CurveEditor.h"

class TGGraficoXYBMP;

class TFConfiguracionIAC : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionIAC();
    void FormActivate(QObject* sender) override;

    // Rest position at cranking on the VBAT controls, running on the COOLANT ones.
    enum Curve { cCranking, cRunning };

    ui::GroupBox* GB_IAC = nullptr;
    ui::ComboBox* SG_mode = nullptr;
    ui::SpinEdit* SE_full_travel_steps = nullptr;
    ui::SpinEdit* SE_speed = nullptr;
    ui::GroupBox* GB_IDLE = nullptr;
    ui::SpinEdit* SE_normal_idle_speed = nullptr;
    ui::SpinEdit* SE_normal_idle_max_aperture = nullptr;
    ui::SpinEdit* SE_normal_idle_min_aperture = nullptr;
    ui::SpinEdit* SE_ac_idle_speed = nullptr;
    ui::SpinEdit* SE_ac_idle_max_aperture = nullptr;
    ui::SpinEdit* SE_ac_idle_min_aperture = nullptr;
    ui::SpinEdit* SE_min_position_not_idling = nullptr;
    ui::SpinEdit* SE_idle_pid_p_factor = nullptr;
    ui::SpinEdit* SE_idle_pid_i_factor = nullptr;
    ui::SpinEdit* SE_idle_pid_d_factor = nullptr;

    ui::Panel* SP_VBAT = nullptr;
    TGGraficoXYBMP* GC_VBATCORRECTION = nullptr;
    ui::UpDown* UD_VBATCORRECTION = nullptr;
    ui::FloatSpinEdit* SE_VBATCORRECTION = nullptr;
    ui::Button* BT_VBATCORRECTION = nullptr;
    ui::Panel* SP_COOLANT = nullptr;
    TGGraficoXYBMP* GC_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::UpDown* UD_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::FloatSpinEdit* SE_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::Button* BT_COOLANTTEMPERATURECORRECTION = nullptr;

    std::unique_ptr<forms::CurveEditor> Curves;
    // "Desabilitado" switches the live balls off; the live values leave them so.
    bool BallsInUse = false;

    // The twelve spin edits, in the record's order.
    std::vector<ui::SpinEdit*> SpinEdits() const;

    void LoadControls() override;
    void ResetEditors() override;
    void WriteDefaults() override;
    void ShowLiveValues() override;
    void HideLiveValues() override;

    bool iacOn() const;

private:
    // The mode a chosen one is stored as.
    int vetMode(int chosen);
};
