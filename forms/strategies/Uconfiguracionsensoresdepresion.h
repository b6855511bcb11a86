#pragma once
// The pressure sensors form: the calibration of the oil, fuel, wastegate and exhaust
// pressure sensors and their live pressure and voltage.

#include <cstdint>

#include "config/RecordTypes.h"
#include "forms/common/ConfigForm.h"

class TspSkinGEdit;

namespace presion {

enum Sensor { Oil, Fuel, Wastegate, Exhaust, SensorCount };

// Word 0 of a record: unit in bits 0-2, full range x 10 in bits 3-15.
uint16_t firstWord(const pressure_sensor_config_t& r);
void setFirstWord(pressure_sensor_config_t& r, uint16_t w);

// The record after picking unit item `item`; percent replaces the whole calibration.
pressure_sensor_config_t withUnit(pressure_sensor_config_t r, int item);

} // namespace presion

class TFConfiguracionSensoresDePresion : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionSensoresDePresion();

    // One group's controls; `OIL`, `FUEL`, `WGATE` or `EXHAUST` in their names.
    struct Group {
        ui::GroupBox* GB = nullptr;
        ui::RadioGroup* RG_unit = nullptr;
        ui::Label* L_SU_NONE = nullptr;
        ui::Label* L_SU_PSI = nullptr;
        ui::Label* L_SU_BAR = nullptr;
        ui::Label* L_mvAtFS = nullptr;
        ui::Label* L_mvAt0 = nullptr;
        ui::FloatSpinEdit* SE_fullRange = nullptr;
        ui::SpinEdit* SE_mvAtFS = nullptr; // millivolts, as their captions say
        ui::SpinEdit* SE_mvAt0 = nullptr;
        TspSkinGEdit* GE_PRESSURE = nullptr;
        TspSkinGEdit* GE_SENSOR_VOLTAGE = nullptr;
    };
    Group Groups[presion::SensorCount];

    void LoadControls() override { LoadSettings(); }
    void ShowLiveValues() override;
    void HideLiveValues() override { ClearLiveValues(); }

    void LoadSettings();
    void LoadSensor(int sensor);
    void ClearLiveValues();
    void Timer1Timer(QObject* sender) override;

    // The record as stored.
    pressure_sensor_config_t Read(int sensor) const;

private:
    // Each group's bound unit, range and voltages.
    const forms::Binding* unit_[presion::SensorCount] = {};
    const forms::Binding* calibration_[presion::SensorCount][3] = {};
};

// FConfiguracionSensoresDePresion: forms/common/Forms.h.
