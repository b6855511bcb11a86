#pragma once
// The input filters form: the filter constants the engine unit applies to its input
// signals (the input-filter record) and the cam-position signal filter (VCNF2 51).

#include "forms/common/ConfigForm.h"

namespace filtros {

// The RPM filter stores 255 for a filter of 0.
int camFilterStored(int shown);
int camFilterShown(int stored);

} // namespace filtros

class TFConfiguracionAvanzadaFiltros : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionAvanzadaFiltros();

    ui::ComboBox* SE_map;
    ui::SpinEdit* SE_tps;
    ui::SpinEdit* SE_air;
    ui::SpinEdit* SE_coolant;
    ui::SpinEdit* SE_lambda;
    ui::SpinEdit* SS_VCNF2_CMP_FILTER;
    ui::SpinEdit* SE_fuel_pressure;
    ui::SpinEdit* SE_oil_pressure;
    ui::SpinEdit* SE_wastegate_pressure;
    ui::SpinEdit* SE_exhaust_pressure;
    ui::SpinEdit* SE_traction_speed_sensor_1;
    ui::SpinEdit* SE_traction_speed_sensor_2;
    ui::SpinEdit* SE_free_speed_sensor;
    ui::SpinEdit* SE_additional_rpm_sensor;
    void WriteDefaults() override;
};

// FConfiguracionAvanzadaFiltros: forms/common/Forms.h.
