#pragma once
// Closed-loop lambda: which probe corrects each injector, the window in which the loop
// runs, the error cut-out and the loop's PID terms.  All in the engine unit's banks.

#include "forms/common/ConfigForm.h"

class TFConfiguracionAFR : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionAFR();

    ui::GroupBox* GB_VCNF_LAMBDA_FEEDBACK_INJECTORS = nullptr;
    ui::Label* LL_VCNF_LAMBDA_FEEDBACK_INJECTORS[8] = {};
    ui::ComboBox* CB_VCNF_LAMBDA_FEEDBACK_INJECTORS[8] = {};

    ui::GroupBox* GB_LIMITS = nullptr;
    ui::SpinEdit* SE_VCNF_AFR_TEMPRED_MIN = nullptr;
    ui::SpinEdit* SE_VCNF_AFR_TIME_MIN = nullptr;
    ui::SpinEdit* SE_VCNF_AFRLOOP_LIMITS_LO_RPM = nullptr;
    ui::FloatSpinEdit* SE_VCNF_AFRLOOP_LIMITS_LO_MAP = nullptr;
    ui::SpinEdit* SE_VCNF2_AFRLOOP_LIMITS_HI_RPM = nullptr;
    ui::FloatSpinEdit* SE_VCNF2_AFRLOOP_LIMITS_HI_MAP = nullptr;
    ui::Label* LL_VCNF_LAMBDA_IN_ERROR_TIME_OUT = nullptr;
    ui::SpinEdit* SE_VCNF_LAMBDA_IN_ERROR_TIME_OUT = nullptr;
    ui::CheckBox* CB_VCNF_AFR_ERROR_LIMITS = nullptr;
    ui::SpinEdit* SE_VCNF_AFR_ERROR_LIMITS_LO = nullptr;
    ui::SpinEdit* SE_VCNF_AFR_ERROR_LIMITS_HI = nullptr;

    ui::GroupBox* GB_PID = nullptr;
    ui::SpinEdit* SE_VCNF_INJECTION_PID_P = nullptr;
    ui::SpinEdit* SE_VCNF_INJECTION_PID_I = nullptr;
    ui::SpinEdit* SE_VCNF_INJECTION_PID_D = nullptr;
    ui::FloatSpinEdit* SE_VCNF_INJECTION_PID_ERROR_LIMIT = nullptr;

    // The probe texts, item index = stored nibble.
    static const QStringList& ProbeNames();

    void LoadControls() override;
    void InitControls() override;


private:
    void FillProbeLists();
};
