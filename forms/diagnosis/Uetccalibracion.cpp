/*
 * Shows the throttle module's live pedal and TPS voltages beside its eight stored end-point
 * voltages, and starts or records their calibration. The constructor builds every control;
 * activation then blanks the live displays and lets the base form load the registers and start the
 * timer. Live words pass from the link through ShowLiveValues to displays, bars and the status
 * label. The pedal buttons go the other way: capture copies two live words into Config and
 * LoadSettings shows them again. The TPS button changes nothing in Config; it sends one command
 * over the link, and its outcome comes back in the state, error and progress words.
 */
#include "forms/diagnosis/Uetccalibracion.h"

#include <QFont>

#include "components/GEdit.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "forms/diagnosis/EtcStateText.h"
#include "platform/Gvar.h"
#include "protocol/Protocol.h"
#include "ui/Skin.h"

namespace {

const forms::FrameSettings kSettings{.station = forms::FrameStation::Etc,
                                     .liveGate = forms::LiveGate::HandshakeClear,
                                     .hideLive = forms::HideLive::Once,
                                     .activation = forms::ActivationOnLine::Keep};

// Used when the calibration command is sent; the frame gets its station separately, in kSettings,
// so the two must name the same module.
constexpr int kStation = 2;
constexpr uint32_t kGreen = 0x00C000;
constexpr int kRowH = 22;

// Three digits keep the millivolt step of the registers visible: 1234 is shown as 1.234.
const forms::DisplayLook kVolts{.digits = 3, .align = Qt::AlignRight | Qt::AlignVCenter};
// One digit suits a progress word that counts tenths of a percent, as the bar's maximum of 1000
// for 100 % shows.
const forms::DisplayLook kProgress{.digits = 1};

// A green bar over [0, max] without ticks, centred on its row.
ui::TiThermometer* bar(QWidget* parent, const char* name, int x, int y, int w, double max)
{
    // With a row 22 high and a bar 12 high, the offset of 5 leaves 5 free above and below.
    ui::TiThermometer* t = forms::thermometer(parent, name, x, y + 5, w, 12, 0, max);
    t->SetIndicatorColor(kGreen);
    t->SetTickMajorCount(0);
    t->SetTickMinorCount(0);
    return t;
}

// A text instead of a number, so that a cleared display stays empty; a 0.000 there would read as a
// measured voltage.
const wchar_t kBlank[] = L" ";

// Each row gives the first and last state it covers, an error code and the text. State 0 with
// error 8 reads "TPS Desconectado", while 0 with an unlisted error falls to the kAnyError row.
// That row closes its group; keep it behind the specific errors, so that it can't take their
// place. States 2 to 4 share one text whatever the error.
const EtcStateRow kStatusRows[] = {
    {0, 0, 1, "Error en Autocalibración:\nLecturas Inestables.\nIniciar un nuevo proceso de Calibración"},
    {0, 0, 2, "Error en Autocalibración:\nValores Incorrectos.\nIniciar un nuevo proceso de Calibración"},
    {0, 0, 3, "Sistema desconectado:\nNo calibrado aún.\nIniciar un nuevo proceso de Calibración"},
    {0, 0, 4, "Sistema desconectado:\nCorriente en el motor no determinada.\nIniciar un nuevo proceso de Calibración"},
    {0, 0, 5,
     "Sistema desconectado:\nExceso de Consume de Corriente en el motor.\nRevisar Conexiones o Reparar el conjunto."},
    {0, 0, 6,
     "Sistema desconectado:\nInconsistencia en la lectura de las tensiones en las pistas del TPS\nRevisar Conexiones o "
     "Reparar el conjunto."},
    {0, 0, 7,
     "Sistema desconectado:\nInconsistencia en la lectura de las tensiones en las pistas del Pedal Acelerador\nRevisar "
     "Conexiones o Reparar el conjunto."},
    {0, 0, 8, "Sistema desconectado:\nTPS Desconectado.\nRevisar Conexiones o Reparar el conjunto."},
    {0, 0, 9, "Sistema desconectado:\nPedal Desconectado\nRevisar Conexiones o Reparar el conjunto."},
    {0, 0, kAnyError, "Sistema desconectado:\nError desconocido"},
    {1, 1, 6,
     "Sistema Conectado:\nInconsistencia en la lectura de las tensiones en las pistas del TPS\nRevisar Conexiones o "
     "Reparar el conjunto."},
    {1, 1, 7,
     "Sistema Conectado:\nInconsistencia en la lectura de las tensiones en las pistas del Pedal Acelerador\nRevisar "
     "Conexiones o Reparar el conjunto."},
    {1, 1, kAnyError, "Sistema conectado. Sin problemas."},
    {2, 4, kAnyError, "Autocalibración en Progreso"},
};

} // namespace

// Needs neither a form nor a link, just the two raw words, so a pair can be put into words from
// anywhere.
QString etcCalibrationStatusText(int s, int e) { return etcStateText(kStatusRows, s, e); }

// The control pointers have no initial value in the class, and the load, clear and show methods
// use them unchecked. All of them must therefore be created before FormCreate and ApplySkinColors
// run at the end.
TFETCCalibracion::TFETCCalibracion() : ConfigForm("FETCCalibracion", kSettings)
{
    SetCaption("Calibracion del TPS y el Pedal");
    // Two groups of 412 with margins of 4 and a gap of 6 fill the width: 4 + 412 + 6 + 412 + 4 =
    // 838.
    SetClientSize(838, 300);
    setFixedSize(838, 300);

    // ---- pedal
    GB_INJECTOR_GROUP_1 = forms::groupBox(this, "GB_INJECTOR_GROUP_1", "Calibracion del Pedal", 4, 4, 412, 292);
    QWidget* p = GB_INJECTOR_GROUP_1;
    forms::label(p, "Tensión en Pista 1 [V]", 10, 24, 130, kRowH);
    // The bar's scale is in millivolts, so 5000 is 5 V; ShowLiveValues feeds it the raw word, not
    // the volts of the display beside it.
    SG_EVID2_V_PEDAL_1 = bar(p, "SG_EVID2_V_PEDAL_1", 148, 24, 164, 5000);
    GE_EVID2_V_PEDAL_1 = forms::valueDisplay(p, "GE_EVID2_V_PEDAL_1", 320, 24, 80, kRowH, kVolts);
    forms::label(p, "Tensión Pista 1 Liberado [V]", 10, 50, 220, kRowH);
    // A stored end point, filled by LoadSettings; it has no bar because it doesn't follow the live
    // track.
    GE_ECNF_VOLTAGE_FOR_PEDAL_A_RELEASED =
        forms::valueDisplay(p, "GE_ECNF_VOLTAGE_FOR_PEDAL_A_RELEASED", 320, 50, 80, kRowH, kVolts);
    forms::label(p, "Tensión Pista 1 A Fondo [V]", 10, 76, 220, kRowH);
    GE_ECNF_VOLTAGE_FOR_PEDAL_A_FULL_THROTTLE =
        forms::valueDisplay(p, "GE_ECNF_VOLTAGE_FOR_PEDAL_A_FULL_THROTTLE", 320, 76, 80, kRowH, kVolts);
    forms::label(p, "Tensión en Pista 2 [V]", 10, 112, 130, kRowH);
    SG_EVID2_V_PEDAL_2 = bar(p, "SG_EVID2_V_PEDAL_2", 148, 112, 164, 5000);
    GE_EVID2_V_PEDAL_2 = forms::valueDisplay(p, "GE_EVID2_V_PEDAL_2", 320, 112, 80, kRowH, kVolts);
    forms::label(p, "Tensión Pista 2 Liberado [V]", 10, 138, 220, kRowH);
    GE_ECNF_VOLTAGE_FOR_PEDAL_B_RELEASED =
        forms::valueDisplay(p, "GE_ECNF_VOLTAGE_FOR_PEDAL_B_RELEASED", 320, 138, 80, kRowH, kVolts);
    forms::label(p, "Tensión Pista 2 A Fondo [V]", 10, 164, 220, kRowH);
    GE_ECNF_VOLTAGE_FOR_PEDAL_B_FULL_THROTTLE =
        forms::valueDisplay(p, "GE_ECNF_VOLTAGE_FOR_PEDAL_B_FULL_THROTTLE", 320, 164, 80, kRowH, kVolts);
    spSkinButton1 = forms::button(p, "spSkinButton1", "Calibrar Pedal Liberado", 10, 240, 190, 30);
    spSkinButton1->OnClick = [this](QObject* s) { spSkinButton1Click(s); };
    spSkinButton2 = forms::button(p, "spSkinButton2", "Calibrar Pedal A Fondo", 210, 240, 190, 30);
    spSkinButton2->OnClick = [this](QObject* s) { spSkinButton2Click(s); };

    // ---- TPS
    spSkinGroupBox4 = forms::groupBox(this, "spSkinGroupBox4", "Calibracón Automática del TPS", 422, 4, 412, 292);
    QWidget* t = spSkinGroupBox4;
    forms::label(t, "Estado", 10, 24, 60, kRowH);
    L_EVID_ETC_STATE = forms::label(t, "L_EVID_ETC_STATE", "Estado", 72, 22, 330, 58);
    L_EVID_ETC_STATE->setAlignment(Qt::AlignCenter);
    // The status texts bring up to three lines of their own, and the longer ones still have to
    // wrap inside 330 pixels.
    L_EVID_ETC_STATE->SetWordWrap(true);
    L_EVID_ETC_STATE->setFrameShape(QFrame::Panel);
    L_EVID_ETC_STATE->setFrameShadow(QFrame::Sunken);
    L_EVID_ETC_STATE->SetFontColor(0xFFFFFF);
    // White text wants a dark ground whatever the skin.
    L_EVID_ETC_STATE->SetColor(0x505050);
    forms::label(t, "Progreso [%]", 10, 88, 90, kRowH);
    SG_EVID_ETC_CALIBRATION_PROGRESS = bar(t, "SG_EVID_ETC_CALIBRATION_PROGRESS", 100, 88, 212, 1000);
    GE_EVID_ETC_CALIBRATION_PROGRESS =
        forms::valueDisplay(t, "GE_EVID_ETC_CALIBRATION_PROGRESS", 320, 88, 80, kRowH, kProgress);
    spSkinButton5 = forms::button(t, "spSkinButton5", "Iniciar Proceso de Calibración", 100, 114, 212, 28);
    spSkinButton5->OnClick = [this](QObject* s) { spSkinButton5Click(s); };
    forms::label(t, "Tensión en Pista 1 [V]", 10, 146, 130, kRowH);
    SG_EVID2_V_TPS_1 = bar(t, "SG_EVID2_V_TPS_1", 148, 146, 164, 5000);
    GE_EVID2_V_TPS_1 = forms::valueDisplay(t, "GE_EVID2_V_TPS_1", 320, 146, 80, kRowH, kVolts);
    forms::label(t, "Tensión Pista 1 Liberado [V]", 10, 169, 220, kRowH);
    GE_ECNF_VOLTAGE_FOR_TPS_A_CLOSED =
        forms::valueDisplay(t, "GE_ECNF_VOLTAGE_FOR_TPS_A_CLOSED", 320, 169, 80, kRowH, kVolts);
    forms::label(t, "Tensión Pista 1 A Fondo [V]", 10, 192, 220, kRowH);
    GE_ECNF_VOLTAGE_FOR_TPS_A_FULL_THROTTLE =
        forms::valueDisplay(t, "GE_ECNF_VOLTAGE_FOR_TPS_A_FULL_THROTTLE", 320, 192, 80, kRowH, kVolts);
    forms::label(t, "Tensión en Pista 2 [V]", 10, 215, 130, kRowH);
    SG_EVID2_V_TPS_2 = bar(t, "SG_EVID2_V_TPS_2", 148, 215, 164, 5000);
    GE_EVID2_V_TPS_2 = forms::valueDisplay(t, "GE_EVID2_V_TPS_2", 320, 215, 80, kRowH, kVolts);
    forms::label(t, "Tensión Pista 2 Liberado [V]", 10, 238, 220, kRowH);
    GE_ECNF_VOLTAGE_FOR_TPS_B_CLOSED =
        forms::valueDisplay(t, "GE_ECNF_VOLTAGE_FOR_TPS_B_CLOSED", 320, 238, 80, kRowH, kVolts);
    forms::label(t, "Tensión Pista 2 A Fondo [V]", 10, 261, 220, kRowH);
    GE_ECNF_VOLTAGE_FOR_TPS_B_FULL_THROTTLE =
        forms::valueDisplay(t, "GE_ECNF_VOLTAGE_FOR_TPS_B_FULL_THROTTLE", 320, 261, 80, kRowH, kVolts);

    FormCreate();
    ApplySkinColors();
}

// Recolours the grounds and ticks of the five bars; the green indicator set in bar() is left
// alone, so it looks the same in every skin.
void TFETCCalibracion::ApplySkinColors()
{
    // Without a host the program-wide skin data is used, so the form can be built on its own.
    const ui::SkinColorSet& c = (Host ? *Host->spSkinData1 : ui::skinData()).SkinColors;
    for (ui::TiThermometer* b : {SG_EVID2_V_PEDAL_1, SG_EVID2_V_PEDAL_2, SG_EVID2_V_TPS_1, SG_EVID2_V_TPS_2,
                                 SG_EVID_ETC_CALIBRATION_PROGRESS}) {
        b->SetBackGroundColor(c.cBtnFace);
        b->SetIndicatorBackGroundColor(c.cBtnHighLight);
        b->SetTickLabelFontColor(c.cBtnText);
        b->SetTickMajorColor(c.cBtnText);
        b->SetTickMinorColor(c.cBtnText);
    }
}

// The live displays are blanked before the base call, so that readings from an earlier activation
// are gone when the timer starts. The stored voltages aren't blanked here; the base call refreshes
// them.
void TFETCCalibracion::FormActivate(QObject* sender)
{
    // Kept for the TPS button alone; ShowLiveValues and capture ask the base for the link each
    // time. It may be null.
    Comm = ConfigForm::Comm();
    ClearLiveValues();
    // Loads the eight registers and switches the timer on.
    ConfigForm::FormActivate(sender);
}

// Reads Config only, never the link, so the stored voltages can be shown with the station silent.
// Runs on loading and again after each pedal capture.
void TFETCCalibracion::LoadSettings()
{
    forms::LoadingScope loading(*this);
    TspSkinGEdit* shown[8] = {GE_ECNF_VOLTAGE_FOR_PEDAL_A_RELEASED, GE_ECNF_VOLTAGE_FOR_PEDAL_A_FULL_THROTTLE,
                              GE_ECNF_VOLTAGE_FOR_PEDAL_B_RELEASED, GE_ECNF_VOLTAGE_FOR_PEDAL_B_FULL_THROTTLE,
                              GE_ECNF_VOLTAGE_FOR_TPS_A_CLOSED,     GE_ECNF_VOLTAGE_FOR_TPS_A_FULL_THROTTLE,
                              GE_ECNF_VOLTAGE_FOR_TPS_B_CLOSED,     GE_ECNF_VOLTAGE_FOR_TPS_B_FULL_THROTTLE};
    // Paired with the displays above by index: entry 2 is the released pedal on track B in both
    // lists. A swap in one list still compiles but shows a voltage under the wrong caption.
    const fields::NamedField* stored[8] = {&fields::EtcPedalAReleased, &fields::EtcPedalAFull,
                                           &fields::EtcPedalBReleased, &fields::EtcPedalBFull,
                                           &fields::EtcTpsAClosed,     &fields::EtcTpsAFull,
                                           &fields::EtcTpsBClosed,     &fields::EtcTpsBFull};
    // The registers hold millivolts: 4532 * 0.001 gives 4.532 V.
    for (int i = 0; i < 8; ++i)
        shown[i]->SetVariable(TGVar(stored[i]->Get(*Config) * 0.001));
}

// Touches live readings only. The eight stored voltages stay, since they come from Config and
// remain valid when the station stops answering.
void TFETCCalibracion::ClearLiveValues()
{
    forms::LoadingScope loading(*this);
    L_EVID_ETC_STATE->SetCaption(" ");
    SG_EVID_ETC_CALIBRATION_PROGRESS->SetPosition(0);
    for (TspSkinGEdit* e : {GE_EVID_ETC_CALIBRATION_PROGRESS, GE_EVID2_V_TPS_1, GE_EVID2_V_TPS_2, GE_EVID2_V_PEDAL_1,
                            GE_EVID2_V_PEDAL_2})
        e->SetVariable(TGVar(kBlank));
    for (ui::TiThermometer* b : {SG_EVID2_V_PEDAL_1, SG_EVID2_V_PEDAL_2, SG_EVID2_V_TPS_1, SG_EVID2_V_TPS_2})
        b->SetPosition(0);
}

// Without a link it returns early and leaves the displays as they are; blanking them is the job of
// HideLiveValues.
void TFETCCalibracion::ShowLiveValues()
{
    FormLink* link = ConfigForm::Comm();
    if (!link)
        return;
    using livewords::Id;
    // The same word is used twice: raw for the bar, whose range is 0 to 1000, and scaled for the
    // display in percent.
    const int progress = link->liveRaw(Id::EtcCalibrationProgress);
    SG_EVID_ETC_CALIBRATION_PROGRESS->SetPosition(progress);
    GE_EVID_ETC_CALIBRATION_PROGRESS->SetVariable(TGVar(link->liveValue(Id::EtcCalibrationProgress)));
    // The error alone is not enough to choose a text: 6 means a disconnected system under state 0
    // but a connected one under state 1.
    const int state = link->liveRaw(Id::EtcState);
    const int error = link->liveRaw(Id::EtcError);
    L_EVID_ETC_STATE->SetCaption(etcCalibrationStatusText(state, error));

    // Ties each word to its display and bar, so a track can't show its number in one place and its
    // bar in another.
    const struct {
        TspSkinGEdit* display;
        ui::TiThermometer* bar;
        Id track;
    } tracks[] = {
        {GE_EVID2_V_TPS_1, SG_EVID2_V_TPS_1, Id::EtcTpsVolts1},
        {GE_EVID2_V_TPS_2, SG_EVID2_V_TPS_2, Id::EtcTpsVolts2},
        {GE_EVID2_V_PEDAL_1, SG_EVID2_V_PEDAL_1, Id::EtcPedalVolts1},
        {GE_EVID2_V_PEDAL_2, SG_EVID2_V_PEDAL_2, Id::EtcPedalVolts2},
    };
    for (const auto& t : tracks)
        t.display->SetVariable(TGVar(link->liveValue(t.track)));
    // The bars in millivolts.
    for (const auto& t : tracks)
        t.bar->SetPosition(link->liveRaw(t.track));
}

// Returns as soon as the command is handed over; progress and result are seen later, through
// ShowLiveValues.
void TFETCCalibracion::spSkinButton5Click(QObject*)
{
    if (!Comm)
        return;
    // The list has eight bytes: a smaller kStationCommandBytes would not compile, a larger one
    // would be filled up with zeros.
    const uint8_t command[kStationCommandBytes] = {NFH_ETC_CALIBRATE, 1, 0, 0, 0, 0, 0, 0};
    Comm->SendNew(kStation, command);
}

// Takes both tracks as they stand at the click, so the pedal must already be held in the position
// being recorded. Both checks come before the first write, so a refused edit or a null link leaves
// both registers as they were.
void TFETCCalibracion::capture(const fields::NamedField& track1, const fields::NamedField& track2)
{
    if (!EditAllowed())
        return;
    FormLink* link = ConfigForm::Comm();
    if (!link)
        return;
    // The raw word is in millivolts, the unit LoadSettings expects. The scaled value would be cut
    // to whole volts: 0.75 V would be stored as 0.
    track1.Set(*Config, int16_t(link->liveRaw(livewords::Id::EtcPedalVolts1)));
    track2.Set(*Config, int16_t(link->liveRaw(livewords::Id::EtcPedalVolts2)));
    // Shows the new voltages from Config, not from the link, so the display confirms what was
    // stored.
    LoadSettings();
}

// Track 1 goes to the A register and track 2 to the B register of the same pedal position; a mixed
// pair would join two different end points.
void TFETCCalibracion::spSkinButton1Click(QObject*) { capture(fields::EtcPedalAReleased, fields::EtcPedalBReleased); }
void TFETCCalibracion::spSkinButton2Click(QObject*) { capture(fields::EtcPedalAFull, fields::EtcPedalBFull); }

// Built during static initialisation, it hands over the name, the form pointer's address and a
// factory; the form itself is created only when the factory is called.
static const FormRegistration registration("FETCCalibracion", &FETCCalibracion, [] { return new TFETCCalibracion; });
