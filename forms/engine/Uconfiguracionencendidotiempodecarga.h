#pragma once
// Coil dwell: the base charge time (VCNF 70, microseconds) and three corrections in
// milliseconds over battery voltage, engine speed and load, each a sixteen-point
// curve in a row of map slot 2.  The applied dwell and a ball per curve follow the
// engine live.

#include <memory>

#include "config/Register.h"
#include "forms/common/ConfigForm.h"
#include "forms/common/CurveEditor.h"

class TGGraficoXYBMP;
class TspSkinGEdit;

class TFConfiguracionEncendidoTiempoDeCarga : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionEncendidoTiempoDeCarga();
    void FormActivate(QObject* sender) override;

    // In the order they load.  The control names of the speed and load curves speak
    // of air and coolant temperature; the device never changed them.
    enum Curve { cVbat, cSpeed, cLoad };

    ui::Slider* SS_VCNF_IGNITION_LOAD_TIME = nullptr;
    TspSkinGEdit* GE_VCNF_IGNITION_LOAD_TIME = nullptr;
    TspSkinGEdit* GE_VCID2_IGNITION_LOAD_TIME = nullptr;

    ui::Panel* SP_COOLANT = nullptr;
    TGGraficoXYBMP* GC_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::UpDown* UD_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::FloatSpinEdit* SE_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::Button* BT_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::Panel* SP_AIR = nullptr;
    TGGraficoXYBMP* GC_AIRTEMPERATURECORRECTION = nullptr;
    ui::UpDown* UD_AIRTEMPERATURECORRECTION = nullptr;
    ui::FloatSpinEdit* SE_AIRTEMPERATURECORRECTION = nullptr;
    ui::Button* BT_AIRTEMPERATURECORRECTION = nullptr;
    ui::Panel* SP_VBAT = nullptr;
    TGGraficoXYBMP* GC_VBATCORRECTION = nullptr;
    ui::UpDown* UD_VBATCORRECTION = nullptr;
    ui::FloatSpinEdit* SE_VBATCORRECTION = nullptr;
    ui::Button* BT_VBATCORRECTION = nullptr;

    std::unique_ptr<forms::CurveEditor> Curves;
    // Refilled by every load from VCNF 23 and 26.
    map_axes_t Axes{};
    // A count shows as count x DwellMultiplier / DwellDivisor ms.
    double DwellMultiplier = 1.0;
    double DwellDivisor = 10.0;

    void LoadControls() override;
    void ResetEditors() override;
    void WriteDefaults() override;
    void ShowLiveValues() override;
    void HideLiveValues() override;

private:
    void ownFonts();
};
