#pragma once
// The power-shift form (an engine-unit strategy): activation, thresholds, how
// injection and advance are treated during a shift, and per-gear values for gears
// 1-7, of which 1-5 are shown and 6-7 follow gear 5.

#include "forms/common/ConfigForm.h"
#include "forms/strategies/DragRacing.h"

class TspSkinGEdit;

namespace powershift {

constexpr int kGears = 7;
// Stores the advance treatment of item `item` of "En Avance Aplicar:" (item 0 cuts the
// ignition).
void setAdvanceItem(Configuration& c, int item);
// The item that shows the advance treatment.
int advanceItemOf(const Configuration& c);
// The per-gear bytes a gear's edit stores: gear 5 (n = 4) stands for gears 5-7.
int lastGearWritten(int n);
// The advance's range in the chosen treatment; false for the ignition cut and "Ninguno".
bool advanceRangeOf(const Configuration& c, drag::AdvanceRange& range);

} // namespace powershift

class TFConfiguracionControlesPowerShiftNitro : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionControlesPowerShiftNitro();

    ui::GroupBox* GBPowerShiftControl;
    ui::ComboBox* CB_POWERSHIFT_inputSelector;
    ui::Slider* SS_POWERSHIFT_lower_limit_rpm;
    TspSkinGEdit* GE_POWERSHIFT_lower_limit_rpm;
    ui::Slider* SS_PS_freeRPMDelta;
    TspSkinGEdit* GE_PS_freeRPMDelta;
    ui::Label* LL_POWERSHIFT_duration;
    ui::Slider* SS_POWERSHIFT_duration;
    TspSkinGEdit* GE_POWERSHIFT_duration;
    ui::RadioGroup* GB_InjectionMode;
    ui::RadioGroup* GB_advanceMode;
    // GB_GEAR_12, GB_GEAR_23, spSkinGroupBox2 .. spSkinGroupBox6 (gears 1-7)
    ui::GroupBox* GearGroups[powershift::kGears];
    ui::SpinEdit* SE_duration[powershift::kGears];
    ui::FloatSpinEdit* SE_filter_time[powershift::kGears];
    ui::SpinEdit* SE_powerReduction[powershift::kGears];
    ui::FloatSpinEdit* SE_fuelCompensation[powershift::kGears];
    ui::FloatSpinEdit* SE_advanceLimit[powershift::kGears];

    void LoadControls() override;
    void GB_advanceModeClick(QObject* sender);

private:
    // A gear's five edits; gear 5's stands for gears 5-7.
    struct GearBindings {
        forms::Binding *duration, *minimumTime, *powerReduction, *fuelCompensation, *advance;
    };
    GearBindings gear_[powershift::kGears]{};
    forms::Binding *on_ = nullptr, *fromRpm_ = nullptr, *duration_ = nullptr, *freeDrop_ = nullptr,
                   *injectionMode_ = nullptr;
    void bindGear(int n);
    bool minimumTimes() const;
    // Edits the strategy's words (edit guard first) and loads the form again.
    void editWords(const std::function<void()>& change);
};

// FConfiguracionControlesPowerShiftNitro: forms/common/Forms.h.
