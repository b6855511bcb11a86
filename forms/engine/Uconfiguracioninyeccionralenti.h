#pragma once
// Idle: the speed, MAP and TPS limits under which the engine counts as idling, a fixed
// injection time there, and the ignition compensation that holds a target idle speed.
// Each activation also checks that the injector counts of both rails fit the cylinders.

#include <array>
#include <cstddef>
#include <cstdint>

#include "forms/common/ConfigForm.h"

class TspSkinGEdit;

// Row 9 of map slot 2, checked and written by the form itself: the members lie at their
// offsets, little-endian, and the check byte follows them.
struct idle_ignition_config_t {
    uint16_t rpmTarget = 0;          // below 400 the compensation is off
    int16_t lowerAdvanceLimit = 0;   // 0.1 degree, stored negative
    int16_t upperAdvanceLimit = 0;   // 0.1 degree
    int16_t compensationSpeed = 0;   // 0.1 degree per second
    std::array<uint8_t, 7> unused{}; // kept as read
};
static_assert(offsetof(idle_ignition_config_t, unused) == 8);

class TFConfiguracionInyeccionRalenti : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionInyeccionRalenti();
    void FormActivate(QObject* sender) override;

    ui::GroupBox* GB_IDLE_LIMITS = nullptr;
    ui::Slider* SS_VCNF2_IDLE_RPM_LIMIT_LOW = nullptr;
    TspSkinGEdit* GE_VCNF2_IDLE_RPM_LIMIT_LOW = nullptr;
    ui::Slider* SS_VCNF2_IDLE_RPM_LIMIT_HIGH = nullptr;
    TspSkinGEdit* GE_VCNF2_IDLE_RPM_LIMIT_HIGH = nullptr;
    ui::Slider* SS_VCNF2_IDLE_MAP_LIMIT_HIGH = nullptr;
    TspSkinGEdit* GE_VCNF2_IDLE_MAP_LIMIT_HIGH = nullptr;
    ui::Slider* SS_VCNF2_IDLE_TPS_LIMIT_HIGH = nullptr;
    TspSkinGEdit* GE_VCNF2_IDLE_TPS_LIMIT_HIGH = nullptr;
    ui::GroupBox* GB_IDLE_INJECTION = nullptr;
    ui::CheckBox* CB_ENABLE_TIN = nullptr;
    ui::Slider* SS_VCNF2_IDLE_INJECTION_TIME = nullptr;
    TspSkinGEdit* GE_VCNF2_IDLE_INJECTION_TIME = nullptr;
    ui::GroupBox* GB_IDLE_IGNITION = nullptr;
    ui::CheckBox* CB_ENABLE_ADV = nullptr;
    ui::Slider* SS_rpmTarget = nullptr;
    TspSkinGEdit* GE_rpmTarget = nullptr;
    ui::Slider* SS_lowerAdvanceLimit = nullptr;
    TspSkinGEdit* GE_lowerAdvanceLimit = nullptr;
    ui::Slider* SS_compensationSpeed = nullptr;
    TspSkinGEdit* GE_compensationSpeed = nullptr;

    // Offers to correct the injector count of each rail that does not fit the cylinders.
    void CheckInjectorCounts();
    // Whether `injectors` on one rail fit `cylinders`, and the count offered instead.
    static bool InjectorCountConsistent(int cylinders, int injectors);
    static int CorrectedInjectorCount(int cylinders);

    void LoadControls() override;

private:
    bool compensationOn() const;
    void showSwitchedValues();
};
