#pragma once
// Cranking: the speed up to which the engine counts as cranking, the injection time
// and the first pulse over engine temperature, and a fixed advance while cranking.

#include <memory>

#include "forms/common/ConfigForm.h"
#include "forms/common/CurveEditor.h"

class TGGraficoXYBMP;
class TspSkinGEdit;

class TFConfiguracionEnArranque : public forms::ConfigForm {
public:
    TFConfiguracionEnArranque();
    void FormActivate(QObject* sender) override;

    // Injection time (row 3) on the AIR controls, first pulse (row 4) on the COOLANT ones.
    enum Curve { cInjection, cFirstPulse };

    ui::GroupBox* GBEquipamiento = nullptr;
    ui::CheckBox* CB_ENABLE = nullptr;
    ui::Slider* SS_VCNF_CRANKING_RPM_LIMIT = nullptr;
    TspSkinGEdit* GE_VCNF_CRANKING_RPM_LIMIT = nullptr;
    ui::CheckBox* CB_advance_at_cranking = nullptr;
    ui::Slider* SS_advance_at_cranking = nullptr;
    TspSkinGEdit* GE_advance_at_cranking = nullptr;
    ui::Panel* SP_COOLANT = nullptr;
    ui::Panel* SP_AIR = nullptr;
    TGGraficoXYBMP* GC_AIRTEMPERATURECORRECTION = nullptr;
    ui::UpDown* UD_AIRTEMPERATURECORRECTION = nullptr;
    ui::FloatSpinEdit* SE_AIRTEMPERATURECORRECTION = nullptr;
    ui::Button* BT_AIRTEMPERATURECORRECTION = nullptr;
    TGGraficoXYBMP* GC_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::UpDown* UD_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::FloatSpinEdit* SE_COOLANTTEMPERATURECORRECTION = nullptr;
    ui::Button* BT_COOLANTTEMPERATURECORRECTION = nullptr;

    std::unique_ptr<forms::CurveEditor> Curves;
    // The balls are held off while the cranking settings are off.
    bool LiveShown = false;

    void LoadControls() override;
    void ResetEditors() override;
    void WriteDefaults() override;
    void ShowLiveValues() override;
    void HideLiveValues() override;

    bool crankingOn() const;
    bool advanceOn() const;

private:
    void clearSelections();
};
