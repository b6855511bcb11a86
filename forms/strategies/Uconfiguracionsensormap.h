#pragma once
// The custom MAP sensor form: two calibration points of a manifold pressure sensor
// (voltage and absolute pressure each) and the live MAP and sensor voltage.

#include "forms/common/ConfigForm.h"

class TspSkinGEdit;

class TFConfiguracionSensorMAP : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionSensorMAP();

    ui::GroupBox* GB_MAP = nullptr;
    // In millivolts and millibar, as their captions say.
    ui::SpinEdit* SE_initial_voltage = nullptr;
    ui::SpinEdit* SE_initial_value = nullptr;
    ui::SpinEdit* SE_final_voltage = nullptr;
    ui::SpinEdit* SE_final_value = nullptr;
    TspSkinGEdit* GE_VOLTAGE = nullptr;
    TspSkinGEdit* GE_MAP = nullptr;

    void LoadControls() override { LoadSettings(); }
    void ShowLiveValues() override;
    void HideLiveValues() override { ClearLiveValues(); }

    void LoadSettings() { LoadBindings(); }
    void ClearLiveValues();
};

// FConfiguracionSensorMAP: forms/common/Forms.h.
