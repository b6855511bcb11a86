#pragma once
// Complementary fuel: one sixteen-point correction in percent (map slot 2 row 5) over
// MAP or TPS, whichever the engine's load type leaves free.

#include <memory>

#include "forms/common/ConfigForm.h"
#include "forms/common/CurveEditor.h"

class TGGraficoXYBMP;

class TFConfiguracionInyeccionComplementaria : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionInyeccionComplementaria();
    void FormActivate(QObject* sender) override;

    enum class Axis { Tps, Map };

    ui::Panel* spSkinPanel1 = nullptr;
    TGGraficoXYBMP* GC_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::UpDown* UD_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::FloatSpinEdit* SE_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::Button* BT_COOLANTTEMPERATURECORRECTION = nullptr;

    std::unique_ptr<forms::CurveEditor> Curves;
    // Chosen at every load from the load type; the live routine reads it.
    Axis CurveAxis = Axis::Map;

    // The axis the curve is drawn on for a load type (bits 12-15 of VCNF word 26).
    static Axis AxisForLoadType(int loadType);

    void LoadControls() override;
    void ResetEditors() override;
    void WriteDefaults() override;
    void ShowLiveValues() override;
    void HideLiveValues() override;
};
