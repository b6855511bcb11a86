/*
 * Declares a form whose two chart panels are run by a single curve editor; the form itself holds
 * the controls and forwards its overrides to that editor.
 */
#pragma once
// Advance corrections in degrees over coolant and intake-air temperature: two
// sixteen-point curves in the checksummed advance-corrections record, read and
// written whole.

#include <memory>

#include "forms/common/ConfigForm.h"
#include "forms/common/CurveEditor.h"

class TGGraficoXYBMP;

class TFConfiguracionEncendidoCompensaciones : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionEncendidoCompensaciones();
    void FormActivate(QObject* sender) override;

    // Indices into Curves. They have to follow the order in which the constructor adds the curves,
    // so change both together.
    enum Curve { cCoolant, cAir };

    // The constructor fills these control pointers from the two panels it builds.
    ui::Panel* SP_COOLANT = nullptr;
    ui::Panel* SP_AIR = nullptr;
    TGGraficoXYBMP* GC_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::UpDown* UD_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::FloatSpinEdit* SE_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::Button* BT_COOLANTTEMPERATURECORRECTION = nullptr;
    TGGraficoXYBMP* GC_AIRTEMPERATURECORRECTION = nullptr;
    ui::UpDown* UD_AIRTEMPERATURECORRECTION = nullptr;
    ui::FloatSpinEdit* SE_AIRTEMPERATURECORRECTION = nullptr;
    ui::Button* BT_AIRTEMPERATURECORRECTION = nullptr;

    // Owned by the form and created in the constructor once the panels exist, since each curve's
    // spec comes from its panel.
    std::unique_ptr<forms::CurveEditor> Curves;

    void LoadControls() override;
    void ResetEditors() override;
    void WriteDefaults() override;
    void ShowLiveValues() override;
    void HideLiveValues() override;
};
