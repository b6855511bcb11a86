/*
 * Edits a table of seven voltage and temperature points through a grid, draws it as a curve and
 * shows the sensor's live readings beside it. IsAir decides which of two tables an instance works
 * on, and ReadTable and WriteTable carry the table traffic with the configuration. A typed cell
 * goes to SG_T_VS_VSetEditText, which reads the table, changes one value, writes the table back
 * and reloads the grid, plus the curve when something was stored. Grid and curve are refilled from
 * the configuration at each load, so the controls are never the source of the data.
 */
#include "forms/strategies/Uconfiguracionsensortemperatura.h"

#include <algorithm>
#include <cmath>

#include "components/GEdit.h"
#include "components/GGraficoXYBMP.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "forms/common/Scale.h"
#include "platform/Gvar.h"
#include "ui/FloatFormat.h"
#include "ui/Skin.h"

static const FormRegistration coolantRegistration("FConfiguracionSensorTemperaturaA",
                                                  &FConfiguracionSensorTemperaturaA,
                                                  [] { return new TFConfiguracionSensorTemperaturaA; });
// The same class under the air table's global; its window takes that name too.
static const FormRegistration airRegistration("FConfiguracionSensorTemperaturaG", &FConfiguracionSensorTemperaturaG, [] {
    auto* f = new TFConfiguracionSensorTemperaturaA;
    // The constructor passes the coolant form's name for both instances, so the air one is renamed
    // here, after construction.
    f->setObjectName(QStringLiteral("FConfiguracionSensorTemperaturaG"));
    return f;
});

namespace temperatura {

namespace {

// Blanks around the number are trimmed first, so " 1.5 " is accepted like "1.5".
bool number(const QString& text, double& value) { return TryStrToFloat(text.trimmed(), value); }

} // namespace

// Changes one point in the caller's copy of the table and leaves that copy untouched when it
// returns false. For example 1.2345 V becomes 1234.5 and is stored as 1234 mV.
bool storeVoltageCell(temperature_table_t& table, int point, const QString& text)
{
    double v = 0;
    if (point < 0 || point > 6 || !number(text, v))
        return false;
    // Clamping comes before the scaling, so 7.5 V ends as 6000 mV and the count always fits the
    // unsigned 16-bit field.
    v = std::clamp(v, 0.0, 6.0);
    table.points[point].voltage = uint16_t(forms::toStoredCount(v * 1000));
    return true;
}

// Works like storeVoltageCell but in whole degrees: 36.9 is stored as 36, -3.7 as -3, and -60 is
// first raised to -40.
bool storeTemperatureCell(temperature_table_t& table, int point, const QString& text)
{
    double v = 0;
    if (point < 0 || point > 6 || !number(text, v))
        return false;
    v = std::clamp(v, -40.0, 250.0);
    table.points[point].temperature = int16_t(forms::toStoredCount(v));
    // The cast is signed because the range reaches below zero.
    return true;
}

} // namespace temperatura

namespace {

forms::FrameSettings settings()
{
    return {.station = forms::FrameStation::Ecu,
            .refreshWhileActive = forms::RefreshWhileActive::Reload,
            .closing = forms::ClosingStyle::Direct,
            .hideLive = forms::HideLive::Once,
            .activation = forms::ActivationOnLine::Keep,
            // "Valores por Defecto" asks the edit guard first.
            .guardedDefaults = true};
}

} // namespace

TFConfiguracionSensorTemperaturaA::TFConfiguracionSensorTemperaturaA()
    : ConfigForm("FConfiguracionSensorTemperaturaA", settings())
{
    SetCaption(QStringLiteral("Configuración Tabla Temperatura Vs Tensión"));
    SetClientSize(820, 334);
    setFixedSize(820, 334);

    // Two columns by eight rows: row 0 holds the headings and rows 1 to 7 the points 0 to 6, which
    // is why the code below keeps adding or subtracting 1.
    SG_T_VS_V = new ui::Grid(this, 2, 8);
    SG_T_VS_V->setObjectName("SG_T_VS_V");
    SG_T_VS_V->SetFixedCols(0);
    SG_T_VS_V->SetFixedRows(1);
    SG_T_VS_V->SetColWidth(0, 72);
    SG_T_VS_V->SetColWidth(1, 89);
    SG_T_VS_V->SetDefaultRowHeight(20);
    SG_T_VS_V->SetBounds(8, 8, 163, 168);
    SG_T_VS_V->SetEditing(true);
    SG_T_VS_V->OnSetEditText = [this](QObject*, int col, int row, const QString& text) {
        SG_T_VS_VSetEditText(col, row, text);
    };

    forms::label(this, QStringLiteral("Medición de Tensión [V]"), 8, 184, 164, 20);
    GE_VOLTAGE = forms::valueDisplay(this, "GE_VOLTAGE", 8, 204, 163, 32, {.digits = 3});
    SG_VOLTAGE = new ui::TiThermometer(this, Qt::Horizontal);
    SG_VOLTAGE->setObjectName("SG_VOLTAGE");
    SG_VOLTAGE->SetBounds(8, 242, 163, 40);
    SG_VOLTAGE->SetPositionMin(0);
    SG_VOLTAGE->SetPositionMax(5);
    // Six major ticks over 0 to 5 V put one on each volt.
    SG_VOLTAGE->SetTickMajorCount(6);
    SG_VOLTAGE->SetShowTickLabels(true);

    GC_T_VS_V = new TGGraficoXYBMP(this);
    GC_T_VS_V->setObjectName("GC_T_VS_V");
    GC_T_VS_V->SetBounds(180, 8, 460, 274);
    GC_T_VS_V->Lock();
    // Up to the 6 V a point may hold, so no stored point falls off the chart.
    GC_T_VS_V->SetEjes(1, 6);
    // Indexes 0 and 1 take the low and high ends of the voltage axis, 2 and 3 those of the
    // temperature axis.
    GC_T_VS_V->SetEjes(0, 0);
    GC_T_VS_V->SetEjeXDivisiones(6);
    GC_T_VS_V->SetTitulo(1, QStringLiteral("Tensión"));
    // Every temperature a cell accepts (-40 to 250 degrees) lies on the chart.
    GC_T_VS_V->SetEjes(3, 250);
    GC_T_VS_V->SetEjes(2, -50);
    // Six divisions of the 300 degrees from -50 to 250 give a grid line every 50 degrees.
    GC_T_VS_V->SetEjeYDivisiones(6);
    GC_T_VS_V->SetMargen(0, 10);
    GC_T_VS_V->SetMargen(1, 14);
    GC_T_VS_V->SetMargen(2, 10);
    GC_T_VS_V->SetMargen(3, 5);
    GC_T_VS_V->SetHabilitado(0, true);
    GC_T_VS_V->SetHabilitado(1, false);
    GC_T_VS_V->SetHabilitado(2, true);
    GC_T_VS_V->SetHabilitado(5, false);
    GC_T_VS_V->SetDigits(1);
    TGSerie& s = *GC_T_VS_V->Serie00;
    s.SetTitulo(QStringLiteral("[°C] Temperatura"));
    // The series has its own vertical range, which must stay equal to the chart's axis set above
    // or the curve would not match the scale beside it.
    s.SetEjeY(1, 250);
    s.SetEjeY(0, -50);
    const TPen pen(clRed, 3, psSolid);
    s.SetPen(&pen);
    const TPen markPen(clMaroon, 2, psSolid);
    s.SetPenMarca(&markPen);
    const TBrush markBrush(clMaroon, bsSolid);
    s.SetBrushMarca(&markBrush);
    s.SetRadioMarca(2);
    s.SetHabilitacion(0, true);
    s.SetHabilitacion(2, true);
    s.SetHabilitacion(3, true);
    s.SetHabilitacion(4, true);
    s.SetHabilitacion(5, true);
    s.SetDigits(0);
    GC_T_VS_V->Unlock();
    AddSkinnedChart(GC_T_VS_V);

    auto* tempLabel = forms::label(this, QStringLiteral("Medición de Temperatura [°C]"), 648, 8, 166, 20);
    tempLabel->SetWordWrap(true);
    tempLabel->SetHeight(36);
    GE_TEMP = forms::valueDisplay(this, "GE_TEMP", 648, 46, 120, 32, {.digits = 2});
    SG_TEMP = new ui::TiThermometer(this, Qt::Vertical);
    SG_TEMP->setObjectName("SG_TEMP");
    SG_TEMP->SetBounds(648, 84, 80, 198);
    SG_TEMP->SetPositionMin(-40);
    SG_TEMP->SetPositionMax(120);
    SG_TEMP->SetPosition(-40);
    // Nine major ticks from -40 to 120 fall 20 degrees apart.
    SG_TEMP->SetTickMajorCount(9);
    SG_TEMP->SetShowTickLabels(true);

    // The buttons have to exist before the lines below can move them, so this call comes first.
    CreateButtons(btAll, 8, 296);
    // OK on the right, the others beside it, as the other curve forms place them.
    SBAceptar->SetBounds(820 - 8 - 136, 296, 136, 28);
    // 820 - 2 * 144 gives x = 532, which leaves 8 pixels between this button and OK at x = 676.
    SBCancelar->SetBounds(820 - 2 * (8 + 136), 296, 136, 28);
    SBRestaurar->SetBounds(8, 296, 136, 28);
    SBResetMapa->SetBounds(8 + 136 + 8, 296, 136, 28);
    FormCreate();
}

// The answer depends on the global pointer, not on anything stored in the object. Until that
// global points to this instance it counts as the coolant form, so nothing that depends on the
// table may be decided in the constructor.
bool TFConfiguracionSensorTemperaturaA::IsAir() const { return this == FConfiguracionSensorTemperaturaG; }

// Must choose by the same test as WriteTable, since every edit reads with one and writes with the
// other.
void TFConfiguracionSensorTemperaturaA::ReadTable(temperature_table_t& table) const
{
    if (IsAir())
        Config->GetAirTemperatureTable(&table);
    else
        Config->GetCoolantTemperatureTable(&table);
}

void TFConfiguracionSensorTemperaturaA::WriteTable(const temperature_table_t& table)
{
    if (IsAir())
        Config->SetAirTemperatureTable(&table);
    else
        Config->SetCoolantTemperatureTable(&table);
}

// Sets up what does not depend on the table: the headings and the point array that LoadCurve fills
// later.
void TFConfiguracionSensorTemperaturaA::SetupTable()
{
    SG_T_VS_V->SetCell(0, 0, QStringLiteral("Tensión"));
    SG_T_VS_V->SetCell(1, 0, QStringLiteral("Temperatura"));
    GC_T_VS_V->Serie00->SetPuntos(curvePoints);
}

void TFConfiguracionSensorTemperaturaA::LoadTable()
{
    LoadGrid();
    LoadCurve();
}

// The caption is set here and not in the constructor because IsAir only gives the right answer
// once the global is assigned.
void TFConfiguracionSensorTemperaturaA::LoadGrid()
{
    SetCaption(IsAir() ? QStringLiteral("Sensor Temperatura de Admisión")
                       : QStringLiteral("Sensor Temperatura Refrigerante Motor"));
    temperature_table_t t{};
    ReadTable(t);
    for (int i = 0; i < 7; ++i) {
        // Millivolts are shown as volts with three decimals, so a stored 1234 reads 1.234 and no
        // stored digit is hidden.
        SG_T_VS_V->SetCell(0, i + 1, FloatToStrF(t.points[i].voltage * 0.001, ffFixed, 5, 3));
        SG_T_VS_V->SetCell(1, i + 1, QString::number(t.points[i].temperature));
    }
}

// Rebuilds the whole curve under the chart's lock, with voltage as x and temperature as y.
void TFConfiguracionSensorTemperaturaA::LoadCurve()
{
    temperature_table_t t{};
    ReadTable(t);
    TGSerie& s = *GC_T_VS_V->Serie00;
    GC_T_VS_V->Lock();
    // Without clearing first, each reload would add seven more points to those already in the
    // series.
    s.LimpiarSerie();
    s.SetHabilitacion(5, true);
    for (int i = 0; i < 7; ++i) {
        curvePoints[i] = TPunto{t.points[i].voltage * 0.001, double(t.points[i].temperature)};
        s.AgregarPunto(curvePoints[i]);
    }
    GC_T_VS_V->Unlock();
}

void TFConfiguracionSensorTemperaturaA::SG_T_VS_VSetEditText(int col, int row, const QString& text)
{
    // A refused edit returns before the table is read, so nothing is stored.
    if (!EditAllowed())
        return;
    // Row 0 is the heading; rows 1 to 7 become points 0 to 6 below.
    if (row < 1 || row > 7)
        return;
    // WriteTable replaces the whole table, so the stored one is read first to keep the other
    // thirteen values as they are.
    temperature_table_t t{};
    ReadTable(t);
    const bool stored = col == 0   ? temperatura::storeVoltageCell(t, row - 1, text)
                        : col == 1 ? temperatura::storeTemperatureCell(t, row - 1, text)
                                   : false;
    if (stored)
        WriteTable(t);
    // The cells and the curve show what is stored (clamped, in whole counts), not what
    // was typed; a text that is no number gives way to the stored value too.
    LoadGrid();
    if (stored)
        LoadCurve();
}

// Starts from the stored table, so whatever the defaults call leaves alone is written back
// unchanged.
void TFConfiguracionSensorTemperaturaA::WriteDefaults()
{
    temperature_table_t t{};
    ReadTable(t);
    Configuration::DefaultTemperatureTable(&t);
    WriteTable(t);
}

// IsAir picks the pair of live words, so each instance shows the sensor whose table it edits.
// Without a link the gauges and displays keep their last contents.
void TFConfiguracionSensorTemperaturaA::ShowLiveValues()
{
    FormLink* comm = Comm();
    if (!comm)
        return;
    using livewords::Id;
    const double volts = comm->liveValue(IsAir() ? Id::AirSensorVolts : Id::CoolantSensorVolts);
    const double degrees = comm->liveValue(IsAir() ? Id::AirTemperature : Id::CoolantTemperature);
    GE_VOLTAGE->SetVariable(TGVar(volts));
    GE_TEMP->SetVariable(TGVar(degrees));
    SG_VOLTAGE->SetPosition(volts);
    SG_TEMP->SetPosition(degrees);
}

void TFConfiguracionSensorTemperaturaA::ClearLiveValues()
{
    SG_VOLTAGE->SetPosition(0);
    SG_TEMP->SetPosition(0);
    GE_VOLTAGE->SetText(QString());
    GE_TEMP->SetText(QString());
}

void TFConfiguracionSensorTemperaturaA::SkinChanged()
{
    // A form without a host takes its colours from ui::skinData() instead.
    const ui::SkinColorSet& c = (Host ? *Host->spSkinData1 : ui::skinData()).SkinColors;
    // Repeats the constructor's sizes so that a skin change cannot leave others in place: eight
    // rows of 20 need 160 pixels of the 168.
    SG_T_VS_V->SetDefaultRowHeight(20);
    SG_T_VS_V->SetHeight(168);
    for (TspSkinGEdit* e : {GE_TEMP, GE_VOLTAGE}) {
        QFont f = e->font();
        f.setPointSize(15);
        e->setFont(f);
    }
    for (ui::TiThermometer* g : {SG_TEMP, SG_VOLTAGE}) {
        g->SetBackGroundColor(c.cBtnFace);
        g->SetIndicatorBackGroundColor(c.cBtnHighLight);
        g->SetTickLabelFontColor(c.cBtnText);
        g->SetTickMajorColor(c.cBtnText);
        g->SetTickMinorColor(c.cBtnText);
    }
}
