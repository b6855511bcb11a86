#pragma once
// How the throttle module holds the engine at idle: a rest position over engine speed,
// or closed-loop idle control with its targets for the air conditioning off and on.
// The two ways exclude each other; the flag word says which is on.

#include <memory>

#include "forms/common/ConfigForm.h"
#include "forms/common/CurveEditor.h"
#include "ui/Controls.h"

class TGGraficoXYBMP;

class TFETCRalenti : public forms::ConfigForm {
    Q_OBJECT
public:
    TFETCRalenti();
    void FormActivate(QObject* sender) override;

    ui::CheckBox *RB_ECNF_MIN_FLAGS_VS_RPM = nullptr, *RB_ECNF_MIN_FLAGS_IDLING = nullptr,
                 *RB_ECNF_MIN_FLAGS_IDLING_ACCESORY = nullptr;
    ui::SpinEdit *SS_ECNF_TARGET_IDLE = nullptr, *SS_ECNF_TARGET_IDLE_ACC = nullptr;
    ui::FloatSpinEdit *SS_ECNF_TARGET_IDLE_TPS_MAX = nullptr, *SS_ECNF_TARGET_IDLE_TPS_MAX_ACC = nullptr,
                      *SS_ECNF_MIN_POSITION_ACCESORY = nullptr;
    ui::Label *LL_ECNF_TARGET_IDLE = nullptr, *LL_ECNF_TARGET_IDLE_ACC = nullptr, *LL_ECNF_TARGET_IDLE_TPS_MAX = nullptr,
              *LL_ECNF_TARGET_IDLE_TPS_MAX_ACC = nullptr, *LL_ECNF_MIN_POSITION_ACCESORY = nullptr;
    ui::GroupBox* GB_IDLE = nullptr;
    TGGraficoXYBMP* GC_VBATCORRECTION = nullptr;
    ui::UpDown* UD_VBATCORRECTION = nullptr;
    ui::FloatSpinEdit* SE_VBATCORRECTION = nullptr;
    ui::Button* BT_VBATCORRECTION = nullptr;

    std::unique_ptr<forms::CurveEditor> Curves;

    void LoadControls() override;
    void ResetEditors() override;
    void WriteDefaults() override;
    void ShowLiveValues() override;
    void HideLiveValues() override;

private:
    // The engine speed reaches the module: taken at each load, which repairs its source.
    bool rpmKnown_ = false;
};
