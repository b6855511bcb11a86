#pragma once
// Ignition advance by presets instead of the advance map: eight bytes in VCNF 72-75
// (an initial range up to one speed, a middle step up to a second, a final step, and
// a cut range), with the values the engine unit applies now.

#include "forms/common/ConfigForm.h"

class TspSkinGEdit;
namespace ui {
class TiThermometer;
}

class TFConfiguracionEncendidoPorPresets : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionEncendidoPorPresets();

    static constexpr int kBytes = 8;
    // The bytes written when the presets are switched on.
    static const int kEnabledDefaults[kBytes];

    ui::CheckBox* RB_EnablePresets = nullptr;
    ui::Slider* SS_initialAdvanceLowLimit = nullptr;
    ui::Slider* SS_initialAdvanceHiLimit = nullptr;
    ui::Slider* SS_initialAdvanceRPMLimit = nullptr;
    ui::Slider* SS_firstAdvanceAddLimit = nullptr;
    ui::Slider* SS_firstAdvanceAddRPMLimit = nullptr;
    ui::Slider* SS_secondAdvanceAddLimit = nullptr;
    ui::Slider* SS_RPMLimitLow = nullptr;
    ui::Slider* SS_RPMLimitHi = nullptr;
    TspSkinGEdit* GE_initialAdvanceLowLimit = nullptr;
    TspSkinGEdit* GE_initialAdvanceHiLimit = nullptr;
    TspSkinGEdit* GE_initialAdvanceRPMLimit = nullptr;
    TspSkinGEdit* GE_firstAdvanceAddLimit = nullptr;
    TspSkinGEdit* GE_firstAdvanceAddRPMLimit = nullptr;
    TspSkinGEdit* GE_secondAdvanceAddLimit = nullptr;
    TspSkinGEdit* GE_RPMLimitLow = nullptr;
    TspSkinGEdit* GE_RPMLimitHi = nullptr;

    TspSkinGEdit* GE_VCID2_PRESET_AVANCE_INICIAL = nullptr;
    TspSkinGEdit* GE_VCID2_PRESET_AVANCE_MEDIO = nullptr;
    TspSkinGEdit* GE_VCID2_PRESET_AVANCE_FINAL = nullptr;
    TspSkinGEdit* GE_VCID2_PRESET_RPM_CORTE = nullptr;
    ui::TiThermometer* SG_VCID2_PRESET_AVANCE_INICIAL = nullptr;
    ui::TiThermometer* SG_VCID2_PRESET_AVANCE_MEDIO = nullptr;
    ui::TiThermometer* SG_VCID2_PRESET_AVANCE_FINAL = nullptr;
    ui::TiThermometer* SG_VCID2_PRESET_RPM_CORTE = nullptr;

    // Byte i's slider and display.
    ui::Slider* Slider(int i) const { return sliders_[i]; }
    TspSkinGEdit* Display(int i) const { return displays_[i]; }

    void LoadControls() override;
    void ShowLiveValues() override;
    void HideLiveValues() override;
    void SkinChanged() override;

    void RB_EnablePresetsClick(QObject* sender);

private:
    void readBytes(int* b) const;
    void writeBytes(const int* b);
    bool presetsOn() const;
    void showCutRange();

    ui::Slider* sliders_[kBytes] = {};
    TspSkinGEdit* displays_[kBytes] = {};
    TspSkinGEdit* live_[4] = {};
    ui::TiThermometer* gauges_[4] = {};
};
