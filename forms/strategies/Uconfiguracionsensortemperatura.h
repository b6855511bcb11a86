#pragma once
// The temperature sensor table form: seven voltage / temperature points of the
// coolant or the intake-air sensor, as a grid and a curve, with the sensor's live
// voltage and temperature.  One class, two instances: the one held by
// FConfiguracionSensorTemperaturaG edits the air table, any other the coolant table.

#include "components/GSerie.h"
#include "config/RecordTypes.h"
#include "forms/common/ConfigForm.h"
#include "ui/Gauges.h"
#include "ui/Grid.h"

class TGGraficoXYBMP;
class TspSkinGEdit;

namespace temperatura {

// A typed cell's value brought into the table: volts to mV within 0-6000, degrees
// within -40..250, truncated toward zero.  False for text that is not a number.
bool storeVoltageCell(temperature_table_t& table, int point, const QString& text);
bool storeTemperatureCell(temperature_table_t& table, int point, const QString& text);

} // namespace temperatura

class TFConfiguracionSensorTemperaturaA : public forms::ConfigForm {
    Q_OBJECT
public:
    TFConfiguracionSensorTemperaturaA();

    ui::Grid* SG_T_VS_V = nullptr;
    TGGraficoXYBMP* GC_T_VS_V = nullptr;
    TspSkinGEdit* GE_VOLTAGE = nullptr;
    ui::TiThermometer* SG_VOLTAGE = nullptr;
    TspSkinGEdit* GE_TEMP = nullptr;
    ui::TiThermometer* SG_TEMP = nullptr;

    TPunto curvePoints[7];

    // The air table's instance.
    bool IsAir() const;
    void ReadTable(temperature_table_t& table) const;
    void WriteTable(const temperature_table_t& table);

    void LoadControls() override { LoadTable(); }
    void ShowLiveValues() override;
    void HideLiveValues() override { ClearLiveValues(); }
    void WriteDefaults() override;
    void SkinChanged() override;

    void SetupTable();
    void LoadTable();
    void LoadGrid();
    void LoadCurve();
    void ClearLiveValues();
    void SG_T_VS_VSetEditText(int col, int row, const QString& text);

protected:
    void InitControls() override { SetupTable(); }
};

// FConfiguracionSensorTemperaturaA, FConfiguracionSensorTemperaturaG: forms/common/Forms.h.
