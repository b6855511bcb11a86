#pragma once
// Ignition timing set-up: the offset angle between the trigger and top dead centre
// (VCNF 71, limited while the engine turns), and a fixed advance the engine unit
// holds on command; the advance it reports on a gauge.

#include "forms/common/ConfigForm.h"

class TspSkinGEdit;
namespace ui {
class TiAngularGauge;
}

// Whether this program last told the engine unit to hold a fixed advance; lives for
// the whole run, so the form offers the release when it is shown again.
extern bool fixedAdvanceActive;

class TFConfiguracionEncendido : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionEncendido();
    void FormActivate(QObject* sender) override;

    ui::Slider* SS_VCNF_IGNITION_OFFSET_ANGLE = nullptr;
    TspSkinGEdit* GE_VCNF_IGNITION_OFFSET_ANGLE = nullptr;
    ui::Slider* SS_FIXED_ADVANCE = nullptr;
    TspSkinGEdit* GE_FIXED_ADVANCE = nullptr;
    ui::Button* BT_ANULAR_AVANCE = nullptr;
    ui::TiAngularGauge* SGAVANCE = nullptr;
    TspSkinGEdit* GEAVANCE = nullptr;

    // The form has reloaded since the engine was last seen stopped.
    bool EngineStopped = false;

    void LoadControls() override;
    void ShowLiveValues() override;
    void HideLiveValues() override;
    void SkinChanged() override;

    // The user let go of the offset slider.
    void SS_VCNF_IGNITION_OFFSET_ANGLEChanged(QObject* sender);
    void SS_FIXED_ADVANCEChange(QObject* sender);
    void BT_ANULAR_AVANCEClick(QObject* sender);

private:
    void engineStoppedStep();
    void sendFixedAdvance(int degrees);
};
