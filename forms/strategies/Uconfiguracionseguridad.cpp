#include "forms/strategies/Uconfiguracionseguridad.h"

#include <cstring>
#include <functional>
#include <string>

#include "components/GEdit.h"
#include "config/Configuration.h"
#include "config/Outputchannels.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/Forms.h"
#include "forms/common/Opcionesavanzadas.h"
#include "forms/common/Resources.h"

namespace seguridad {

int32_t maxRpmChoice(int item)
{
    if (item <= 0 || item >= kMaxRpmItems)
        return -1;
    if (item <= 5)
        return 2000 + (item - 1) * 500;
    return 4100 + (item - 6) * 100;
}

int maxRpmItemFor(int16_t vcnf25)
{
    if (vcnf25 < 0)
        return 0;
    const int rpm = vcnf25 & 0x7FFC;
    for (int i = 1; i < kMaxRpmItems; ++i)
        if (maxRpmChoice(i) >= rpm)
            return i;
    return kMaxRpmItems - 1;
}

int16_t vcnf25WithMaxRpm(int16_t vcnf25, int item)
{
    const uint16_t cut = uint16_t(vcnf25) & 3;
    const uint16_t speed = item == 0 ? 0xFFFC : uint16_t(maxRpmChoice(item)) & 0xFFFC;
    return int16_t(speed | cut);
}

int16_t vcnf25WithCutType(int16_t vcnf25, int cutType)
{
    return int16_t((uint16_t(vcnf25) & 0xFFFC) | (uint16_t(cutType) & 3));
}

int batteryPositionFor(int16_t vcnf43)
{
    const int lo = uint16_t(vcnf43) & 0xFF;
    const int hi = uint16_t(vcnf43) >> 8;
    return lo == hi && lo >= 141 && lo <= 194 ? lo : kBatteryFallback;
}

int16_t vcnf43For(int position)
{
    const uint16_t b = uint16_t(position) & 0xFF;
    return int16_t(b | (b << 8));
}

int rpmCutCode(int16_t word) { return uint16_t(word) & 0x7F; }

QString rpmCutText(int code)
{
    if (code < 10)
        return QStringLiteral("Apagar");
    if (code >= 99)
        return QStringLiteral("No Aplicar");
    return QString::number(code * 100);
}

int16_t withRpmCut(int16_t word, int position)
{
    return int16_t((uint16_t(word) & ~0x7Fu) | (uint16_t(position) & 0x7F));
}

int outputNumber(int16_t word) { return uint16_t(word) >> 11; }

int16_t withOutputNumber(int16_t word, int number)
{
    return int16_t((uint16_t(word) & 0x07FF) | ((uint16_t(number) & 0x1F) << 11));
}

bool oilSupervised(int lowByte) { return lowByte > 0 && lowByte < 200; }
bool turboSupervised(int16_t mbar) { return mbar > 1000 && mbar < 9000; }
bool coolantSupervised(int16_t deg) { return deg != 0 && deg <= 150; }
bool lambdaSupervised(int byte) { return byte >= 70 && byte <= 158; }
bool egtSupervised(int16_t deg) { return deg > 95 && deg < 1000; }
bool lambdaRpmSupervised(int byte) { return byte >= 20 && byte <= 98; }
bool lambdaMapSupervised(int byte) { return byte >= 10 && byte <= 78; }
bool lambdaTpsSupervised(int byte) { return byte >= 10 && byte <= 98; }

int outputNumberOfItem(const std::vector<TOutputSequence>& candidates, int item)
{
    if (item < 1 || item > int(candidates.size()))
        return 0;
    return candidates[item - 1].first + 1;
}

int itemOfOutputNumber(const std::vector<TOutputSequence>& candidates, int number)
{
    for (size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i].first == number - 1)
            return int(i) + 1;
    return 0;
}

} // namespace seguridad

// ---- the form


namespace {

using namespace seguridad;

const QString kUnsupervised = QStringLiteral("Sin Supervisar");
const QString kBlank = QStringLiteral(" ");

forms::FrameSettings settings()
{
    return {.station = forms::FrameStation::Ecu,
            .liveGate = forms::LiveGate::HandshakeClear,
            .refreshWhileActive = forms::RefreshWhileActive::Reload,
            .closing = forms::ClosingStyle::Direct};
}

void showText(TspSkinGEdit* d, const QString& text)
{
    const std::wstring w = text.toStdWString();
    d->SetVariable(w.c_str());
}
void showInt(TspSkinGEdit* d, int v) { d->SetVariable(TGVar(v)); }
void showDouble(TspSkinGEdit* d, double v) { d->SetVariable(TGVar(v)); }

// Geometry of a group's rows: label, slider, value display.
constexpr int kGroupWidth = 375;
constexpr int kLabelX = 8, kLabelW = 146;
constexpr int kSliderX = 158, kSliderW = 104;
constexpr int kDisplayX = 268, kDisplayW = 98;
constexpr int kRow = 34;
constexpr int kFirstRow = 22;

ui::Label* rowLabel(QWidget* group, const QString& caption, int y, int height = 30)
{
    return forms::label(group, caption, kLabelX, y, kLabelW, height, true);
}

ui::Slider* rowSlider(QWidget* group, const char* name, int y, int min, int max, int step)
{
    return forms::slider(group, name, kSliderX, y + 3, kSliderW, 24, min, max, step);
}

// Doubles show fixed-point with two decimals.
TspSkinGEdit* rowDisplay(QWidget* group, const char* name, int y)
{
    return forms::valueDisplay(group, name, kDisplayX, y + 4, kDisplayW, 22, {.precision = 3, .takesFocus = true});
}

ui::ComboBox* rowCombo(QWidget* group, const char* name, int y)
{
    return forms::comboBox(group, name, kSliderX, y + 4, kDisplayX + kDisplayW - kSliderX, 24);
}

ui::GroupBox* group(QWidget* form, const char* name, const QString& caption, int x, int y, int rowsHeight)
{
    return forms::groupBox(form, name, caption, x, y, kGroupWidth, kFirstRow + rowsHeight + 6);
}

} // namespace

TFConfiguracionSeguridad::TFConfiguracionSeguridad() : ConfigForm("FConfiguracionSeguridad", settings())
{
    SetCaption("Configuración de Seguridad");
    SetClientSize(772, 576);
    Position = ui::FormPosition::ScreenCenter;
    setFixedSize(772, 576);
    const int left = 8, right = 8 + kGroupWidth + 6;
    int y;
    // The rows whose slider a protection switches off: caption and display go with it.
    ui::Label* caption;

    // ---- left column
    spSkinGroupBox1 = group(this, "spSkinGroupBox1", "Supervisión General", left, 6, kRow + 52);
    y = kFirstRow;
    rowLabel(spSkinGroupBox1, "RPM Maxima", y);
    SGRPMMaxima = rowCombo(spSkinGroupBox1, "SGRPMMaxima", y);
    y += kRow;
    rowLabel(spSkinGroupBox1, "Tipo de Corte (Aplica para todas las protecciones)", y, 50);
    spSkinComboBox1 = rowCombo(spSkinGroupBox1, "spSkinComboBox1", y + 10);
    spSkinComboBox1->SetItems({"Corte Encendido e Inyección", "Corte Solo Inyección", "Corte Solo Encendido"});

    GB_SAFETY_TURBO = group(this, "GB_SAFETY_TURBO", "Supervisión de Presion de Turbo", left,
                            spSkinGroupBox1->Top() + spSkinGroupBox1->Height() + 4, 3 * kRow);
    y = kFirstRow;
    rowLabel(GB_SAFETY_TURBO, "Presión máxima de Turbo [BAR]", y);
    SS_SAFETY_TURBO_upperLimitAtMAP = rowSlider(GB_SAFETY_TURBO, "SS_SAFETY_TURBO_upperLimitAtMAP", y, 1000, 9000, 200);
    GE_SAFETY_TURBO_upperLimitAtMAP = rowDisplay(GB_SAFETY_TURBO, "GE_SAFETY_TURBO_upperLimitAtMAP", y);
    y += kRow;
    caption = rowLabel(GB_SAFETY_TURBO, "Limitar velocidad del motor [RPM]", y);
    SS_SAFETY_TURBO_rpmCut = rowSlider(GB_SAFETY_TURBO, "SS_SAFETY_TURBO_rpmCut", y, 0, 100, 5);
    GE_SAFETY_TURBO_rpmCut = rowDisplay(GB_SAFETY_TURBO, "GE_SAFETY_TURBO_rpmCut", y);
    SS_SAFETY_TURBO_rpmCut->SetCompanions({caption, GE_SAFETY_TURBO_rpmCut});
    y += kRow;
    rowLabel(GB_SAFETY_TURBO, "Activar la siguiente Salida", y);
    CB_SAFETY_TURBO_outputSignal = rowCombo(GB_SAFETY_TURBO, "CB_SAFETY_TURBO_outputSignal", y);

    GB_SAFETY_OIL = group(this, "GB_SAFETY_OIL", "Supervisión de Presion de Aceite", left,
                          GB_SAFETY_TURBO->Top() + GB_SAFETY_TURBO->Height() + 4, 4 * kRow + 22);
    y = kFirstRow;
    rowLabel(GB_SAFETY_OIL, "Nivel mínimo Presión de Aceite", y, 36);
    L_SU_NONE = new ui::Label(GB_SAFETY_OIL, "[%]");
    L_SU_BAR = new ui::Label(GB_SAFETY_OIL, "[BAR]");
    L_SU_PSI = new ui::Label(GB_SAFETY_OIL, "[PSI]");
    L_SU_NONE->setObjectName("L_SU_NONE");
    L_SU_BAR->setObjectName("L_SU_BAR");
    L_SU_PSI->setObjectName("L_SU_PSI");
    for (ui::Label* l : {L_SU_NONE, L_SU_BAR, L_SU_PSI})
        l->SetBounds(kLabelX, y + 36, kLabelW, 18);
    SS_SAFETY_OIL_lowerLimit = rowSlider(GB_SAFETY_OIL, "SS_SAFETY_OIL_lowerLimit", y + 10, 0, 100, 1);
    GE_SAFETY_OIL_lowerLimit = rowDisplay(GB_SAFETY_OIL, "GE_SAFETY_OIL_lowerLimit", y + 10);
    y += kRow + 22;
    caption = rowLabel(GB_SAFETY_OIL, "Supervisar a partir de [RPM]", y);
    SS_SAFETY_OIL_rpmSupervision = rowSlider(GB_SAFETY_OIL, "SS_SAFETY_OIL_rpmSupervision", y, 0, 100, 5);
    GE_SAFETY_OIL_rpmSupervision = rowDisplay(GB_SAFETY_OIL, "GE_SAFETY_OIL_rpmSupervision", y);
    SS_SAFETY_OIL_rpmSupervision->SetCompanions({caption, GE_SAFETY_OIL_rpmSupervision});
    y += kRow;
    caption = rowLabel(GB_SAFETY_OIL, "Limitar velocidad del motor [RPM]", y);
    SS_SAFETY_OIL_rpmCut = rowSlider(GB_SAFETY_OIL, "SS_SAFETY_OIL_rpmCut", y, 0, 100, 5);
    GE_SAFETY_OIL_rpmCut = rowDisplay(GB_SAFETY_OIL, "GE_SAFETY_OIL_rpmCut", y);
    SS_SAFETY_OIL_rpmCut->SetCompanions({caption, GE_SAFETY_OIL_rpmCut});
    y += kRow;
    rowLabel(GB_SAFETY_OIL, "Activar la siguiente Salida", y);
    CB_SAFETY_OIL_outputSignal = rowCombo(GB_SAFETY_OIL, "CB_SAFETY_OIL_outputSignal", y);

    spSkinGroupBox2 = group(this, "spSkinGroupBox2", "Supervisión de Tensión de Batería", left,
                            GB_SAFETY_OIL->Top() + GB_SAFETY_OIL->Height() + 4, 66);
    y = kFirstRow;
    // Five lines: from the group's caption down to its frame.
    rowLabel(spSkinGroupBox2, "Tensión de Batería Máxima Implica Apagado de Emergencia del Motor [V]", y - 2, 70);
    SS_VBATMAX = rowSlider(spSkinGroupBox2, "SS_VBATMAX", y + 18, kBatteryMin, kBatteryMax, 2);
    GE_VBATMAX = rowDisplay(spSkinGroupBox2, "GE_VBATMAX", y + 18);

    // ---- right column
    GB_SAFETY_TEMPERATURE = group(this, "GB_SAFETY_TEMPERATURE", "Supervisión de Temperatura del Motor", right, 6,
                                  3 * kRow);
    y = kFirstRow;
    rowLabel(GB_SAFETY_TEMPERATURE, "Temperatura máxima del motor [°C]", y);
    SS_SAFETY_TEMPERATURE_upperLimitAtCoolantTemperature = rowSlider(
        GB_SAFETY_TEMPERATURE, "SS_SAFETY_TEMPERATURE_upperLimitAtCoolantTemperature", y, 0, 125, 1);
    GE_SAFETY_TEMPERATURE_upperLimitAtCoolantTemperature =
        rowDisplay(GB_SAFETY_TEMPERATURE, "GE_SAFETY_TEMPERATURE_upperLimitAtCoolantTemperature", y);
    y += kRow;
    caption = rowLabel(GB_SAFETY_TEMPERATURE, "Limitar velocidad del motor [RPM]", y);
    SS_SAFETY_TEMPERATURE_rpmCut = rowSlider(GB_SAFETY_TEMPERATURE, "SS_SAFETY_TEMPERATURE_rpmCut", y, 0, 100, 5);
    GE_SAFETY_TEMPERATURE_rpmCut = rowDisplay(GB_SAFETY_TEMPERATURE, "GE_SAFETY_TEMPERATURE_rpmCut", y);
    SS_SAFETY_TEMPERATURE_rpmCut->SetCompanions({caption, GE_SAFETY_TEMPERATURE_rpmCut});
    y += kRow;
    rowLabel(GB_SAFETY_TEMPERATURE, "Activar la siguiente Salida", y);
    CB_SAFETY_TEMPERATURE_outputSignal = rowCombo(GB_SAFETY_TEMPERATURE, "CB_SAFETY_TEMPERATURE_outputSignal", y);

    GB_SAFETY_LAMBDA = group(this, "GB_SAFETY_LAMBDA", "Supervisión de Sonda Lambda", right,
                             GB_SAFETY_TEMPERATURE->Top() + GB_SAFETY_TEMPERATURE->Height() + 4, 6 * kRow);
    y = kFirstRow;
    LL_SAFETY_LAMBDA_limit_lambda = rowLabel(GB_SAFETY_LAMBDA, "Nivel máximo de lambda [λ]", y);
    LL_SAFETY_LAMBDA_limit_lambda->setObjectName("LL_SAFETY_LAMBDA_limit_lambda");
    LL_SAFETY_LAMBDA_limit_AFR = rowLabel(GB_SAFETY_LAMBDA, "Nivel máximo de A.F.R.", y);
    LL_SAFETY_LAMBDA_limit_AFR->setObjectName("LL_SAFETY_LAMBDA_limit_AFR");
    LL_SAFETY_LAMBDA_limit_AFR->Hide();
    SS_SAFETY_LAMBDA_limit_lambda = rowSlider(GB_SAFETY_LAMBDA, "SS_SAFETY_LAMBDA_limit_lambda", y, 70, 160, 5);
    GE_SAFETY_LAMBDA_limit_lambda = rowDisplay(GB_SAFETY_LAMBDA, "GE_SAFETY_LAMBDA_limit_lambda", y);
    y += kRow;
    caption = rowLabel(GB_SAFETY_LAMBDA, "Velocidad del Motor [RPM]", y);
    SS_SAFETY_LAMBDA_upper_limit_rpm = rowSlider(GB_SAFETY_LAMBDA, "SS_SAFETY_LAMBDA_upper_limit_rpm", y, 20, 100, 5);
    GE_SAFETY_LAMBDA_upper_limit_rpm = rowDisplay(GB_SAFETY_LAMBDA, "GE_SAFETY_LAMBDA_upper_limit_rpm", y);
    SS_SAFETY_LAMBDA_upper_limit_rpm->SetCompanions({caption, GE_SAFETY_LAMBDA_upper_limit_rpm});
    y += kRow;
    caption = rowLabel(GB_SAFETY_LAMBDA, "Posición del TPS [%]", y);
    SS_SAFETY_LAMBDA_upper_limit_tps = rowSlider(GB_SAFETY_LAMBDA, "SS_SAFETY_LAMBDA_upper_limit_tps", y, 10, 100, 5);
    GE_SAFETY_LAMBDA_upper_limit_tps = rowDisplay(GB_SAFETY_LAMBDA, "GE_SAFETY_LAMBDA_upper_limit_tps", y);
    SS_SAFETY_LAMBDA_upper_limit_tps->SetCompanions({caption, GE_SAFETY_LAMBDA_upper_limit_tps});
    y += kRow;
    caption = rowLabel(GB_SAFETY_LAMBDA, "Presión de Turbo [BAR]", y);
    SS_SAFETY_LAMBDA_upper_limit_map = rowSlider(GB_SAFETY_LAMBDA, "SS_SAFETY_LAMBDA_upper_limit_map", y, 0, 80, 1);
    GE_SAFETY_LAMBDA_upper_limit_map = rowDisplay(GB_SAFETY_LAMBDA, "GE_SAFETY_LAMBDA_upper_limit_map", y);
    SS_SAFETY_LAMBDA_upper_limit_map->SetCompanions({caption, GE_SAFETY_LAMBDA_upper_limit_map});
    y += kRow;
    caption = rowLabel(GB_SAFETY_LAMBDA, "Limitar velocidad del motor [RPM]", y);
    SS_SAFETY_LAMBDA_rpmCut = rowSlider(GB_SAFETY_LAMBDA, "SS_SAFETY_LAMBDA_rpmCut", y, 0, 100, 5);
    GE_SAFETY_LAMBDA_rpmCut = rowDisplay(GB_SAFETY_LAMBDA, "GE_SAFETY_LAMBDA_rpmCut", y);
    SS_SAFETY_LAMBDA_rpmCut->SetCompanions({caption, GE_SAFETY_LAMBDA_rpmCut});
    y += kRow;
    rowLabel(GB_SAFETY_LAMBDA, "Activar la siguiente Salida", y);
    CB_SAFETY_LAMBDA_outputSignal = rowCombo(GB_SAFETY_LAMBDA, "CB_SAFETY_LAMBDA_outputSignal", y);

    SG_SAFETY_EGT = group(this, "SG_SAFETY_EGT", "Supervisión de Temperaturas de Escape", right,
                          GB_SAFETY_LAMBDA->Top() + GB_SAFETY_LAMBDA->Height() + 4, 3 * kRow);
    y = kFirstRow;
    rowLabel(SG_SAFETY_EGT, "Temperatura máxima en el Escape [°C]", y);
    SS_SAFETY_EGT_upperLimitAtEGT = rowSlider(SG_SAFETY_EGT, "SS_SAFETY_EGT_upperLimitAtEGT", y, 95, 900, 5);
    GE_SAFETY_EGT_upperLimitAtEGT = rowDisplay(SG_SAFETY_EGT, "GE_SAFETY_EGT_upperLimitAtEGT", y);
    y += kRow;
    caption = rowLabel(SG_SAFETY_EGT, "Limitar velocidad del motor [RPM]", y);
    SS_SAFETY_EGT_rpmCut = rowSlider(SG_SAFETY_EGT, "SS_SAFETY_EGT_rpmCut", y, 0, 100, 5);
    GE_SAFETY_EGT_rpmCut = rowDisplay(SG_SAFETY_EGT, "GE_SAFETY_EGT_rpmCut", y);
    SS_SAFETY_EGT_rpmCut->SetCompanions({caption, GE_SAFETY_EGT_rpmCut});
    y += kRow;
    rowLabel(SG_SAFETY_EGT, "Activar la siguiente Salida", y);
    CB_SAFETY_EGT_outputSignal = rowCombo(SG_SAFETY_EGT, "CB_SAFETY_EGT_outputSignal", y);

    CreateButtons(btOk, left, 576 - 32);
    CreateButtons(btCancel, 772 - 8 - 136, 576 - 32);

    auto on = [this](auto* control, void (TFConfiguracionSeguridad::*handler)(QObject*)) {
        control->OnChange = [this, handler](QObject* s) { (this->*handler)(s); };
    };
    on(SGRPMMaxima, &TFConfiguracionSeguridad::SGRPMMaximaChange);
    on(spSkinComboBox1, &TFConfiguracionSeguridad::spSkinComboBox1Change);
    on(SS_VBATMAX, &TFConfiguracionSeguridad::SS_VBATMAXChange);
    on(SS_SAFETY_OIL_lowerLimit, &TFConfiguracionSeguridad::SS_SAFETY_OIL_lowerLimitChange);
    on(SS_SAFETY_OIL_rpmSupervision, &TFConfiguracionSeguridad::SS_SAFETY_OIL_rpmSupervisionChange);
    on(SS_SAFETY_OIL_rpmCut, &TFConfiguracionSeguridad::SS_SAFETY_OIL_rpmCutChange);
    on(CB_SAFETY_OIL_outputSignal, &TFConfiguracionSeguridad::CB_SAFETY_OIL_outputSignalChange);
    on(SS_SAFETY_TURBO_upperLimitAtMAP, &TFConfiguracionSeguridad::SS_SAFETY_TURBO_upperLimitAtMAPChange);
    on(SS_SAFETY_TURBO_rpmCut, &TFConfiguracionSeguridad::SS_SAFETY_TURBO_rpmCutChange);
    on(CB_SAFETY_TURBO_outputSignal, &TFConfiguracionSeguridad::CB_SAFETY_TURBO_outputSignalChange);
    on(SS_SAFETY_TEMPERATURE_upperLimitAtCoolantTemperature,
       &TFConfiguracionSeguridad::SS_SAFETY_TEMPERATURE_upperLimitAtCoolantTemperatureChange);
    on(SS_SAFETY_TEMPERATURE_rpmCut, &TFConfiguracionSeguridad::SS_SAFETY_TEMPERATURE_rpmCutChange);
    on(CB_SAFETY_TEMPERATURE_outputSignal, &TFConfiguracionSeguridad::CB_SAFETY_TEMPERATURE_outputSignalChange);
    on(SS_SAFETY_LAMBDA_limit_lambda, &TFConfiguracionSeguridad::SS_SAFETY_LAMBDA_limit_lambdaChange);
    on(SS_SAFETY_LAMBDA_upper_limit_rpm, &TFConfiguracionSeguridad::SS_SAFETY_LAMBDA_upper_limit_rpmChange);
    on(SS_SAFETY_LAMBDA_upper_limit_tps, &TFConfiguracionSeguridad::SS_SAFETY_LAMBDA_upper_limit_tpsChange);
    on(SS_SAFETY_LAMBDA_upper_limit_map, &TFConfiguracionSeguridad::SS_SAFETY_LAMBDA_upper_limit_mapChange);
    on(SS_SAFETY_LAMBDA_rpmCut, &TFConfiguracionSeguridad::SS_SAFETY_LAMBDA_rpmCutChange);
    on(CB_SAFETY_LAMBDA_outputSignal, &TFConfiguracionSeguridad::CB_SAFETY_LAMBDA_outputSignalChange);
    on(SS_SAFETY_EGT_upperLimitAtEGT, &TFConfiguracionSeguridad::SS_SAFETY_EGT_upperLimitAtEGTChange);
    on(SS_SAFETY_EGT_rpmCut, &TFConfiguracionSeguridad::SS_SAFETY_EGT_rpmCutChange);
    on(CB_SAFETY_EGT_outputSignal, &TFConfiguracionSeguridad::CB_SAFETY_EGT_outputSignalChange);

    FormCreate();
}

void TFConfiguracionSeguridad::FillMaxRpmList()
{
    SGRPMMaxima->Clear();
    SGRPMMaxima->AddItem(loadResourceText(1039));
    for (int i = 1; i < kMaxRpmItems; ++i)
        SGRPMMaxima->AddItem(QString::number(maxRpmChoice(i)));
}

// ---- loads

void TFConfiguracionSeguridad::LoadAll()
{
    LoadGeneral();
    LoadOilProtection();
    LoadTurboProtection();
    LoadCoolantProtection();
    LoadLambdaProtection();
    LoadEgtProtection();
}

void TFConfiguracionSeguridad::LoadGeneral()
{
    Loading = true;
    const int16_t w = Config->GetVcnf(25);
    SGRPMMaxima->SetItemIndex(maxRpmItemFor(w));
    spSkinComboBox1->SetItemIndex(w & 3);
    SS_VBATMAX->SetValue(batteryPositionFor(Config->GetVcnf(43)));
    showDouble(GE_VBATMAX, SS_VBATMAX->Value() * 0.1);
    Loading = false;
}

void TFConfiguracionSeguridad::showUnsupervised(const Protection& p)
{
    showText(p.limitDisplay, kUnsupervised);
    p.rpmCut->SetValue(0);
    p.rpmCut->SetEnabled(false);
    showText(p.rpmCutDisplay, kBlank);
    p.rpmCutDisplay->setEnabled(false);
    p.output->SetEnabled(false);
}

void TFConfiguracionSeguridad::showCutAndOutput(const Protection& p, int16_t firstWord)
{
    const int code = rpmCutCode(firstWord);
    p.rpmCutDisplay->setEnabled(true);
    showText(p.rpmCutDisplay, rpmCutText(code));
    p.rpmCut->SetEnabled(true);
    p.rpmCut->SetValue(code);
    p.output->SetEnabled(true);
    p.output->SetItemIndex(0);
    const int item = itemOfOutputNumber(*p.candidates, outputNumber(firstWord));
    if (item > 0)
        p.output->SetItemIndex(item);
}

void TFConfiguracionSeguridad::LoadOilProtection()
{
    Loading = true;
    fillOutputList(kOil);
    const int16_t word = Config->GetVcnf(27);
    const uint16_t w28 = uint16_t(Config->GetVcnf(28));
    const int limit = w28 & 0xFF;
    const int from = w28 >> 8;
    const Protection p = protection(kOil);
    SS_SAFETY_OIL_lowerLimit->SetValue(limit);
    if (!oilSupervised(limit)) {
        showUnsupervised(p);
        SS_SAFETY_OIL_rpmSupervision->SetValue(0);
        SS_SAFETY_OIL_rpmSupervision->SetEnabled(false);
        showText(GE_SAFETY_OIL_rpmSupervision, kBlank);
        GE_SAFETY_OIL_rpmSupervision->setEnabled(false);
    } else {
        showInt(GE_SAFETY_OIL_lowerLimit, limit);
        SS_SAFETY_OIL_rpmSupervision->SetValue(from);
        SS_SAFETY_OIL_rpmSupervision->SetEnabled(true);
        GE_SAFETY_OIL_rpmSupervision->setEnabled(true);
        if (from == 0)
            showText(GE_SAFETY_OIL_rpmSupervision, "Siempre");
        else
            showInt(GE_SAFETY_OIL_rpmSupervision, from * 100);
        showCutAndOutput(p, word);
    }
    pressure_sensor_config_t sensor{};
    Config->GetOilPressureSensor(&sensor);
    L_SU_PSI->SetVisible(sensor.unit == 1);
    L_SU_BAR->SetVisible(sensor.unit == 2);
    L_SU_NONE->SetVisible(sensor.unit != 1 && sensor.unit != 2);
    Loading = false;
}

void TFConfiguracionSeguridad::LoadTurboProtection()
{
    Loading = true;
    fillOutputList(kTurbo);
    const int16_t word = Config->GetVcnf(29);
    const int16_t limit = Config->GetVcnf(30);
    const Protection p = protection(kTurbo);
    p.limit->SetValue(limit);
    if (!turboSupervised(limit)) {
        showUnsupervised(p);
    } else {
        showDouble(p.limitDisplay, (limit - 1000) * 0.001);
        showCutAndOutput(p, word);
    }
    Loading = false;
}

void TFConfiguracionSeguridad::LoadCoolantProtection()
{
    Loading = true;
    fillOutputList(kCoolant);
    const int16_t word = Config->GetVcnf(31);
    const int16_t limit = Config->GetVcnf(32);
    const Protection p = protection(kCoolant);
    p.limit->SetValue(limit);
    if (!coolantSupervised(limit)) {
        showUnsupervised(p);
    } else {
        showInt(p.limitDisplay, limit);
        showCutAndOutput(p, word);
    }
    Loading = false;
}

void TFConfiguracionSeguridad::LoadLambdaProtection()
{
    Loading = true;
    fillOutputList(kLambda);
    const int16_t word = Config->GetVcnf2(23);
    const uint16_t w24 = uint16_t(Config->GetVcnf2(24));
    const uint16_t w25 = uint16_t(Config->GetVcnf2(25));
    const bool afr = Host && Host->Options && Host->Options->GetUsaAFR();
    LL_SAFETY_LAMBDA_limit_lambda->SetVisible(!afr);
    LL_SAFETY_LAMBDA_limit_AFR->SetVisible(afr);
    const int lambda = w25 >> 8;
    const int rpm = w24 & 0xFF, map = w24 >> 8, tps = w25 & 0xFF;
    const Protection p = protection(kLambda);
    ui::Slider* thresholds[] = {SS_SAFETY_LAMBDA_upper_limit_rpm, SS_SAFETY_LAMBDA_upper_limit_map,
                                SS_SAFETY_LAMBDA_upper_limit_tps};
    TspSkinGEdit* thresholdDisplays[] = {GE_SAFETY_LAMBDA_upper_limit_rpm, GE_SAFETY_LAMBDA_upper_limit_map,
                                         GE_SAFETY_LAMBDA_upper_limit_tps};
    if (!lambdaSupervised(lambda)) {
        p.limit->SetValue(p.limit->MaxValue());
        for (int i = 0; i < 3; ++i) {
            thresholds[i]->SetValue(thresholds[i]->MinValue());
            thresholds[i]->SetEnabled(false);
            showText(thresholdDisplays[i], kBlank);
        }
        showUnsupervised(p);
        Loading = false;
        return;
    }
    p.limit->SetValue(lambda);
    showDouble(p.limitDisplay, afr ? lambda * 0.15 : lambda * 0.01);
    for (ui::Slider* s : thresholds)
        s->SetEnabled(true);
    auto threshold = [&](int i, int byte, bool supervised, const std::function<void()>& show) {
        if (supervised) {
            thresholds[i]->SetValue(byte);
            show();
        } else {
            thresholds[i]->SetValue(thresholds[i]->MaxValue());
            showText(thresholdDisplays[i], kUnsupervised);
        }
    };
    threshold(0, rpm, lambdaRpmSupervised(rpm), [&] { showInt(thresholdDisplays[0], rpm * 100); });
    threshold(1, map, lambdaMapSupervised(map), [&] { showDouble(thresholdDisplays[1], map * 0.1 - 1.0); });
    threshold(2, tps, lambdaTpsSupervised(tps), [&] { showInt(thresholdDisplays[2], tps); });
    showCutAndOutput(p, word);
    Loading = false;
}

void TFConfiguracionSeguridad::LoadEgtProtection()
{
    Loading = true;
    fillOutputList(kEgt);
    egt_safety_config_t egt{};
    Config->GetEgtSafety(&egt);
    int16_t word;
    std::memcpy(&word, &egt, sizeof word);
    const int16_t limit = egt.temperatureLimit;
    const Protection p = protection(kEgt);
    p.limit->SetValue(limit);
    if (!egtSupervised(limit)) {
        showUnsupervised(p);
    } else {
        showInt(p.limitDisplay, limit);
        showCutAndOutput(p, word);
    }
    Loading = false;
}

// ---- the protections

const TFConfiguracionSeguridad::ProtectionRow& TFConfiguracionSeguridad::row(Guard g)
{
    using TF = TFConfiguracionSeguridad;
    static const ProtectionRow rows[] = {
        {&TF::SS_SAFETY_OIL_lowerLimit, &TF::GE_SAFETY_OIL_lowerLimit, &TF::SS_SAFETY_OIL_rpmCut,
         &TF::GE_SAFETY_OIL_rpmCut, &TF::CB_SAFETY_OIL_outputSignal, &TF::OilOutputs, false, false, 27, 2,
         &TF::LoadOilProtection},
        {&TF::SS_SAFETY_TURBO_upperLimitAtMAP, &TF::GE_SAFETY_TURBO_upperLimitAtMAP, &TF::SS_SAFETY_TURBO_rpmCut,
         &TF::GE_SAFETY_TURBO_rpmCut, &TF::CB_SAFETY_TURBO_outputSignal, &TF::TurboOutputs, false, false, 29, 2,
         &TF::LoadTurboProtection},
        {&TF::SS_SAFETY_TEMPERATURE_upperLimitAtCoolantTemperature,
         &TF::GE_SAFETY_TEMPERATURE_upperLimitAtCoolantTemperature, &TF::SS_SAFETY_TEMPERATURE_rpmCut,
         &TF::GE_SAFETY_TEMPERATURE_rpmCut, &TF::CB_SAFETY_TEMPERATURE_outputSignal, &TF::CoolantOutputs, false, false,
         31, 2, &TF::LoadCoolantProtection},
        {&TF::SS_SAFETY_LAMBDA_limit_lambda, &TF::GE_SAFETY_LAMBDA_limit_lambda, &TF::SS_SAFETY_LAMBDA_rpmCut,
         &TF::GE_SAFETY_LAMBDA_rpmCut, &TF::CB_SAFETY_LAMBDA_outputSignal, &TF::LambdaOutputs, false, true, 23, 3,
         &TF::LoadLambdaProtection},
        {&TF::SS_SAFETY_EGT_upperLimitAtEGT, &TF::GE_SAFETY_EGT_upperLimitAtEGT, &TF::SS_SAFETY_EGT_rpmCut,
         &TF::GE_SAFETY_EGT_rpmCut, &TF::CB_SAFETY_EGT_outputSignal, &TF::EgtOutputs, true, false, 0, 0,
         &TF::LoadEgtProtection},
    };
    return rows[g];
}

TFConfiguracionSeguridad::Protection TFConfiguracionSeguridad::protection(Guard g)
{
    const ProtectionRow& r = row(g);
    return {this->*r.limit,         this->*r.limitDisplay, this->*r.rpmCut,
            this->*r.rpmCutDisplay, this->*r.output,       &(this->*r.candidates)};
}

void TFConfiguracionSeguridad::fillOutputList(Guard g)
{
    const Protection p = protection(g);
    Config->RebuildOutputAssignments();
    buildOutputSequences(1, *p.candidates, kOutputProtection, 0, 30);
    p.output->Clear();
    p.output->AddItem("Sin Usar");
    for (const TOutputSequence& c : *p.candidates)
        p.output->AddItem(QString::fromStdString(c.text));
}

// ---- writes

void TFConfiguracionSeguridad::rewriteWords(bool secondBank, int first, int count,
                                            const std::function<void(int16_t*)>& change)
{
    int16_t words[3] = {};
    for (int i = 0; i < count; ++i)
        words[i] = secondBank ? Config->GetVcnf2(first + i) : Config->GetVcnf(first + i);
    change(words);
    for (int i = 0; i < count; ++i) {
        if (secondBank)
            Config->SetVcnf2(first + i, words[i]);
        else
            Config->SetVcnf(first + i, words[i]);
    }
}

void TFConfiguracionSeguridad::rewriteEgt(const std::function<void(egt_safety_config_t&)>& change)
{
    egt_safety_config_t egt{};
    Config->GetEgtSafety(&egt);
    change(egt);
    Config->SetEgtSafety(&egt);
}

namespace {
int16_t lowByte(int16_t w, int v) { return int16_t((uint16_t(w) & 0xFF00) | (uint16_t(v) & 0xFF)); }
int16_t highByte(int16_t w, int v) { return int16_t((uint16_t(w) & 0x00FF) | ((uint16_t(v) & 0xFF) << 8)); }

uint16_t egtWord(const egt_safety_config_t& e)
{
    uint16_t w;
    std::memcpy(&w, &e, sizeof w);
    return w;
}
void setEgtWord(egt_safety_config_t& e, int16_t w) { std::memcpy(&e, &w, sizeof w); }
} // namespace

void TFConfiguracionSeguridad::rewriteFirstWord(Guard g, const std::function<int16_t(int16_t)>& change)
{
    const ProtectionRow& r = row(g);
    if (r.record)
        rewriteEgt([&change](egt_safety_config_t& e) { setEgtWord(e, change(int16_t(egtWord(e)))); });
    else
        rewriteWords(r.secondBank, r.first, r.count, [&change](int16_t* w) { w[0] = change(w[0]); });
    (this->*r.load)();
}

void TFConfiguracionSeguridad::rpmCutChange(Guard g)
{
    if (!EditAllowed())
        return;
    const int v = (this->*row(g).rpmCut)->Value();
    rewriteFirstWord(g, [v](int16_t w) { return withRpmCut(w, v); });
}

void TFConfiguracionSeguridad::outputChange(Guard g)
{
    if (!EditAllowed())
        return;
    const Protection p = protection(g);
    const int n = outputNumberOfItem(*p.candidates, p.output->ItemIndex());
    rewriteFirstWord(g, [n](int16_t w) { return withOutputNumber(w, n); });
}

void TFConfiguracionSeguridad::SGRPMMaximaChange(QObject*)
{
    if (!EditAllowed())
        return;
    Config->SetVcnf(25, vcnf25WithMaxRpm(Config->GetVcnf(25), SGRPMMaxima->ItemIndex()));
}

void TFConfiguracionSeguridad::spSkinComboBox1Change(QObject*)
{
    if (!EditAllowed())
        return;
    Config->SetVcnf(25, vcnf25WithCutType(Config->GetVcnf(25), spSkinComboBox1->ItemIndex()));
}

void TFConfiguracionSeguridad::SS_VBATMAXChange(QObject*)
{
    if (!EditAllowed())
        return;
    showDouble(GE_VBATMAX, SS_VBATMAX->Value() * 0.1);
    Config->SetVcnf(43, vcnf43For(SS_VBATMAX->Value()));
}

void TFConfiguracionSeguridad::SS_SAFETY_OIL_lowerLimitChange(QObject*)
{
    if (!EditAllowed())
        return;
    const int v = SS_SAFETY_OIL_lowerLimit->Value();
    rewriteWords(false, 27, 2, [v](int16_t* w) { w[1] = lowByte(w[1], v); });
    LoadOilProtection();
}

void TFConfiguracionSeguridad::SS_SAFETY_OIL_rpmSupervisionChange(QObject*)
{
    if (!EditAllowed())
        return;
    const int v = SS_SAFETY_OIL_rpmSupervision->Value();
    rewriteWords(false, 27, 2, [v](int16_t* w) { w[1] = highByte(w[1], v); });
    LoadOilProtection();
}

void TFConfiguracionSeguridad::SS_SAFETY_OIL_rpmCutChange(QObject*) { rpmCutChange(kOil); }

void TFConfiguracionSeguridad::CB_SAFETY_OIL_outputSignalChange(QObject*) { outputChange(kOil); }

void TFConfiguracionSeguridad::SS_SAFETY_TURBO_upperLimitAtMAPChange(QObject*)
{
    if (!EditAllowed())
        return;
    const int v = SS_SAFETY_TURBO_upperLimitAtMAP->Value();
    rewriteWords(false, 29, 2, [v](int16_t* w) { w[1] = int16_t(v); });
    LoadTurboProtection();
}

void TFConfiguracionSeguridad::SS_SAFETY_TURBO_rpmCutChange(QObject*) { rpmCutChange(kTurbo); }

void TFConfiguracionSeguridad::CB_SAFETY_TURBO_outputSignalChange(QObject*) { outputChange(kTurbo); }

void TFConfiguracionSeguridad::SS_SAFETY_TEMPERATURE_upperLimitAtCoolantTemperatureChange(QObject*)
{
    if (!EditAllowed())
        return;
    const int v = SS_SAFETY_TEMPERATURE_upperLimitAtCoolantTemperature->Value();
    rewriteWords(false, 31, 2, [v](int16_t* w) { w[1] = int16_t(v); });
    LoadCoolantProtection();
}

void TFConfiguracionSeguridad::SS_SAFETY_TEMPERATURE_rpmCutChange(QObject*) { rpmCutChange(kCoolant); }

void TFConfiguracionSeguridad::CB_SAFETY_TEMPERATURE_outputSignalChange(QObject*) { outputChange(kCoolant); }

void TFConfiguracionSeguridad::SS_SAFETY_LAMBDA_limit_lambdaChange(QObject*)
{
    if (!EditAllowed())
        return;
    const int v = SS_SAFETY_LAMBDA_limit_lambda->Value();
    rewriteWords(true, 23, 3, [v](int16_t* w) { w[2] = highByte(w[2], v); });
    LoadLambdaProtection();
}

void TFConfiguracionSeguridad::SS_SAFETY_LAMBDA_upper_limit_rpmChange(QObject*)
{
    if (!EditAllowed())
        return;
    const int v = SS_SAFETY_LAMBDA_upper_limit_rpm->Value();
    rewriteWords(true, 23, 3, [v](int16_t* w) { w[1] = lowByte(w[1], v); });
    LoadLambdaProtection();
}

void TFConfiguracionSeguridad::SS_SAFETY_LAMBDA_upper_limit_mapChange(QObject*)
{
    if (!EditAllowed())
        return;
    const int v = SS_SAFETY_LAMBDA_upper_limit_map->Value();
    rewriteWords(true, 23, 3, [v](int16_t* w) { w[1] = highByte(w[1], v); });
    LoadLambdaProtection();
}

void TFConfiguracionSeguridad::SS_SAFETY_LAMBDA_upper_limit_tpsChange(QObject*)
{
    if (!EditAllowed())
        return;
    const int v = SS_SAFETY_LAMBDA_upper_limit_tps->Value();
    rewriteWords(true, 23, 3, [v](int16_t* w) { w[2] = lowByte(w[2], v); });
    LoadLambdaProtection();
}

void TFConfiguracionSeguridad::SS_SAFETY_LAMBDA_rpmCutChange(QObject*) { rpmCutChange(kLambda); }

void TFConfiguracionSeguridad::CB_SAFETY_LAMBDA_outputSignalChange(QObject*) { outputChange(kLambda); }

void TFConfiguracionSeguridad::SS_SAFETY_EGT_upperLimitAtEGTChange(QObject*)
{
    if (!EditAllowed())
        return;
    const int v = SS_SAFETY_EGT_upperLimitAtEGT->Value();
    rewriteEgt([v](egt_safety_config_t& e) { e.temperatureLimit = int16_t(v); });
    LoadEgtProtection();
}

void TFConfiguracionSeguridad::SS_SAFETY_EGT_rpmCutChange(QObject*) { rpmCutChange(kEgt); }

void TFConfiguracionSeguridad::CB_SAFETY_EGT_outputSignalChange(QObject*) { outputChange(kEgt); }

static const FormRegistration registration("FConfiguracionSeguridad", &FConfiguracionSeguridad,
                                           [] { return new TFConfiguracionSeguridad; });
