#pragma once
// Fuel corrections in percent over coolant temperature, intake-air temperature and
// battery voltage: three sixteen-point curves in map slot 2, rows 0 to 2.

#include <memory>

#include "forms/common/ConfigForm.h"
#include "forms/common/CurveEditor.h"

class TGGraficoXYBMP;

class TFConfiguracionInyeccionAdicional : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionInyeccionAdicional();
    void FormActivate(QObject* sender) override;

    // The curves in the editor, in the order they are added.
    enum Curve { cVbat, cAir, cCoolant };

    ui::Panel* SP_COOLANT = nullptr;
    ui::Panel* SP_AIR = nullptr;
    ui::Panel* SP_VBAT = nullptr;
    TGGraficoXYBMP* GC_VBATCORRECTION = nullptr;
    ui::UpDown* UD_VBATCORRECTION = nullptr;
    ui::FloatSpinEdit* SE_VBATCORRECTION = nullptr;
    ui::Button* BT_VBATCORRECTION = nullptr;
    TGGraficoXYBMP* GC_AIRTEMPERATURECORRECTION = nullptr;
    ui::UpDown* UD_AIRTEMPERATURECORRECTION = nullptr;
    ui::FloatSpinEdit* SE_AIRTEMPERATURECORRECTION = nullptr;
    ui::Button* BT_AIRTEMPERATURECORRECTION = nullptr;
    TGGraficoXYBMP* GC_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::UpDown* UD_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::FloatSpinEdit* SE_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::Button* BT_COOLANTTEMPERATURECORRECTION = nullptr;

    std::unique_ptr<forms::CurveEditor> Curves;

    void LoadControls() override;
    void ResetEditors() override;
    void WriteDefaults() override;
    void ShowLiveValues() override;
    void HideLiveValues() override;
};
