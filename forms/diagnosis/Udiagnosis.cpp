/*
 * Shows the live readings of the connected engine unit: coils, injectors, supplies, inputs, crank
 * and cam sensors. The constructor builds the panels and files their displays and bars in two
 * lists, through which they are blanked together. From activation to closing, a timer takes the
 * current link from the host, checks its state and then fills the displays, blanks them or leaves
 * them alone. The online flag remembers whether live values are on show, so that a lost connection
 * blanks them once. Only the choice of cam input travels the other way, to the unit.
 */
#include "forms/diagnosis/Udiagnosis.h"

#include <QFont>

#include "components/GEdit.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "livewords/LiveWords.h"
#include "platform/Gvar.h"
#include "ui/Skin.h"
#include "ui/Translation.h"

namespace {

const forms::FrameSettings kSettings{.station = forms::FrameStation::Ecu,
                                     .activation = forms::ActivationOnLine::Clear,
                                     .keyPreview = true,
                                     .closeStopsTimer = true};

constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kRed = 0x0000FF;
// Window widths that a double click on the inputs panel switches between. kNarrow is also the left
// edge of the right-hand column, so changing it moves that column along with the window edge that
// hides it.
constexpr int kNarrow = 870;
constexpr int kWide = 1000;
constexpr int kRowH = 22;

using livewords::Id;
using livewords::nth;

ui::Label* label(QWidget* parent, const QString& text, int x, int y, int w, int h = kRowH, bool wrap = false,
                 Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    ui::Label* l = forms::label(parent, text, x, y, w, h, wrap);
    l->setAlignment(align);
    return l;
}

ui::Panel* panel(QWidget* parent, const char* name, int x, int y, int w, int h, const QString& heading)
{
    ui::Panel* p = forms::panel(parent, name, x, y, w, h);
    if (!heading.isEmpty()) {
        ui::Label* l = label(p, heading, 1, 2, w - 2, 18, false, Qt::AlignCenter);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return p;
}

ui::Label* small(ui::Label* l)
{
    QFont f = l->font();
    f.setPointSize(7);
    l->setFont(f);
    return l;
}

// Stems must be plain ASCII: they are read as Latin-1, so an accent written in UTF-8 would turn
// into two wrong characters.
QString numbered(const char* stem, int n) { return QString::fromLatin1(stem).arg(n); }

} // namespace

// Builds one value display in the common row height and files it in displays_. ClearLiveValues
// blanks only what is in that list, so a display made by another route would keep its last reading
// after the connection is lost.
TspSkinGEdit* TFDiagnosis::display(QWidget* parent, const char* name, int x, int y, int w, int decimals,
                                   bool centred, bool ownFont)
{
    TspSkinGEdit* e = forms::valueDisplay(
        parent, name, x, y, w, kRowH,
        {.digits = decimals, .align = centred ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter)});
    QFont f(ownFont ? QStringLiteral("Open Sans") : QStringLiteral("Arial"));
    // Where the face is not installed, a sans face of the same style stands in.
    f.setStyleHint(QFont::SansSerif);
    f.setItalic(ownFont);
    f.setPointSize(9);
    e->setFont(f);
    displays_.push_back(e);
    return e;
}

// Builds one bar from 0 to max and files it in bars_, for clearing and for recolouring by
// SkinChanged. In the coil and injector columns only the last bar has ticks, and its scale serves
// the bars above it.
ui::TiThermometer* TFDiagnosis::bar(QWidget* parent, const char* name, int x, int y, int w, int h, double max,
                                    uint32_t colour, bool ticks)
{
    ui::TiThermometer* t = forms::thermometer(parent, name, x, y, w, h, 0, max);
    t->SetIndicatorColor(colour);
    t->SetShowTickLabels(ticks);
    t->SetTickMajorCount(ticks ? 7 : 0);
    t->SetTickMinorCount(ticks ? 9 : 0);
    if (ticks)
        t->SetTickLabelFontSize(6);
    bars_.push_back(t);
    return t;
}

// Places the controls at fixed coordinates, then sets the size and the state fields. FormCreate
// comes last because it translates the finished controls and selects an entry in CB_cmp_id.
TFDiagnosis::TFDiagnosis() : ConfigForm("FDiagnosis", kSettings)
{
    SetCaption("Internal Diagnosis");
    QFont formFont(QStringLiteral("Tahoma"));
    formFont.setStyleHint(QFont::SansSerif);
    formFont.setPointSize(8);
    setFont(formFont);

    // ---- ignition coils
    spSkinPanel1 = panel(this, "spSkinPanel1", 4, 4, 553, 293, "Diagnóstico Control de Bobinas de Ignición");
    label(spSkinPanel1, "Ángulo de Activación [°]", 70, 22, 195, 30, true, Qt::AlignCenter);
    label(spSkinPanel1, "Pico [V]", 275, 22, 80, 30, true, Qt::AlignCenter);
    small(label(spSkinPanel1, "Tiempo Liberación  [ms]", 365, 20, 80, 34, true, Qt::AlignCenter));
    label(spSkinPanel1, "Tensión Media Liberación [V]", 452, 22, 96, 30, true, Qt::AlignCenter);
    for (int i = 0; i < 8; ++i) {
        const int y = 56 + 27 * i;
        label(spSkinPanel1, numbered("Bobina %1", i + 1), 6, y, 60);
        // The bytes made by toLatin1 live until the end of the whole statement, so the pointer is
        // valid during the call. Storing constData() in a variable first would leave it dangling.
        GE_VCID_ACOIL[i] =
            display(spSkinPanel1, numbered("GE_VCID_ACOIL%1", i + 1).toLatin1().constData(), 70, y, 70, 2, false, true);
        GEVIG_OFF[i] = display(spSkinPanel1, numbered("GEVIG%1_OFF", i + 1).toLatin1().constData(), 275, y, 80, 2, false);
        GEVIG_ON[i] = display(spSkinPanel1, numbered("GEVIG%1_ON", i + 1).toLatin1().constData(), 365, y, 80, 2, false);
        GEVIG_FREE[i] =
            display(spSkinPanel1, numbered("GEVIG%1_FREE", i + 1).toLatin1().constData(), 460, y, 80, 2, false);
    }
    for (int i = 0; i < 8; ++i) {
        const bool last = i == 7;
        // A bar is 12 high and sits 5 below the row's top, which centres it on the 22-high
        // display. The eighth starts at the top and is 34 high to hold its scale, running from 245
        // to 279 in a panel of 293. The full length of 720 degrees is two whole turns.
        SG_VCID_ACOIL[i] = bar(spSkinPanel1, numbered("SG_VCID_ACOIL%1", i + 1).toLatin1().constData(), 145,
                               56 + 27 * i + (last ? 0 : 5), 120, last ? 34 : 12, 720, kGrey, last);
    }

    // ---- injectors
    spSkinPanel2 = panel(this, "spSkinPanel2", 4, 300, 553, 309, "Diagnóstico Control de Inyectores");
    label(spSkinPanel2, "Angulos de Activación [°]", 70, 22, 225, 30, true, Qt::AlignCenter);
    label(spSkinPanel2, "Tiempo de Inyección [ms]", 305, 22, 235, 30, true, Qt::AlignCenter);
    for (int i = 0; i < 8; ++i) {
        const int y = 56 + 28 * i;
        label(spSkinPanel2, numbered("Inyector %1", i + 1), 6, y, 62);
        GEAIN[i] = display(spSkinPanel2, numbered("GEAIN%1", i + 1).toLatin1().constData(), 70, y, 70, 2, false, true);
        GETIN[i] = display(spSkinPanel2, numbered("GETIN%1", i + 1).toLatin1().constData(), 465, y, 80, 2, false, true);
    }
    for (int i = 0; i < 8; ++i) {
        const bool last = i == 7;
        const int y = 56 + 28 * i + (last ? 0 : 5);
        SGAIN[i] = bar(spSkinPanel2, numbered("SGAIN%1", i + 1).toLatin1().constData(), 145, y, 150, last ? 36 : 12,
                       720, kGrey, last);
    }
    for (int i = 0; i < 8; ++i) {
        const bool last = i == 7;
        const int y = 56 + 28 * i + (last ? 0 : 5);
        SGTIN[i] = bar(spSkinPanel2, numbered("SGTIN%1", i + 1).toLatin1().constData(), 305, y, 150, last ? 36 : 12,
                       30, kRed, last);
    }

    // ---- supplies and sensor voltages
    spSkinPanel3 = panel(this, "spSkinPanel3", 560, 4, 301, 293, QString());
    // The right part of this panel lies under the RPM panel; everything sits left of it.
    small(label(spSkinPanel3, "Voltage [V]", 80, 6, 50, 18, false, Qt::AlignCenter));
    // This column ends at 134 + 50 = 184, inside the 188 pixels (748 - 560) that the RPM panel
    // leaves free.
    small(label(spSkinPanel3, "Current [A]", 134, 6, 50, 18, false, Qt::AlignCenter));
    // Four and five lines: the first starts beside the column titles, which leave the left free.
    small(label(spSkinPanel3, "Salida de Alimentación 1 (Bomba de Combustible)", 4, 4, 76, 44, true));
    GE12VPOSINY = display(spSkinPanel3, "GE12VPOSINY", 80, 30, 50, 2, false);
    GE_I_12VPOSINY = display(spSkinPanel3, "GE_I_12VPOSINY", 134, 30, 50, 2, false);
    small(label(spSkinPanel3, "Salida Alimentación 2 (Positivo Bobinas/Inyectores)", 4, 48, 76, 56, true));
    GE12VELECTRO = display(spSkinPanel3, "GE12VELECTRO", 80, 70, 50, 2, false);
    GE_I_12VELECTRO = display(spSkinPanel3, "GE_I_12VELECTRO", 134, 70, 50, 2, false);
    struct Row {
        const char* caption;
        const char* name;
        TspSkinGEdit** edit;
    };
    const Row rows[] = {
        {"Sensor Temperatura de Aire [V]", "GEVTEMP1", &GEVTEMP1},
        {"Sensor Temperatura del Refrigerante [V]", "GEVTEMP2", &GEVTEMP2},
        {"Sensor MAP [V]", "GEVMAP1", &GEVMAP1},
        {"TPS [V]", "GEVMAP2", &GEVMAP2},
        {"Sonda Lambda 1 [V]", "GEVLAMBDA1", &GEVLAMBDA1},
        {"Sonda Lambda 2 [V]", "GEVLAMBDA2", &GEVLAMBDA2},
        {"Sensor Presión de Aceite [V]", "GEVMANOMETRO", &GEVMANOMETRO},
        {"Temperatura Interna de la ECU [°C]", "GETMPA", &GETMPA},
    };
    for (int i = 0; i < 8; ++i) {
        const int y = 106 + 23 * i;
        small(label(spSkinPanel3, rows[i].caption, 4, y - 2, 128, 26, true));
        *rows[i].edit = display(spSkinPanel3, rows[i].name, 134, y, 50, 2, false);
    }

    // ---- general inputs
    spSkinPanel4 = panel(this, "spSkinPanel4", 560, 300, 300, 249, "Entradas/Sensores");
    const char* sensorCaptions[8] = {"Sensor 1 (GA1)", "Sensor 2 (GA2)", "Sensor 3 (GA3)", "Sensor 4 (GA4)",
                                     "Sensor 5 (GA5)", "Sensor 6 (GA6)", "Sensor 7 (NA7)", "Sensor 8 (NC4)"};
    for (int i = 0; i < 8; ++i) {
        const int y = 26 + 27 * i;
        LL_Sensor[i] = label(spSkinPanel4, sensorCaptions[i], 6, y, 105);
        LL_Sensor[i]->setObjectName(numbered("LL_Sensor%1", i + 1));
        GE_Sensor[i] = display(spSkinPanel4, numbered("GE_Sensor%1", i + 1).toLatin1().constData(), 226, y, 68, 2, true);
    }
    for (int i = 0; i < 8; ++i)
        SG_Sensor[i] =
            bar(spSkinPanel4, numbered("SG_Sensor%1", i + 1).toLatin1().constData(), 112, 31 + 27 * i, 108, 12, 1000, kRed);
    spSkinPanel4->OnDblClick = [this](QObject* s) { spSkinPanel4DblClick(s); };

    // ---- crank and cam
    spSkinPanel5 = panel(this, "spSkinPanel5", 560, 552, 185, 57, "Diagnóstico CKP");
    label(spSkinPanel5, "Sinc.", 6, 26, 34);
    GE_CKP_ERROR_SYNC = display(spSkinPanel5, "GE_CKP_ERROR_SYNC", 40, 26, 48, 1, true);
    label(spSkinPanel5, "Ruido", 94, 26, 36);
    GE_CKP_ERROR_NOISE = display(spSkinPanel5, "GE_CKP_ERROR_NOISE", 130, 26, 48, 1, true);
    spSkinPanel6 = panel(this, "spSkinPanel6", 748, 552, 113, 57, "CMP Sincronizado");
    GE_CMPEngaged = display(spSkinPanel6, "GE_CMPEngaged", 20, 26, 73, 1, true);

    // ---- RPM per cylinder
    spSkinPanel7 = panel(this, "spSkinPanel7", 748, 4, 113, 293, QString());
    label(spSkinPanel7, "RPM x Cilindro (Experimental)", 2, 2, 109, 32, true, Qt::AlignCenter);
    for (int i = 0; i < 8; ++i) {
        const int y = 40 + 31 * i;
        label(spSkinPanel7, numbered("Cil %1", i + 1), 6, y, 35);
        GE_VCID2_RPM_CYLINDER[i] = display(
            spSkinPanel7, numbered("GE_VCID2_RPM_CYLINDER_%1", i + 1).toLatin1().constData(), 42, y, 64, 1, true);
    }

    // ---- right-hand column, out of view until the window is widened: it starts where
    // the narrow window ends
    spSkinPanel8 = panel(this, "spSkinPanel8", kNarrow, 4, 113, 132, "V. MAP");
    const char* vmapCaptions[4] = {"Min 0-360 ", "MAX 0-360", "Min 360-0", "MAX 360-0"};
    // Captions, members and names are matched by position: index 1 joins "MAX 0-360" with
    // GE_adc_VMAPMax_0_360. A change of order must be made in all three arrays.
    TspSkinGEdit** vmap[4] = {&GE_adc_VMAPMin_0_360, &GE_adc_VMAPMax_0_360, &GE_adc_VMAPMin_360_0,
                              &GE_adc_VMAPMax_360_0};
    const char* vmapNames[4] = {"GE_adc_VMAPMin_0_360", "GE_adc_VMAPMax_0_360", "GE_adc_VMAPMin_360_0",
                                "GE_adc_VMAPMax_360_0"};
    for (int i = 0; i < 4; ++i) {
        label(spSkinPanel8, vmapCaptions[i], 4, 24 + 26 * i, 52);
        *vmap[i] = display(spSkinPanel8, vmapNames[i], 56, 24 + 26 * i, 52, 1, true);
    }
    // The IAC panel built next has the same position and size, so only one of the two can be seen
    // at a time. ShowLiveValues still fills the displays in this hidden one.
    spSkinPanel8->SetVisible(false);

    SP_IAC = panel(this, "SP_IAC", kNarrow, 4, 113, 132, "Estado IAC ");
    const char* iacCaptions[4] = {"Actual", "Regulando", "Temp.", "Arranque"};
    TspSkinGEdit** iac[4] = {&GE_VCID2_IAC_POSITION, &GE_VCID2_IAC_POSITION_IDLE, &GE_VCID2_IAC_POSITION_TEMPERATURE,
                             &GE_VCID2_IAC_POSITION_STARTING};
    const char* iacNames[4] = {"GE_VCID2_IAC_POSITION", "GE_VCID2_IAC_POSITION_IDLE",
                               "GE_VCID2_IAC_POSITION_TEMPERATURE", "GE_VCID2_IAC_POSITION_STARTING"};
    for (int i = 0; i < 4; ++i) {
        label(SP_IAC, iacCaptions[i], 4, 24 + 26 * i, 60);
        *iac[i] = display(SP_IAC, iacNames[i], 66, 24 + 26 * i, 43, 1, true);
    }

    spSkinPanel9 = panel(this, "spSkinPanel9", kNarrow, 138, 113, 370, "Sensor de Fase");
    label(spSkinPanel9, "Nro", 4, 24, 50);
    CB_cmp_id = new ui::ComboBox(spSkinPanel9, {"GA1", "GA2", "GA3", "GA4"});
    CB_cmp_id->setObjectName("CB_cmp_id");
    CB_cmp_id->SetBounds(54, 24, 54, kRowH);
    // The unit's own names for its inputs.
    ui::Translator::DoNotTranslate(CB_cmp_id);
    // The list position is what goes to the unit, GA1 as 0 and GA4 as 3, so the order of the
    // entries matters.
    CB_cmp_id->OnChange = [this](QObject* s) { CB_cmp_idChange(s); };
    label(spSkinPanel9, "Estado", 4, 50, 50);
    GE_cmp_state = display(spSkinPanel9, "GE_cmp_state", 56, 50, 52, 1, true);
    label(spSkinPanel9, "Levas", 4, 76, 50);
    GE_cmp_crest_qty = display(spSkinPanel9, "GE_cmp_crest_qty", 56, 76, 52, 1, true);
    for (int i = 0; i < 5; ++i) {
        label(spSkinPanel9, numbered("Ang. L %1", i + 1), 4, 102 + 26 * i, 52);
        GE_cmp_angles[i] =
            display(spSkinPanel9, numbered("GE_cmp_angles_%1", i).toLatin1().constData(), 56, 102 + 26 * i, 52, 1, true);
    }
    for (int i = 0; i < 5; ++i) {
        label(spSkinPanel9, numbered("Tam. L %1", i + 1), 4, 232 + 26 * i, 52);
        GE_cmp_sizes[i] =
            display(spSkinPanel9, numbered("GE_cmp_sizes_%1", i).toLatin1().constData(), 56, 232 + 26 * i, 52, 1, true);
    }

    spSkinPanel10 = panel(this, "spSkinPanel10", kNarrow, 510, 113, 98, "Acelerómetro");
    label(spSkinPanel10, "X", 8, 24, 30);
    GE_accelerometer_data_x = display(spSkinPanel10, "GE_accelerometer_data_x", 40, 24, 66, 1, true);
    label(spSkinPanel10, "Y", 8, 48, 30);
    GE_accelerometer_data_y = display(spSkinPanel10, "GE_accelerometer_data_y", 40, 48, 66, 1, true);
    label(spSkinPanel10, "Z", 8, 72, 30);
    GE_accelerometer_data_z = display(spSkinPanel10, "GE_accelerometer_data_z", 40, 72, 66, 1, true);

    // SkinChanged enlarges exactly the displays gathered here. The list is not the same as the set
    // built with ownFont: the GE_Sensor displays and the three added at the end did not ask for
    // that font.
    for (int i = 0; i < 8; ++i)
        ownFontDisplays_.push_back(GE_VCID_ACOIL[i]);
    for (int i = 0; i < 8; ++i)
        ownFontDisplays_.push_back(GE_Sensor[i]);
    for (int i = 0; i < 8; ++i)
        ownFontDisplays_.push_back(GETIN[i]);
    for (int i = 0; i < 8; ++i)
        ownFontDisplays_.push_back(GEAIN[i]);
    ownFontDisplays_.insert(ownFontDisplays_.end(), {GE_CMPEngaged, GE_CKP_ERROR_NOISE, GE_CKP_ERROR_SYNC});

    SetClientSize(984, 624);
    Position = ui::FormPosition::ScreenCenter;
    setFixedHeight(624);
    SetWidth(kNarrow);
    online = true;
    // Must be null before FormCreate: selecting the first cam input there may run CB_cmp_idChange,
    // which sends to the unit whenever Comm is set.
    Comm = nullptr;
    // As long as the platform code reads 0, captionsForModel returns early and the captions set
    // above stay.
    captionModelCode = 0;

    FormCreate();
}

void TFDiagnosis::FormCreate()
{
    // Needs the controls to exist already, and CB_cmp_id to be marked as not translatable, or its
    // input names would be translated with the rest.
    ui::translator().TranslateComponent(this);
    // The link is not taken yet, so this selects without sending.
    CB_cmp_id->SetItemIndex(0);
    ConfigForm::FormCreate();
}

// Each activation starts from blank displays, so no reading of an earlier connection is taken for
// a current one. With online false, a tick without a link has nothing left to clear, and the first
// tick with a ready link fills the displays.
void TFDiagnosis::FormActivate(QObject*)
{
    Timer1.SetEnabled(true);
    online = false;
    ClearLiveValues();
    SetFocus();
}

void TFDiagnosis::FormClose(QObject*, ui::CloseAction&) { Timer1.SetEnabled(false); }

// Enter is swallowed and Escape closes the window; both set key to 0 and return before the host
// sees them. Other keys go on to the host's own handler.
void TFDiagnosis::FormKeyDown(QObject* sender, int& key, ui::ShiftState shift)
{
    if (key == ui::VK_RETURN || key == ui::VK_LINEFEED) {
        key = 0;
        return;
    }
    if (key == ui::VK_ESCAPE) {
        key = 0;
        Close();
        return;
    }
    if (Host)
        Host->FormKeyDown(sender, key, shift);
}

void TFDiagnosis::Timer1Timer(QObject*)
{
    // Taken afresh on each tick, so a link that was replaced or removed is dropped at the next
    // one. CB_cmp_idChange works with the pointer stored here. A missing link counts as state 0.
    Comm = Host ? Host->DeviceLink : nullptr;
    const int state = Comm ? Comm->GetLinkState(0) : 0;
    if (state < 2) {
        // The displays are cleared once, when the connection goes; later ticks find online false
        // and do nothing.
        if (online) {
            ClearLiveValues();
            online = false;
        }
    } else if (state == 2) {
        // State 2 alone is not enough: while the host's Handshaking is not 0, the displays are
        // blanked as if there were no connection.
        if (Host && Host->Handshaking == 0) {
            online = true;
            ShowLiveValues();
        } else {
            if (online)
                ClearLiveValues();
            online = false;
        }
    }
    // Boot-loader mode leaves the displays as they are.
}

void TFDiagnosis::ClearLiveValues()
{
    for (TspSkinGEdit* e : displays_)
        e->SetText(QString());
    for (ui::TiThermometer* b : bars_)
        b->SetPosition(b->PositionMin());
}

// A width other than 870 goes back to 870, so 1000 is reached only from the narrow state. The
// right-hand column ends at 870 + 113 = 983, inside 1000.
void TFDiagnosis::spSkinPanel4DblClick(QObject*) { SetWidth(Width() == kNarrow ? kWide : kNarrow); }

void TFDiagnosis::CB_cmp_idChange(QObject*)
{
    // Sends at once when a link is known. If the unit does not take up the choice, ShowLiveValues
    // sends it again.
    if (Comm)
        Comm->SendCmpSelect(0, uint8_t(CB_cmp_id->ItemIndex()));
}

void TFDiagnosis::SkinChanged()
{
    const ui::SkinColorSet& c = (Host ? *Host->spSkinData1 : ui::skinData()).SkinColors;
    for (ui::TiThermometer* b : bars_) {
        b->SetBackGroundColor(c.cBtnFace);
        b->SetIndicatorBackGroundColor(c.cBtnHighLight);
        b->SetTickLabelFontColor(c.cBtnText);
        b->SetTickMajorColor(c.cBtnText);
        b->SetTickMinorColor(c.cBtnText);
    }
    // Only the red bars have their indicator colour set again here; the grey angle bars are left
    // as bar() made them.
    for (int i = 0; i < 8; ++i) {
        SGTIN[i]->SetIndicatorColor(kRed);
        SG_Sensor[i]->SetIndicatorColor(kRed);
    }
    // Raises the size from the 9 points of display() to 11. The font is copied first, so its face
    // and slant stay.
    for (TspSkinGEdit* e : ownFontDisplays_) {
        QFont f = e->font();
        f.setPointSize(11);
        e->setFont(f);
    }
}

void TFDiagnosis::captionsForModel()
{
    const int code = Host ? Host->StationInfo[0].Platform : 0;
    // Runs with each refresh, so the captions are touched only when the platform code differs from
    // the last one seen.
    if (code == captionModelCode)
        return;
    captionModelCode = int16_t(code);
    // These platforms are shown with all eight inputs. For other codes input 5 is named GC6, while
    // inputs 6 and 8 keep a label marked "nd" but lose their bar and display. Code 41 thus gives
    // "Sensor 8 (NC4)" with its value, code 50 "Sensor 8 (nd)" without one.
    const bool full = code == 41 || code == 48 || code == 67;
    LL_Sensor[4]->SetCaption(full ? "Sensor 5 (GA5)" : "Sensor 5 (GC6)");
    LL_Sensor[5]->SetCaption(full ? "Sensor 6 (GA6)" : "Sensor 6 (nd)");
    LL_Sensor[5]->SetVisible(true);
    SG_Sensor[5]->SetVisible(full);
    GE_Sensor[5]->setVisible(full);
    LL_Sensor[7]->SetCaption(full ? "Sensor 8 (NC4)" : "Sensor 8 (nd)");
    LL_Sensor[7]->SetVisible(true);
    SG_Sensor[7]->SetVisible(full);
    GE_Sensor[7]->setVisible(full);
}

void TFDiagnosis::ShowLiveValues()
{
    if (!Comm)
        return;
    FormLink& link = *Comm;
    // real fetches the reading itself and shows its scaled value; whole shows an integer the
    // caller already has. A field taken from a word read earlier must therefore not go through
    // real.
    auto real = [&](TspSkinGEdit* e, Id id) { e->SetVariable(TGVar(link.liveValue(id))); };
    auto whole = [&](TspSkinGEdit* e, int x) { e->SetVariable(TGVar(x)); };

    captionsForModel();

    // Supplies and sensor voltages.
    whole(GETMPA, link.liveRaw(Id::EcuTemperature));
    real(GE12VELECTRO, Id::Supply2Volts);
    real(GE12VPOSINY, Id::Supply1Volts);
    real(GE_I_12VELECTRO, Id::Supply2Current);
    real(GE_I_12VPOSINY, Id::Supply1Current);
    real(GEVLAMBDA1, Id::LambdaVolts1);
    real(GEVLAMBDA2, Id::LambdaVolts2);
    real(GEVMAP1, Id::MapSensorVolts);
    real(GEVTEMP1, Id::AirSensorVolts);
    real(GEVMANOMETRO, Id::OilPressureVolts);
    real(GEVTEMP2, Id::CoolantSensorVolts);
    real(GEVMAP2, Id::TpsSensorVolts);

    // Coil drive stages.
    for (int n = 0; n < 8; ++n)
        real(GEVIG_OFF[n], nth(Id::CoilPeak1, n));
    // The member names do not tell what the columns show: GEVIG_ON stands under the release time
    // in ms and gets the spark duration, while GEVIG_OFF gets the coil's peak voltage.
    for (int n = 0; n < 8; ++n)
        real(GEVIG_ON[n], nth(Id::SparkDuration1, n));
    for (int n = 0; n < 8; ++n)
        real(GEVIG_FREE[n], nth(Id::SparkVolts1, n));
    for (int n = 0; n < 8; ++n)
        real(GE_VCID_ACOIL[n], nth(Id::CoilAngle1, n));
    for (int n = 0; n < 8; ++n)
        SG_VCID_ACOIL[n]->SetPosition(link.liveValue(nth(Id::CoilAngle1, n)));

    // Injector drive stages.
    for (int n = 0; n < 8; ++n)
        real(GETIN[n], nth(Id::InjectorTime1, n));
    for (int n = 0; n < 8; ++n)
        SGTIN[n]->SetPosition(link.liveValue(nth(Id::InjectorTime1, n)));
    for (int n = 0; n < 8; ++n)
        real(GEAIN[n], nth(Id::InjectorAngle1, n));
    for (int n = 0; n < 8; ++n)
        SGAIN[n]->SetPosition(link.liveValue(nth(Id::InjectorAngle1, n)));

    // General inputs: an analog one in volts from the second block, any other as the
    // unit reports it.  Input 7 is never analog here.
    for (int n = 1; n <= 8; ++n) {
        TspSkinGEdit* e = GE_Sensor[n - 1];
        ui::TiThermometer* g = SG_Sensor[n - 1];
        const Id input = nth(Id::GeneralInput1, n - 1);
        if (n != 7 && Config->LiveInputIsAnalog(livewords::entry(input).index)) {
            // The voltage of input 8 has an Id of its own. Inputs 1 to 6 are counted on from
            // GeneralInputVolts1, with n - 1 because n starts at 1.
            const Id volts = n == 8 ? Id::GeneralInputVolts8 : nth(Id::GeneralInputVolts1, n - 1);
            real(e, volts);
            // The bar runs from 0 to 1000, so raw volts are divided by 10: a raw 4200 puts it at
            // 420. Inputs that are not analog go in undivided below.
            g->SetPosition(link.liveRaw(volts) / 10);
        } else {
            whole(e, link.liveRaw(input));
            g->SetPosition(link.liveRaw(input));
        }
    }

    // Crank sensor counters, both from one read.
    const uint16_t ckp = link.liveWord(Id::CrankNoise);
    // Each entry takes its own field out of the word, so CrankSyncErrors must share the word read
    // for CrankNoise. Separate reads could pair counters from two different moments.
    whole(GE_CKP_ERROR_NOISE, livewords::entry(Id::CrankNoise).raw(ckp));
    whole(GE_CKP_ERROR_SYNC, livewords::entry(Id::CrankSyncErrors).raw(ckp));

    for (int n = 0; n < 4; ++n)
        whole(GE_VCID2_RPM_CYLINDER[n], link.liveRaw(nth(Id::CylinderRpm1, n)));

    // Each turn's lowest and highest from one read.
    const uint16_t vmap1 = link.liveWord(Id::MapVoltsLowFirstTurn);
    // real would read the word again for each display. Working from the copy in hand keeps the low
    // and high of a turn together.
    GE_adc_VMAPMin_0_360->SetVariable(TGVar(livewords::entry(Id::MapVoltsLowFirstTurn).value(vmap1)));
    GE_adc_VMAPMax_0_360->SetVariable(TGVar(livewords::entry(Id::MapVoltsHighFirstTurn).value(vmap1)));
    const uint16_t vmap2 = link.liveWord(Id::MapVoltsLowSecondTurn);
    GE_adc_VMAPMin_360_0->SetVariable(TGVar(livewords::entry(Id::MapVoltsLowSecondTurn).value(vmap2)));
    GE_adc_VMAPMax_360_0->SetVariable(TGVar(livewords::entry(Id::MapVoltsHighSecondTurn).value(vmap2)));
    GE_CMPEngaged->SetVariable(TGVar(link.liveRaw(Id::CamSynchronised) ? L"SI" : L"NO"));

    // Cam sensor analysis, shown only once the unit reports the selected sensor.
    const uint16_t cam = link.liveWord(Id::CamInputAnalysed);
    const int reported = livewords::entry(Id::CamInputAnalysed).raw(cam);
    const int selected = CB_cmp_id->ItemIndex();
    if (selected != reported) {
        // Sent again on each refresh until the unit follows. After GA3 is chosen, 2 is sent while
        // the unit still reports 0, and the cam displays keep their earlier contents; once it
        // reports 2, the branch below fills them.
        link.SendCmpSelect(0, uint8_t(selected));
    } else {
        whole(GE_cmp_state, livewords::entry(Id::CamState).raw(cam));
        whole(GE_cmp_crest_qty, livewords::entry(Id::CamLobes).raw(cam));
        // The cast to int drops the fraction: a lobe angle of 123.7 shows as 123.
        for (int i = 0; i < 5; ++i)
            whole(GE_cmp_angles[i], int(link.liveValue(nth(Id::CamLobeAngle1, i))));
        for (int i = 0; i < 5; ++i)
            whole(GE_cmp_sizes[i], int(link.liveValue(nth(Id::CamLobeWidth1, i))));
    }

    real(GE_accelerometer_data_x, Id::AccelerationX);
    real(GE_accelerometer_data_y, Id::AccelerationY);
    real(GE_accelerometer_data_z, Id::AccelerationZ);

    whole(GE_VCID2_IAC_POSITION, link.liveRaw(Id::IdleAirPosition));
    whole(GE_VCID2_IAC_POSITION_IDLE, link.liveRaw(Id::IdleAirRegulating));
    whole(GE_VCID2_IAC_POSITION_STARTING, link.liveRaw(Id::IdleAirCranking));
    whole(GE_VCID2_IAC_POSITION_TEMPERATURE, link.liveRaw(Id::IdleAirTemperature));
}

// Being a static object, it registers the form during program start-up, tying the name to the
// global pointer and to a function that builds the form. The form itself is not built until that
// function is called.
static const FormRegistration registration("FDiagnosis", &FDiagnosis, [] { return new TFDiagnosis; });
