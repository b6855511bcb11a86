#include "forms/strategies/Uconfiguracionsensoresdepresion.h"

#include <cstring>

#include "components/GEdit.h"
#include "components/Gvar.h"
#include "forms/common/Scale.h"
#include "link/Uqxcomm.h"
#include "shell/Forms.h"
#include "shell/Umain.h"

static const FormRegistration registration("FConfiguracionSensoresDePresion", &FConfiguracionSensoresDePresion,
                                           [] { return new TFConfiguracionSensoresDePresion; });

namespace presion {

uint16_t firstWord(const pressure_sensor_config_t& r)
{
    uint16_t w;
    std::memcpy(&w, &r, 2);
    return w;
}

void setFirstWord(pressure_sensor_config_t& r, uint16_t w) { std::memcpy(&r, &w, 2); }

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

pressure_sensor_config_t withFullRange(pressure_sensor_config_t r, double value)
{
    const unsigned range = unsigned(forms::toStoredCount(value * 10)) & 0x1FFF;
    setFirstWord(r, uint16_t(range << 3 | (firstWord(r) & 7u)));
    return r;
}

pressure_sensor_config_t withOffset(pressure_sensor_config_t r, double volts)
{
    r.voltageAtZero = int16_t(forms::toStoredCount(volts * 1000));
    return r;
}

pressure_sensor_config_t withFullScale(pressure_sensor_config_t r, double volts)
{
    r.voltageAtFullScale = int16_t(forms::toStoredCount(volts * 1000));
    return r;
}

double fuelPressureScale(int unit, int firmwareVersion) { return unit == 2 && firmwareVersion >= 0x839 ? 0.01 : 0.1; }

} // namespace presion

using namespace presion;

namespace {

forms::FrameSettings settings()
{
    forms::FrameSettings s;
    s.station = forms::FrameStation::Ecu;
    s.closing = forms::ClosingStyle::Direct;
    // Activation loads, so the first on-line tick does not load again.
    s.activation = forms::ActivationOnLine::Set;
    s.hideLive = forms::HideLive::EveryOffLineTick;
    return s;
}

struct SensorText {
    const char* part;
    const char* group;
    const char* caption;
    int pressureWord;     // first block
    int voltageWord;      // second block
    double pressureScale; // fuel: by unit and firmware
};

const SensorText kSensors[SensorCount] = {
    {"OIL", "GB_OIL", "Sensor de Presión de Aceite", 15, 24, 0.1},
    {"FUEL", "GB_FUEL", "Sensor de Presión de Combustible (GC6 en RAN200, GA5 en RAN300/310/320)", 22, 22, 0.1},
    {"WGATE", "GB_WASTEGATE", "Sensor de Presión de la Wastegate", 67, 63, 0.001},
    {"EXHAUST", "GB_EXHAUST_PRESSURE", "Sensor de Presión de Escape", 63, 59, 0.001},
};

constexpr int kGroupW = 650, kGroupH = 112;

TspSkinGEdit* valueDisplay(QWidget* parent, const QString& name, int x, int y, int decimals)
{
    auto* e = new TspSkinGEdit(parent);
    e->setObjectName(name);
    e->setGeometry(x, y, 80, 24);
    e->SetReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->Formato = ffFixed;
    e->Precision = 4;
    e->Digitos = decimals;
    e->CheqRango = false;
    e->setAlignment(Qt::AlignCenter);
    e->SetText(QStringLiteral(" "));
    return e;
}

ui::FloatSpinEdit* spin(QWidget* parent, const QString& name, int y, double min, double max, double increment,
                        int decimals)
{
    auto* s = new ui::FloatSpinEdit(parent, min, max, min, decimals);
    s->setObjectName(name);
    s->SetBounds(394, y, 84, 24);
    s->SetIncrement(increment);
    return s;
}

ui::Label* label(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w)
{
    auto* l = new ui::Label(parent, caption);
    l->setObjectName(name);
    l->SetBounds(x, y, w, 22);
    return l;
}

} // namespace

TFConfiguracionSensoresDePresion::TFConfiguracionSensoresDePresion()
    : ConfigForm("FConfiguracionSensoresDePresion", settings())
{
    SetCaption(QStringLiteral("Configuración de los sensores de Presión"));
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
        g.RG_unit->SetBounds(8, 20, 160, 84);

        g.L_SU_NONE = label(g.GB, "L_" + part + "_SU_NONE", QStringLiteral("Rango del Sensor [%]"), 180, 24, 210);
        g.L_SU_PSI = label(g.GB, "L_" + part + "_SU_PSI", QStringLiteral("Rango del Sensor [PSI]"), 180, 24, 210);
        g.L_SU_BAR = label(g.GB, "L_" + part + "_SU_BAR", QStringLiteral("Rango del Sensor [BAR]"), 180, 24, 210);
        g.L_mvAtFS = label(g.GB, "L_" + part + "_mvAtFS", QStringLiteral("Tensión a Fondo de Escala [mV]"), 180, 52,
                           210);
        g.L_mvAt0 = label(g.GB, "L_" + part + "_mvAt0", QStringLiteral("Tensión de Offset [mV]"), 180, 80, 210);
        g.SE_fullRange = spin(g.GB, "SE_" + part + "_fullRange", 22, 0.0, 500.0, 1.0, 1);
        g.SE_mvAtFS = spin(g.GB, "SE_" + part + "_mvAtFS", 50, 1.0, 12.0, 0.01, 2);
        g.SE_mvAt0 = spin(g.GB, "SE_" + part + "_mvAt0", 78, 0.0, 4.0, 0.01, 2);

        g.GE_PRESSURE = valueDisplay(g.GB, "GE_" + part + "_PRESSURE", 494, 32, 1);
        g.GE_SENSOR_VOLTAGE = valueDisplay(g.GB, "GE_" + part + "_SENSOR_VOLTAGE", 494, 66, 2);
        label(g.GB, "L_" + part + "_PRESSURE", QStringLiteral("Presión"), 582, 33, 60);
        label(g.GB, "L_" + part + "_SENSOR_VOLTAGE", QStringLiteral("Tensión"), 582, 67, 60);

        g.RG_unit->OnClick = [this, k](QObject*) { RG_unitClick(k); };
        g.SE_fullRange->OnChange = [this, k](QObject*) { SE_fullRangeChange(k); };
        g.SE_mvAt0->OnChange = [this, k](QObject*) { SE_mvAt0Change(k); };
        g.SE_mvAtFS->OnChange = [this, k](QObject*) { SE_mvAtFSChange(k); };
    }
    const int buttons = 8 + SensorCount * (kGroupH + 6);
    CreateButtons(btOk, 8, buttons);
    CreateButtons(btCancel, width - 8 - 136, buttons);
    // The form's timer does not follow the edit context's refresh flag.
    Timer1.OnTimer = [this](QObject*) { Timer1Timer(); };
    FormCreate();
}

pressure_sensor_config_t TFConfiguracionSensoresDePresion::Read(int sensor) const
{
    pressure_sensor_config_t r{};
    switch (sensor) {
    case Oil: Config->GetOilPressureSensor(&r); break;
    case Fuel: Config->GetFuelPressureSensor(&r); break;
    case Wastegate: Config->GetWastegatePressureSensor(&r); break;
    case Exhaust: Config->GetExhaustPressureSensor(&r); break;
    default: break;
    }
    return r;
}

void TFConfiguracionSensoresDePresion::Write(int sensor, const pressure_sensor_config_t& r)
{
    switch (sensor) {
    case Oil: Config->SetOilPressureSensor(&r); break;
    case Fuel: Config->SetFuelPressureSensor(&r); break;
    case Wastegate: Config->SetWastegatePressureSensor(&r); break;
    case Exhaust: Config->SetExhaustPressureSensor(&r); break;
    default: break;
    }
}

void TFConfiguracionSensoresDePresion::LoadSettings()
{
    for (int k = 0; k < SensorCount; ++k)
        LoadSensor(k);
}

void TFConfiguracionSensoresDePresion::LoadSensor(int sensor)
{
    if (sensor < 0 || sensor >= SensorCount)
        return;
    const pressure_sensor_config_t r = Read(sensor);
    Group& g = Groups[sensor];
    const bool was = Loading;
    Loading = true;
    const int unit = r.unit;
    const bool fixed = unit != 1 && unit != 2;
    g.L_SU_NONE->SetVisible(fixed);
    g.L_SU_PSI->SetVisible(unit == 1);
    g.L_SU_BAR->SetVisible(unit == 2);
    if (fixed) {
        g.RG_unit->SetItemIndex(0);
        g.SE_fullRange->SetValue(100.0);
        g.SE_mvAt0->SetValue(0.25);
        g.SE_mvAtFS->SetValue(4.75);
    } else {
        g.RG_unit->SetItemIndex(unit);
        g.SE_fullRange->SetValue((firstWord(r) >> 3) * 0.1);
        g.SE_mvAt0->SetValue(r.voltageAtZero * 0.001);
        g.SE_mvAtFS->SetValue(r.voltageAtFullScale * 0.001);
    }
    g.SE_fullRange->SetEnabled(!fixed);
    g.SE_mvAt0->SetEnabled(!fixed);
    g.SE_mvAtFS->SetEnabled(!fixed);
    Loading = was;
}

void TFConfiguracionSensoresDePresion::RG_unitClick(int sensor)
{
    if (Loading || Config->EditRefused())
        return;
    Write(sensor, withUnit(Read(sensor), Groups[sensor].RG_unit->ItemIndex()));
    LoadSensor(sensor);
}

void TFConfiguracionSensoresDePresion::SE_fullRangeChange(int sensor)
{
    if (Loading || Config->EditRefused())
        return;
    Write(sensor, withFullRange(Read(sensor), Groups[sensor].SE_fullRange->Value()));
}

void TFConfiguracionSensoresDePresion::SE_mvAt0Change(int sensor)
{
    if (Loading || Config->EditRefused())
        return;
    Write(sensor, withOffset(Read(sensor), Groups[sensor].SE_mvAt0->Value()));
}

void TFConfiguracionSensoresDePresion::SE_mvAtFSChange(int sensor)
{
    if (Loading || Config->EditRefused())
        return;
    Write(sensor, withFullScale(Read(sensor), Groups[sensor].SE_mvAtFS->Value()));
}

void TFConfiguracionSensoresDePresion::Timer1Timer()
{
    const int state = LinkState(0);
    if (state < 2) {
        StationOnLine = false;
        ClearLiveValues();
    } else if (state == 2) {
        if (FMain && FMain->Handshaking) {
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

void TFConfiguracionSensoresDePresion::ShowLiveValues()
{
    TQxComm* comm = Comm();
    if (!comm)
        return;
    const int firmware = FMain ? FMain->StationInfo[0].FirmwareVersion : 0;
    for (int k = 0; k < SensorCount; ++k) {
        const SensorText& t = kSensors[k];
        double scale = t.pressureScale;
        if (k == Fuel)
            scale = fuelPressureScale(Read(Fuel).unit, firmware);
        const int16_t pressure = int16_t(comm->GetStationSystemVar(0, t.pressureWord));
        const int16_t volts = int16_t(comm->GetSystemVar2(t.voltageWord));
        Groups[k].GE_PRESSURE->SetVariable(TGVar(pressure * scale));
        Groups[k].GE_SENSOR_VOLTAGE->SetVariable(TGVar(volts * 0.001));
    }
}

void TFConfiguracionSensoresDePresion::ClearLiveValues()
{
    for (Group& g : Groups) {
        g.GE_PRESSURE->SetText(QStringLiteral(" "));
        g.GE_SENSOR_VOLTAGE->SetText(QStringLiteral(" "));
    }
}
