/*
 * Shows the throttle module's live words as bars, numbers and a state text, and writes nothing
 * back. Two tables describe the displays: the constructor lays the controls out from them, and
 * ShowLiveValues reads the same entries to know which word to fetch and in which form. Table order
 * is therefore also control order, and an entry's index ties it to its bar, display and panel.
 * Until live values arrive, and again whenever they are hidden, ShowNotConnected blanks the
 * numbers and sets the bars to their low end.
 */
#include "forms/diagnosis/Uetcdiagnosis.h"

#include "components/GEdit.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "forms/diagnosis/EtcStateText.h"
#include "platform/Gvar.h"
#include "ui/Skin.h"

namespace {

const FormRegistration registration("FETCDiagnosis", &FETCDiagnosis, [] { return new TFETCDiagnosis; });

constexpr int kRowH = 22;

forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Etc,
            .closing = forms::ClosingStyle::Direct,
            .activation = forms::ActivationOnLine::Clear,
            // The first on-line tick behind the handshake shows the live values.
            .hideLiveOnActivation = true};
}

using livewords::Id;

// One entry describes a caption, a bar and a display fed by the same word. The start time shows
// why there are two switches: its display takes the scaled value in seconds, while its bar takes
// the raw word and so has a range of 0 to 2400 in raw units. Entries with scaled false also set
// barRaw, so that bar and display both use the int word.
struct RowInfo {
    const char* caption;
    const char* name; // after GE_ / SG_
    Id live;
    bool scaled;   // the display shows the word's value (else the int word)
    bool barRaw;   // the bar takes the raw word (else what the display shows); min, max in the same units
    double min, max;
};

// Rows 1-6 in the inputs panel, 7-14 in the rest-position panel.
const RowInfo kRowInfo[TFETCDiagnosis::kRows] = {
    {"Coolant Temperature [°]", "EVID_ENGINE_COOLANT_TEMPERATURE", Id::EtcCoolantTemperature, false, true, 0, 100},
    {"Posición TPS [%]", "EVID_TPS_POSITION", Id::EtcThrottlePosition, true, false, 0, 100},
    {"Posición Pedal [%]", "EVID_PEDAL_POSITION", Id::EtcPedalPosition, true, false, 0, 100},
    {"Corrección [%]", "EVID_ETC_CORRECTION", Id::EtcCorrection, true, false, -100, 100},
    {"Fuerza Aplicada [%]", "EVID_ETC_FORCE", Id::EtcMotorForce, true, false, -100, 100},
    {"RPM", "EVID_ENGINE_RPM", Id::EtcRpm, false, true, 0, 10000},
    {"Reposo TPS [%]", "EVID_TPS_MIN_POSITION", Id::EtcRestPosition, true, false, 0, 100},
    {"Reposo Control Ralenti [%]", "EVID_TPS_MIN_POSITION_IDLE_CONTROL", Id::EtcRestFromIdleControl, true, false, 0,
     100},
    {"Reposo Temp. Motor [%]", "EVID_TPS_MIN_POSITION_TEMPERATURE", Id::EtcRestFromTemperature, true, false, 0, 100},
    {"Reposo T. Inicial [%]", "EVID_TPS_MIN_POSITION_STARTING_TIME", Id::EtcRestFromStartTime, true, false, 0, 100},
    {"Reposo según RPM [%]", "EVID_TPS_MIN_POSITION_FROM_RPM", Id::EtcRestFromRpm, true, false, 0, 100},
    {"Tiempo Inicial [s]", "EVID_STARTING_TIME", Id::EtcStartTime, true, true, 0, 2400},
    {"Reposo A.A. [%]", "EVID_TPS_MIN_POSITION_ACCESSORY", Id::EtcRestWithAirConditioning, true, false, 0, 100},
    {"A.A. Activado", "EVID_ACCESSORY_POSITION", Id::EtcAirConditioning, true, false, 0, 100},
};
// The module refreshes its rows in this order (indices into kRowInfo).
const int kRefreshOrder[TFETCDiagnosis::kRows] = {0, 1, 2, 3, 4, 5, 10, 6, 9, 8, 12, 13, 11, 7};

// Here the name is the complete object name, whereas a RowInfo name still gets its SG_ or GE_
// prefix in the constructor.
struct SecondInfo {
    const char* name;
    Id live;
    bool scaled; // the word's value (else the int word)
    int precision, digits;
};
// The first two entries must stay the motor's voltage and current: they share one line under the
// column headings. The remaining six take their captions by position from kSecondCaptions.
const SecondInfo kSecondInfo[TFETCDiagnosis::kSecond] = {
    {"GE_EVID2_V_TPS_MOTOR_POWER", Id::EtcMotorSupplyVolts, true, 4, 2},
    {"GE_EVID2_I_TPS_MOTOR_POWER", Id::EtcMotorCurrent, true, 4, 2},
    {"GE_EVID2_V_COOLANT_TEMPERATURE", Id::EtcCoolantSensorVolts, true, 4, 3},
    {"GE_EVID2_V_TPS_1", Id::EtcTpsVolts1, true, 5, 3},
    {"GE_EVID2_V_TPS_2", Id::EtcTpsVolts2, true, 5, 3},
    {"GE_EVID2_V_PEDAL_1", Id::EtcPedalVolts1, true, 5, 3},
    {"GE_EVID2_V_PEDAL_2", Id::EtcPedalVolts2, true, 5, 3},
    {"GE_EVID2_ECU_TEMPERATURE", Id::EtcTemperature, false, 4, 2},
};
// Entry i belongs to kSecondInfo[i + 2], so the two tables must be reordered together.
const char* const kSecondCaptions[] = {
    "Sensor Temperatura del Refrigerante [V]", "Tensión en Pista 1 Cuerpo Acelerador [V]",
    "Tensión en Pista 2 Cuerpo Acelerador [V]", "Tensión en Pedal - Pista 1 [V]", "Tensión en Pedal - Pista 2 [V]",
    "Temperatura Interna de la ECU [°C]"};

// A panel with its heading centred on top.
ui::Panel* panel(QWidget* parent, const char* name, const QString& heading, int x, int y, int w, int h)
{
    // The heading box keeps 8 pixels free at either side and ends at y 38, just above the rows
    // that start at 40.
    ui::Panel* p = forms::panel(parent, name, x, y, w, h);
    forms::label(p, heading, 8, 4, w - 16, 34, true)->setAlignment(Qt::AlignCenter);
    return p;
}

// A single space stands for no reading; a 0 would look like a measured value.
wchar_t kBlank[] = L" ";

const EtcStateRow kStateRows[] = {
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
    {0, 0, kAnyError, "Sistema desconectado:\nError desconocido (%1)"},
    {1, 1, 6,
     "Sistema Conectado:\nInconsistencia en la lectura de las pistas del TPS\nRevisar Conexiones o Reparar el "
     "conjunto."},
    {1, 1, 7,
     "Sistema Conectado:\nInconsistencia en la lectura del Pedal Acelerador\nRevisar Conexiones o Reparar el "
     "conjunto."},
    {1, 1, kAnyError, "Sistema conectado. Sin problemas."},
    {2, 4, kAnyError, "Autocalibración en Progreso"},
};

} // namespace

// State 0 has a text for each of the errors 1 to 9 and a catch-all carrying the number; state 1
// names only errors 6 and 7 and otherwise reports no problems; states 2 to 4 share one text
// whatever the error.
QString etcDiagnosisStateText(int s, int e) { return etcStateText(kStateRows, s, e); }

TFETCDiagnosis::TFETCDiagnosis() : ConfigForm("FETCDiagnosis", frameSettings())
{
    SetCaption("Diagnostico RAN-180 ETC");
    SetClientSize(640, 529);
    Position = ui::FormPosition::ScreenCenter;
    setFixedSize(640, 529);

    // ---- state
    spSkinPanel3 = panel(this, "spSkinPanel3", "Estado", 4, 4, 312, 226);
    // The label gets fixed colours, black on white, and ApplySkinColors leaves it alone.
    L_EVID_ETC_STATE = forms::label(spSkinPanel3, "L_EVID_ETC_STATE", "Estado", 11, 60, 290, 92);
    L_EVID_ETC_STATE->setAlignment(Qt::AlignCenter);
    L_EVID_ETC_STATE->SetWordWrap(true);
    L_EVID_ETC_STATE->SetColor(0xFFFFFF);
    L_EVID_ETC_STATE->SetFontColor(0x000000);

    // ---- voltages and current
    spSkinPanel1 = panel(this, "spSkinPanel1", "Medición de Tensiones/Corrientes", 322, 4, 314, 226);
    // Each heading centred over its column, with room between the two.
    forms::label(spSkinPanel1, "Voltage [V]", 172, 30, 72, kRowH)->setAlignment(Qt::AlignCenter);
    forms::label(spSkinPanel1, "Current [A]", 246, 30, 67, kRowH)->setAlignment(Qt::AlignCenter);
    forms::label(spSkinPanel1, "Alimentación Motor Cuerpo de Mariposa", 6, 48, 168, 34, true);
    for (int k = 0; k < kSecond; ++k) {
        const SecondInfo& s = kSecondInfo[k];
        // From the third entry on, displays stand one below the other, 23 pixels apart: k = 2 lies
        // at 86 and k = 7 at 201, ending at 223 inside the panel's height of 226. For k below 2
        // this y is replaced.
        int x = 252, y = 86 + 23 * (k - 2);
        if (k < 2) {
            // Voltage at 180 and current at 252 put each 56-pixel display under the middle of its
            // heading.
            x = k == 0 ? 180 : 252;
            y = 54;
        } else {
            forms::label(spSkinPanel1, QString::fromUtf8(kSecondCaptions[k - 2]), 4, y, 247, kRowH);
        }
        SecondBlock[k] = forms::valueDisplay(
            spSkinPanel1, s.name, x, y, 56, kRowH,
            {.precision = s.precision, .digits = s.digits, .align = Qt::AlignRight | Qt::AlignVCenter});
    }

    // ---- rows of the first block
    spSkinPanel4 = panel(this, "spSkinPanel4", "Entradas/Sensores", 4, 232, 312, 254);
    spSkinPanel2 = panel(this, "spSkinPanel2", "Variables para la obtención de la posición de reposo del TPS", 322,
                         232, 314, 254);
    for (int k = 0; k < kRows; ++k) {
        const RowInfo& r = kRowInfo[k];
        // The first six entries go to the inputs panel, the other eight to the rest-position
        // panel, each counting its lines from the top again. The last one, k = 13, lies at 40 + 26
        // * 7 = 222 and ends at 244, within the panel's 254.
        QWidget* p = k < 6 ? spSkinPanel4 : spSkinPanel2;
        const int y = 40 + 26 * (k < 6 ? k : k - 6);
        forms::label(p, QString::fromUtf8(r.caption), 8, y, 161, kRowH);
        ui::TiThermometer* bar = forms::thermometer(p, QString("SG_%1").arg(r.name), 174, y + 5, 68, 12, r.min, r.max);
        // For the two bars that run from -100 to 100 the low end is -100, not the middle.
        bar->SetPosition(r.min);
        bar->SetTickMajorCount(0);
        bar->SetTickMinorCount(0);
        Rows[k] = {bar, forms::valueDisplay(p, QString("GE_%1").arg(r.name), 246, y, 58, kRowH, {.digits = 1})};
    }

    CreateButtons(btOk, 280, 494, 80, 28);
    // The timer stops before the form closes, so no further tick refreshes the displays while it
    // goes away.
    SBAceptar->OnClick = [this](QObject*) {
        Timer1.SetEnabled(false);
        Close();
    };
    FormCreate();
    // This call and the next go through the bar and display pointers without testing them, so both
    // must follow the loops that fill the arrays.
    ApplySkinColors();
    ShowNotConnected();
}

void TFETCDiagnosis::ApplySkinColors()
{
    // Takes the host's skin when there is a host, and the common skin data otherwise.
    const ui::SkinColorSet& c = (Host ? *Host->spSkinData1 : ui::skinData()).SkinColors;
    for (Row& r : Rows) {
        r.bar->SetBackGroundColor(c.cBtnFace);
        r.bar->SetIndicatorBackGroundColor(c.cBtnHighLight);
        r.bar->SetTickLabelFontColor(c.cBtnText);
        r.bar->SetTickMajorColor(c.cBtnText);
        r.bar->SetTickMinorColor(c.cBtnText);
    }
}


void TFETCDiagnosis::ShowLiveValues()
{
    FormLink* comm = Comm();
    if (!comm)
        return;
    // The order list must name each index from 0 to 13 once; a row left out would keep its blank
    // display while the others show live values.
    for (int k : kRefreshOrder) {
        const RowInfo& r = kRowInfo[k];
        // Bar and display choose their form separately. For the throttle position both take the
        // scaled value; for the engine speed both take the raw word.
        Rows[k].bar->SetPosition(r.barRaw ? comm->liveRaw(r.live) : comm->liveValue(r.live));
        Rows[k].display->SetVariable(r.scaled ? TGVar(comm->liveValue(r.live)) : TGVar(comm->liveRaw(r.live)));
    }
    for (int k = 0; k < kSecond; ++k) {
        const SecondInfo& s = kSecondInfo[k];
        // In this block only the module's own temperature is shown as the raw word.
        SecondBlock[k]->SetVariable(s.scaled ? TGVar(comm->liveValue(s.live)) : TGVar(comm->liveRaw(s.live)));
    }
    // The text depends on both words together: error 6 reads as disconnected in state 0 and as
    // connected with a fault in state 1.
    L_EVID_ETC_STATE->SetCaption(etcDiagnosisStateText(comm->liveRaw(Id::EtcState), comm->liveRaw(Id::EtcError)));
}

// Serves the constructor as well as HideLiveValues, so the form looks the same before the first
// reading and after the connection is lost.
void TFETCDiagnosis::ShowNotConnected()
{
    for (Row& r : Rows) {
        r.bar->SetPosition(r.bar->PositionMin());
        r.display->SetVariable(TGVar(kBlank));
    }
    for (TspSkinGEdit* d : SecondBlock)
        d->SetVariable(TGVar(kBlank));
    L_EVID_ETC_STATE->SetCaption("No Conectado con el RAN-180");
}
