/*
 * Edits the calibration records of the pressure sensors and shows each sensor's live pressure and
 * voltage. The unit code in a record decides the rest: PSI and BAR open the range and voltage
 * fields for editing, while any other code shows fixed values. Edits go through bindings straight
 * to the records in Config, and a change of unit reloads that sensor's group. The timer follows
 * the link state, reloading the settings when the station comes on line and then refreshing the
 * live values on its ticks.
 */
#include "forms/strategies/Uconfiguracionsensoresdepresion.h"

#include <cstring>

#include "components/GEdit.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "config/NamedFields.h"
#include "platform/Gvar.h"

// Registered during static initialisation, so the form can be found by name without other code
// referring to its class.
static const FormRegistration registration("FConfiguracionSensoresDePresion", &FConfiguracionSensoresDePresion,
                                           [] { return new TFConfiguracionSensoresDePresion; });

namespace presion {

// Copies the record's first two bytes, which hold the unit code in the lowest three bits. `memcpy`
// reads them without breaking the aliasing rules that a pointer cast would.
uint16_t firstWord(const pressure_sensor_config_t& r)
{
    uint16_t w;
    std::memcpy(&w, &r, 2);
    return w;
}

void setFirstWord(pressure_sensor_config_t& r, uint16_t w) { std::memcpy(&r, &w, 2); }

// Works on a copy and returns it. Unit 0 replaces the range and both voltages: 0x1F40 is 1000
// shifted left by three, so the unit bits are 0 and the bits above hold 1000, the 100.0 % the form
// shows. Another unit changes just the three low bits, so going from PSI to BAR turns 0x1F41 into
// 0x1F42 and leaves the number unconverted.
pressure_sensor_config_t withUnit(pressure_sensor_config_t r, int item)
{
    const int unit = item & 7;
    if (unit == 0) {
        setFirstWord(r, 0x1F40);
        r.voltageAtZero = 250;
        r.voltageAtFullScale = 4750;
        return r;
    }
    setFirstWord(r, uint16_t((firstWord(r) & ~7u) | unsigned(unit)));
    return r;
}

} // namespace presion

using namespace presion;

namespace {

// Settings not named here keep the defaults of FrameSettings, and those that are named must follow
// its declaration order.
forms::FrameSettings settings()
{
    return {.station = forms::FrameStation::Ecu,
            .closing = forms::ClosingStyle::Direct,
            .hideLive = forms::HideLive::EveryOffLineTick,
            // Activation loads, so the first on-line tick does not load again.
            .activation = forms::ActivationOnLine::Set};
}

// What differs from one sensor to the next, so that a single loop can build the groups. `part`
// goes into the object names: "OIL" gives "RG_OIL_unit".
struct SensorText {
    const char* part;
    const char* group;
    const char* caption;
    livewords::Id pressure; // fuel: another reading for a sensor in bar
    livewords::Id volts;
};

// Indexed by the same sensor number as Groups and the records in Config, so the order of the rows
// must match; ShowLiveValues relies on Fuel being the fuel row.
const SensorText kSensors[SensorCount] = {
    {"OIL", "GB_OIL", "Sensor de Presión de Aceite", livewords::Id::OilPressure, livewords::Id::OilPressureVolts},
    {"FUEL", "GB_FUEL", "Sensor de Presión de Combustible (GC6 en RAN200, GA5 en RAN300/310/320)",
     livewords::Id::FuelPressure, livewords::Id::FuelPressureVolts},
    {"WGATE", "GB_WASTEGATE", "Sensor de Presión de la Wastegate", livewords::Id::WastegatePressure,
     livewords::Id::WastegatePressureVolts},
    {"EXHAUST", "GB_EXHAUST_PRESSURE", "Sensor de Presión de Escape", livewords::Id::ExhaustPressure,
     livewords::Id::ExhaustPressureVolts},
};

constexpr int kGroupW = 650, kGroupH = 128;

} // namespace

TFConfiguracionSensoresDePresion::TFConfiguracionSensoresDePresion()
    : ConfigForm("FConfiguracionSensoresDePresion", settings())
{
    SetCaption(QStringLiteral("Configuración de los sensores de Presión"));
    // A group takes 128 + 6 pixels of height, and the last 36 are for the buttons, which start at
    // the same 8 + SensorCount x 134 worked out below.
    const int width = kGroupW + 16, height = 8 + SensorCount * (kGroupH + 6) + 36;
    SetClientSize(width, height);
    Position = ui::FormPosition::ScreenCenter;
    setFixedSize(width, height);

    for (int k = 0; k < SensorCount; ++k) {
        const SensorText& t = kSensors[k];
        const QString part = QString::fromLatin1(t.part);
        Group& g = Groups[k];
        g.GB = new ui::GroupBox(this, QString::fromUtf8(t.caption));
        g.GB->setObjectName(QString::fromLatin1(t.group));
        g.GB->SetBounds(8, 6 + k * (kGroupH + 6), kGroupW, kGroupH);

        g.RG_unit = new ui::RadioGroup(g.GB, QStringLiteral("Unidad de Medición"),
                                       {QStringLiteral("[%] Porcentaje"), QStringLiteral("[PSI - lb/in]"),
                                        QStringLiteral("[BAR]")});
        g.RG_unit->setObjectName("RG_" + part + "_unit");
        g.RG_unit->SetBounds(8, 20, 160, 100);

        // The three range labels share one position, and LoadSensor makes exactly one of them
        // visible.
        g.L_SU_NONE =
            forms::label(g.GB, "L_" + part + "_SU_NONE", QStringLiteral("Rango del Sensor [%]"), 180, 24, 210, 22);
        g.L_SU_PSI =
            forms::label(g.GB, "L_" + part + "_SU_PSI", QStringLiteral("Rango del Sensor [PSI]"), 180, 24, 210, 22);
        g.L_SU_BAR =
            forms::label(g.GB, "L_" + part + "_SU_BAR", QStringLiteral("Rango del Sensor [BAR]"), 180, 24, 210, 22);
        g.L_mvAtFS = forms::label(g.GB, "L_" + part + "_mvAtFS", QStringLiteral("Tensión a Fondo de Escala [mV]"), 180,
                                  52, 210, 22);
        g.L_mvAt0 =
            forms::label(g.GB, "L_" + part + "_mvAt0", QStringLiteral("Tensión de Offset [mV]"), 180, 80, 210, 22);
        g.SE_fullRange = forms::floatSpinEdit(g.GB, "SE_" + part + "_fullRange", 394, 22, 84, 24, 0.0, 500.0, 1.0, 1);
        g.SE_mvAtFS = forms::spinEdit(g.GB, "SE_" + part + "_mvAtFS", 394, 50, 84, 24, 1000, 12000, 10);
        g.SE_mvAt0 = forms::spinEdit(g.GB, "SE_" + part + "_mvAt0", 394, 78, 84, 24, 0, 4000, 10);

        g.GE_PRESSURE = forms::valueDisplay(g.GB, "GE_" + part + "_PRESSURE", 494, 32, 80, 24,
                                            {.digits = 1, .text = QStringLiteral(" ")});
        g.GE_SENSOR_VOLTAGE = forms::valueDisplay(g.GB, "GE_" + part + "_SENSOR_VOLTAGE", 494, 66, 80, 24,
                                                  {.digits = 2, .text = QStringLiteral(" ")});
        forms::label(g.GB, "L_" + part + "_PRESSURE", QStringLiteral("Presión"), 582, 33, 60, 22);
        forms::label(g.GB, "L_" + part + "_SENSOR_VOLTAGE", QStringLiteral("Tensión"), 582, 67, 60, 22);

        // The unassigned codes show as percent.  No value is converted between units;
        // percent replaces the whole calibration.
        unit_[k] = &Bind(g.RG_unit, fields::member(fields::PressureSensorRecord[k], 0, 2).Bits(0, 3))
                        .Through([](int unit) { return unit == 1 || unit == 2 ? unit : 0; },
                                 [](int item) { return item; })
                        .After([this, k] { LoadSensor(k); });
        // The bytes are copied into a local record and back, so `record` need not be aligned for
        // the structure. The whole record is rewritten because percent also replaces the voltages,
        // which is why the binding reloads the group afterwards.
        Rewrites(*unit_[k], [](uint8_t* record, int item) {
            pressure_sensor_config_t r;
            std::memcpy(&r, record, sizeof r);
            r = withUnit(r, item);
            std::memcpy(record, &r, sizeof r);
        });
        // Only PSI and BAR take a calibration of their own: a sensor in percent, or in a
        // unit code without a meaning, shows the fixed 100.0 %, 4750 mV and 250 mV,
        // whatever its record holds.
        auto calibrated = [this, k] {
            // Reads the record afresh at each call, so the fields open or close with the unit now
            // in Config and not the one at construction.
            const int unit = Read(k).unit;
            return unit == 1 || unit == 2;
        };
        calibration_[k][0] =
            &Bind(g.SE_fullRange, fields::pressureSensorRange(k)).EnabledWhen(calibrated).RestsAt(1000);
        calibration_[k][1] =
            &Bind(g.SE_mvAtFS, fields::pressureSensorFullScaleVoltage(k)).EnabledWhen(calibrated).RestsAt(4750);
        calibration_[k][2] =
            &Bind(g.SE_mvAt0, fields::pressureSensorZeroVoltage(k)).EnabledWhen(calibrated).RestsAt(250);
    }
    const int buttons = 8 + SensorCount * (kGroupH + 6);
    CreateButtons(btOk, 8, buttons);
    CreateButtons(btCancel, width - 8 - 136, buttons);
    // The form's timer does not follow the edit context's refresh flag.
    FormCreate();
}

// Returns a copy, so changing it does not alter Config. An index out of range gives a zeroed
// record, whose unit 0 reads as percent.
pressure_sensor_config_t TFConfiguracionSensoresDePresion::Read(int sensor) const
{
    pressure_sensor_config_t r{};
    if (sensor >= 0 && sensor < SensorCount)
        fields::PressureSensorRecord[sensor].read(*Config, &r);
    return r;
}

void TFConfiguracionSensoresDePresion::LoadSettings()
{
    for (int k = 0; k < SensorCount; ++k)
        LoadSensor(k);
}

// Refreshes one group from its record, both on a full load and after a change of unit. Codes 0 and
// 3 to 7 count as fixed and get the percent label. The loading scope covers the bindings too, so
// filling the controls is not taken for an edit.
void TFConfiguracionSensoresDePresion::LoadSensor(int sensor)
{
    if (sensor < 0 || sensor >= SensorCount)
        return;
    const int unit = Read(sensor).unit;
    Group& g = Groups[sensor];
    forms::LoadingScope loading(*this);
    const bool fixed = unit != 1 && unit != 2;
    g.L_SU_NONE->SetVisible(fixed);
    g.L_SU_PSI->SetVisible(unit == 1);
    g.L_SU_BAR->SetVisible(unit == 2);
    LoadBinding(*unit_[sensor]);
    for (const forms::Binding* b : calibration_[sensor])
        LoadBinding(*b);
}

// Below state 2 the station is off line and the live values are blanked. At state 2 a running
// handshake clears the flag but leaves the last values showing, so the first tick after it loads
// the settings again. Later ticks just refresh the live values, which keeps a reload from
// overwriting the controls each time. Other states change nothing.
void TFConfiguracionSensoresDePresion::Timer1Timer(QObject*)
{
    const int state = LinkState(0);
    if (state < 2) {
        StationOnLine = false;
        ClearLiveValues();
    } else if (state == 2) {
        if (Host && Host->Handshaking) {
            StationOnLine = false;
            return;
        }
        if (!StationOnLine) {
            StationOnLine = true;
            LoadSettings();
        }
        ShowLiveValues();
    }
}

// Without a link the displays keep what they show. The firmware version, 0 without a host, is
// passed for the pressure but not for the voltage.
void TFConfiguracionSensoresDePresion::ShowLiveValues()
{
    FormLink* comm = Comm();
    if (!comm)
        return;
    const int firmware = Host ? Host->StationInfo[0].FirmwareVersion : 0;
    for (int k = 0; k < SensorCount; ++k) {
        const SensorText& t = kSensors[k];
        // The unit is read from the record on each refresh, so switching the fuel sensor to BAR
        // takes the other reading from the next refresh on.
        const livewords::Id pressure = k == Fuel && Read(Fuel).unit == 2 ? livewords::Id::FuelPressureBar : t.pressure;
        Groups[k].GE_PRESSURE->SetVariable(TGVar(comm->liveValue(pressure, firmware)));
        Groups[k].GE_SENSOR_VOLTAGE->SetVariable(TGVar(comm->liveValue(t.volts)));
    }
}

// Puts back the single space the displays were created with; unlike on the general inputs form,
// their enabled state is not touched.
void TFConfiguracionSensoresDePresion::ClearLiveValues()
{
    for (Group& g : Groups) {
        g.GE_PRESSURE->SetText(QStringLiteral(" "));
        g.GE_SENSOR_VOLTAGE->SetText(QStringLiteral(" "));
    }
}
