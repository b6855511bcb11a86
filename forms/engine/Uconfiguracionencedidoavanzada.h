#pragma once
// Advanced ignition: how fast the advance may come back after a strategy pulled it
// (a byte of the advance-corrections record) and an advance offset per cylinder (the
// cylinder-offsets record in map slot 12).

#include "forms/common/ConfigForm.h"

class TspSkinGEdit;

class TFConfiguracionEncedidoAvanzada : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionEncedidoAvanzada();

    static constexpr int kCylinders = 8;

    ui::Slider* SS_advance_return_to_nornal_angle_per_ms = nullptr;
    TspSkinGEdit* GE_advance_return_to_nornal_angle_per_ms = nullptr;
    // Cylinder k is at index k - 1.
    ui::Slider* SS_OFFSET[kCylinders] = {};
    TspSkinGEdit* GE_OFFSET[kCylinders] = {};

    void LoadControls() override;
    void WriteDefaults() override;
};
