#pragma once
// The throttle module's basic settings: where it takes the engine temperature and
// speed from, the air-conditioning input, the opening speed and the pedal-to-throttle
// curve, with the live pedal and throttle positions.

#include <memory>

#include "forms/common/ConfigForm.h"
#include "forms/common/CurveEditor.h"
#include "ui/Controls.h"
#include "ui/Gauges.h"

class TGGraficoXYBMP;
class TspSkinGEdit;

class TFETCConfiguracion : public forms::ConfigForm {
    Q_OBJECT
public:
    TFETCConfiguracion();
    void FormActivate(QObject* sender) override;

    ui::GroupBox *GB_SENSORES = nullptr, *GB_OTROS = nullptr, *GB_TPS = nullptr;
    ui::ComboBox *CB_VCNF_TSTG = nullptr, *CB_RPMRefernce = nullptr, *CB_ECNF_ACCESORY_INPUT = nullptr;
    ui::RadioGroup* RG_CKPEdge = nullptr;
    ui::SpinEdit* SS_ECNF_TPS_VELOCITY = nullptr;
    ui::Panel* SP_VBATCORRECTION = nullptr;
    TGGraficoXYBMP* GC_VBATCORRECTION = nullptr;
    ui::UpDown* UD_VBATCORRECTION = nullptr;
    ui::FloatSpinEdit* SE_VBATCORRECTION = nullptr;
    ui::Button* BT_VBATCORRECTION = nullptr;
    ui::TiThermometer* SG_EVID_TPS_POSITION = nullptr;
    TspSkinGEdit* GE_EVID_TPS_POSITION = nullptr;

    std::unique_ptr<forms::CurveEditor> Curves;

    void InitControls() override;
    void LoadControls() override;
    void LoadRpmReference();
    void ResetEditors() override;
    void WriteDefaults() override;
    void ShowLiveValues() override;
    void HideLiveValues() override;
    void SkinChanged() override;


private:
    void colourBar();
};
