#include "forms/strategies/Uconfiguracionavanzadafiltros.h"

#include "config/Configuration.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/Forms.h"
#include "forms/strategies/DragRacing.h"

namespace filtros {

int camFilterStored(int shown) { return shown == 0 ? 255 : shown; }

int camFilterShown(int stored) { return stored == 255 ? 0 : stored; }

} // namespace filtros

namespace {

forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Ecu,
            .refreshWhileActive = forms::RefreshWhileActive::Reload,
            .closing = forms::ClosingStyle::Direct,
            .guardedDefaults = true};
}

} // namespace

TFConfiguracionAvanzadaFiltros::TFConfiguracionAvanzadaFiltros()
    : ConfigForm("FConfiguracionAvanzadaFiltros", frameSettings())
{
    SetCaption("Configuración Avanzada - Filtros Señales de Entrada");
    SetClientSize(740, 300);
    Position = ui::FormPosition::ScreenCenter;
    setFixedSize(740, 300);
    struct Row {
        ui::SpinEdit** spin;
        const char* name;
        const char* caption;
        int min, max, step, value;
    };
    const Row rows[] = {
        {&SE_tps, "SE_tps", "Filtrado señal de TPS [ms]", 2, 50, 2, 10},
        {&SE_air, "SE_air", "Filtrado señal de Temperatura de Aire  [ms]", 20, 1000, 5, 20},
        {&SE_coolant, "SE_coolant", "Filtrado señal de Temperatura del Motor  [ms]", 20, 1000, 5, 20},
        // Up to 100 ms: the defaults button stores 100 ms.
        {&SE_lambda, "SE_lambda", "Filtrado señal de Sonda Lambda  [ms]", 6, 100, 2, 10},
        {&SS_VCNF2_CMP_FILTER, "SS_VCNF2_CMP_FILTER", "Filtrado señal de RPM [ms]", 0, 200, 1, 1},
        // From 0: the unit's record holds 0 in the fuel and oil pressure and the pulse
        // filters until one is set, and a box from 10 or 1 would show a value not stored.
        {&SE_fuel_pressure, "SE_fuel_pressure", "Filtrado señal Presión de Combustible  [ms]", 0, 200, 2, 10},
        {&SE_oil_pressure, "SE_oil_pressure", "Filtrado señal Presión de Aceite  [ms]", 0, 200, 2, 10},
        {&SE_wastegate_pressure, "SE_wastegate_pressure", "Filtrado señal Presión de la Wastegate  [ms]", 10, 200, 2,
         10},
        {&SE_exhaust_pressure, "SE_exhaust_pressure", "Filtrado señal Presión de Escape  [ms]", 10, 200, 2, 10},
        {&SE_traction_speed_sensor_1, "SE_traction_speed_sensor_1",
         "Filtrado Sensor de Velocidad Eje Tractor 1 [pulsos]", 0, 64, 2, 10},
        {&SE_traction_speed_sensor_2, "SE_traction_speed_sensor_2",
         "Filtrado Sensor de Velocidad Eje Tractor 2 [pulsos]", 0, 64, 2, 10},
        {&SE_free_speed_sensor, "SE_free_speed_sensor", "Filtrado Sensor de Velocidad Eje Libre [pulsos]", 0, 64, 2,
         10},
        {&SE_additional_rpm_sensor, "SE_additional_rpm_sensor", "Filtrado Sensores de RPM Adiicionales [pulsos]", 0,
         64, 2, 10},
    };
    // Two columns of seven rows; the MAP mode heads the left one.
    forms::label(this, "Filtrado señal de MAP", 10, 10, 218, 30, true);
    SE_map = new ui::ComboBox(this);
    SE_map->setObjectName("SE_map");
    QStringList modes{"Minimo en Vuelta", "Promedio 1 V.", "Promedio 2 V."};
    for (int i = 3; i <= 25; ++i)
        modes << QString("%1 ms").arg(2 * i);
    SE_map->SetItems(modes);
    // Wider than the boxes below it so its longest mode shows whole.
    SE_map->SetBounds(232, 13, 130, 24);
    int i = 1;
    for (const Row& r : rows) {
        const int column = i / 7, line = i % 7;
        const int x = 10 + column * 370, y = 10 + line * 36;
        forms::label(this, r.caption, x, y, 236, 32, true);
        auto* e = new ui::SpinEdit(this, r.min, r.max, r.value);
        e->setObjectName(r.name);
        e->SetIncrement(r.step);
        // One write per entered value, not one per keystroke.
        e->setKeyboardTracking(false);
        e->SetBounds(x + 240, y + 4, 110, 24);
        *r.spin = e;
        ++i;
    }

    using namespace fields;
    Bind(SE_map, FilterMap);
    Bind(SE_tps, FilterTps);
    Bind(SE_air, FilterAir);
    Bind(SE_coolant, FilterCoolant);
    Bind(SE_lambda, FilterLambda);
    Bind(SE_wastegate_pressure, FilterWastegatePressure);
    Bind(SE_exhaust_pressure, FilterExhaustPressure);
    Bind(SE_fuel_pressure, FilterFuelPressure);
    Bind(SE_oil_pressure, FilterOilPressure);
    Bind(SE_traction_speed_sensor_1, FilterTractionSpeed1);
    Bind(SE_traction_speed_sensor_2, FilterTractionSpeed2);
    Bind(SE_free_speed_sensor, FilterFreeSpeed);
    Bind(SE_additional_rpm_sensor, FilterAdditionalRpm);
    // 0 shown: the filter off, stored 255.
    Bind(SS_VCNF2_CMP_FILTER, FilterCam).Through(filtros::camFilterShown, filtros::camFilterStored);

    // OK, "Valores por Defecto", "Descartar Cambios" and Cancel along the bottom.
    CreateButtons(btOk, 10, 264, 96, 28);
    CreateButtons(btDefaults, 330, 264, 150, 28);
    CreateButtons(btRestore, 488, 264, 140, 28);
    CreateButtons(btCancel, 740 - 10 - 96, 264, 96, 28);
    FormCreate();
}

void TFConfiguracionAvanzadaFiltros::WriteDefaults()
{
    using namespace fields;
    // "20 ms", 50 ms, 500 ms, 500 ms and 100 ms, in one write of the record.
    setTogether(*Config, {{FilterMap, 10}, {FilterTps, 25}, {FilterAir, 100}, {FilterCoolant, 100}, {FilterLambda, 50}});
}

static const FormRegistration registration("FConfiguracionAvanzadaFiltros", &FConfiguracionAvanzadaFiltros,
                                           [] { return new TFConfiguracionAvanzadaFiltros; });
