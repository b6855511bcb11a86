/*
 * Builds the engine dashboard, a page of gauges, bars and numeric displays, and keeps it showing
 * live readings. The view reaches the program only through a DashboardSource, which the feed class
 * near the end implements over the main window; attachDashboard creates the view and hooks its
 * updates to the window's callbacks. UpdateDashboard and ClearDashboard write the same widgets
 * under the canvas lock and skip their pass while a station is being read. Configuration fields
 * set the scales and decide which displays carry values. The last probe words drawn are kept in
 * the window, so UpdateDashboard redoes a probe's layout only on a change.
 */
#include "shell/Dashboard.h"

#include <array>
#include <cstring>
#include <string>
#include <tuple>

#include <QFont>
#include <QVBoxLayout>

#include "components/GEdit.h"
#include "components/GVumetro.h"
#include "config/Configuration.h"
#include "config/NamedFields.h"
#include "forms/common/Opcionesavanzadas.h"
#include "forms/common/ProgramStrings.h"
#include "link/Uqxcomm.h"
#include "protocol/Protocol.h"
#include "session/Connection.h"
#include "shell/Umain.h"

namespace {

// Visible as the window's own flag, whatever the parents show.
bool shown(const QWidget* w) { return !w->isHidden(); }

// Blank text rather than 0, since a zero would read as a measured value.
void empty(TspSkinGEdit* e) { e->SetVariable(L""); }
void text(TspSkinGEdit* e, const QString& t)
{
    // The named string keeps the characters alive while SetVariable reads them through the
    // pointer.
    const std::wstring w = t.toStdWString();
    e->SetVariable(w.c_str());
}
// Property 22 carries the meter's position. Callers pass -1 for "no reading", a value that neither
// lambdaBarPosition (1 and up) nor correctionBarPosition (0 to 1000) returns.
void barPosition(TGVumetro* bar, int position) { bar->AjustarPropiedad(22, position); }
// For bars whose scale does not start at 0: the manifold pressure bar starts at -1, so position 0
// would look like a real reading partway up the bar.
void toMinimum(ui::TiThermometer* t) { t->SetPosition(t->PositionMin()); }
using livewords::Id;

// Least significant byte first on any host: the bytes 10 27 00 00 (hex) give 0x2710, or 10000.
// Each byte is widened to uint32_t before its shift, because a uint8_t would be promoted to signed
// int, where a top byte of 0x80 or more shifted by 24 does not fit.
uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Changes a copy of the widget's current font, so its family and style survive and only the size
// differs.
void setFontSize(QWidget* w, int points)
{
    QFont f = w->font();
    f.setPointSize(points);
    w->setFont(f);
}

// The shared colour layout of the three bar meters.
constexpr int kMeterLimits[4] = {168, 282, 714, 857};
constexpr TColor kMeterColors[5] = {1119230, 91321, 589354, 11050281, 16277554};

// Colours are written blue, green, red from the high byte down: 0xF0CAA6 is blue F0, green CA, red
// A6, and 0x0000FF is pure red. A value in the usual web order would come out with red and blue
// swapped.
constexpr uint32_t kSkyBlue = 0xF0CAA6;
constexpr uint32_t kOrange = 0x0080FF;

} // namespace

// ---- building

TDashboard::TDashboard(QWidget* parent, std::unique_ptr<DashboardSource> source)
    : QWidget(parent), source_(std::move(source))
{
    // The widgets exist once the constructor returns, but with fixed starting scales, because
    // build asks nothing of source_. The RPM, manifold, oil and fuel scales follow the
    // configuration only after ApplyConfigurationRanges has run.
    setObjectName("DashboardView");
    build();
}

TDashboard::~TDashboard() = default;

namespace {

TspSkinGEdit* display(QWidget* parent, const char* name, int precision, QRect g)
{
    auto* e = new TspSkinGEdit(parent);
    e->setObjectName(name);
    e->SetReadOnly(true);
    e->setAlignment(Qt::AlignCenter);
    e->SetFormato(ffFixed);
    e->SetDigitos(2);
    e->SetPrecision(precision);
    e->setGeometry(g);
    return e;
}

// Both ends of the scale are set before the position, so the starting position is already judged
// against the final range. It starts at min, not 0, which matters for the battery bar (4 to 20)
// and the manifold bar (from -1).
ui::TiThermometer* thermometer(QWidget* parent, const char* name, double min, double max, uint32_t color, QRect g,
                               Qt::Orientation o = Qt::Vertical, int ticks = 5)
{
    auto* t = new ui::TiThermometer(parent, o);
    t->setObjectName(name);
    t->SetPositionMax(max);
    t->SetPositionMin(min);
    t->SetPosition(min);
    t->SetIndicatorColor(color);
    t->SetTickMajorCount(ticks);
    t->setGeometry(g);
    return t;
}

ui::Label* label(QWidget* parent, const char* name, const QString& caption, QRect g, bool centred = true)
{
    auto* l = new ui::Label(parent, caption);
    l->setObjectName(name);
    l->setGeometry(g);
    l->SetWordWrap(true);
    if (centred)
        l->setAlignment(Qt::AlignCenter);
    return l;
}

ui::GroupBox* group(QWidget* parent, const char* name, const QString& caption, QRect g)
{
    auto* b = new ui::GroupBox(parent, caption);
    b->setObjectName(name);
    b->setGeometry(g);
    return b;
}

// With AutoSize off and Stretch on the picture is fitted to the rectangle g, so a custom image of
// another size does not disturb the layout. Pictures start hidden unless asked otherwise, since
// most of them are states that an update switches on.
ui::Image* picture(QWidget* parent, const char* name, QRect g, bool hidden = true)
{
    auto* i = new ui::Image(parent);
    i->setObjectName(name);
    i->AutoSize = false;
    i->Stretch = true;
    i->setGeometry(g);
    if (hidden)
        i->Hide();
    return i;
}

// The three meters share this set-up, so a change here alters both lambda meters and the
// correction meter together.
TGVumetro* meter(QWidget* parent, const char* name, QRect g)
{
    auto* m = new TGVumetro(parent);
    m->setObjectName(name);
    m->setGeometry(g);
    m->SetBorderWidth(1);
    m->AjustarBool(1, true); // one LED at the position
    m->AjustarPropiedad(23, 12);
    m->AjustarPropiedad(24, 2);
    m->AjustarPropiedad(20, 1);
    m->AjustarPropiedad(21, 999);
    for (int i = 0; i < 4; ++i)
        m->AjustarPropiedad(i, kMeterLimits[i]);
    // The remaining limits get the largest 32-bit int, which no position can exceed, so only the
    // four limits set above divide the scale.
    for (int i = 4; i < 8; ++i)
        m->AjustarPropiedad(i, 2147483647);
    // The same five colours go into two index ranges, 0 to 4 and 10 to 14; keep the pairs equal
    // when changing a colour.
    for (int i = 0; i < 5; ++i) {
        m->AjustarColor(i, kMeterColors[i]);
        m->AjustarColor(10 + i, kMeterColors[i]);
    }
    // 550 is the neutral point of both scalings: lambdaBarPosition(1000) and
    // correctionBarPosition(0) each return it.
    m->AjustarPropiedad(22, 550);
    return m;
}

} // namespace

// Every widget gets a Qt parent, the view or one of its group boxes, which deletes it; the members
// are plain pointers that own nothing. Positions are fixed pixels without a layout, hence the
// minimum size. The object names equal the member names, so keep the two in step when renaming.
void TDashboard::build()
{
    setMinimumSize(1024, 600);

    AGRPM = new ui::TiAngularGauge(this);
    AGRPM->setObjectName("AGRPM");
    AGRPM->setGeometry(10, 6, 250, 250);
    // The gauge counts in thousands of rpm, and UpdateDashboard scales its reading to match. 13
    // major ticks over 0 to 12 give one per thousand.
    AGRPM->SetPositionMax(12);
    AGRPM->SetArcRangeDegrees(280);
    AGRPM->SetArcStartDegrees(230);
    AGRPM->SetTickMajorCount(13);
    AGRPM->SetTickMinorCount(4);
    AGRPM->SetSectionCount(3);
    AGRPM->SetSectionEnd1(9);
    AGRPM->SetSectionEnd2(10);
    AGRPM->SetSectionColor2(0x00FFFF);
    AGRPM->SetSectionColor3(0x0000FF);
    AGRPM->SetBackGroundColor(0x000000);
    AGRPM->SetPointerColor(0xFFFFFF);
    AGRPM->SetHubColor(0xFFFFFF);
    AGRPM->SetTickMajorColor(0xFFFFFF);
    AGRPM->SetTickMinorColor(0xFFFFFF);
    AGRPM->SetTickLabelFontColor(0xFFFFFF);
    AGRPM->SetLabel1Text("RPM");
    AGRPM->SetLabel2Text("x 1000");
    GERPM2 = display(this, "GERPM2", 5, QRect(75, 258, 120, 36));

    SGAVANCE = new ui::TiAngularGauge(this);
    SGAVANCE->setObjectName("SGAVANCE");
    SGAVANCE->setGeometry(268, 6, 190, 190);
    // The scale runs over 70 degrees of advance, so 8 major ticks, both ends counted, fall every
    // 10 degrees.
    SGAVANCE->SetPositionMin(-20);
    SGAVANCE->SetPositionMax(50);
    SGAVANCE->SetArcRangeDegrees(140);
    SGAVANCE->SetArcStartDegrees(130);
    SGAVANCE->SetTickMajorCount(8);
    SGAVANCE->SetTickMinorCount(1);
    SGAVANCE->SetLabel1Text("Avance");
    GEAVANCE = display(this, "GEAVANCE", 4, QRect(303, 200, 120, 36));
    LAvance = label(this, "LAvance", "[°] Grados", QRect(303, 238, 120, 18));

    // The column of vertical bars: caption, bar, value.
    struct Column {
        // References to the view's member pointers: the loop below creates the widgets and fills
        // the members through them. Each row must therefore name the three members that belong
        // together, in the order bar, value, caption.
        ui::TiThermometer*& bar;
        TspSkinGEdit*& value;
        ui::Label*& caption;
        const char *barName, *valueName, *captionName;
        QString text;
        double min, max;
        uint32_t color;
    };
    const uint32_t plain = 0x0000FF;
    Column columns[] = {
        {SGTMPRED2, GETMPRED2, LTMPRED2, "SGTMPRED2", "GETMPRED2", "LTMPRED2", "Temperatura del Refrigerante [°C]", 0,
         100, kSkyBlue},
        {SGTMPGAS2, GETMPGAS2, LTMPGAS2, "SGTMPGAS2", "GETMPGAS2", "LTMPGAS2", "Temperatura en la Admisión [°C]", 0,
         100, 0xFFFF00},
        {SGEGT, GEEGT, LEGT, "SGEGT", "GEEGT", "LEGT", "Temperatura de Escape [°C]", 0, 1000, plain},
        {SGPRSMAP, GEPRSMAP, LPRSMAP, "SGPRSMAP", "GEPRSMAP", "LPRSMAP", "MAP [BAR]", -1, 3, plain},
        {SG_POSICION_TPS, GE_POSICION_TPS, L_POSICION_TPS, "SG_POSICION_TPS", "GE_POSICION_TPS", "L_POSICION_TPS",
         "TPS [%]", 0, 100, 0x800080},
        {SG_OILPRESSURE, GE_OILPRESSURE, L_OILPRESSURE, "SG_OILPRESSURE", "GE_OILPRESSURE", "L_OILPRESSURE",
         "Presión Aceite [%]", 0, 100, 0x008080},
        {SG_FUELPRESSURE, GE_FUELPRESSURE, L_FUELPRESSURE, "SG_FUELPRESSURE", "GE_FUELPRESSURE", "L_FUELPRESSURE",
         "Presión Combustible [%]", 0, 100, 0x800000},
        {SG_VBAT, GE_VBAT, L_VBAT, "SG_VBAT", "GE_VBAT", "L_VBAT", "BAT [V]", 4, 20, plain},
    };
    // Eight columns 69 pixels apart: the last begins at 466 + 7 * 69 = 949 and its 68-pixel
    // caption ends at 1017, just inside the minimum width of 1024. A ninth column would not fit.
    int x = 466;
    for (Column& c : columns) {
        c.caption = label(this, c.captionName, c.text, QRect(x, 0, 68, 44));
        setFontSize(c.caption, 7);
        c.bar = thermometer(this, c.barName, c.min, c.max, c.color, QRect(x + 4, 46, 60, 190));
        c.value = display(this, c.valueName, 4, QRect(x + 2, 240, 64, 26));
        // By the member the column fills: GEEGT itself holds nothing yet at the columns
        // before its own.
        if (&c.value == &GEEGT) {
            // The two exhaust-pressure sets share the exhaust-temperature place.
            LPRSEGT = label(this, "LPRSEGT", "Presión Escape [BAR]", c.caption->geometry());
            setFontSize(LPRSEGT, 7);
            SGPRSEGT = thermometer(this, "SGPRSEGT", 0, 4, plain, c.bar->geometry());
            GEPRSEGT = display(this, "GEPRSEGT", 4, c.value->geometry());
            LPRSWGATE = label(this, "LPRSWGATE", "Wastegate [BAR]", c.caption->geometry());
            setFontSize(LPRSWGATE, 7);
            SGPRSWGATE = thermometer(this, "SGPRSWGATE", 0, 4, 0x000080, c.bar->geometry());
            GEPRSWGATE = display(this, "GEPRSWGATE", 4, c.value->geometry());
            // Only the exhaust-pressure set is hidden here; the wastegate set stays up until
            // ShowCreationExhaustSet hides it.
            for (QWidget* w : {static_cast<QWidget*>(LPRSEGT), static_cast<QWidget*>(SGPRSEGT),
                               static_cast<QWidget*>(GEPRSEGT)})
                w->hide();
        }
        x += 69;
    }
    GE_FUELPRESSURE->SetPrecision(3);

    // Injection groups.
    auto injectionGroup = [this](const char* name, const QString& caption, int top, const char* suffix,
                                 uint32_t timeColor, uint32_t dutyColor, ui::TiThermometer*& timeBar,
                                 TspSkinGEdit*& timeValue, ui::TiThermometer*& dutyBar, TspSkinGEdit*& dutyValue) {
        // Creates one group and hands its four live widgets back through the reference parameters;
        // the two captions are left to the group box that owns them. The suffix keeps the object
        // names of the two groups apart: "_2" turns LTIME into LTIME_2. The joined names are
        // temporaries, which is enough because setObjectName keeps its own copy.
        ui::GroupBox* g = group(this, name, caption, QRect(8, top, 340, 150));
        const std::string s(suffix);
        label(g, ("LTIME" + s).c_str(), "Tiempo de  Inyección [ms]", QRect(10, 20, 220, 16), false);
        timeBar = thermometer(g, ("SG_VCID_ENGINE_APPLIED_INJECTION_TIME" + s).c_str(), 0, 30, timeColor,
                              QRect(10, 38, 230, 38), Qt::Horizontal, 7);
        timeValue = display(g, ("GE_VCID_ENGINE_APPLIED_INJECTION_TIME" + s).c_str(), 4, QRect(248, 42, 80, 26));
        label(g, ("LDUTY" + s).c_str(), "Capacidad Inyección [%]", QRect(10, 82, 220, 16), false);
        dutyBar = thermometer(g, ("SG_VCID_INJECTION_TIME_PERCENTAGE" + s).c_str(), 0, 100, dutyColor,
                              QRect(10, 100, 230, 38), Qt::Horizontal, 6);
        dutyValue = display(g, ("GE_VCID_INJECTION_TIME_PERCENTAGE" + s).c_str(), 4, QRect(248, 104, 80, 26));
        return g;
    };
    GB_INJECTOR_GROUP_1 = injectionGroup("GB_INJECTOR_GROUP_1", "Grupo 1 de Inyectores", 296, "", 0xFF0000, 0x808000,
                                         SG_VCID_ENGINE_APPLIED_INJECTION_TIME, GE_VCID_ENGINE_APPLIED_INJECTION_TIME,
                                         SG_VCID_INJECTION_TIME_PERCENTAGE, GE_VCID_INJECTION_TIME_PERCENTAGE);
    GB_INJECTOR_GROUP_2 =
        injectionGroup("GB_INJECTOR_GROUP_2", "Grupo 2 de Inyectores", 450, "_2", 0x800000, 0x00FF00,
                       SG_VCID_ENGINE_APPLIED_INJECTION_TIME_2, GE_VCID_ENGINE_APPLIED_INJECTION_TIME_2,
                       SG_VCID_INJECTION_TIME_PERCENTAGE_2, GE_VCID_INJECTION_TIME_PERCENTAGE_2);

    // Closed loop.
    GB_AFR = group(this, "GB_AFR", "Lazo cerrado", QRect(356, 296, 420, 304));
    LLambda1 = label(GB_AFR, "LLambda1", "Sonda 1", QRect(10, 24, 70, 20), false);
    GELAMBDA1 = display(GB_AFR, "GELAMBDA1", 3, QRect(84, 20, 90, 26));
    GEELAMBDA1 = display(GB_AFR, "GEELAMBDA1", 3, QRect(180, 20, 230, 26));
    SGLAMBDA1 = meter(GB_AFR, "SGLAMBDA1", QRect(10, 52, 306, 20));
    LLambda2 = label(GB_AFR, "LLambda2", "Sonda 2", QRect(10, 94, 70, 20), false);
    GELAMBDA2 = display(GB_AFR, "GELAMBDA2", 4, QRect(84, 90, 90, 26));
    GEELAMBDA2 = display(GB_AFR, "GEELAMBDA2", 4, QRect(180, 90, 230, 26));
    SGLAMBDA2 = meter(GB_AFR, "SGLAMBDA2", QRect(10, 122, 306, 20));
    LTIN = label(GB_AFR, "LTIN", "AFR Error [%]", QRect(10, 168, 100, 20), false);
    GETIN = display(GB_AFR, "GETIN", 4, QRect(114, 164, 90, 26));
    SGTIN = meter(GB_AFR, "SGTIN", QRect(10, 196, 306, 20));
    // The three closed-loop pictures lie on the same rectangle, so at most one may be visible;
    // UpdateClosedLoopState and ClearDashboard see to that. The recording on and off pictures in
    // the datalogger group share a place in the same way.
    imLC = picture(GB_AFR, "imLC", QRect(330, 150, 72, 72));
    imLA = picture(GB_AFR, "imLA", QRect(330, 150, 72, 72));
    imNoLA = picture(GB_AFR, "imNoLA", QRect(330, 150, 72, 72));

    L_SHIFT = label(this, "L_SHIFT", "Gear Shift", QRect(786, 300, 110, 18));
    GE_SHIFT = display(this, "GE_SHIFT", 4, QRect(900, 296, 80, 26));

    GB_DATALOGGER = group(this, "GB_DATALOGGER", "Datalogger", QRect(782, 330, 234, 130));
    LDATALOGGER = label(GB_DATALOGGER, "LDATALOGGER", "Usado [%]", QRect(10, 20, 150, 16), false);
    SG_DATALOGGER = thermometer(GB_DATALOGGER, "SG_DATALOGGER", 0, 100, kOrange, QRect(10, 38, 150, 38),
                                Qt::Horizontal, 5);
    BT_DATALOGGER_ON_OFF = new ui::Button(GB_DATALOGGER, "ON/OFF");
    BT_DATALOGGER_ON_OFF->setObjectName("BT_DATALOGGER_ON_OFF");
    BT_DATALOGGER_ON_OFF->setGeometry(10, 88, 90, 28);
    imMAPRangeRed = picture(GB_DATALOGGER, "imMAPRangeRed", QRect(168, 40, 56, 56));
    imMAPRangeRedOff = picture(GB_DATALOGGER, "imMAPRangeRedOff", QRect(168, 40, 56, 56));

    SGPROGRESS = thermometer(this, "SGPROGRESS", 0, 100, 0x0000FF, QRect(782, 470, 234, 30), Qt::Horizontal, 0);
    SGPROGRESS->SetShowTickLabels(false);
    SGPROGRESS->hide();
    IMLogoVelkoran = picture(this, "IMLogoVelkoran", QRect(782, 510, 234, 84), false);
}

// ---- the creation steps

void TDashboard::ShowCreationExhaustSet()
{
    // Leaves the exhaust temperature alone on the place the three sets share. The step matters for
    // later calls: ShowExhaustGauge takes a chosen bar that is already shown as proof that the
    // whole place is right and returns, so a wastegate set left up here would stay on top of the
    // temperature.
    for (QWidget* w : {static_cast<QWidget*>(SGEGT), static_cast<QWidget*>(GEEGT), static_cast<QWidget*>(LEGT)})
        w->show();
    for (QWidget* w :
         {static_cast<QWidget*>(SGPRSWGATE), static_cast<QWidget*>(GEPRSWGATE), static_cast<QWidget*>(LPRSWGATE)})
        w->hide();
}

void TDashboard::ResetLambdaDisplays()
{
    // Brings both probes back blank whatever the configuration says; which of them stay is settled
    // later by the probe words in UpdateDashboard or ClearDashboard.
    for (auto [value, bar, caption] : {std::tuple{GELAMBDA1, SGLAMBDA1, LLambda1}, std::tuple{GELAMBDA2, SGLAMBDA2, LLambda2}}) {
        value->show();
        bar->show();
        caption->show();
        empty(value);
        barPosition(bar, -1);
    }
    GEELAMBDA2->hide();
}

// An unfitted probe loses all four widgets, with the value's own flag standing for the group so
// that repeated calls do nothing. A fitted one keeps value, bar and caption but shows no reading,
// and its status text is hidden until probeValue finds a status to report.
void TDashboard::blankProbe(bool fitted, TspSkinGEdit* value, TGVumetro* bar, ui::Label* caption, TspSkinGEdit* error)
{
    if (!fitted) {
        if (shown(value))
            for (QWidget* w : {static_cast<QWidget*>(value), static_cast<QWidget*>(bar), static_cast<QWidget*>(caption),
                               static_cast<QWidget*>(error)})
                w->hide();
        return;
    }
    value->show();
    bar->show();
    caption->show();
    empty(value);
    barPosition(bar, -1);
    error->hide();
}

void TDashboard::LoadCustomImages(const QString& programFolder)
{
    // The order counts, because a failure skips every picture after it: without imLC.png the two
    // ACR pictures are replaced and the three closed-loop ones keep what they had. The folder must
    // end in a separator, as nothing is added before "custom/".
    const std::pair<const char*, ui::Image*> pictures[] = {
        {"ACR.png", imMAPRangeRed}, {"ACROff.png", imMAPRangeRedOff}, {"imLC.png", imLC},
        {"imLA.png", imLA},         {"imNoLA.png", imNoLA},
    };
    // The first picture that cannot be read ends the loading.
    for (const auto& [file, image] : pictures)
        if (!image->LoadFromFile(programFolder + "custom/" + file))
            return;
}

// ---- the gauge ranges that follow the configuration

void TDashboard::ApplyConfigurationRanges(const pressure_sensor_config_t& oil, const pressure_sensor_config_t& fuel)
{
    // The configured range is in tenths: 100 gives a scale up to 10.0.
    SG_OILPRESSURE->SetPositionMax(oil.range * 0.1);
    SG_FUELPRESSURE->SetPositionMax(fuel.range * 0.1);
    auto unitText = [](int unit) { return unit == 1 ? " [PSI]" : unit == 2 ? " [BAR]" : " [%]"; };
    L_OILPRESSURE->SetCaption(QString("Presión Aceite") + unitText(oil.unit));
    L_FUELPRESSURE->SetCaption(QString("Presión Combustible") + unitText(fuel.unit));

    struct RpmRange {
        double max;
        int ticks;
        double end1, end2;
    };
    // Each row is the top of the scale in thousands, the tick count (top + 1, one per thousand)
    // and the ends of the first two coloured sections.
    static constexpr RpmRange rpm[] = {{4, 5, 2.4, 2.8}, {5, 6, 3.5, 4.25}, {6, 7, 4, 5},
                                       {8, 9, 5, 6.5},   {10, 11, 7, 8.5},  {12, 13, 8, 10}};
    const int w23 = source_->Field(fields::MapRpmRange);
    // Values 0 to 4 pick their own row; 5 and anything outside, negative values included, fall
    // back to the 12000 rpm row, so the index never leaves the table.
    const RpmRange& r = rpm[w23 >= 0 && w23 <= 4 ? w23 : 5];
    AGRPM->SetPositionMax(r.max);
    AGRPM->SetTickMajorCount(r.ticks);
    AGRPM->SetSectionEnd1(r.end1);
    AGRPM->SetSectionEnd2(r.end2);

    struct MapRange {
        double max;
        int decimals, ticks;
    };
    // Top of the scale, label decimals and tick count, for a bar whose bottom stays at -1. With
    // both ends counted, the ticks fall on round steps: top 0 with 6 ticks steps by 0.2, top 2
    // with 7 ticks by 0.5, top 4 with 6 ticks by 1. The fractional steps are the rows with one
    // decimal.
    MapRange m{4, 0, 6};
    switch (source_->Field(fields::MapLoadType[0])) {
    case 1:
    case 6:
    case 7: m = {0, 1, 6}; break;
    case 2:
    case 3: m = {1, 1, 5}; break;
    case 4: m = {3, 0, 5}; break;
    case 9: m = {2, 1, 7}; break;
    default: break;
    }
    SGPRSMAP->SetPositionMax(m.max);
    SGPRSMAP->SetTickLabelPrecision(m.decimals);
    SGPRSMAP->SetTickMajorCount(m.ticks);
}

// ---- the skin

void TDashboard::ApplySkin(const ui::SkinColorSet& k)
{
    for (ui::TiAngularGauge* g : {AGRPM, SGAVANCE}) {
        g->SetBackGroundColor(k.cBtnFace);
        // The first section takes the background colour, so only the second and third stand out on
        // the RPM arc. Their colours are left as build set them.
        if (g == AGRPM)
            g->SetSectionColor1(k.cBtnFace);
        g->SetLabel1FontColor(k.cBtnText);
        g->SetLabel2FontColor(k.cBtnText);
        g->SetTickLabelFontColor(k.cBtnText);
        g->SetPointerColor(k.cBtnText);
        g->SetTickMajorColor(k.cBtnText);
        g->SetTickMinorColor(k.cBtnText);
        g->SetHubColor(k.cBtnText);
    }
    for (ui::TiThermometer* t :
         {SGPRSMAP, SGPRSWGATE, SGPRSEGT, SG_POSICION_TPS, SG_OILPRESSURE, SG_FUELPRESSURE, SG_VBAT, SGTMPGAS2, SGEGT,
          SGTMPRED2, SG_VCID_INJECTION_TIME_PERCENTAGE, SG_VCID_INJECTION_TIME_PERCENTAGE_2,
          SG_VCID_ENGINE_APPLIED_INJECTION_TIME, SG_VCID_ENGINE_APPLIED_INJECTION_TIME_2, SG_DATALOGGER}) {
        t->SetBackGroundColor(k.cBtnFace);
        t->SetIndicatorBackGroundColor(k.cBtnHighLight);
        t->SetTickLabelFontColor(k.cBtnText);
        t->SetTickMajorColor(k.cBtnText);
        t->SetTickMinorColor(k.cBtnText);
    }
    // Font sizes are set here as well as colours, so applying a skin overrides any size given to
    // these displays earlier.
    for (TspSkinGEdit* e : {GETMPGAS2, GEEGT, GEPRSWGATE, GEPRSEGT, GETMPRED2, GEPRSMAP, GE_POSICION_TPS,
                            GE_OILPRESSURE, GE_FUELPRESSURE, GE_VBAT})
        setFontSize(e, 12);
    setFontSize(GERPM2, 22);
    setFontSize(GEAVANCE, 22);
    setFontSize(GETIN, 14);
    for (TspSkinGEdit* e : {GE_VCID_ENGINE_APPLIED_INJECTION_TIME, GE_VCID_INJECTION_TIME_PERCENTAGE,
                            GE_VCID_ENGINE_APPLIED_INJECTION_TIME_2, GE_VCID_INJECTION_TIME_PERCENTAGE_2})
        setFontSize(e, 11);
    for (TGVumetro* m : {SGLAMBDA1, SGLAMBDA2, SGTIN}) {
        m->SetColor(TColor(k.cBtnHighLight));
        m->SetBorderColor(TColor(k.cBtnShadow));
        m->AjustarBool(2, false);
        m->AjustarPropiedad(26, 0);
        m->SetBorderEnabled(true);
    }
    for (TspSkinGEdit* e : {GELAMBDA1, GELAMBDA2, GE_SHIFT})
        setFontSize(e, 12);
    setFontSize(GEELAMBDA1, 10);
    setFontSize(GEELAMBDA2, 10);
}

// ---- live update

int lambdaBarPosition(int l)
{
    if (l <= 600)
        return 1;
    // Spreads 600 to 1000 over the lower part of the meter: 800 gives 200 * 550 / 400 + 1 = 276,
    // and 999 gives 549, just short of the 550 that 1000 yields. The multiplication comes first
    // because the integer division would otherwise lose the fraction.
    if (l < 1000)
        return (l - 600) * 550 / 400 + 1;
    if (l < 1200)
        return (l - 1000) * 550 / 200 + 550;
    return 1000;
}

// Ten positions per percent with zero at 550: -10 % gives 450 and +20 % gives 750. The result is
// held within 0 to 1000, so anything below -55 % or above +45 % rests at an end.
int correctionBarPosition(double percent)
{
    double p = (percent + 55.0) * 10.0;
    if (p < 0.0)
        p = 0.0;
    if (p > 1000.0)
        p = 1000.0;
    return int(p);
}

// Codes outside 1 to 11 give an empty text. Code 0 does not arrive from probeValue, which hides
// the status display for it instead.
QString TDashboard::ShowLambdaControllerStatus(int code)
{
    switch (code) {
    case 1: return "Calentando";
    case 2: return "E07 Batería Baja";
    case 3: return "E02 Sensor Desconectado";
    case 4: return "E04 Calentador a Masa";
    case 5: return "E03 Calentador a VBAT";
    case 6: return "E05 Señal a Masa";
    case 7: return "E06 Señal a VBAT";
    case 8: return "E01 Error Interno";
    case 9: return "E09 Desconocido";
    case 10: return "Conf. Errónea";
    case 11: return "No Detectado";
    default: return QString();
    }
}

// Sets up a probe's value, bar and caption when its configuration word changes; 0 means no probe.
// The status display is not touched here: probeValue or the hide branches in UpdateDashboard look
// after it.
void TDashboard::probeLayout(int word, TspSkinGEdit* value, TGVumetro* bar, ui::Label* label, const QString& caption)
{
    if (word == 0) {
        value->hide();
        bar->hide();
        label->hide();
        return;
    }
    value->show();
    bar->show();
    label->SetCaption(caption);
    label->show();
}

// Draws one fitted probe: the bar from the raw reading, the number in the chosen unit, and the
// status text only while the controller reports something other than 0. The status display is
// shown or hidden only on a change, as this runs on every update.
void TDashboard::probeValue(livewords::Id probe, int status, TspSkinGEdit* value, TGVumetro* bar,
                            TspSkinGEdit* statusDisplay)
{
    const int l = source_->liveRaw(probe);
    barPosition(bar, lambdaBarPosition(l));
    // The raw reading is lambda in thousandths. As air-fuel ratio 1000 becomes 14.7; as lambda the
    // last digit is dropped first, so 1004 shows as 1.000 and the display does not flicker in its
    // third decimal.
    if (source_->UsaAFR())
        value->SetVariable(l * 0.0147);
    else
        value->SetVariable((l - l % 10) * 0.001);
    if (status != 0) {
        if (!shown(statusDisplay))
            statusDisplay->show();
        text(statusDisplay, ShowLambdaControllerStatus(status));
    } else if (shown(statusDisplay)) {
        statusDisplay->hide();
    }
}

void TDashboard::showExhaustPressure(livewords::Id pressure, void (DashboardSource::*sensor)(pressure_sensor_config_t*),
                                     ui::Label* label, const QString& prefix, ui::TiThermometer* gauge,
                                     TspSkinGEdit* display)
{
    // Negative pressures are shown as 0, the bottom of both pressure bars.
    double value = source_->liveValue(pressure);
    if (value < 0.0)
        value = 0.0;
    // Zeroed first because the source may leave it untouched when there is no configuration. Unit
    // 0 then captions the gauge in percent and range 0 leaves the scale as it is.
    pressure_sensor_config_t cfg{};
    (source_.get()->*sensor)(&cfg);
    switch (cfg.unit) {
    case 1:
        label->SetCaption(prefix + " [PSI]");
        // Only PSI readings are scaled, by ten: a live value of 1.2 is shown as 12.0. Bar and
        // percent are used as they come.
        value *= 10.0;
        break;
    case 2: label->SetCaption(prefix + " [BAR]"); break;
    default: label->SetCaption(prefix + " [%]"); break;
    }
    // The scale first, so a value above the old maximum is not clamped to it.
    if (cfg.range >= 2 && cfg.range * 0.1 != gauge->PositionMax())
        gauge->SetPositionMax(cfg.range * 0.1);
    gauge->SetPosition(value);
    display->SetVariable(value);
}

void TDashboard::UpdateDashboard()
{
    DashboardSource& s = *source_;
    // The handshake is tested first so that the lock is not taken on that path. TryLockCanvas does
    // not wait; a pass that cannot start is simply dropped, and a later call draws the then
    // current values.
    if (s.Handshaking() || !s.TryLockCanvas())
        return;

    bool injection = true, ignition = true;
    // The configuration is consulted only when the low four bits of the lock word are 0. Otherwise
    // the image may hold defaults in place of the unit's own values, so injection and ignition are
    // taken as present and their readings shown.
    if ((s.EcuLockWord() & 0x0F) == 0) {
        injection = s.Field(fields::Rail1Injectors) != 0 || s.Field(fields::Rail2Injectors) != 0;
        ignition = s.Field(fields::IgnitionCoilsLow) != 0;
    }

    struct Injection {
        TspSkinGEdit* display;
        ui::TiThermometer* bar;
        Id live;
    };
    const Injection injections[] = {
        {GE_VCID_INJECTION_TIME_PERCENTAGE, SG_VCID_INJECTION_TIME_PERCENTAGE, Id::InjectorDuty1},
        {GE_VCID_ENGINE_APPLIED_INJECTION_TIME, SG_VCID_ENGINE_APPLIED_INJECTION_TIME, Id::InjectionTime1},
        {GE_VCID_INJECTION_TIME_PERCENTAGE_2, SG_VCID_INJECTION_TIME_PERCENTAGE_2, Id::InjectorDuty2},
        {GE_VCID_ENGINE_APPLIED_INJECTION_TIME_2, SG_VCID_ENGINE_APPLIED_INJECTION_TIME_2, Id::InjectionTime2},
    };
    for (const Injection& i : injections) {
        // One injector assigned on either rail is enough to show both groups; with none, the
        // displays go blank instead of showing a misleading 0.
        if (injection) {
            const double v = s.liveValue(i.live);
            i.display->SetVariable(v);
            i.bar->SetPosition(v);
        } else {
            empty(i.display);
            i.bar->SetPosition(0);
        }
    }

    if (ignition) {
        const double advance = s.liveValue(Id::Advance);
        SGAVANCE->SetPosition(advance);
        GEAVANCE->SetVariable(advance);
    } else {
        empty(GEAVANCE);
        SGAVANCE->SetPosition(0);
    }

    const int air = s.liveRaw(Id::AirTemperature);
    GETMPGAS2->SetVariable(air);
    SGTMPGAS2->SetPosition(air);

    // Puts the right set in place before values are written. Only the chosen set is then fed; any
    // other choice has all three hidden and nothing to write.
    ShowExhaustGauge();
    switch (s.ExhaustChoice()) {
    case 0: {
        const int egt = s.MaxExhaustTemp();
        GEEGT->SetVariable(egt);
        SGEGT->SetPosition(egt);
        break;
    }
    case 1:
        showExhaustPressure(Id::ExhaustPressure, &DashboardSource::ExhaustPressureSensor, LPRSEGT, "Presión Escape", SGPRSEGT,
                            GEPRSEGT);
        break;
    case 2:
        showExhaustPressure(Id::WastegatePressure, &DashboardSource::WastegatePressureSensor, LPRSWGATE, "Wastegate", SGPRSWGATE,
                            GEPRSWGATE);
        break;
    default: break;
    }

    const int coolant = s.liveRaw(Id::CoolantTemperature);
    GETMPRED2->SetVariable(coolant);
    SGTMPRED2->SetPosition(coolant);

    int rpm = s.liveRaw(Id::Rpm);
    // Below 400 rpm the cranking speed is read instead. Display and gauge both use whichever was
    // picked: 3500 is shown as 3500 and points to 3.5.
    if (rpm < 400)
        rpm = s.liveRaw(Id::CrankingRpm);
    GERPM2->SetVariable(rpm);
    AGRPM->SetPosition(rpm * 0.001);

    if (!shown(SGPRSMAP)) {
        SGPRSMAP->show();
        GEPRSMAP->show();
    }
    const double map = s.liveValue(Id::ManifoldPressureRelative);
    SGPRSMAP->SetPosition(map);
    GEPRSMAP->SetVariable(map);

    const int w17 = s.Field(fields::LambdaProbeType[0]);
    // The window's copy of the word is compared and written through a reference, so showing,
    // hiding and captioning happen once per change, not on every update.
    if (w17 != s.DashWord17()) {
        s.DashWord17() = w17;
        probeLayout(w17, GELAMBDA1, SGLAMBDA1, LLambda1, "Lambda 1");
    }
    const int w18 = s.Field(fields::LambdaProbeType[1]);
    if (w18 != s.DashWord18()) {
        s.DashWord18() = w18;
        probeLayout(w18, GELAMBDA2, SGLAMBDA2, LLambda2, "Lambda 2");
    }

    // Both controllers' states from one read.
    const uint16_t status = s.liveWord(Id::LambdaStatus1);
    // The status word is decoded here for probe 1 and below for probe 2. When a probe is not
    // fitted its status text has to be hidden separately, since probeLayout does not do it.
    if (s.DashWord17() != 0)
        probeValue(Id::Lambda1, livewords::entry(Id::LambdaStatus1).raw(status), GELAMBDA1, SGLAMBDA1, GEELAMBDA1);
    else if (shown(GEELAMBDA1))
        GEELAMBDA1->hide();
    if (s.DashWord18() != 0)
        probeValue(Id::Lambda2, livewords::entry(Id::LambdaStatus2).raw(status), GELAMBDA2, SGLAMBDA2, GEELAMBDA2);
    else if (shown(GEELAMBDA2))
        GEELAMBDA2->hide();

    if (!shown(GE_POSICION_TPS)) {
        GE_POSICION_TPS->show();
        SG_POSICION_TPS->show();
    }
    const double tps = s.liveValue(Id::ThrottlePosition);
    GE_POSICION_TPS->SetVariable(tps);
    SG_POSICION_TPS->SetPosition(tps);

    const double oil = s.liveValue(Id::OilPressure);
    GE_OILPRESSURE->SetVariable(oil);
    SG_OILPRESSURE->SetPosition(oil);

    // A sensor set up in bar has its own live word. This is the one reading here that is also
    // given the unit's firmware version.
    const Id fuelPressure = s.FuelPressureCalibration().unit == 2 ? Id::FuelPressureBar : Id::FuelPressure;
    const double fuel = s.liveValue(fuelPressure, s.EcuFirmwareVersion());
    GE_FUELPRESSURE->SetVariable(fuel);
    SG_FUELPRESSURE->SetPosition(fuel);

    const double battery = s.liveValue(Id::Supply1Volts);
    GE_VBAT->SetVariable(battery);
    SG_VBAT->SetPosition(battery);

    GE_SHIFT->SetVariable(s.liveRaw(Id::Gear));
    UpdateClosedLoopState();

    // Every path that took the lock must come through here. An early return added above would
    // leave the canvas locked, and later updates and blankings would then be skipped.
    s.UnlockCanvas();
}

void TDashboard::UpdateClosedLoopState()
{
    const bool closed = source_->liveRaw(Id::ClosedLoopHolding) == 0x7F;
    // With closed loop switched off in the configuration, the correction is blanked rather than
    // shown as 0 and only the "off" picture remains, whatever the live word says.
    if (source_->Field(fields::ClosedLoopOn) == 0) {
        imLC->hide();
        imLA->hide();
        imNoLA->show();
        empty(GETIN);
        barPosition(SGTIN, -1);
        return;
    }
    // With closed loop on, exactly one of these two shows: imLC while the live word equals 0x7F,
    // imLA for any other value.
    imLC->setVisible(closed);
    imLA->setVisible(!closed);
    imNoLA->hide();
    const double correction = source_->liveValue(Id::ClosedLoopCorrection);
    GETIN->SetVariable(correction);
    barPosition(SGTIN, correctionBarPosition(correction));
}

void TDashboard::ShowExhaustGauge()
{
    const std::array<std::array<QWidget*, 3>, 3> sets = {{
        {SGEGT, GEEGT, LEGT},
        {SGPRSEGT, GEPRSEGT, LPRSEGT},
        {SGPRSWGATE, GEPRSWGATE, LPRSWGATE},
    }};
    // Picks which of three overlapping sets is visible: 0 temperature, 1 exhaust pressure, 2
    // wastegate pressure; any other choice hides them all.
    const int choice = source_->ExhaustChoice();
    if (choice >= 0 && choice <= 2) {
        // The chosen bar stands for its whole set and for the absence of the others, which spares
        // the redraws on every update. Code that shows or hides one of these widgets elsewhere
        // must treat the sets as a whole, or this shortcut keeps the mixture.
        if (shown(sets[choice][0]))
            return;
        for (int set = 0; set < 3; ++set)
            for (QWidget* w : sets[set])
                w->setVisible(set == choice);
        return;
    }
    for (const auto& set : sets)
        for (QWidget* w : set)
            if (shown(w))
                w->hide();
}

// ---- blanking

void TDashboard::ClearDashboard()
{
    DashboardSource& s = *source_;
    // The same guard as in UpdateDashboard: during a handshake, or with the canvas in use, nothing
    // is blanked and the call is not repeated later.
    if (s.Handshaking() || !s.TryLockCanvas())
        return;

    empty(GERPM2);
    AGRPM->SetPosition(0);
    empty(GETIN);
    barPosition(SGTIN, -1);

    // Clears all three exhaust sets, the hidden ones too, so that a later change of choice does
    // not bring up an old value.
    for (TspSkinGEdit* e : {GETMPGAS2, GETMPRED2, GEEGT, GEPRSWGATE, GEPRSEGT})
        empty(e);
    for (ui::TiThermometer* t : {SGTMPGAS2, SGEGT, SGPRSWGATE, SGPRSEGT})
        toMinimum(t);
    ShowExhaustGauge();
    toMinimum(SGTMPRED2);

    empty(GEAVANCE);
    SGAVANCE->SetPosition(0);

    imLC->hide();
    imLA->hide();
    imNoLA->show();

    // A fitted probe's displays come back blank: what they showed is not a reading of
    // the unit now on the cable (0 and -1 mean no probe 2).
    const int w17 = s.Field(fields::LambdaProbeType[0]);
    // Recording the word along with the layout keeps the next UpdateDashboard from seeing a change
    // where there is none.
    s.DashWord17() = w17;
    blankProbe(w17 != 0, GELAMBDA1, SGLAMBDA1, LLambda1, GEELAMBDA1);
    const int w18 = s.Field(fields::LambdaProbeType[1]);
    s.DashWord18() = w18;
    blankProbe(w18 != 0 && w18 != -1, GELAMBDA2, SGLAMBDA2, LLambda2, GEELAMBDA2);

    if (!shown(GE_POSICION_TPS)) {
        GE_POSICION_TPS->show();
        SG_POSICION_TPS->show();
    }
    empty(GE_POSICION_TPS);
    SG_POSICION_TPS->SetPosition(0);

    empty(GEPRSMAP);
    toMinimum(SGPRSMAP);

    for (TspSkinGEdit* e : {GE_VCID_INJECTION_TIME_PERCENTAGE, GE_VCID_ENGINE_APPLIED_INJECTION_TIME,
                            GE_VCID_INJECTION_TIME_PERCENTAGE_2, GE_VCID_ENGINE_APPLIED_INJECTION_TIME_2})
        empty(e);
    for (ui::TiThermometer* t : {SG_VCID_INJECTION_TIME_PERCENTAGE, SG_VCID_ENGINE_APPLIED_INJECTION_TIME,
                                 SG_VCID_INJECTION_TIME_PERCENTAGE_2, SG_VCID_ENGINE_APPLIED_INJECTION_TIME_2})
        t->SetPosition(0);

    for (TspSkinGEdit* e : {GE_SHIFT, GE_OILPRESSURE, GE_FUELPRESSURE, GE_VBAT})
        e->SetVariable(L" ");
    for (ui::TiThermometer* t : {SG_DATALOGGER, SG_OILPRESSURE, SG_FUELPRESSURE, SG_VBAT})
        t->SetPosition(0);

    imMAPRangeRed->hide();
    imMAPRangeRedOff->show();
    // The disabled button also tells UpdateDatalogGauge that the gauge is already at rest, so its
    // own reset does not run again until the logger has been live.
    BT_DATALOGGER_ON_OFF->SetEnabled(false);

    s.UnlockCanvas();
}

// ---- datalogger group

void TDashboard::UpdateDatalogGauge()
{
    DashboardSource& s = *source_;
    // The gauge is live only with an interface version of at least 0x132, the engine unit linked
    // and a non-zero capacity. Failing any of these, control drops to the reset at the end.
    if (s.QxConnectVersion() >= 0x132 && s.EcuLinkState() != 0) {
        uint8_t status[kRegisterStatusBytes] = {};
        s.RegisterStatus(status);
        const uint32_t capacity = le32(status + kRegisterStatusCapacityOffset);
        // Guards the division below; a status block left all zero by the source ends up here as
        // well.
        if (capacity != 0) {
            // Both offsets are taken as signed 32-bit numbers and widened to 64 bits, so the
            // difference can go negative without wrapping.
            int64_t used = int64_t(int32_t(le32(status + kRegisterStatusWriteOffset))) -
                           int64_t(int32_t(le32(status + kRegisterStatusReadOffset)));
            // The write offset has wrapped round behind the read offset. With capacity 1000, write
            // 100 and read 900 the difference is -800, and adding the capacity gives 200 used, or
            // 20 %.
            if (used < 0)
                used += capacity;
            // Multiplying by 100 before dividing keeps the percentage from collapsing to 0, and 64
            // bits leave room for the product. The division drops the fraction: 999 of 1000 shows
            // 99.
            SG_DATALOGGER->SetPosition(double(uint64_t(used) * 100u / capacity));
            // Bit 15 of the engine unit's second status word marks recording. Testing with a mask
            // works even if the word arrives as a negative number.
            const bool recording = (s.EcuStatusWord(1) & 0x8000) != 0;
            imMAPRangeRed->setVisible(recording);
            imMAPRangeRedOff->setVisible(!recording);
            BT_DATALOGGER_ON_OFF->SetEnabled(true);
            return;
        }
    }
    // An enabled button means the gauge was live until now, so the reset runs once on the way down
    // and not on every call.
    if (BT_DATALOGGER_ON_OFF->Enabled()) {
        SG_DATALOGGER->SetPosition(0);
        imMAPRangeRed->hide();
        imMAPRangeRedOff->show();
        BT_DATALOGGER_ON_OFF->SetEnabled(false);
    }
}

// ---- the program's source

class TFMain::DashboardFeed : public DashboardSource {
public:
    // Holds a reference, not a copy: the window must outlive the feed, and each call sees the
    // window's present state. The getters below answer 0 or false while the session, link,
    // configuration or options object does not exist, so the dashboard can run before they do.
    explicit DashboardFeed(TFMain& w) : w_(w) {}

    bool Handshaking() override { return w_.Handshaking != 0; }
    // Each success must be paired with one UnlockCanvas call by the same caller.
    bool TryLockCanvas() override { return w_.CanvasLock.tryLock(); }
    void UnlockCanvas() override { w_.CanvasLock.unlock(); }
    int EcuLockWord() override { return w_.EcuLockWord; }
    int EcuStatusWord(int i) override { return w_.Sessions() ? w_.Sessions()->EcuStatusWord(i) : 0; }
    int EcuFirmwareVersion() override { return w_.StationInfo[0].FirmwareVersion; }
    pressure_sensor_config_t FuelPressureCalibration() override { return w_.FuelPressureCalibration; }
    // Returned by reference because the dashboard writes its mark back; the mark lives in the
    // window and so can be read or reset there too.
    int& DashWord17() override { return w_.DashWord17; }
    int& DashWord18() override { return w_.DashWord18; }

    uint16_t SystemVar(int index) override { return w_.Comm ? w_.Comm->GetSystemVar(index) : 0; }
    uint16_t SystemVar2(int index) override { return w_.Comm ? w_.Comm->GetSystemVar2(index) : 0; }
    int MaxExhaustTemp() override { return w_.Comm ? w_.Comm->GetMaxExhaustTemp() : 0; }
    void RegisterStatus(uint8_t* dest) override
    {
        // Without a link the block is zeroed, so the capacity reads 0 and UpdateDatalogGauge
        // treats the logger as not available.
        if (w_.Comm)
            w_.Comm->GetRegisterStatus(dest);
        else
            std::memset(dest, 0, kRegisterStatusBytes);
    }
    int QxConnectVersion() override { return w_.Comm ? w_.Comm->GetQxConnectVersion() : 0; }
    int EcuLinkState() override { return w_.Comm ? w_.Comm->GetLinkState(0) : 0; }

    // Without a configuration every field reads 0, which the dashboard takes as no probes fitted
    // and closed loop off.
    int Field(const fields::NamedField& f) override { return w_.Config ? f.Get(*w_.Config) : 0; }
    void WastegatePressureSensor(pressure_sensor_config_t* cfg) override
    {
        // Leaves cfg as it was when there is no configuration, so the caller has to initialise it,
        // as showExhaustPressure does.
        if (w_.Config)
            w_.Config->GetWastegatePressureSensor(cfg);
    }
    void ExhaustPressureSensor(pressure_sensor_config_t* cfg) override
    {
        if (w_.Config)
            w_.Config->GetExhaustPressureSensor(cfg);
    }

    bool UsaAFR() override { return w_.Options && w_.Options->GetUsaAFR(); }
    // Without options the choice is 0, the exhaust temperature.
    int ExhaustChoice() override { return w_.Options ? w_.Options->GetByteEgtEgpWgp() : 0; }

private:
    TFMain& w_;
};

// The caller owns the source, which refers to the window and must not be used after it.
std::unique_ptr<DashboardSource> makeMainWindowDashboardSource(TFMain& window)
{
    return std::make_unique<TFMain::DashboardFeed>(window);
}

TDashboard* dashboardOf(TFMain& window)
{
    // Finds the view by type among the page's direct children instead of storing a pointer to it.
    // Null means that the page does not exist or has no view yet, so callers must test the result.
    return window.Dashboard ? window.Dashboard->findChild<TDashboard*>(QString(), Qt::FindDirectChildrenOnly)
                            : nullptr;
}

TDashboard* attachDashboard(TFMain& window)
{
    // Calling again returns the existing view, so there is no second view or layout and the
    // callbacks are not set twice.
    if (TDashboard* d = dashboardOf(window))
        return d;
    auto* d = new TDashboard(window.Dashboard, makeMainWindowDashboardSource(window));
    auto* layout = new QVBoxLayout(window.Dashboard);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(d);
    // The callbacks hold a plain pointer to the view, which the page owns and deletes as its
    // child; they must not be run once the page is gone.
    window.OnUpdateDashboard = [d] { d->UpdateDashboard(); };
    window.OnUpdateDatalogGauge = [d] { d->UpdateDatalogGauge(); };
    TFMain* w = &window;
    d->BT_DATALOGGER_ON_OFF->OnClick = [w](QObject* s) { w->BT_DATALOGGER_ON_OFFClick(s); };
    // Captures the window, not the calibrations, so each run applies the values that hold at that
    // moment. Whoever changes them has to invoke this callback for the gauges to follow.
    window.OnConfigurationRanges = [d, w] {
        d->ApplyConfigurationRanges(w->OilPressureCalibration, w->FuelPressureCalibration);
    };
    return d;
}

// ---- the main window's dashboard steps

void TFMain::ClearDashboard()
{
    // Does nothing until a view is attached, so the window may call it at any point of its
    // start-up.
    if (TDashboard* d = dashboardOf(*this))
        d->ClearDashboard();
}

void TFMain::LoadCustomImages()
{
    // Pictures are loaded into existing image widgets, so a call made before attachDashboard has
    // no effect and is not made up for later.
    if (TDashboard* d = dashboardOf(*this))
        d->LoadCustomImages(ProgramFolder);
}
