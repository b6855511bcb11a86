/*
 * Edits an engine controller's protection settings: maximum speed, cut type, battery voltage, and
 * limits for oil, turbo, coolant, lambda and exhaust. Pure functions in seguridad translate
 * between stored codes and what the form shows. The constructor builds the widgets, then
 * bindSettings ties them to configuration fields; an edit to a protection's control runs that
 * protection's load again. A load refills the output list, tests the stored limit, and either
 * greys out the dependent rows or shows their stored values. The five protections share one table,
 * row(), so common steps are written once and indexed by Guard.
 */
#include "forms/strategies/Uconfiguracionseguridad.h"

#include <functional>
#include <string>

#include "components/GEdit.h"
#include "config/Configuration.h"
#include "config/NamedFields.h"
#include "config/Outputchannels.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/Forms.h"
#include "forms/common/Opcionesavanzadas.h"
#include "forms/common/Resources.h"

namespace seguridad {

// Two linear scales joined at item 5: items 1-5 give 2000 to 4000 in steps of 500, and items 6-105
// give 4100 to 14000 in steps of 100. An index outside the list, including -1, gives the same -1
// as item 0.
int32_t maxRpmChoice(int item)
{
    if (item <= 0 || item >= kMaxRpmItems)
        return -1;
    if (item <= 5)
        return 2000 + (item - 1) * 500;
    return 4100 + (item - 6) * 100;
}

// Scans upwards, so it relies on maxRpmChoice rising with the item. A stored 4050 shows as item 6
// (4100), and anything below 2000 shows as item 1.
int maxRpmItemFor(bool noMaximum, int rpm)
{
    if (noMaximum)
        return 0;
    for (int i = 1; i < kMaxRpmItems; ++i)
        if (maxRpmChoice(i) >= rpm)
            return i;
    return kMaxRpmItems - 1;
}

// Bit 13 is the no-maximum flag and the low 13 bits count steps of 4 RPM. A field of 500 means
// 2000 RPM and gives item 1; with the flag set, the speed bits are ignored.
int maxRpmItemOfField(int count) { return maxRpmItemFor((count & 0x2000) != 0, (count & 0x1FFF) * 4); }

int maxRpmFieldOfItem(int item)
{
    const int rpm = maxRpmChoice(item);
    // The division loses nothing because every offered speed is a multiple of 100. The largest,
    // 14000 / 4 = 3500, stays below 0x2000, so a real speed cannot set the flag by accident.
    return rpm < 0 ? 0x3FFF : rpm / 4;
}

int batteryPositionFor(int low, int high)
{
    // Unequal bytes are not averaged or repaired: 150 and 150 give 150, while 150 and 151 give the
    // fallback.
    return low == high && low >= 141 && low <= 194 ? low : kBatteryFallback;
}

int batteryPositionOfWord(int word) { return batteryPositionFor(word & 0xFF, (word >> 8) & 0xFF); }

// Multiplying by 0x101 copies the byte into both halves: 150 (0x96) becomes 0x9696, which
// batteryPositionOfWord reads back as 150.
int batteryWordOf(int position) { return (position & 0xFF) * 0x101; }

// Codes count hundreds of RPM, so 45 reads "4500". The cut sliders run from 0 to 100, so their low
// end reaches "Apagar" and their top end "No Aplicar".
QString rpmCutText(int code)
{
    if (code < 10)
        return QStringLiteral("Apagar");
    if (code >= 99)
        return QStringLiteral("No Aplicar");
    return QString::number(code * 100);
}

// Every protection's first word has the same layout.
int16_t withRpmCut(int16_t word, int position) { return int16_t(fields::SafetyOilRpmCut.Into(uint16_t(word), position)); }

// The oil field is used for any protection's word because the layout is shared. The cast to
// uint16_t keeps a negative word from being sign-extended when it widens to int.
int outputNumber(int16_t word) { return fields::SafetyOilOutput.In(uint16_t(word)); }

int16_t withOutputNumber(int16_t word, int number)
{
    return int16_t(fields::SafetyOilOutput.Into(uint16_t(word), number));
}

// The slider for this limit starts at 0, so its left end is the way to switch the protection off.
bool oilSupervised(int lowByte) { return lowByte > 0 && lowByte < 200; }
// Both bounds are exclusive, and the slider runs from 1000 to 9000, so either end of it switches
// the protection off.
bool turboSupervised(int16_t mbar) { return mbar > 1000 && mbar < 9000; }
// Only 0 and values above 150 mean off. A negative temperature counts as a real limit, so do not
// shorten the test to deg > 0.
bool coolantSupervised(int16_t deg) { return deg != 0 && deg <= 150; }
// The slider reaches 160, just past this range, which gives the off state a position of its own.
bool lambdaSupervised(int byte) { return byte >= 70 && byte <= 158; }
// The slider's minimum of 95 falls just outside the range, so that end means off.
bool egtSupervised(int16_t deg) { return deg > 95 && deg < 1000; }
// Like the two tests below, this leaves the top of its slider (100 here, 80 for pressure, 100 for
// throttle) outside the range. LoadLambdaProtection uses that end to show a threshold that is off.
bool lambdaRpmSupervised(int byte) { return byte >= 20 && byte <= 98; }
bool lambdaMapSupervised(int byte) { return byte >= 10 && byte <= 78; }
bool lambdaTpsSupervised(int byte) { return byte >= 10 && byte <= 98; }

// Items count from 1 because item 0 is "Sin Usar"; output numbers also count from 1, while a
// candidate's first counts from 0. If the first candidate has first = 4, item 1 gives number 5.
// Item 0, no selection (-1) or an item past the end gives 0, the unused output.
int outputNumberOfItem(const std::vector<TOutputSequence>& candidates, int item)
{
    if (item < 1 || item > int(candidates.size()))
        return 0;
    return candidates[item - 1].first + 1;
}

// Inverse of outputNumberOfItem. If two candidates start at the same output, the earlier one is
// shown.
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
    // The wide string needs a name of its own so that the pointer from c_str() stays valid until
    // SetVariable returns.
    const std::wstring w = text.toStdWString();
    d->SetVariable(w.c_str());
}
// Use this for whole numbers only: a fractional argument would be converted to int, so 0.75 would
// show as 0. showDouble keeps the fraction.
void showInt(TspSkinGEdit* d, int v) { d->SetVariable(TGVar(v)); }
void showDouble(TspSkinGEdit* d, double v) { d->SetVariable(TGVar(v)); }

// Geometry of a group's rows: label, slider, value display.
constexpr int kGroupWidth = 375;
// The two columns of groups.
constexpr int kLeft = 8, kRight = kLeft + kGroupWidth + 6;
constexpr int kLabelX = 8, kLabelW = 146;
// The columns of a row must not overlap: the label ends at 154, the slider covers 158-262 and the
// display 268-366, inside a group 375 wide.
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
    // A list takes the place of both slider and display, so its width runs to the display's right
    // edge: 268 + 98 - 158 = 208.
    return forms::comboBox(group, name, kSliderX, y + 4, kDisplayX + kDisplayW - kSliderX, 24);
}

// rowsHeight covers the rows alone; the caption strip and a 6-pixel bottom margin are added here.
// Three rows of 34 make a group 22 + 102 + 6 = 130 high.
ui::GroupBox* group(QWidget* form, const char* name, const QString& caption, int x, int y, int rowsHeight)
{
    return forms::groupBox(form, name, caption, x, y, kGroupWidth, kFirstRow + rowsHeight + 6);
}

} // namespace

TFConfiguracionSeguridad::TFConfiguracionSeguridad() : ConfigForm("FConfiguracionSeguridad", settings())
{
    SetCaption("Configuración de Seguridad");
    // The width follows from the two columns: the right one starts at 389, is 375 wide and leaves
    // a margin of 8, giving 772.
    SetClientSize(772, 576);
    Position = ui::FormPosition::ScreenCenter;
    setFixedSize(772, 576);
    buildLeftColumn();
    buildRightColumn();

    CreateButtons(btOk, kLeft, 576 - 32);
    CreateButtons(btCancel, 772 - 8 - 136, 576 - 32);

    // The order matters: bindSettings needs the widgets from both columns, and the loads
    // dereference the binding pointers it stores. FormCreate therefore comes after both.
    bindSettings();
    FormCreate();
}

// The general, turbo, oil and battery protections.
void TFConfiguracionSeguridad::buildLeftColumn()
{
    int y;
    // The rows whose slider a protection switches off: caption and display go with it.
    ui::Label* caption;
    // Each group below this one is placed from the previous group's bottom edge plus 4, so adding
    // a row moves the rest down. The client height is fixed, though: the battery group ends at 542
    // and the buttons start at 544, so this column has no room left for another row.
    spSkinGroupBox1 = group(this, "spSkinGroupBox1", "Supervisión General", kLeft, 6, kRow + 52);
    y = kFirstRow;
    rowLabel(spSkinGroupBox1, "RPM Maxima", y);
    SGRPMMaxima = rowCombo(spSkinGroupBox1, "SGRPMMaxima", y);
    y += kRow;
    rowLabel(spSkinGroupBox1, "Tipo de Corte (Aplica para todas las protecciones)", y, 50);
    spSkinComboBox1 = rowCombo(spSkinGroupBox1, "spSkinComboBox1", y + 10);
    spSkinComboBox1->SetItems({"Corte Encendido e Inyección", "Corte Solo Inyección", "Corte Solo Encendido"});

    GB_SAFETY_TURBO = group(this, "GB_SAFETY_TURBO", "Supervisión de Presion de Turbo", kLeft,
                            spSkinGroupBox1->Top() + spSkinGroupBox1->Height() + 4, 3 * kRow);
    y = kFirstRow;
    rowLabel(GB_SAFETY_TURBO, "Presión máxima de Turbo [BAR]", y);
    // The limit row gets no companions, here and in the other protections, because the loads do
    // not disable a limit slider. It has to stay usable, being the control that switches the
    // protection back on.
    SS_SAFETY_TURBO_upperLimitAtMAP = rowSlider(GB_SAFETY_TURBO, "SS_SAFETY_TURBO_upperLimitAtMAP", y, 1000, 9000, 200);
    GE_SAFETY_TURBO_upperLimitAtMAP = rowDisplay(GB_SAFETY_TURBO, "GE_SAFETY_TURBO_upperLimitAtMAP", y);
    y += kRow;
    caption = rowLabel(GB_SAFETY_TURBO, "Limitar velocidad del motor [RPM]", y);
    SS_SAFETY_TURBO_rpmCut = rowSlider(GB_SAFETY_TURBO, "SS_SAFETY_TURBO_rpmCut", y, 0, 100, 5);
    GE_SAFETY_TURBO_rpmCut = rowDisplay(GB_SAFETY_TURBO, "GE_SAFETY_TURBO_rpmCut", y);
    SS_SAFETY_TURBO_rpmCut->SetCompanions({caption, GE_SAFETY_TURBO_rpmCut});
    y += kRow;
    caption = rowLabel(GB_SAFETY_TURBO, "Activar la siguiente Salida", y);
    CB_SAFETY_TURBO_outputSignal = rowCombo(GB_SAFETY_TURBO, "CB_SAFETY_TURBO_outputSignal", y);
    CB_SAFETY_TURBO_outputSignal->SetCompanions({caption});

    GB_SAFETY_OIL = group(this, "GB_SAFETY_OIL", "Supervisión de Presion de Aceite", kLeft,
                          GB_SAFETY_TURBO->Top() + GB_SAFETY_TURBO->Height() + 4, 4 * kRow + 22);
    y = kFirstRow;
    rowLabel(GB_SAFETY_OIL, "Nivel mínimo Presión de Aceite", y, 36);
    L_SU_NONE = new ui::Label(GB_SAFETY_OIL, "[%]");
    L_SU_BAR = new ui::Label(GB_SAFETY_OIL, "[BAR]");
    L_SU_PSI = new ui::Label(GB_SAFETY_OIL, "[PSI]");
    L_SU_NONE->setObjectName("L_SU_NONE");
    L_SU_BAR->setObjectName("L_SU_BAR");
    L_SU_PSI->setObjectName("L_SU_PSI");
    // The three unit labels lie on top of each other; LoadOilProtection makes exactly one of them
    // visible.
    for (ui::Label* l : {L_SU_NONE, L_SU_BAR, L_SU_PSI})
        l->SetBounds(kLabelX, y + 36, kLabelW, 18);
    SS_SAFETY_OIL_lowerLimit = rowSlider(GB_SAFETY_OIL, "SS_SAFETY_OIL_lowerLimit", y + 10, 0, 100, 1);
    GE_SAFETY_OIL_lowerLimit = rowDisplay(GB_SAFETY_OIL, "GE_SAFETY_OIL_lowerLimit", y + 10);
    // This row is 22 taller than the others to hold the unit line, which is the extra 22 in the
    // group's height above.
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
    caption = rowLabel(GB_SAFETY_OIL, "Activar la siguiente Salida", y);
    CB_SAFETY_OIL_outputSignal = rowCombo(GB_SAFETY_OIL, "CB_SAFETY_OIL_outputSignal", y);
    CB_SAFETY_OIL_outputSignal->SetCompanions({caption});

    spSkinGroupBox2 = group(this, "spSkinGroupBox2", "Supervisión de Tensión de Batería", kLeft,
                            GB_SAFETY_OIL->Top() + GB_SAFETY_OIL->Height() + 4, 66);
    y = kFirstRow;
    // Five lines: from the group's caption down to its frame.
    rowLabel(spSkinGroupBox2, "Tensión de Batería Máxima Implica Apagado de Emergencia del Motor [V]", y - 2, 70);
    // The range is narrower than the 141-194 that a load accepts, so a position stored from this
    // slider is shown again as it was and not replaced by the fallback.
    SS_VBATMAX = rowSlider(spSkinGroupBox2, "SS_VBATMAX", y + 18, kBatteryMin, kBatteryMax, 2);
    GE_VBATMAX = rowDisplay(spSkinGroupBox2, "GE_VBATMAX", y + 18);
}

// The coolant, lambda and exhaust protections.
void TFConfiguracionSeguridad::buildRightColumn()
{
    int y;
    // The rows whose slider a protection switches off: caption and display go with it.
    ui::Label* caption;
    GB_SAFETY_TEMPERATURE = group(this, "GB_SAFETY_TEMPERATURE", "Supervisión de Temperatura del Motor", kRight, 6,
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
    caption = rowLabel(GB_SAFETY_TEMPERATURE, "Activar la siguiente Salida", y);
    CB_SAFETY_TEMPERATURE_outputSignal = rowCombo(GB_SAFETY_TEMPERATURE, "CB_SAFETY_TEMPERATURE_outputSignal", y);
    CB_SAFETY_TEMPERATURE_outputSignal->SetCompanions({caption});

    GB_SAFETY_LAMBDA = group(this, "GB_SAFETY_LAMBDA", "Supervisión de Sonda Lambda", kRight,
                             GB_SAFETY_TEMPERATURE->Top() + GB_SAFETY_TEMPERATURE->Height() + 4, 6 * kRow);
    y = kFirstRow;
    // This label and the A.F.R. one below occupy the same place. LoadLambdaProtection shows one or
    // the other according to the user's unit option.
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
    // Positions are tenths of a bar counted from 10, so the bottom of the slider (0-9) lies below
    // the supervised range and also switches this threshold off.
    SS_SAFETY_LAMBDA_upper_limit_map = rowSlider(GB_SAFETY_LAMBDA, "SS_SAFETY_LAMBDA_upper_limit_map", y, 0, 80, 1);
    GE_SAFETY_LAMBDA_upper_limit_map = rowDisplay(GB_SAFETY_LAMBDA, "GE_SAFETY_LAMBDA_upper_limit_map", y);
    SS_SAFETY_LAMBDA_upper_limit_map->SetCompanions({caption, GE_SAFETY_LAMBDA_upper_limit_map});
    y += kRow;
    caption = rowLabel(GB_SAFETY_LAMBDA, "Limitar velocidad del motor [RPM]", y);
    SS_SAFETY_LAMBDA_rpmCut = rowSlider(GB_SAFETY_LAMBDA, "SS_SAFETY_LAMBDA_rpmCut", y, 0, 100, 5);
    GE_SAFETY_LAMBDA_rpmCut = rowDisplay(GB_SAFETY_LAMBDA, "GE_SAFETY_LAMBDA_rpmCut", y);
    SS_SAFETY_LAMBDA_rpmCut->SetCompanions({caption, GE_SAFETY_LAMBDA_rpmCut});
    y += kRow;
    caption = rowLabel(GB_SAFETY_LAMBDA, "Activar la siguiente Salida", y);
    CB_SAFETY_LAMBDA_outputSignal = rowCombo(GB_SAFETY_LAMBDA, "CB_SAFETY_LAMBDA_outputSignal", y);
    CB_SAFETY_LAMBDA_outputSignal->SetCompanions({caption});

    SG_SAFETY_EGT = group(this, "SG_SAFETY_EGT", "Supervisión de Temperaturas de Escape", kRight,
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
    caption = rowLabel(SG_SAFETY_EGT, "Activar la siguiente Salida", y);
    CB_SAFETY_EGT_outputSignal = rowCombo(SG_SAFETY_EGT, "CB_SAFETY_EGT_outputSignal", y);
    CB_SAFETY_EGT_outputSignal->SetCompanions({caption});
}

void TFConfiguracionSeguridad::bindSettings()
{
    // Each slider stores its field and loads its protection again.
    for (Guard g : {kOil, kTurbo, kCoolant, kLambda, kEgt}) {
        // The callbacks below keep a reference to this row after the loop ends. That works because
        // row() returns an entry of a static table, not a temporary.
        const ProtectionRow& r = row(g);
        auto load = [this, &r] { (this->*r.load)(); };
        // A limit off shows at its end, not as stored: a refused edit reloads the form,
        // and the loads leave what the protection's load shows while it is off.
        Bind(this->*r.limit, *r.limitField)
            .After(load)
            .OnRefused(forms::RefusedEdit::ReloadForm)
            .LoadedWhen([this, g] { return g != kLambda || supervised(g); });
        Bind(this->*r.rpmCut, *r.rpmCutField)
            .After(load)
            .OnRefused(forms::RefusedEdit::ReloadForm)
            .LoadedWhen([this, g] { return supervised(g); });
    }
    // Only the oil protection has this start speed, so it is bound outside the shared loop, under
    // the same condition as the RPM cut.
    Bind(SS_SAFETY_OIL_rpmSupervision, fields::SafetyOilFromRpm).After([this] { LoadOilProtection(); })
        .OnRefused(forms::RefusedEdit::ReloadForm)
        .LoadedWhen([this] { return supervised(kOil); });
    // A lambda threshold needs two conditions before its stored value is shown: the protection is
    // on, and the threshold itself is in range. Otherwise LoadLambdaProtection has parked the
    // slider at an end, and loading the stored value would move it away. The field is captured by
    // value, so the callback does not depend on this function's parameter.
    auto threshold = [this](ui::Slider* s, const fields::NamedField& field, bool (*on)(int)) {
        Bind(s, field)
            .After([this] { LoadLambdaProtection(); })
            .OnRefused(forms::RefusedEdit::ReloadForm)
            .LoadedWhen([this, field, on] { return supervised(kLambda) && on(field.Get(*Config)); });
    };
    threshold(SS_SAFETY_LAMBDA_upper_limit_rpm, fields::SafetyLambdaFromRpm, lambdaRpmSupervised);
    threshold(SS_SAFETY_LAMBDA_upper_limit_tps, fields::SafetyLambdaFromTps, lambdaTpsSupervised);
    threshold(SS_SAFETY_LAMBDA_upper_limit_map, fields::SafetyLambdaFromMap, lambdaMapSupervised);
    // Each output list offers the runs of its last fill ("Sin Usar" for an output it does
    // not offer) and loads its protection again; while the protection is off the list
    // keeps what it shows.
    for (Guard g : {kOil, kTurbo, kCoolant, kLambda, kEgt}) {
        const ProtectionRow& r = row(g);
        // The pointer is kept because fillOutputList must hand the binding its new candidates on
        // every load. Until the first fill it has an empty set, so a load has to fill the list
        // before it loads this binding.
        outputs_[g] = &Bind(this->*r.output, *r.outputField)
                           .Runs({})
                           .Unmatched(0)
                           .After([this, &r] { (this->*r.load)(); })
                           .OnRefused(forms::RefusedEdit::ReloadForm)
                           .LoadedWhen([this, g] { return supervised(g); });
    }
    // "No Limit" sets every bit of the speed and its flag; the cut type stays.
    maxRpm_ = &Bind(SGRPMMaxima, fields::SafetyMaxRpmOrNone)
                   .Through(maxRpmItemOfField, maxRpmFieldOfItem)
                   .OnRefused(forms::RefusedEdit::ReloadForm);
    // No conversion is given here, unlike for the speed and the battery, so the order of the items
    // in spSkinComboBox1 carries the meaning of the stored code. Keep that order.
    cutType_ = &Bind(spSkinComboBox1, fields::SafetyCutType);
    // Both bytes take the position; a stored pair the load refuses shows the fallback.
    battery_ = &Bind(SS_VBATMAX, fields::SafetyBatteryMaximumBoth)
                    .Through(batteryPositionOfWord, batteryWordOf)
                    .ShowPosition(GE_VBATMAX, false)
                    .OnRefused(forms::RefusedEdit::ReloadForm);
}

// An item's index is what maxRpmChoice and maxRpmItemFor work with, so the no-maximum text must
// stay first and the speeds must follow without gaps. Clearing first keeps a repeated call from
// doubling the list.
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

// These three settings have no supervised state, so their bindings do all the work and no row is
// switched on or off.
void TFConfiguracionSeguridad::LoadGeneral()
{
    LoadBinding(*maxRpm_);
    LoadBinding(*cutType_);
    LoadBinding(*battery_);
}

// Changes only what is shown. The 0 put on the cut slider is not the stored cut, which reappears
// through showCutAndOutput once the limit is back in range. The callers open a LoadingScope first;
// keep it so, because this slider is bound to a stored field.
void TFConfiguracionSeguridad::showUnsupervised(const Protection& p)
{
    showText(p.limitDisplay, kUnsupervised);
    p.rpmCut->SetValue(0);
    p.rpmCut->SetEnabled(false);
    showText(p.rpmCutDisplay, kBlank);
    p.output->SetEnabled(false);
}

// Undoes showUnsupervised by enabling the rows and reading the stored values again. Call it after
// fillOutputList for the same guard, since the output binding matches the stored number against
// the candidates of the last fill.
void TFConfiguracionSeguridad::showCutAndOutput(Guard g)
{
    const Protection p = protection(g);
    const int code = row(g).rpmCutField->Get(*Config);
    showText(p.rpmCutDisplay, rpmCutText(code));
    p.rpmCut->SetEnabled(true);
    p.rpmCut->SetValue(code);
    p.output->SetEnabled(true);
    LoadBinding(*outputs_[g]);
}

void TFConfiguracionSeguridad::LoadOilProtection()
{
    forms::LoadingScope loading(*this);
    fillOutputList(kOil);
    const int limit = fields::SafetyOilMinimum.Get(*Config);
    const int from = fields::SafetyOilFromRpm.Get(*Config);
    const Protection p = protection(kOil);
    // Set before the test, so a limit that is off still puts its stored value on the slider while
    // the display reads "Sin Supervisar".
    SS_SAFETY_OIL_lowerLimit->SetValue(limit);
    if (!oilSupervised(limit)) {
        showUnsupervised(p);
        SS_SAFETY_OIL_rpmSupervision->SetValue(0);
        SS_SAFETY_OIL_rpmSupervision->SetEnabled(false);
        showText(GE_SAFETY_OIL_rpmSupervision, kBlank);
    } else {
        showInt(GE_SAFETY_OIL_lowerLimit, limit);
        SS_SAFETY_OIL_rpmSupervision->SetValue(from);
        SS_SAFETY_OIL_rpmSupervision->SetEnabled(true);
        // The start speed is stored in hundreds of RPM, so 15 shows 1500. Zero gets a word because
        // supervision then has no lower speed bound.
        if (from == 0)
            showText(GE_SAFETY_OIL_rpmSupervision, "Siempre");
        else
            showInt(GE_SAFETY_OIL_rpmSupervision, from * 100);
        showCutAndOutput(kOil);
    }
    // The unit comes from the sensor's configuration, not from the protection, and is refreshed
    // whether supervision is on or off. The struct starts zeroed, and a unit other than 1 or 2
    // falls back to "[%]".
    pressure_sensor_config_t sensor{};
    Config->GetOilPressureSensor(&sensor);
    L_SU_PSI->SetVisible(sensor.unit == 1);
    L_SU_BAR->SetVisible(sensor.unit == 2);
    L_SU_NONE->SetVisible(sensor.unit != 1 && sensor.unit != 2);
}

void TFConfiguracionSeguridad::LoadTurboProtection()
{
    forms::LoadingScope loading(*this);
    fillOutputList(kTurbo);
    // The narrowing to int16_t restores the sign: a raw 0x8000 or above becomes negative and so
    // counts as off.
    const int16_t limit = int16_t(fields::SafetyTurboMaximum.Get(*Config));
    const Protection p = protection(kTurbo);
    p.limit->SetValue(limit);
    if (!turboSupervised(limit)) {
        showUnsupervised(p);
    } else {
        // The stored value is in mbar with 1000 as zero boost, so 2500 shows as 1.5 bar.
        showDouble(p.limitDisplay, (limit - 1000) * 0.001);
        showCutAndOutput(kTurbo);
    }
}

void TFConfiguracionSeguridad::LoadCoolantProtection()
{
    forms::LoadingScope loading(*this);
    fillOutputList(kCoolant);
    // The sign matters here, because negative limits are supervised: a raw 65526 becomes -10 and
    // is shown as a limit, where the unsigned value would fail the 150 test.
    const int16_t limit = int16_t(fields::SafetyCoolantMaximum.Get(*Config));
    const Protection p = protection(kCoolant);
    p.limit->SetValue(limit);
    if (!coolantSupervised(limit)) {
        showUnsupervised(p);
    } else {
        showInt(p.limitDisplay, limit);
        showCutAndOutput(kCoolant);
    }
}

void TFConfiguracionSeguridad::LoadLambdaProtection()
{
    forms::LoadingScope loading(*this);
    fillOutputList(kLambda);
    // Without a host or its options the form falls back to lambda units.
    const bool afr = Host && Host->Options && Host->Options->GetUsaAFR();
    LL_SAFETY_LAMBDA_limit_lambda->SetVisible(!afr);
    LL_SAFETY_LAMBDA_limit_AFR->SetVisible(afr);
    const int lambda = fields::SafetyLambdaMaximum.Get(*Config);
    const int rpm = fields::SafetyLambdaFromRpm.Get(*Config), map = fields::SafetyLambdaFromMap.Get(*Config),
              tps = fields::SafetyLambdaFromTps.Get(*Config);
    const Protection p = protection(kLambda);
    // Both arrays run in the order speed, pressure, throttle, and the calls at the end address
    // them by index. Keep the two arrays and those indices in step.
    ui::Slider* thresholds[] = {SS_SAFETY_LAMBDA_upper_limit_rpm, SS_SAFETY_LAMBDA_upper_limit_map,
                                SS_SAFETY_LAMBDA_upper_limit_tps};
    TspSkinGEdit* thresholdDisplays[] = {GE_SAFETY_LAMBDA_upper_limit_rpm, GE_SAFETY_LAMBDA_upper_limit_map,
                                         GE_SAFETY_LAMBDA_upper_limit_tps};
    if (!lambdaSupervised(lambda)) {
        // The maximum, 160, is itself an off position. Showing a stored 0 instead would leave the
        // slider at or near 70, which reads as a valid limit.
        p.limit->SetValue(p.limit->MaxValue());
        for (int i = 0; i < 3; ++i) {
            thresholds[i]->SetValue(thresholds[i]->MinValue());
            thresholds[i]->SetEnabled(false);
            showText(thresholdDisplays[i], kBlank);
        }
        showUnsupervised(p);
        return;
    }
    p.limit->SetValue(lambda);
    // Only the display changes unit; the slider and the field stay in hundredths of lambda. A
    // stored 85 shows as 0.85, or as 12.75 when A.F.R. is chosen.
    showDouble(p.limitDisplay, afr ? lambda * 0.15 : lambda * 0.01);
    for (ui::Slider* s : thresholds)
        s->SetEnabled(true);
    // Handles one threshold while the protection as a whole is on. A threshold that is off goes to
    // its slider's maximum but stays enabled, so it can be switched on by itself.
    auto threshold = [&](int i, int byte, bool supervised, const std::function<void()>& show) {
        if (supervised) {
            thresholds[i]->SetValue(byte);
            show();
        } else {
            thresholds[i]->SetValue(thresholds[i]->MaxValue());
            showText(thresholdDisplays[i], kUnsupervised);
        }
    };
    // Each value has its own scale: speed 45 shows 4500, pressure 18 shows 18 * 0.1 - 1.0 = 0.8
    // bar, and throttle 60 shows 60.
    threshold(0, rpm, lambdaRpmSupervised(rpm), [&] { showInt(thresholdDisplays[0], rpm * 100); });
    threshold(1, map, lambdaMapSupervised(map), [&] { showDouble(thresholdDisplays[1], map * 0.1 - 1.0); });
    threshold(2, tps, lambdaTpsSupervised(tps), [&] { showInt(thresholdDisplays[2], tps); });
    showCutAndOutput(kLambda);
}

void TFConfiguracionSeguridad::LoadEgtProtection()
{
    forms::LoadingScope loading(*this);
    fillOutputList(kEgt);
    // After the sign is restored, a negative value falls below the range and turns the protection
    // off, unlike a negative coolant limit.
    const int16_t limit = int16_t(fields::SafetyEgtMaximum.Get(*Config));
    const Protection p = protection(kEgt);
    p.limit->SetValue(limit);
    if (!egtSupervised(limit)) {
        showUnsupervised(p);
    } else {
        showInt(p.limitDisplay, limit);
        showCutAndOutput(kEgt);
    }
}

// ---- the protections

const TFConfiguracionSeguridad::ProtectionRow& TFConfiguracionSeguridad::row(Guard g)
{
    using TF = TFConfiguracionSeguridad;
    // Entries must follow the order of the Guard enum, which is used directly as the index; the
    // compiler does not check this. The table holds member pointers and field addresses rather
    // than widgets or values, so a single copy serves any instance of the form.
    static const ProtectionRow rows[] = {
        {&TF::SS_SAFETY_OIL_lowerLimit, &TF::GE_SAFETY_OIL_lowerLimit, &TF::SS_SAFETY_OIL_rpmCut,
         &TF::GE_SAFETY_OIL_rpmCut, &TF::CB_SAFETY_OIL_outputSignal, &TF::OilOutputs, &fields::SafetyOilMinimum,
         &fields::SafetyOilRpmCut, &fields::SafetyOilOutput, &TF::LoadOilProtection},
        {&TF::SS_SAFETY_TURBO_upperLimitAtMAP, &TF::GE_SAFETY_TURBO_upperLimitAtMAP, &TF::SS_SAFETY_TURBO_rpmCut,
         &TF::GE_SAFETY_TURBO_rpmCut, &TF::CB_SAFETY_TURBO_outputSignal, &TF::TurboOutputs,
         &fields::SafetyTurboMaximum, &fields::SafetyTurboRpmCut, &fields::SafetyTurboOutput, &TF::LoadTurboProtection},
        {&TF::SS_SAFETY_TEMPERATURE_upperLimitAtCoolantTemperature,
         &TF::GE_SAFETY_TEMPERATURE_upperLimitAtCoolantTemperature, &TF::SS_SAFETY_TEMPERATURE_rpmCut,
         &TF::GE_SAFETY_TEMPERATURE_rpmCut, &TF::CB_SAFETY_TEMPERATURE_outputSignal, &TF::CoolantOutputs,
         &fields::SafetyCoolantMaximum, &fields::SafetyCoolantRpmCut, &fields::SafetyCoolantOutput,
         &TF::LoadCoolantProtection},
        {&TF::SS_SAFETY_LAMBDA_limit_lambda, &TF::GE_SAFETY_LAMBDA_limit_lambda, &TF::SS_SAFETY_LAMBDA_rpmCut,
         &TF::GE_SAFETY_LAMBDA_rpmCut, &TF::CB_SAFETY_LAMBDA_outputSignal, &TF::LambdaOutputs,
         &fields::SafetyLambdaMaximum, &fields::SafetyLambdaRpmCut, &fields::SafetyLambdaOutput,
         &TF::LoadLambdaProtection},
        {&TF::SS_SAFETY_EGT_upperLimitAtEGT, &TF::GE_SAFETY_EGT_upperLimitAtEGT, &TF::SS_SAFETY_EGT_rpmCut,
         &TF::GE_SAFETY_EGT_rpmCut, &TF::CB_SAFETY_EGT_outputSignal, &TF::EgtOutputs, &fields::SafetyEgtMaximum,
         &fields::SafetyEgtRpmCut, &fields::SafetyEgtOutput, &TF::LoadEgtProtection},
    };
    return rows[g];
}

// Reads the configuration and not the slider, so the answer follows what is stored even while a
// control shows something else. The casts must match those in the loads, or a binding and its load
// could disagree on whether a protection is on.
bool TFConfiguracionSeguridad::supervised(Guard g) const
{
    const int limit = row(g).limitField->Get(*Config);
    switch (g) {
    case kOil: return oilSupervised(limit);
    case kTurbo: return turboSupervised(int16_t(limit));
    case kCoolant: return coolantSupervised(int16_t(limit));
    case kLambda: return lambdaSupervised(limit);
    case kEgt: return egtSupervised(int16_t(limit));
    }
    return false;
}

// Applies the table's member pointers to this form. The result is a set of plain pointers, so
// copying it is cheap, and candidates still refers to the form's own vector.
TFConfiguracionSeguridad::Protection TFConfiguracionSeguridad::protection(Guard g)
{
    const ProtectionRow& r = row(g);
    return {this->*r.limit,         this->*r.limitDisplay, this->*r.rpmCut,
            this->*r.rpmCutDisplay, this->*r.output,       &(this->*r.candidates)};
}

// Rebuilds the assignments before collecting the candidates, so the list reflects the current use
// of the outputs. Item i + 1 must stand for candidate i, so add no further fixed item and do not
// sort the list alone.
void TFConfiguracionSeguridad::fillOutputList(Guard g)
{
    const Protection p = protection(g);
    Config->RebuildOutputAssignments();
    buildOutputSequences(1, *p.candidates, kOutputProtection, 0, 30);
    p.output->Clear();
    p.output->AddItem("Sin Usar");
    for (const TOutputSequence& c : *p.candidates)
        p.output->AddItem(QString::fromStdString(c.text));
    // Done last, when the candidates are complete; with the previous set, the binding would
    // translate items of the new list into the wrong outputs.
    outputs_[g]->Runs(*p.candidates);
}

// A static object, so the form is registered under its name during program start-up. The lambda
// only describes how to create the form; the widgets are built when it is called.
static const FormRegistration registration("FConfiguracionSeguridad", &FConfiguracionSeguridad,
                                           [] { return new TFConfiguracionSeguridad; });
