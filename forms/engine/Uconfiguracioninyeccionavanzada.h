#pragma once
// The finer points of fuel injection: the fuel maps' calibration mode, the injection
// mode of each rail, a time offset and a trim per injector, the injection advance of
// each rail and, in the extended view, peak-and-hold drive and the injector-curve
// compensation.

#include "forms/common/ConfigForm.h"

class TspSkinGEdit;

class TFConfiguracionInyeccionAvanzada : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionInyeccionAvanzada();

    static constexpr int kMinHeight = 458, kMaxHeight = 656, kWidth = 571;

    ui::ComboBox* CB_InjectionMode = nullptr;
    ui::RadioGroup* RG_PULSES_PER_CYLINDER = nullptr;
    ui::RadioGroup* RG_PULSES_PER_CYLINDER_2 = nullptr;

    ui::TabControl* TAB_COMPENSATIONS = nullptr;
    ui::Panel* PanelTimes = nullptr;
    ui::Panel* PanelPercentages = nullptr;
    ui::Label* LL_VCNF_INJECTION_OFFSET[8] = {};
    ui::Slider* SS_VCNF_INJECTION_OFFSET[8] = {};
    TspSkinGEdit* GE_VCNF_INJECTION_OFFSET[8] = {};
    ui::Label* LL_PERCENTAGE[8] = {};
    ui::Slider* SS_PERCENTAGE[8] = {};
    TspSkinGEdit* GE_PERCENTAGE[8] = {};

    ui::GroupBox* spSkinGroupBox2 = nullptr;
    ui::SpinEdit* SE_initial_advance_1 = nullptr;
    ui::SpinEdit* SE_initial_advance_2 = nullptr;
    ui::CheckBox* CB_rail_1_advance_injection_time = nullptr;

    // Peak-and-hold of rail 1 and rail 2, index 0 and 1.
    ui::GroupBox* RG_PEAK_AND_HOLD[2] = {};
    ui::CheckBox* RB_PEAK_AND_HOLD[2] = {};
    ui::FloatSpinEdit* SE_VCNF2_RAIL_PEAK[2] = {};
    ui::FloatSpinEdit* SE_VCNF2_RAIL_RELEASE[2] = {};
    ui::SpinEdit* SE_VCNF2_RAIL_PWM[2] = {};

    ui::GroupBox* GB_COMPENSACION = nullptr;
    ui::SpinEdit* SE_VCNF2_FUEL_COMPENSATION_slope = nullptr;
    ui::SpinEdit* SE_VCNF2_FUEL_COMPENSATION_attenuation = nullptr;

    ui::CheckBox* CB_additional_compensation_for_rail_1_enabled = nullptr;
    ui::CheckBox* CB_additional_compensation_for_rail_2_enabled = nullptr;

    // Hold duty word (on share in the low byte, off share in the high byte) and percent.
    static int PwmFromRegister(int16_t word);
    static int16_t PwmToRegister(int percent);

    void LoadControls() override;

    void FormActivate(QObject* sender) override;
    // The height rule of the two views; `height` is the one asked for.
    void FormResize(int height);
    void spSkinGroupBox2DblClick(QObject* sender);
    void RB_PEAK_AND_HOLDClick(int rail);

    bool ExtendedShown() const;

private:
    void LabelInjectorColumns(int r1, int r2);
    void UpdateRail2Controls(int r2);
    void loadPeakAndHold(int rail);
    bool peakAndHoldUsable(int rail) const;
    bool peakAndHoldStored(int rail) const;
    void clearUnusablePeakAndHold(int rail);
    static int holdPercent(int word);
    static int holdWord(int percent);
    void setExtendedVisible(bool on);
    void placeButtons(int height);
};
