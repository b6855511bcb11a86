/*
 * Builds the dialog that edits the engine unit's equipment settings and keeps its controls in step
 * with the configuration. The constructor creates the controls, ties most of them to configuration
 * fields through bindings, fills the lists and then calls FormCreate. LoadControls brings the form
 * up to date: it rebuilds the output lists, clears fan and starter outputs no longer offered,
 * loads the bindings and refreshes the derived displays. Edits to bound controls go through their
 * bindings, while the shift light's three controls have handlers that rewrite one packed word. The
 * output lists depend on one another through the configuration's output assignments, so lists come
 * before values.
 */
#include "forms/engine/Uconfiguracionadicional.h"

#include "components/GEdit.h"
#include "config/Image.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/Forms.h"
#include "forms/common/Resources.h"
#include "ui/Form.h"

namespace {

// Constructed during static initialisation, this ties the form's name to its global pointer and to
// a factory. The name is the same one the constructor passes to ConfigForm.
const FormRegistration registration("FConfiguracionAdicional", &FConfiguracionAdicional,
                                    [] { return new TFConfiguracionAdicional; });

// Passed to the ConfigForm constructor, so these choices are made before the first control is
// built.
forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Ecu,
            .liveGate = forms::LiveGate::Downloaded,
            .closing = forms::ClosingStyle::ModalResult};
}

constexpr int kSensorNone = fields::kTemperatureSensorNone, kSensorCustom = fields::kTemperatureSensorCustom;
// Index of the last entry of kMapRange, kMapRanges - 1. It must move with the table if a range is
// added.
constexpr int kCustomMapItem = 39;
// 32768 does not fit a signed 16-bit word and reads there as -32768, so comparisons with it first
// cast the stored word to uint16_t.
constexpr int kCustomMapWord = 0x8000;
// The light bar keeps its first and last light this many hundreds of RPM apart; its
// sliders' lowest position switches it off.
constexpr int kBarSpan = 4;
constexpr int kBarLowest = 5;

// Shared by the two MAP questions: the one that unlocks the controls and the one asked on choosing
// an unusual range.
const char* const kMapCaption = "MAP Sensor Type / Tipo de Sensor para el MAP";

// The probe bindings name no translation between item and value, so the position in this list
// matters: reordering entries or inserting one in the middle would change what stored settings
// show.
const char* const kProbeTypes[] = {"Sin conectar",
                                   "Wideband Velkoran",
                                   "Wideband Pelmora",
                                   "Wideband AEM",
                                   "Wideband Fueltech 0.35 a 1.20",
                                   "Wideband Fueltech 0.65 a 4.00",
                                   "Wideband Fueltech 0.49 a 1.10",
                                   "Wideband Fueltech 0.65 a 9.99",
                                   "Wideband Fueltech 0.65 a 1.30",
                                   "Wideband Innovate 0.5 a 1.52 (7,35 a 22,39 AFR)",
                                   "Wideband AEM 11-17",
                                   "Wideband Velkoran Invert.",
                                   "Wideband Prosport (10 a 20)",
                                   "Narrow 0.0 a 1.0 Volts",
                                   "Narrow 0.8 a 1.6 Volts",
                                   "Narrow 1.5 a 4.0 Volts",
                                   "Narrow 0.0 a 5.0 Volts",
                                   "Narrow 1.0 a 0.0 Volts",
                                   "Narrow 5.0 a 0.0 Volts",
                                   "Wideband Velkoran Interna",
                                   "Wideband Velkoran CAN"};

// The shift-light word in either of its two forms.
struct ShiftWord {
    // Zero stands for no shift light: the display then goes blank and the flags below are
    // disregarded.
    int rpm = 0;
    bool newer = false, full = false, steady = false;
};
// Decodes the stored word for the display and for the three edit handlers. The older form carries
// no flags, so full and steady stay false for it.
ShiftWord readShift(const Configuration& c)
{
    const auto w = uint16_t(fields::ShiftLight.Get(c));
    ShiftWord s;
    s.newer = fields::ShiftLightNewForm.In(w) != 0;
    if (s.newer) {
        // The newer form holds a scaled count that Shown turns into RPM; writeShiftWord makes the
        // reverse step with Count.
        s.rpm = int(fields::ShiftLightRpm.Shown(fields::ShiftLightRpm.In(w)));
        s.full = fields::ShiftLightBarFull.In(w) != 0;
        s.steady = fields::ShiftLightSteady.In(w) != 0;
    } else {
        // The older field is taken as RPM just as it stands, without scaling.
        s.rpm = fields::ShiftLightRpmOld.In(w);
    }
    return s;
}

// Values in the display's general format.
const forms::DisplayLook kShownLook{.fixed = false};

} // namespace

// Must stay in ascending order, since MapRangeItem stops at the first entry not below the stored
// word. The first and last entries are shown as text, the others as their number.
const int TFConfiguracionAdicional::kMapRange[kMapRanges] = {
    0,    1000, 1050, 1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000, 2250,
    2300, 2350, 2400, 2450, 2500, 2550, 2600, 2650, 2700, 2750, 2800, 2900, 3000, 3125,
    3250, 3500, 3750, 4000, 4250, 4500, 4750, 5000, 6000, 10000, 12000, 32768};

// The order matters: the controls must exist before fans_ copies their pointers, and fans_ must be
// filled before bindSettings loops over it. FormCreate comes last, when controls, bindings and
// lists are all in place.
TFConfiguracionAdicional::TFConfiguracionAdicional() : ConfigForm("FConfiguracionAdicional", frameSettings())
{
    SetCaption("Configuracion Adicional");
    SetClientSize(860, 572);

    buildEquipment();
    buildFansAndLights();

    CreateButtons(btOk | btCancel, 0, 0);
    SBAceptar->SetBounds(8, 536, 136, 28);
    SBCancelar->SetBounds(716, 536, 136, 28);

    // Gathers one fan's controls, its list and its output range, so that the fan methods serve
    // both fans. The two closing numbers are also given in fillLists and must agree with it, or
    // the list offered would change at the first load.
    fans_[0] = {0,                   CB_FAN_1_outputSignal, SS_FAN_1_turnOnTemp, GE_FAN_1_turnOnTemp,
                SS_FAN_1_hysteresys, GE_FAN_1_hysteresys,   &Fan1Sequences,      16,
                17};
    fans_[1] = {1,                   CB_FAN_2_outputSignal, SS_FAN_2_turnOnTemp, GE_FAN_2_turnOnTemp,
                SS_FAN_2_hysteresys, GE_FAN_2_hysteresys,   &Fan2Sequences,      17,
                18};

    bindSettings();
    fillLists();
    FormCreate();
}

// The tachometer, the sensors and the starter.
void TFConfiguracionAdicional::buildEquipment()
{
    auto* gbTach = new ui::GroupBox(this, QString::fromUtf8("Salida RPM (Tacómetro)"));
    gbTach->SetBounds(8, 8, 400, 92);
    forms::label(gbTach, "Salida", 10, 26, 150, 20);
    CB_VCNF_TACHOMETER_LOW = forms::comboBox(gbTach, "CB_VCNF_TACHOMETER_LOW", 170, 22, 220, 26);
    forms::label(gbTach, "Pulsos por Vuelta", 10, 58, 150, 20);
    CB_VCNF_TACHOMETER_HIGH = forms::comboBox(gbTach, "CB_VCNF_TACHOMETER_HIGH", 170, 54, 220, 26);

    GBEquipamiento = forms::groupBox(this, "GBEquipamiento", "Equipamiento", 8, 106, 400, 272);
    ui::Label* shownCaption = forms::label(GBEquipamiento, "Sensor MAP [mBar]", 10, 26, 120, 20);
    CB_VCNF_MAPRANGE = forms::comboBox(GBEquipamiento, "CB_VCNF_MAPRANGE", 134, 22, 146, 26);
    CB_VCNF_MAPRANGE->SetCompanions({shownCaption});
    SB_customMap = forms::button(GBEquipamiento, "SB_customMap", "Personalizar", 286, 22, 104, 26);
    forms::label(GBEquipamiento, "TPS", 10, 60, 120, 20);
    CB_TPS = forms::comboBox(GBEquipamiento, "CB_TPS", 134, 56, 146, 26);
    SB_TPS_CALIBRATION = forms::button(GBEquipamiento, "SB_TPS_CALIBRATION", "Calbrar TPS", 286, 56, 104, 26);
    // The probe names are long: each choice takes the group's width under its caption.
    forms::label(GBEquipamiento, "Sonda Lambda 1", 10, 90, 150, 20);
    SGTipoSonda1 = forms::comboBox(GBEquipamiento, "SGTipoSonda1", 10, 110, 380, 26);
    forms::label(GBEquipamiento, "Sonda Lambda 2", 10, 142, 150, 20);
    SGTipoSonda2 = forms::comboBox(GBEquipamiento, "SGTipoSonda2", 10, 162, 380, 26);
    forms::label(GBEquipamiento, QString::fromUtf8("Temp. Admisión"), 10, 202, 120, 20);
    CB_VCNF_TSTG = forms::comboBox(GBEquipamiento, "CB_VCNF_TSTG", 134, 198, 146, 26);
    SB_TSTG = forms::button(GBEquipamiento, "SB_TSTG", "Editar Tabla", 286, 198, 104, 26);
    forms::label(GBEquipamiento, "Temp. Motor", 10, 236, 120, 20);
    CB_VCNF_TSTA = forms::comboBox(GBEquipamiento, "CB_VCNF_TSTA", 134, 232, 146, 26);
    SB_TSTA = forms::button(GBEquipamiento, "SB_TSTA", "Editar Tabla", 286, 232, 104, 26);

    auto* gbStarter = new ui::GroupBox(this, "Burro de Arranque - Starter");
    gbStarter->SetBounds(8, 384, 400, 124);
    forms::label(gbStarter, "Salida", 10, 26, 150, 20);
    CB_crank_output = forms::comboBox(gbStarter, "CB_crank_output", 200, 22, 190, 26);
    shownCaption = forms::label(gbStarter, QString::fromUtf8("RPM Liberación"), 10, 58, 180, 20);
    SE_cranking_rpm_limit = forms::spinEdit(gbStarter, "SE_cranking_rpm_limit", 200, 54, 190, 26, 100, 2000, 20);
    SE_cranking_rpm_limit->SetCompanions({shownCaption});
    shownCaption = forms::label(gbStarter, QString::fromUtf8("Tiempo Máximo Activación"), 10, 90, 180, 20);
    // The box counts whole seconds while the field holds tenths, so the limits 2 and 10 correspond
    // to stored values 20 and 100.
    SS_cranking_time_limit = forms::spinEdit(gbStarter, "SS_cranking_time_limit", 200, 86, 190, 26, 2, 10, 1);
    SS_cranking_time_limit->SetCompanions({shownCaption});
}

void TFConfiguracionAdicional::buildFansAndLights()
{
    auto* gbFans = new ui::GroupBox(this, "Electro Ventiladores");
    gbFans->SetBounds(416, 8, 436, 262);
    // Addresses of the form's own members, so that one loop can create both fans' controls and
    // still set the named pointers. Each array, and each row of names, is indexed by fan.
    ui::ComboBox** outputs[2] = {&CB_FAN_1_outputSignal, &CB_FAN_2_outputSignal};
    ui::Slider** ons[2] = {&SS_FAN_1_turnOnTemp, &SS_FAN_2_turnOnTemp};
    TspSkinGEdit** onShown[2] = {&GE_FAN_1_turnOnTemp, &GE_FAN_2_turnOnTemp};
    ui::Slider** offs[2] = {&SS_FAN_1_hysteresys, &SS_FAN_2_hysteresys};
    TspSkinGEdit** offShown[2] = {&GE_FAN_1_hysteresys, &GE_FAN_2_hysteresys};
    static const char* const names[2][5] = {
        {"CB_FAN_1_outputSignal", "SS_FAN_1_turnOnTemp", "GE_FAN_1_turnOnTemp", "SS_FAN_1_hysteresys",
         "GE_FAN_1_hysteresys"},
        {"CB_FAN_2_outputSignal", "SS_FAN_2_turnOnTemp", "GE_FAN_2_turnOnTemp", "SS_FAN_2_hysteresys",
         "GE_FAN_2_hysteresys"}};
    for (int n = 0; n < 2; ++n) {
        // The fans start at 22 and 142. The second one's last row ends at 142 + 84 + 26 = 252,
        // inside the group's height of 262.
        const int y = 22 + n * 120;
        forms::label(gbFans, QString("Ventilador %1 - Salida").arg(n + 1), 10, y + 4, 170, 20);
        *outputs[n] = forms::comboBox(gbFans, names[n][0], 186, y, 240, 26);
        ui::Label* caption = forms::label(gbFans, QString::fromUtf8("Temperatura Activación [°C]"), 10, y + 34, 200, 20);
        *ons[n] = forms::slider(gbFans, names[n][1], 10, y + 54, 340, 26, 0, 63, 1);
        *onShown[n] = forms::valueDisplay(gbFans, names[n][2], 358, y + 52, 68, 26, kShownLook);
        (*ons[n])->SetCompanions({caption, *onShown[n]});
        caption = forms::label(gbFans, QString::fromUtf8("Temperatura Apagado [°C]"), 10, y + 86, 200, 20);
        *offs[n] = forms::slider(gbFans, names[n][3], 210, y + 84, 140, 26, 0, 31, 1);
        *offShown[n] = forms::valueDisplay(gbFans, names[n][4], 358, y + 84, 68, 26, kShownLook);
        (*offs[n])->SetCompanions({caption, *offShown[n]});
    }

    auto* gbLights = new ui::GroupBox(this, "Luces del Panel RAN150");
    gbLights->SetBounds(416, 276, 436, 250);
    forms::label(gbLights, "Primer Led Enciende a [RPM]", 10, 22, 300, 20);
    // The bar sliders count hundreds of RPM, so the top position 120 means 12000 RPM, the same top
    // as the shift light's slider below.
    SS_VCNF_RPM_VUMETER_LOW = forms::slider(gbLights, "SS_VCNF_RPM_VUMETER_LOW", 10, 42, 340, 26, kBarLowest, 120, 1);
    GE_VCNF_RPM_VUMETER_LOW = forms::valueDisplay(gbLights, "GE_VCNF_RPM_VUMETER_LOW", 358, 42, 68, 26, kShownLook);
    forms::label(gbLights, "Ultimo Led Enciende a [RPM]", 10, 70, 300, 20);
    SS_VCNF_RPM_VUMETER_HIGH = forms::slider(gbLights, "SS_VCNF_RPM_VUMETER_HIGH", 10, 90, 340, 26, kBarLowest, 120, 1);
    GE_VCNF_RPM_VUMETER_HIGH = forms::valueDisplay(gbLights, "GE_VCNF_RPM_VUMETER_HIGH", 358, 90, 68, 26, kShownLook);
    forms::label(gbLights, "Modo SHIFT LIGHT - Todos los leds encienden juntos a [RPM]", 10, 118, 416, 20);
    // Unlike the bar sliders, this one counts single RPM, so its value goes to writeShiftWord
    // without conversion.
    SS_VCNF_RPM_SHIFT_LIGHT = forms::slider(gbLights, "SS_VCNF_RPM_SHIFT_LIGHT", 10, 138, 340, 26, 500, 12000, 1);
    SS_VCNF_RPM_SHIFT_LIGHT->SetIncrement(20);
    GE_VCNF_RPM_SHIFT_LIGHT = forms::valueDisplay(gbLights, "GE_VCNF_RPM_SHIFT_LIGHT", 358, 138, 68, 26, kShownLook);
    CG_vumeterSingle = new ui::RadioGroup(gbLights, QString::fromUtf8("Modo del vúmetro de Leds"),
                                          {"Simple (1 solo led)", "LLeno"});
    CG_vumeterSingle->setObjectName("CG_vumeterSingle");
    CG_vumeterSingle->SetBounds(10, 166, 200, 80);
    CG_shiftBlinks =
        new ui::RadioGroup(gbLights, "Comportamiendo del Shift Light", {QString::fromUtf8("Parpadeo Rápido"), "Encenido Fijo"});
    CG_shiftBlinks->setObjectName("CG_shiftBlinks");
    CG_shiftBlinks->SetBounds(218, 166, 208, 80);
}

void TFConfiguracionAdicional::bindSettings()
{
    // Turns a member function into a callable bound to this form, the shape in which the OnClick,
    // OnDblClick and OnChange handlers are assigned.
    auto on = [this](void (TFConfiguracionAdicional::*h)(QObject*)) {
        return [this, h](QObject* s) { (this->*h)(s); };
    };
    using namespace fields;
    // An output not offered shows none.
    tachometerOutput_ =
        &Bind(CB_VCNF_TACHOMETER_LOW, TachometerOutput).Unmatched(0).OnRefused(forms::RefusedEdit::ReloadForm);
    Bind(CB_VCNF_TACHOMETER_HIGH, TachometerPulses);
    Bind(SGTipoSonda1, LambdaProbeType[0]);
    Bind(SGTipoSonda2, LambdaProbeType[1]);
    // "Sin Conectar", the built-in types, then the custom table; the edit button follows.
    const std::vector<int> sensorTypes{kSensorNone, 0, 1, 2, 3, 4, 5, 6, kSensorCustom};
    // sensorTypes must run parallel to the items made in fillLists: item 0 is no sensor, item 3
    // stores type 2, and the last item stores the custom value. The reload lets LoadControls
    // decide again whether the table button shows.
    Bind(CB_VCNF_TSTG, AirTemperatureSensor).Choices(sensorTypes).ReloadAfter();
    Bind(CB_VCNF_TSTA, CoolantTemperatureSensor).Choices(sensorTypes).ReloadAfter();
    // The first entry at least the stored word: many words show as one entry.  An
    // unusual range is asked about once per activation; the reload shows the custom
    // sensor's button.
    Ask(Bind(CB_VCNF_MAPRANGE, MapSensorRange)
            .Through([](int word) { return MapRangeItem(int16_t(word)); },
                     [](int item) { return int(int16_t(kMapRange[item])); })
            .ReloadAfter(),
        QString::fromUtf8(
                 "El tipo de sensor MAP incluído en los RAN200/3xx es el de 3750 mBar de presión absoluta.\n"
                 "No cambie el valor de este sensor a menos que utilice un RAN200/300\n"
                 "con un cableado externo preparado para la conexión de un sensor externo distinto al que "
                 "incluyen los modelos estándar.\n\nEstá seguro de que quiere cambiar el modelo de sensor?"),
        kMapCaption, [this](int word) {
            // The custom choice arrives as -32768 and becomes 32768 here, so it is asked about
            // like other unusual ranges. No sensor (0) and 3500, 3750 and 4000 mbar pass without a
            // question.
            const int mbar = uint16_t(word);
            if (!MapWarningArmed || mbar == 0 || (mbar >= 3500 && mbar <= 4000))
                return false;
            // Disarmed before the answer is known, so a refusal also uses up the question until
            // the next activation.
            MapWarningArmed = false;
            return true;
        });
    // Any word whose bytes differ is a calibration of the analog input; each choice
    // writes a word of its own, and the calibration button follows.
    Bind(CB_TPS, TpsEndStops)
        .Through([](int word) { return TpsItem(int16_t(word)); },
                 [](int item) { return int(item == 0 ? 0 : item == 1 ? kDefaultTpsCalibration : -1); })
        .ReloadAfter();
    // Opens the calibration form; LoadControls enables the button just for the analog input.
    SB_TPS_CALIBRATION->OnClick = on(&TFConfiguracionAdicional::SB_TPS_CALIBRATIONClick);
    SB_customMap->OnClick = on(&TFConfiguracionAdicional::SB_customMapClick);
    SB_TSTG->OnClick = on(&TFConfiguracionAdicional::SB_TSTGClick);
    SB_TSTA->OnClick = on(&TFConfiguracionAdicional::SB_TSTAClick);
    GBEquipamiento->OnDblClick = on(&TFConfiguracionAdicional::GBEquipamientoDblClick);
    for (const Fan& fan : fans_) {
        // The callbacks outlive this loop, so they capture the index by value and look the fan up
        // again in fans_.
        const int k = fan.k;
        // Reads the configuration at the time of the call, so the temperature sliders follow the
        // current output rather than the one present at binding.
        auto hasOutput = [this, k] { return FanOutput[k].Get(*Config) != 0; };
        fanOutput_[k] = &Bind(fan.output, FanOutput[k]).After([this, k] { fanDisplay(fans_[k]); });
        // Moving the switch-on slider changes the switch-off display too, because the hysteresis
        // is counted from the switch-on temperature.
        Bind(fan.on, FanOnTemperature[k]).EnabledWhen(hasOutput).After([this, k] { fanTemperatures(fans_[k]); });
        // The highest position switches off 1 degC below the switch-on temperature.
        Bind(fan.off, FanHysteresis[k])
            .Through([](int h) { return 31 - h; }, [](int position) { return 31 - position; })
            .EnabledWhen(hasOutput)
            .After([this, k] { fanTemperatures(fans_[k]); });
    }
    // The light bar's ends, 0 off: a slider at its minimum switches the whole bar off;
    // one end switched on while the bar is off brings the other on too (the first light
    // at 400 RPM, the last 400 RPM above the first), and the ends stay 400 RPM apart.
    auto barEnd = [this](ui::Slider* slider, const fields::NamedField& field) -> forms::SliderBinding& {
        // Position 5, the lowest, is stored as 0, while position 6 is stored as 6, which is 600
        // RPM.
        return Bind(slider, field)
            .Through([](int count) { return count; },
                     [](int position) { return position <= kBarLowest ? 0 : position; })
            .After([this] { lightsDisplay(); });
    };
    // The first light must be passed before the last; the 0 is the stored value that means off.
    KeepApart(barEnd(SS_VCNF_RPM_VUMETER_LOW, LightBarFirst), barEnd(SS_VCNF_RPM_VUMETER_HIGH, LightBarLast),
              kBarSpan, 0);
    // Not bindings: the shift light writes the word's newer form, its flags carried only
    // from that form.
    SS_VCNF_RPM_SHIFT_LIGHT->OnChange = on(&TFConfiguracionAdicional::SS_VCNF_RPM_SHIFT_LIGHTChange);
    CG_vumeterSingle->OnClick = on(&TFConfiguracionAdicional::CG_vumeterSingleClick);
    CG_shiftBlinks->OnClick = on(&TFConfiguracionAdicional::CG_shiftBlinksClick);
    auto hasStarter = [this] { return StarterOutput.Get(*Config) != 0; };
    // The pointer is kept because starterOutputs hands this binding a fresh list at each load and
    // after each change.
    starterOutput_ = &Bind(CB_crank_output, StarterOutput).After([this] { starterDisplay(); });
    // Greyed too, the boxes show what the record holds.
    Bind(SE_cranking_rpm_limit, StarterReleaseRpm).EnabledWhen(hasStarter);
    // Whole seconds: a stored 55 shows 5.
    Bind(SS_cranking_time_limit, StarterMaxTime)
        .Through([](int tenths) { return tenths / 10; }, [](int seconds) { return seconds * 10; })
        .EnabledWhen(hasStarter);
}

// The fixed choice lists.
void TFConfiguracionAdicional::fillLists()
{
    // The whole filling runs inside a loading scope, since these boxes are already bound to fields
    // when their items are set.
    forms::LoadingScope loading(*this);
    fillOutputList(CB_VCNF_TACHOMETER_LOW, TachometerSequences, kOutputTachometer, 16, 23);
    fillOutputList(CB_FAN_1_outputSignal, Fan1Sequences, kOutputFan, 16, 17);
    fillOutputList(CB_FAN_2_outputSignal, Fan2Sequences, kOutputFan, 17, 18);
    fillOutputList(CB_crank_output, StarterSequences, kOutputStarter, 16, 19);
    // Without a translation in the binding, item 0 is the automatic choice and the other items
    // stand at the index equal to their number of pulses.
    CB_VCNF_TACHOMETER_HIGH->SetItems(
        {QString::fromUtf8("Automático"), "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    QStringList ranges{"Sin Conectar"};
    // Items 1 to 38 show their number. The loop leaves out both ends, whose table values 0 and
    // 32768 are stored words and not pressures to offer.
    for (int k = 1; k < kMapRanges - 1; ++k)
        ranges << QString::number(kMapRange[k]);
    ranges << "Personalizado";
    CB_VCNF_MAPRANGE->SetItems(ranges);
    CB_TPS->SetItems({"No Conectado", "Entrada NB3", "Red CAN (RAN-180)"});
    QStringList probes;
    for (const char* p : kProbeTypes)
        probes << QString::fromUtf8(p);
    SGTipoSonda1->SetItems(probes);
    SGTipoSonda2->SetItems(probes);
    QStringList sensors{"Sin Conectar"};
    // Seven texts, matching the built-in types 0 to 6 in sensorTypes.
    for (int id = 4256; id <= 4262; ++id)
        sensors << loadResourceText(id);
    sensors << "Personalizado";
    CB_VCNF_TSTG->SetItems(sensors);
    CB_VCNF_TSTA->SetItems(sensors);
}

// ---- output lists

void TFConfiguracionAdicional::fillOutputList(ui::ComboBox* box, std::vector<TOutputSequence>& list, int kind,
                                              int first, int last)
{
    // The assignments are rebuilt before the list is made, so that it reflects outputs just taken
    // or released elsewhere on the form.
    Config->RebuildOutputAssignments();
    buildOutputSequences(1, list, kind, first, last);
    // Clearing the box drops its selection, so callers that show a stored value must load the
    // binding afterwards. The unused entry takes item 0, which puts list entry k at item k + 1.
    box->Clear();
    box->AddItem("Sin Usar");
    for (const TOutputSequence& s : list)
        box->AddItem(QString::fromStdString(s.text));
}

// Stored outputs count from 1 and list entries from 0. With entries whose first is 16 and 17, a
// stored 18 matches the second one and gives item 2. Zero means both unused and not offered, so
// callers that must tell these apart check the stored value too.
int TFConfiguracionAdicional::itemOfOutput(const std::vector<TOutputSequence>& list, int oneBased)
{
    for (size_t k = 0; k < list.size(); ++k)
        if (list[k].first + 1 == oneBased)
            return int(k) + 1;
    return 0;
}

// Rounds up to the next listed range: 3600 lies between 3500 and 3750 and shows item 30, which is
// 3750. A word above 12000, such as 20000, stops at the custom entry and is moved back to item 38.
int TFConfiguracionAdicional::MapRangeItem(int16_t word)
{
    // Tested first because as a signed value this word is negative and the search would stop at
    // item 0.
    if (uint16_t(word) == kCustomMapWord)
        return kCustomMapItem;
    int k = 0;
    while (k < kMapRanges && kMapRange[k] < word)
        ++k;
    // The custom entry is never chosen by value.
    return k >= kCustomMapItem ? kCustomMapItem - 1 : k;
}

int TFConfiguracionAdicional::TpsItem(int16_t word)
{
    const auto w = uint16_t(word);
    // Must come before the byte comparison: both bytes are 0xFF, so the network choice would
    // otherwise read as not connected.
    if (w == 0xFFFF)
        return 2;
    // The default calibration 24325 is 0x5F05; its bytes 0x05 and 0x5F differ, giving item 1. The
    // word 0 has equal bytes and gives item 0.
    return (w & 0xFF) == (w >> 8) ? 0 : 1;
}

// ---- load

void TFConfiguracionAdicional::LoadControls()
{
    {
        // Covers the lists, the bindings and the buttons as one load, so refilled boxes are not
        // left half set between steps.
        forms::LoadingScope loading(*this);
        // The lists first: each rebuild runs the claim pass, which clears a word whose
        // output is gone, and an output chooser offers what the pass left.
        fillOutputList(CB_VCNF_TACHOMETER_LOW, TachometerSequences, kOutputTachometer, 16, 23);
        // The binding needs the rebuilt list before LoadBindings looks for the stored output in
        // it.
        tachometerOutput_->Runs(TachometerSequences);
        for (const Fan& fan : fans_)
            fanOutputs(fan);
        starterOutputs();
        LoadBindings();

        // Visible just for the custom word. Whether it can be pressed is a separate matter,
        // decided by FormActivate and the double click on the group.
        SB_customMap->SetVisible(uint16_t(fields::MapSensorRange.Get(*Config)) == kCustomMapWord);

        for (auto [sensor, edit] : {std::pair{&fields::AirTemperatureSensor, SB_TSTG},
                                    std::pair{&fields::CoolantTemperatureSensor, SB_TSTA}}) {
            const bool custom = sensor->Get(*Config) == kSensorCustom;
            edit->SetVisible(custom);
            edit->SetEnabled(custom);
        }

        // Calibration makes sense just for the analog input, item 1; the other two words carry no
        // end stops.
        SB_TPS_CALIBRATION->SetEnabled(TpsItem(int16_t(fields::TpsEndStops.Get(*Config))) == 1);
    }
    // These displays have no binding of their own, so they are computed from the configuration
    // once the fields are settled.
    fanTemperatures(fans_[0]);
    fanTemperatures(fans_[1]);
    lightsDisplay();
}

// An output that the assignment no longer offers is cleared, and the cleared word
// stored, so the device does not drive an output another function has taken.
void TFConfiguracionAdicional::fanOutputs(const Fan& fan)
{
    fillOutputList(fan.output, *fan.sequences, kOutputFan, fan.first, fan.last);
    fanOutput_[fan.k]->Runs(*fan.sequences);
    // A stored 0 finds no match either and is simply set to 0 again.
    if (itemOfOutput(*fan.sequences, fields::FanOutput[fan.k].Get(*Config)) == 0)
        fields::FanOutput[fan.k].Set(*Config, 0);
}

// Runs after a fan's output is edited. The list is rebuilt and the stored output checked against
// it, then the box is loaded again because refilling emptied it.
void TFConfiguracionAdicional::fanDisplay(const Fan& fan)
{
    {
        forms::LoadingScope loading(*this);
        fanOutputs(fan);
        LoadBinding(*fanOutput_[fan.k]);
    }
    fanTemperatures(fan);
}

// Both temperatures follow both fields: switch-on 61 + t, switch-off 60 + t - h.
void TFConfiguracionAdicional::fanTemperatures(const Fan& fan)
{
    // Without an output the temperatures have no effect to show, so both displays go blank while
    // the stored values stay untouched.
    if (fields::FanOutput[fan.k].Get(*Config) == 0) {
        fan.onShown->SetVariable(TGVar(L" "));
        fan.offShown->SetVariable(TGVar(L" "));
        return;
    }
    // With t = 30 and h = 5 the fan switches on at 91 and off at 85. The hysteresis slider then
    // stands at 31 - 5 = 26.
    const int t = fields::FanOnTemperature[fan.k].Get(*Config);
    const int h = fields::FanHysteresis[fan.k].Get(*Config);
    fan.onShown->SetVariable(TGVar(61 + t));
    fan.offShown->SetVariable(TGVar(60 + t - h));
}

void TFConfiguracionAdicional::lightsDisplay()
{
    // This method also sets the slider and radio groups whose handlers write the shift word, so
    // the scope must cover those changes.
    forms::LoadingScope loading(*this);
    // An end that is off shows blank.
    for (auto [shown, field] : {std::pair{GE_VCNF_RPM_VUMETER_HIGH, &fields::LightBarLast},
                                std::pair{GE_VCNF_RPM_VUMETER_LOW, &fields::LightBarFirst}}) {
        const int byte = field->Get(*Config);
        shown->SetVariable(byte == 0 ? TGVar(L" ") : TGVar(int(field->Shown(byte))));
    }
    const ShiftWord s = readShift(*Config);
    // With no shift light the slider rests at its minimum, 500, and the blank display tells this
    // apart from a real 500 RPM.
    if (s.rpm == 0) {
        SS_VCNF_RPM_SHIFT_LIGHT->SetValue(SS_VCNF_RPM_SHIFT_LIGHT->MinValue());
        GE_VCNF_RPM_SHIFT_LIGHT->SetVariable(TGVar(L" "));
    } else {
        SS_VCNF_RPM_SHIFT_LIGHT->SetValue(s.rpm);
        GE_VCNF_RPM_SHIFT_LIGHT->SetVariable(TGVar(s.rpm));
    }
    // The handlers carry flags under this same condition. Change them together, or a flag not
    // shown could be written back.
    const bool flags = s.newer && s.rpm != 0;
    CG_vumeterSingle->SetItemIndex(flags && s.full ? 1 : 0);
    CG_shiftBlinks->SetItemIndex(flags && s.steady ? 1 : 0);
}

// The starter's output is cleared like a fan's.  The record is written back when that
// changes it or its check failed (then as it read, the defaults), never otherwise:
// every reload after a download would send it.  A damaged record waits while the unit
// refuses edits, or each refusal's reload would ask again.
void TFConfiguracionAdicional::starterOutputs()
{
    fillOutputList(CB_crank_output, StarterSequences, kOutputStarter, 16, 19);
    starterOutput_->Runs(StarterSequences);
    // Zeroed first, so the output has a defined value whatever the read does.
    cranking_config_t c{};
    const bool intact = Config->GetCrankingConfig(&c);
    // Output 0 also gives item 0, so the second test keeps an unused starter from counting as a
    // change.
    const bool changed = itemOfOutput(StarterSequences, c.crank_output) == 0 && c.crank_output != 0;
    if (changed)
        c.crank_output = 0;
    // A cleared output is stored in any case; a record that just failed its check is stored only
    // while editing is allowed.
    if (changed || (!intact && editAllowedStation0))
        Config->SetCrankingConfig(&c);
}

// Runs after the starter's output is edited, with the same steps as fanDisplay: rebuild, clear if
// no longer offered, load the box again.
void TFConfiguracionAdicional::starterDisplay()
{
    forms::LoadingScope loading(*this);
    starterOutputs();
    LoadBinding(*starterOutput_);
}

// ---- activation

void TFConfiguracionAdicional::FormActivate(QObject* sender)
{
    // The base class goes first so that the lock below has the last word. Each activation locks
    // the MAP controls again and rearms the range question, even if they were unlocked before.
    ConfigForm::FormActivate(sender);
    CB_VCNF_MAPRANGE->SetEnabled(false);
    SB_customMap->SetEnabled(false);
    MapWarningArmed = true;
}

// ---- change handlers

void TFConfiguracionAdicional::GBEquipamientoDblClick(QObject*)
{
    // Already unlocked in this activation, so there is nothing to ask.
    if (CB_VCNF_MAPRANGE->Enabled())
        return;
    const bool yes = AskYesNo(
        QString::fromUtf8("Estas por habilitar la modificación del tipo de sensor MAP.\nTe recomendamos que "
                          "continúes si estás seguro que esto es lo que necesitas.\n¿Estas seguro de que querer "
                          "habilita la edición del tipo de sensor MAP?"),
        kMapCaption);
    // Both controls follow the answer; a refusal leaves them locked, and another double click asks
    // again.
    CB_VCNF_MAPRANGE->SetEnabled(yes);
    SB_customMap->SetEnabled(yes);
}

// ---- the sensor forms, found by their globals: form libraries do not link each other

void TFConfiguracionAdicional::SB_TPS_CALIBRATIONClick(QObject*)
{
    // Does nothing if no such form is available. The result is dropped because this form takes no
    // value from the dialog.
    if (ui::Form* f = formInstance("FConfiguracionTPS"))
        (void)f->ShowModal();
}

void TFConfiguracionAdicional::SB_customMapClick(QObject*) { showForm("FConfiguracionSensorMAP"); }
void TFConfiguracionAdicional::SB_TSTGClick(QObject*) { showForm("FConfiguracionSensorTemperaturaG"); }
void TFConfiguracionAdicional::SB_TSTAClick(QObject*) { showForm("FConfiguracionSensorTemperaturaA"); }

// ---- the shift light
// The flags of the shift-light word go with its form: a rule across the fields of one
// word.

void TFConfiguracionAdicional::writeShiftWord(int rpm, bool full, bool steady)
{
    // The whole word: bits 10-12 are cleared.
    uint16_t w = fields::ShiftLightNewForm.Into(0, 1);
    // Count turns RPM into the field's own units, the reverse of Shown in readShift. Into returns
    // a new word, so each step must build on the previous one.
    w = fields::ShiftLightRpm.Into(w, fields::ShiftLightRpm.Count(rpm));
    w = fields::ShiftLightBarFull.Into(w, full ? 1 : 0);
    w = fields::ShiftLightSteady.Into(w, steady ? 1 : 0);
    fields::ShiftLight.Set(*Config, w);
}

// The new speed comes from the slider, the flags from the stored word. A word in the older form,
// or with speed 0, starts with both flags off.
void TFConfiguracionAdicional::SS_VCNF_RPM_SHIFT_LIGHTChange(QObject*)
{
    if (!EditAllowed())
        return;
    const ShiftWord s = readShift(*Config);
    const bool carry = s.newer && s.rpm != 0;
    writeShiftWord(SS_VCNF_RPM_SHIFT_LIGHT->Value(), carry && s.full, carry && s.steady);
    // The display is read back from the stored word, so it shows what the field could hold and not
    // the raw slider position.
    lightsDisplay();
}

// Keeps the stored speed and replaces one flag. An older-form word of 6000 RPM with the second
// choice clicked becomes a newer-form word with that speed, full set and steady clear.
void TFConfiguracionAdicional::CG_vumeterSingleClick(QObject*)
{
    if (!EditAllowed())
        return;
    const ShiftWord s = readShift(*Config);
    const bool carry = s.newer && s.rpm != 0;
    writeShiftWord(s.rpm, CG_vumeterSingle->ItemIndex() == 1, carry && s.steady);
}

// The mirror of the handler above: steady comes from the click and full is carried. Reading the
// word afresh keeps an edit just made through the other controls.
void TFConfiguracionAdicional::CG_shiftBlinksClick(QObject*)
{
    if (!EditAllowed())
        return;
    const ShiftWord s = readShift(*Config);
    const bool carry = s.newer && s.rpm != 0;
    writeShiftWord(s.rpm, carry && s.full, CG_shiftBlinks->ItemIndex() == 1);
}
