/*
 * Shows datalogs, read from a file or downloaded from the interface, as 64 curves over time with a
 * cursor that puts its values in the check box captions. Either source fills Logger;
 * FillRecordingList then lists its recordings and ShowRecording plots one. The curves point at the
 * samples inside Logger, so loading and downloading reset the series before clearing them. Long
 * work pumps the main loop, hence controls are locked meanwhile and busy flags hold back handlers.
 * The channel and axis tables are shared by both viewer windows, while each window has its own
 * Logger.
 */
#include "datalog/forms/Uregistros.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <memory>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QResizeEvent>

#include "components/GEdit.h"
#include "components/GPlotXY.h"
#include "config/Configuration.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "forms/common/Opcionesavanzadas.h"
#include "platform/MainLoop.h"
#include "protocol/Protocol.h"
#include "ui/FloatFormat.h"
#include "ui/Skin.h"

// ---------------------------------------------------------------------------------------
// The tables both viewers share

TOscChannelInfo channelInfo[kDatalogChannels] = {
    {"RPM    ", 0, true, RGB(0, 0, 0), 2},
    {"MAP    ", 1, true, RGB(255, 0, 0), 2},
    {"Avance ", 6, true, RGB(0, 128, 0), 2},
    {"T.R1   ", 7, true, RGB(0, 0, 255), 1},
    {"T.R2   ", 7, false, RGB(0, 0, 128), 1},
    {"TPS    ", 3, true, RGB(128, 0, 128), 2},
    {"AIRE   ", 2, false, RGB(0, 128, 128), 2},
    {"AGUA   ", 2, false, RGB(0, 0, 128), 2},
    {"T.R1 %  ", 3, true, RGB(0, 0, 255), 1},
    {"T.R2 %  ", 3, false, RGB(0, 0, 128), 1},
    {"Sonda 1 ", 8, true, RGB(128, 128, 128), 1}, // the system's grey text
    {"Sonda 2 ", 8, false, RGB(160, 160, 164), 1},
    {"AFR     ", 8, false, RGB(128, 0, 0), 2},
    {"Masa C. ", 4, false, RGB(255, 255, 255), 1},
    {"Masa A. ", 4, false, RGB(255, 0, 255), 1},
    {"GA1     ", 3, false, RGB(0, 0, 0), 1},
    {"Largad. ", 3, true, RGB(128, 0, 0), 2},
    {"P.Shift ", 3, false, RGB(128, 0, 128), 1},
    {"B.Out   ", 3, false, RGB(0, 128, 128), 1},
    {"Combus. ", 21, false, RGB(128, 128, 128), 1},
    {"GA6     ", 3, false, RGB(0, 0, 128), 1},
    {"Acel.X  ", 9, false, RGB(255, 0, 0), 1},
    {"Acel.Y  ", 9, false, RGB(0, 128, 0), 1},
    {"Acel.Z  ", 9, false, RGB(0, 0, 255), 1},
    {"Aceite  ", 20, false, RGB(128, 128, 0), 1},
    {"Boost   ", 3, false, RGB(0, 0, 128), 1},
    {"Marcha  ", 10, false, RGB(0, 0, 0), 3},
    {"CKP Sy. ", 5, false, RGB(255, 0, 0), 1},
    {"CKP Ns. ", 5, false, RGB(128, 0, 0), 1},
    {"V.Libre ", 11, false, RGB(255, 0, 0), 1},
    {"V.Trac1 ", 11, false, RGB(128, 0, 0), 1},
    {"D.Libre ", 12, false, RGB(0, 0, 255), 1},
    {"V.Trac2 ", 11, false, RGB(0, 0, 128), 1},
    {"RPMA ", 0, false, RGB(0, 0, 0), 1},
    {"V-GC8   ", 14, false, RGB(255, 0, 0), 1},
    {"I-GC8   ", 15, false, RGB(128, 0, 0), 1},
    {"V-NB1   ", 14, false, RGB(0, 0, 255), 1},
    {"I-NB1   ", 15, false, RGB(0, 0, 128), 1},
    {"Errores/Protecciones ", 17, false, RGB(221, 85, 0), 6},
    {"NO USAR", 3, false, RGB(80, 32, 17), 1},
    {"Dwell  ", 7, false, RGB(0, 128, 0), 1},
    {"AFR.E  ", 18, false, RGB(128, 0, 0), 1},
    {"PowerL. ", 3, false, RGB(0, 0, 0), 1},
    {"EGT 1  ", 19, false, RGB(208, 80, 17), 2},
    {"EGT 2  ", 19, false, RGB(208, 80, 17), 2},
    {"EGT 3  ", 19, false, RGB(208, 80, 17), 2},
    {"EGT 4  ", 19, false, RGB(208, 80, 17), 2},
    {"EGT 5  ", 19, false, RGB(208, 80, 17), 2},
    {"EGT 6  ", 19, false, RGB(208, 80, 17), 2},
    {"VVTA1 A ", 6, false, RGB(186, 161, 0), 2},
    {"VVTA1 % ", 3, false, RGB(166, 152, 66), 1},
    {"VVTA  T ", 6, false, RGB(135, 121, 27), 1},
    {"VVTA2 A ", 6, false, RGB(80, 17, 1), 2},
    {"VVTA2 % ", 3, false, RGB(80, 32, 17), 1},
    {"VVTA2 T ", 6, false, RGB(96, 48, 33), 1},
    {"VVTE1 A ", 6, false, RGB(80, 17, 17), 2},
    {"VVTE1 % ", 3, false, RGB(80, 32, 33), 1},
    {"VVTE  T ", 6, false, RGB(96, 48, 49), 1},
    {"VVTE2 A ", 6, false, RGB(80, 17, 33), 2},
    {"VVTE2 % ", 3, false, RGB(80, 32, 49), 1},
    {"VVTE2 T ", 6, false, RGB(96, 48, 65), 1},
    {"V. GPS ", 11, false, RGB(0, 0, 128), 1},
    {"WG     ", 21, false, RGB(128, 0, 0), 1},
    {"PESC   ", 21, false, RGB(80, 32, 17), 1},
};

// Indexed by the Axis number in channelInfo, so rows must keep their places: SetupChannels names
// 5, 8, 16, 20 and 21 outright. The last two numbers of a row are the precision and decimals
// ValueText formats with. Labelled, the second flag, is working state that UpdateAxisLabels clears
// and fills again, which is why the table is not constant.
TYAxisInformation axisInfo[kDatalogAxes] = {
    {0, 12000, "[RPM]", "scaleRPM", false, false, 5, 0},
    {-1, 4, "[BAR]", "scaleMAP", false, false, 2, 2},
    {0, 100, "[°C]", "scaleTemperature", false, false, 3, 0},
    {0, 100, "[%]", "scalePercentage", false, false, 3, 0},
    {0, 4, "[mg]", "scaleMass", false, false, 3, 3},
    {9, 19, "[]", "scaleAFR", true, false, 3, 2},
    {0, 50, "[°]", "scaleAdvance", true, false, 3, 1},
    {0, 25, "[ms]", "scaleMS", true, false, 3, 2},
    {0.5, 1.5, "[lam]", "scaleLambda", true, false, 3, 2},
    {-2.5, 2.5, "[g]", "scaleAcceleration", true, false, 2, 3},
    {0, 10, "[Gear]", "scaleGear", true, false, 2, 0},
    {0, 300, "[km/h]", "scaleSpeed", true, false, 3, 0},
    {0, 2000, "[m]", "scaleDistance", true, false, 4, 0},
    {0, 20, "[s]", "scaleTime", true, false, 5, 3},
    {0, 20, "[V]", "scaleVoltage", false, false, 3, 1},
    {0, 20, "[A]", "scaleCurrent", false, false, 3, 1},
    {0, 200, "[]", "scalePressure", false, false, 3, 1},
    {0, 10, "[]", "scaleDTC", true, false, 2, 0},
    {-100, 100, "[%]", "scaleAFRError", true, false, 3, 0},
    {0, 1000, "[°C]", "scaleEGT", true, false, 3, 0},
    {0, 150, "[PSI]", "scalePressurePSI", false, false, 3, 1},
    {0, 10, "[BAR]", "scalePressureBAR", false, false, 2, 2},
};

// Window widths in seconds. They must stay in ascending order, because FitRecording takes the
// first one wider than the recording.
const int zoomWidths[kZoomSteps] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000};

// Set while code, not the user, changes the list or its selection, so that CB_CAPTURASChange does
// not start ShowRecording again. It is a plain flag and does not nest: whoever finishes first
// clears it, so FillRecordingList has to be over before ShowRecording begins. Both windows use
// this one flag.
bool RecordingListBusy = false;

namespace {

// The boxes in six columns, each listed top to bottom.  The wide box of channel 38 has
// a row of its own below the first four columns.
const std::vector<std::vector<int>> kColumns = {
    {0, 1, 5, 6, 7, 29, 30, 43},
    {2, 3, 4, 8, 9, 31, 32, 44},
    {42, 10, 11, 12, 41, 61, 45},
    {15, 16, 17, 18, 19, 20, 33, 46},
    {25, 62, 63, 26, 40, 24, 34, 35, 36, 37, 47},
    {51, 49, 50, 52, 53, 57, 55, 56, 58, 59, 48},
};
// Together with the 53 boxes in the columns and the wide one of channel 38, these ten make up the
// 64 channels. Their boxes cannot be reached, and channelInfo has them off by default, so their
// curves stay off. A channel taken from here needs a place in kColumns.
constexpr int kHiddenChannels[] = {13, 14, 21, 22, 23, 27, 28, 39, 54, 60};

// Six columns from x = 6 end at 744, inside the group's 749. The longest columns have 11 rows of
// 20 pixels and end at 240 of the group's 249.
constexpr int kColumnWidth = 123;

// A grey or white caption reads as a disabled box (or none at all) on the group's
// light face: such a trace keeps a black caption with its colour as a swatch beside it.
bool readsAsDisabled(const QColor& c) { return c.hsvSaturation() < 24 && c.value() > 64; }

QIcon colourSwatch(const QColor& c)
{
    QPixmap p(12, 12);
    p.fill(c);
    QPainter g(&p);
    g.setPen(Qt::black);
    // A one-pixel pen covers one pixel more than the size given, so 11 outlines the whole 12-pixel
    // square. The outline keeps a white swatch visible on a light face.
    g.drawRect(0, 0, 11, 11);
    return QIcon(p);
}
constexpr int kRowHeight = 20;
constexpr int kPlotTop = 290;

constexpr double kAfrFactor = 14.7;

QString baseName(const QString& path) { return QFileInfo(path).fileName(); }

// Runs whatever is pending, which may be a click, a tick or a close. Callers must not keep
// pointers into Logger.samples across it and should have locked the controls first.
void pumpMessages() { platform::mainLoop().pumpPending(); }

// The interface's status texts, right-aligned.
const forms::DisplayLook kStatusLook{.fixed = false, .align = Qt::AlignRight | Qt::AlignVCenter};

// Copied byte by byte, since the status buffer need not be aligned for a 32-bit read. Words count
// from 0: word 4 is taken from bytes 16 to 19, in the machine's own byte order.
int32_t statusWord(const uint8_t* status, int word)
{
    int32_t v;
    std::memcpy(&v, status + 4 * word, sizeof v);
    return v;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Window

TFRegistros::TFRegistros(const QString& name) : ui::Form(name)
{
    SetCaption("Data Logger");
    QFont formFont(QStringLiteral("Tahoma"));
    formFont.setStyleHint(QFont::SansSerif);
    formFont.setPointSize(8);
    setFont(formFont);
    SetClientSize(1060, 600);
    setMinimumSize(1053, 500);

    // The load button of an older layout sits under the interface group, out of sight.
    SBLoadRegisters = forms::button(this, "SBLoadRegisters", "Load", 10, 10, 60, 24);

    GB_VELKOCONNECT = forms::groupBox(this, "GB_VELKOCONNECT", "Información en VELKO-CONNECT", 4, 4, 296, 138);
    GB_VELKOCONNECT->setAutoFillBackground(true);
    forms::label(GB_VELKOCONNECT, "Registros en Uso", 8, 20, 150, 22);
    GERegisterQueue = forms::valueDisplay(GB_VELKOCONNECT, "GERegisterQueue", 160, 20, 128, 22, kStatusLook);
    forms::label(GB_VELKOCONNECT, "Capacidad de Regisrtros", 8, 46, 150, 22);
    GERegisterCap = forms::valueDisplay(GB_VELKOCONNECT, "GERegisterCap", 160, 46, 128, 22, kStatusLook);
    forms::label(GB_VELKOCONNECT, "Fecha y Hora en Connect", 8, 72, 150, 22);
    GETime = forms::valueDisplay(GB_VELKOCONNECT, "GETime", 160, 72, 128, 22, kStatusLook);
    SBDownload = forms::button(GB_VELKOCONNECT, "SBDownload", "Descargar Información", 8, 104, 132, 26);
    SBSyncTime = forms::button(GB_VELKOCONNECT, "SBSyncTime", "Poner en Hora", 144, 104, 80, 26);
    SBClear = forms::button(GB_VELKOCONNECT, "SBClear", "BORRAR", 228, 104, 60, 26);

    spSkinGroupBox1 = forms::groupBox(this, "spSkinGroupBox1", "Traer Log desde Archivo", 4, 146, 296, 58);
    SB_LOG_LOAD = forms::button(spSkinGroupBox1, "SB_LOG_LOAD", "Abrir Archivo de Log", 8, 22, 280, 26);

    LCapturas = forms::label(this, "Capturas", 6, 212, 60, 22);
    CB_CAPTURAS = forms::comboBox(this, "CB_CAPTURAS", 70, 211, 230, 24);
    CB_CAPTURAS->setMaxVisibleItems(8);

    GBCurves = forms::groupBox(this, "GBCurves", "Información en VELKO-CONNECT", 306, 4, 749, 249);
    for (int c = 0; c < kDatalogChannels; ++c) {
        auto* box = new ui::CheckBox(GBCurves);
        box->setObjectName(QStringLiteral("CB_CURVE_%1").arg(c));
        // One handler serves the 64 boxes and finds its channel through this property, so it must
        // be set before any box is toggled.
        box->setProperty("Tag", c);
        CB_CURVE[c] = Curves[c] = box;
        box->OnClick = [this](QObject* s) { CB_CURVE_0Click(s); };
    }
    for (size_t col = 0; col < kColumns.size(); ++col)
        for (size_t row = 0; row < kColumns[col].size(); ++row)
            CB_CURVE[kColumns[col][row]]->SetBounds(6 + int(col) * kColumnWidth, 20 + int(row) * kRowHeight,
                                                    kColumnWidth - 2, kRowHeight);
    // The first four columns hold at most 8 rows, so row 8 at y = 180 is free below them. The
    // width of 490 spans those four columns and stops short of the fifth, which runs past that
    // height.
    CB_CURVE[kCursorChannel]->SetBounds(6, 20 + 8 * kRowHeight, 4 * kColumnWidth - 2, kRowHeight);
    for (int c : kHiddenChannels)
        CB_CURVE[c]->Hide();

    const int navY = 258;
    B_LEFTX10 = forms::button(this, "B_LEFTX10", "<<", 6, navY, 40, 24);
    B_LEFT = forms::button(this, "B_LEFT", "<", 50, navY, 40, 24);
    B_RIGHT = forms::button(this, "B_RIGHT", ">", 94, navY, 40, 24);
    B_RIGHTX10 = forms::button(this, "B_RIGHTX10", ">>", 138, navY, 40, 24);
    B_ZOUT = forms::button(this, "B_ZOUT", "> <", 192, navY, 40, 24);
    B_ZIN = forms::button(this, "B_ZIN", "< >", 236, navY, 40, 24);
    B_COMPLETE = forms::button(this, "B_COMPLETE", "[  ]", 280, navY, 40, 24);
    SE_TiempoEnMarca = new ui::FloatSpinEdit(this, -1000, 1000, 0, 3);
    SE_TiempoEnMarca->setObjectName("SE_TiempoEnMarca");
    SE_TiempoEnMarca->SetIncrement(0.05);
    SE_TiempoEnMarca->SetBounds(334, navY, 100, 24);
    // No cursor until one is placed.
    SE_TiempoEnMarca->SetEnabled(false);
    LTiempo = forms::label(this, "[s]", 438, navY + 1, 30, 22);

    Plot = new TGPlotXY(this);
    Plot->setObjectName("Plot");
    Plot->SetBounds(4, kPlotTop, 1052, 600 - kPlotTop - 4);

    // Shown over the load button while a long file read runs.
    PB_LECTURA = new QProgressBar(spSkinGroupBox1);
    PB_LECTURA->setObjectName("PB_LECTURA");
    PB_LECTURA->setGeometry(SB_LOG_LOAD->geometry());
    PB_LECTURA->setRange(0, 100);
    PB_LECTURA->setFormat("Leyendo %p %");
    PB_LECTURA->hide();

    M_Plot = new ui::PopupMenu(this, "M_Plot");
    EliminarInformacinaIzquierda1 =
        new ui::MenuItem(this, "EliminarInformacinaIzquierda1", "Eliminar Información a &Izquierda");
    EliminarInformacinaDerecha1 = new ui::MenuItem(this, "EliminarInformacinaDerecha1", "Eliminar Información a Derecha");
    N1 = new ui::MenuItem(this, "N1", "-");
    Dividir1 = new ui::MenuItem(this, "Dividir1", "Dividir");
    for (ui::MenuItem* item : {EliminarInformacinaIzquierda1, EliminarInformacinaDerecha1, N1, Dividir1})
        M_Plot->Add(item);

    DAbrirRegister.Title = "Open Register Data";
    DAbrirRegister.Filter = "QxLum Register Data Files (*.csv) |*.csv";

    // ---- events
    OnActivate = [this](QObject* s) { FormActivate(s); };
    OnClose = [this](QObject* s, ui::CloseAction& a) { FormClose(s, a); };
    OnSkinChanged = [this](QObject* s) { spDynamicSkinForm1ChangeSkinData(s); };
    CB_CAPTURAS->OnChange = [this](QObject* s) { CB_CAPTURASChange(s); };
    SB_LOG_LOAD->OnClick = [this](QObject* s) { SB_LOG_LOADClick(s); };
    B_COMPLETE->OnClick = [this](QObject* s) { B_COMPLETEClick(s); };
    SBDownload->OnClick = [this](QObject* s) { SBDownloadClick(s); };
    SBClear->OnClick = [this](QObject* s) { SBClearClick(s); };
    SBSyncTime->OnClick = [this](QObject* s) { SBSyncTimeClick(s); };
    B_LEFTX10->OnClick = [this](QObject* s) { B_LEFTX10Click(s); };
    B_LEFT->OnClick = [this](QObject* s) { B_LEFTClick(s); };
    B_RIGHT->OnClick = [this](QObject* s) { B_RIGHTClick(s); };
    B_RIGHTX10->OnClick = [this](QObject* s) { B_RIGHTX10Click(s); };
    B_ZOUT->OnClick = [this](QObject* s) { B_ZOUTClick(s); };
    B_ZIN->OnClick = [this](QObject* s) { B_ZINClick(s); };
    Plot->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { PlotMouseMove(s, sh, x, y); };
    Plot->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        PlotMouseDown(s, b, sh, x, y);
    };
    Plot->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { PlotMouseUp(s, b, sh, x, y); };
    Plot->OnClick = [this](TObject* s) { PlotClick(s); };
    SE_TiempoEnMarca->OnUpClick = [this](QObject* s) { SE_TiempoEnMarcaUpButtonClick(s); };
    SE_TiempoEnMarca->OnDownClick = [this](QObject* s) { SE_TiempoEnMarcaDownButtonClick(s); };
    SE_TiempoEnMarca->OnKeyDown = [this](QObject* s, int& k, ui::ShiftState sh) { SE_TiempoEnMarcaEditKeyDown(s, k, sh); };
    Dividir1->OnClick = [this](QObject* s) { Dividir1Click(s); };
    EliminarInformacinaIzquierda1->OnClick = [this](QObject* s) { EliminarInformacinaIzquierda1Click(s); };
    EliminarInformacinaDerecha1->OnClick = [this](QObject* s) { EliminarInformacinaDerecha1Click(s); };
    Timer1.OnTimer = [this](QObject* s) { Timer1Timer(s); };

    // A long file read keeps the window alive.
    Logger.pumpHook = pumpMessages;

    // The skin goes first, as it needs only the plot. FormCreate then creates Config, reads the
    // sensor units from it and sets up the channels, so the controls and their handlers must exist
    // by now: setting up toggles each box and runs its handler.
    spDynamicSkinForm1ChangeSkinData(nullptr);
    FormCreate();
}

// The timer stops before anything is torn down, as its handler uses this object. Config was
// created by FormCreate and is owned here.
TFRegistros::~TFRegistros()
{
    Timer1.SetEnabled(false);
    delete Config;
}

// The plot alone follows the window; the controls above it keep their places. At 1060 by 600 it
// gets 1052 by 306, and it does not shrink below 100 either way.
void TFRegistros::resizeEvent(QResizeEvent* event)
{
    ui::Form::resizeEvent(event);
    Plot->SetBounds(4, kPlotTop, std::max(100, width() - 8), std::max(100, height() - kPlotTop - 4));
}

// Asked for anew at each use, because the host may drop or replace its link. The result can be
// null.
FormLink* TFRegistros::comm() const { return Host ? Host->DeviceLink : nullptr; }

void TFRegistros::FormCreate()
{
    Config = new Configuration();
    CursorBusy = false;
    TimerBusy = false;
    SetupChannels();
}

// The scale option and the sensor units may have been changed in other windows. If they differ
// from what this window was last set up with, the channels are set up again, which empties the
// series, so the recording has to be plotted again as well. FillRecordingList selects the newest
// recording, and that is the one shown afterwards.
void TFRegistros::FormActivate(QObject*)
{
    pressure_sensor_config_t oil{}, fuel{};
    Config->GetOilPressureSensor(&oil);
    Config->GetFuelPressureSensor(&fuel);
    const bool afr = Host && Host->Options && Host->Options->GetUsaAFR();
    if (afr != AfrShown || int(oil.unit) != OilPressureUnit || int(fuel.unit) != FuelPressureUnit) {
        SetupChannels();
        FillRecordingList();
        ShowRecording(CB_CAPTURAS->ItemIndex());
    }
    FillSampleData();
    Timer1.SetEnabled(true);
}

// Logger keeps its samples, so the recording is still there when the window is opened again.
void TFRegistros::FormClose(QObject*, ui::CloseAction&) { Timer1.SetEnabled(false); }

void TFRegistros::spDynamicSkinForm1ChangeSkinData(QObject*)
{
    const ui::SkinData& skin = Host && Host->spSkinData1 ? *Host->spSkinData1 : ui::skinData();
    const TColor face = skin.Resolve(skin.SkinColors.cBtnFace);
    const TColor text = skin.Resolve(skin.SkinColors.cBtnText);
    Plot->SetBorderEnabled(true);
    Plot->SetBorderColor(face);
    Plot->SetColor(face);
    // The plotting area keeps its own near-white colour whatever the skin, while border, titles
    // and axis text follow it.
    Plot->BrushFondoGrilla.SetColor(RGB(249, 249, 250));
    Plot->TituloFont.SetColor(text);
    Plot->EjeXFont.SetColor(text);
    Plot->EjeYFont.SetColor(text);
    Plot->SetHabilitado(4, false);
}

// ---------------------------------------------------------------------------------------
// Channels

void TFRegistros::SetupChannels()
{
    AfrShown = Host && Host->Options && Host->Options->GetUsaAFR();
    pressure_sensor_config_t oil{}, fuel{};
    Config->GetOilPressureSensor(&oil);
    Config->GetFuelPressureSensor(&fuel);
    // Remembered per window, because the tables written below are shared: each window compares its
    // own copy on activation to learn whether its curves are out of date.
    OilPressureUnit = oil.unit;
    FuelPressureUnit = fuel.unit;

    // The three mixture channels move between the AFR axis, 5, and the lambda axis, 8.
    // ShowRecording scales the values by the same AfrShown, so curve and axis agree.
    for (int c : {10, 11, 12})
        channelInfo[c].Axis = AfrShown ? 5 : 8;
    // The two pressures choose among the unitless, PSI and BAR axes. Unit 2 leads to 21 for both,
    // and ShowRecording applies a factor to the fuel values in that case.
    channelInfo[19].Axis = FuelPressureUnit == 0 ? 16 : FuelPressureUnit == 1 ? 20 : 21;
    channelInfo[24].Axis = OilPressureUnit == 0 ? 16 : OilPressureUnit == 2 ? 21 : 20;

    const ui::SkinData& skin = Host && Host->spSkinData1 ? *Host->spSkinData1 : ui::skinData();
    // Held over the whole loop. The box handlers reached below lock the plot again through
    // UpdateAxisLabels, so locks must be able to nest and be released in pairs.
    Plot->Lock();
    Plot->SetTitulo(1, "Tiempo [s]");
    Plot->SetHabilitado(2, true);
    Plot->SetHabilitado(0, true);
    Plot->EjeXFont.SetColor(skin.Resolve(skin.SkinColors.cBtnText));
    for (int i = 0; i < kDatalogChannels; ++i) {
        const TOscChannelInfo& ch = channelInfo[i];
        TYAxisInformation& axis = axisInfo[ch.Axis];
        TGPlotXYData* s = Plot->GetPlotXYData(i);
        // The series loses its points here, so a caller with a recording on screen has to show it
        // again.
        s->LimpiarSerie();
        s->SetTitulo(ch.Name);
        s->Pen.SetColor(ch.Color);
        s->PenMarca.SetColor(ch.Color);
        s->BrushMarca.SetColor(ch.Color);
        s->Pen.SetWidth(ch.Width);
        s->SetEjeY(0, axis.Min);
        s->SetEjeY(1, axis.Max);
        s->SetHabilitacion(1, axis.RightSide);
        s->SetRadioMarca(4);
        s->PenMarca.SetWidth(1);
        // The channel of errors and protections is a set of bits, not a quantity, and is drawn as
        // such. ProtectionText turns the same bits into words.
        s->SetBitsMode(i == kCursorChannel);
        s->SetHabilitacion(4, i != kCursorChannel);
        if (!axis.Labelled) {
            axis.Labelled = true;
            s->SetHabilitacion(0, true);
            s->SetHabilitacion(2, true);
        }
        ui::CheckBox* box = Curves[i];
        box->SetCaption(ch.Name);
        const QColor trace = ui::toQColor(ch.Color);
        const bool swatch = readsAsDisabled(trace);
        // A trace that would read as disabled gets the skin's text colour for its caption and a
        // swatch as icon; the others use the trace colour and drop any icon left from before.
        const QColor caption = swatch ? ui::toQColor(skin.Resolve(skin.SkinColors.cBtnText)) : trace;
        QPalette pal = box->palette();
        pal.setColor(QPalette::WindowText, caption);
        pal.setColor(QPalette::ButtonText, caption);
        box->setPalette(pal);
        box->setIcon(swatch ? colourSwatch(trace) : QIcon());
        // Setting the state always runs the box's handler, changed or not.
        const bool was = box->Checked();
        box->SetChecked(ch.ShownByDefault);
        if (was == ch.ShownByDefault)
            CB_CURVE_0Click(box);
    }
    Plot->Unlock();
}

// Shared by the 64 boxes and also called directly by SetupChannels. A sender that is not a check
// box, a null one included, is ignored.
void TFRegistros::CB_CURVE_0Click(QObject* sender)
{
    auto* box = dynamic_cast<ui::CheckBox*>(sender);
    if (!box)
        return;
    const int c = box->property("Tag").toInt();
    if (c < 0 || c >= kDatalogChannels)
        return;
    Plot->GetPlotXYData(c)->SetHabilitacion(3, box->Checked());
    UpdateAxisLabels();
}

// Many channels share an axis, and the lowest-numbered visible one carries its labels. With the
// defaults TPS, channel 5, labels the percentage axis and T.R1 %, channel 8, finds it taken; once
// TPS is unticked, channel 8 takes over. The choice depends on which curves are visible, so it is
// made afresh after each toggle.
void TFRegistros::UpdateAxisLabels()
{
    for (TYAxisInformation& a : axisInfo)
        a.Labelled = false;
    Plot->Lock();
    for (int i = 0; i < kDatalogChannels; ++i) {
        TGPlotXYData* s = Plot->GetPlotXYData(i);
        TYAxisInformation& axis = axisInfo[channelInfo[i].Axis];
        if (!s->Habilitada || axis.Labelled)
            continue;
        axis.Labelled = true;
        s->SetHabilitacion(0, true);
        s->SetHabilitacion(2, true);
    }
    Plot->Unlock();
}

// ---------------------------------------------------------------------------------------
// Recordings

void TFRegistros::FillRecordingList()
{
    // Clearing and selecting may run the change handler, which the flag silences; callers follow
    // with ShowRecording themselves.
    RecordingListBusy = true;
    CB_CAPTURAS->Clear();
    const int n = Logger.GetRecordingCount();
    if (n > 0) {
        CB_CAPTURAS->SetEnabled(false);
        for (int r = 0; r < n; ++r)
            CB_CAPTURAS->AddItem(Logger.GetRecordingDateText(r));
        // The last recording is preselected. Item numbers equal recording numbers, which
        // ShowRecording and the menu's edits rely on.
        CB_CAPTURAS->SetItemIndex(n - 1);
        CB_CAPTURAS->SetEnabled(true);
    } else {
        CB_CAPTURAS->SetEnabled(false);
    }
    RecordingListBusy = false;
}

void TFRegistros::CB_CAPTURASChange(QObject*)
{
    if (!RecordingListBusy)
        ShowRecording(CB_CAPTURAS->ItemIndex());
}

// Puts recording r on the plot in four steps: reset the view, list the plotted samples and their
// times, hand that list to the 64 series, then prepare the drawing data and fit the window. The
// main loop is served in between, so the flag, the disabled list and the plot's lock stay in force
// until the end.
void TFRegistros::ShowRecording(int r)
{
    RecordingListBusy = true;
    CB_CAPTURAS->SetEnabled(false);
    CB_CAPTURAS->SetItemIndex(r);
    // Also sets RecordingEnd back to 10, the value that stays if no sample with a positive time is
    // found.
    ResetView();
    Plot->Lock();
    // The 64 series show the container's samples where they are: the samples plotted
    // and their times are listed once for all of them.
    auto shown = std::make_shared<TGPlotXYRecords>(
        [this](size_t* count) {
            *count = Logger.samples.size();
            // Fetched on each request instead of being stored, because loading, downloading or
            // editing can move or replace the samples.
            return reinterpret_cast<const char*>(Logger.samples.data());
        },
        sizeof(vk::register_t));
    const int n = Logger.GetRecordingLength(r);
    shown->Reserve(size_t(n));
    // The main loop is served as often as while the file was read.
    QElapsedTimer sincePump;
    sincePump.start();
    constexpr int kSamplesPerClock = 1024;
    // Works in stretches of 1024 samples, so the clock is looked at once per stretch: 2500 samples
    // go as 1024, 1024 and 452.
    for (int j = 0; j < n; j += kSamplesPerClock) {
        // Looked up again after every pump, which may have run anything: the samples of
        // this stretch that the recording and the container still hold.
        const int first = Logger.SampleIndex(r, j);
        if (first < 0)
            break;
        // What remains of the recording and of the container, whichever is less. The length n was
        // taken before the first pump and may be too large by now. If nothing remains, count is
        // not positive and the inner loop does not run.
        const int64_t held = std::min<int64_t>(Logger.GetRecordingLength(r) - j, int64_t(Logger.samples.size()) - first);
        const int count = int(std::min<int64_t>({int64_t(kSamplesPerClock), int64_t(n - j), held}));
        const vk::register_t* sample = Logger.samples.data() + first;
        for (int k = 0; k < count; ++k) {
            // A sample spans several cache lines: later samples' times are fetched early.
            if (k + 8 < count)
                __builtin_prefetch(&sample[k + 8].seconds);
            const double seconds = sample[k].seconds;
            // Samples without a positive time are left out. A point's number on the plot can
            // therefore differ from its sample's number in Logger, and so the index is stored with
            // the time. UpdateCursor relies on plotted times being above 0.
            if (seconds > 0) {
                RecordingEnd = seconds;
                shown->Add(first + k, seconds);
            }
        }
        if (sincePump.elapsed() >= Logger.pumpIntervalMs) {
            pumpMessages();
            sincePump.restart();
        }
    }
    for (int c = 0; c < kDatalogChannels; ++c) {
        // The factor converts while drawing and leaves the samples as they were read: a lambda of
        // 0.9 shows as 13.23 AFR, and a fuel pressure stored as 35 shows as 3.5 when the unit is
        // 2.
        double factor = 1.0;
        if (AfrShown && c >= 10 && c <= 12)
            factor = kAfrFactor;
        else if (c == 19 && FuelPressureUnit == 2)
            factor = 0.1;
        // Channel c lies c doubles after the start of the channel array within a sample, so
        // channel 3 is 24 bytes in. All series hold the same list through the shared pointer.
        Plot->GetPlotXYData(c)->ShowRecords(shown, offsetof(vk::register_t, channel) + size_t(c) * sizeof(double),
                                            factor);
    }
    // The blocks the plot reads to draw a long log are built here a part at a time, the
    // loop served between, rather than all in its first paint.
    constexpr int kExtentsPart = 1 << 16;
    // Each call covers the points up to done: 150000 points are prepared up to 65536, 131072 and
    // 150000. An empty list skips the loop.
    for (int done = 0; done < shown->Count();) {
        done = std::min(shown->Count(), done + kExtentsPart);
        Plot->PrepareExtents(done);
        if (sincePump.elapsed() >= Logger.pumpIntervalMs) {
            pumpMessages();
            sincePump.restart();
        }
    }
    // The time box reaches the recording's end, so it shows every sample's time.
    SE_TiempoEnMarca->SetMaxValue(std::max(1000.0, std::ceil(RecordingEnd)));
    FitRecording();
    Plot->Unlock();
    CB_CAPTURAS->SetEnabled(true);
    RecordingListBusy = false;
}

// Shows the window of the current width that begins at start. The two ends are set one after the
// other, and the order matters. From 0-10 to 10-20 the end goes first, since a start of 10 would
// meet the old end; from 10-20 back to 0-10 the start goes first, since an end of 10 would meet
// the old start.
void TFRegistros::setView(double start, bool endFirst)
{
    ViewStart = start;
    const double end = start + W();
    Plot->Lock();
    // The plot refuses an end equal to its current start and a start equal to its end.
    if (endFirst || start >= Plot->EjeXFin) {
        Plot->SetEjes(1, end);
        Plot->SetEjes(0, start);
    } else {
        Plot->SetEjes(0, start);
        Plot->SetEjes(1, end);
    }
    Plot->Unlock();
}

// Returns the plot to an empty 10-second window without a cursor: ZoomIndex 3 is the width of 10.
// Logger is not touched. A CursorTime of -1 means no cursor, and CentreView and UnlockControls
// test for it.
void TFRegistros::ResetView()
{
    ZoomIndex = 3;
    RecordingEnd = 10;
    CursorTime = -1;
    // Keeps the time box's own handlers from moving the cursor while its value is set here.
    CursorBusy = true;
    SE_TiempoEnMarca->SetValue(0);
    SE_TiempoEnMarca->SetEnabled(false);
    CursorBusy = false;
    Plot->Lock();
    setView(0);
    for (int i = 0; i < 70; ++i) {
        TGPlotXYData* s = Plot->GetPlotXYData(i);
        s->LimpiarSerie();
        s->SetPuntoMarca(0, 0);
        s->SetMuestraMarca(0, false);
    }
    // Removes the values that UpdateCursor appended to the names.
    for (int c = 0; c < kDatalogChannels; ++c)
        Curves[c]->SetCaption(channelInfo[c].Name);
    Plot->Unlock();
}

// Takes the first width greater than the recording, not equal to it: 35 s gives 50, and exactly 10
// s gives 20. A recording of 5000 s or more keeps the widest window, which then begins at 0 and
// leaves the rest to scrolling.
void TFRegistros::FitRecording()
{
    ZoomIndex = kZoomSteps - 1;
    for (int i = 0; i < kZoomSteps; ++i)
        if (zoomWidths[i] > RecordingEnd) {
            ZoomIndex = i;
            break;
        }
    setView(0);
}

void TFRegistros::B_COMPLETEClick(QObject*) { FitRecording(); }

void TFRegistros::SB_LOG_LOADClick(QObject*)
{
    SBLoadRegisters->SetEnabled(false);
    DAbrirRegister.ReportView = true;
    DAbrirRegister.InitialDir =
        Host && Host->Options ? TOpcionesAvanzadas::DialogFolder(Host->Options->PathEntrada()) : QString();
    DAbrirRegister.Title = "Load Register File";
    // Locked before the dialog opens, because the read pumps the main loop and a second load or a
    // download must not start meanwhile. The unlock at the end is reached on success, failure and
    // cancel alike.
    LockControls();
    if (DAbrirRegister.Execute()) {
        const QString file = DAbrirRegister.FileName;
        if (Host && Host->Options)
            Host->Options->SetPathEntrada(QFileInfo(file).absolutePath());
        // Kept so that a failed read can put the old title back along with the old recording.
        const QString caption = Caption();
        SetCaption("Leyendo archivo " + baseName(file));
        // Read beside what is shown, which stays until the file gives a recording.  A
        // read that lasts shows how far it is.
        LoggerT incoming;
        QElapsedTimer reading;
        reading.start();
        incoming.pumpHook = [&] {
            // Files read within a second show no bar, which would merely flash. The hook refers to
            // local variables, so it must not outlive this block; incoming, which holds it, ends
            // here too.
            if (reading.elapsed() > 1000) {
                PB_LECTURA->setValue(int(incoming.readProgress * 100));
                if (!PB_LECTURA->isVisible()) {
                    PB_LECTURA->show();
                    PB_LECTURA->raise();
                }
            }
            pumpMessages();
        };
        const bool read = incoming.LoadFromFile(file);
        PB_LECTURA->hide();
        if (read && incoming.GetRecordingCount() > 0) {
            // The series let go of the old samples before Logger drops them.
            ResetView();
            Logger.Clear();
            // Swapped, not copied, so a long log is not held twice. Logger was just cleared, so
            // incoming is left with empty containers. Logger keeps its own pump hook, as only the
            // data changes hands.
            std::swap(Logger.samples, incoming.samples);
            std::swap(Logger.marks, incoming.marks);
            Logger.SetFileName(file);
            Logger.lastResult = incoming.lastResult;
            FillRecordingList();
            ShowRecording(CB_CAPTURAS->ItemIndex());
            SetCaption("Data Logger: " + baseName(file));
            // Has to come after ShowRecording, which sets the RecordingEnd quoted in the message
            // to the end of the last recording. The data read so far is kept.
            if (incoming.lastLineCut && Host)
                Host->Message.MessageDlg2(
                    "El archivo " + QDir::toNativeSeparators(file) +
                        " termina antes de completar su última línea: se muestra lo leído, hasta " +
                        FloatToStrF(RecordingEnd, ffFixed, 15, 1) + " s de la última captura.",
                    Host->TitleText, ui::mtWarning, ui::mbOK);
        } else {
            SetCaption(caption);
            const QString name = QDir::toNativeSeparators(file);
            QString text = "El archivo " + name + " no contiene ningún registro del Data Logger.";
            // Three kinds of failure have their own text: a file that needs more memory than is
            // offered, one that could not be read, and one that was read but held no recording.
            // The shift by 20 turns bytes into MB, so 3221225472 is reported as 3072. A read that
            // failed without an error code is reported as EIO.
            if (incoming.lastResult == -2)
                text = QString::asprintf("El archivo %s necesita %lld MB de memoria y el equipo ofrece %lld MB: no se "
                                         "leyó.",
                                         qUtf8Printable(name), (long long)(incoming.memoryNeeded >> 20),
                                         (long long)(incoming.memoryOffered >> 20));
            else if (!read)
                text = !Host ? QString()
                       : incoming.lastRefusal != platform::FileRefusal::None
                           ? Host->OpenErrorFor(file, 0, QString::fromUtf8(platform::fileRefusalText(incoming.lastRefusal)))
                           : Host->OpenErrorFor(file, incoming.lastError ? incoming.lastError : EIO);
            if (Host)
                Host->ShowError(Host->TitleText, text);
        }
    }
    UnlockControls();
}

// Long work pumps the main loop, so clicks arrive while it runs. Disabling whatever starts a load,
// a download, an edit or a cursor move keeps those from entering it a second time.
void TFRegistros::LockControls()
{
    Plot->SetEnabled(false);
    for (ui::CheckBox* box : Curves)
        box->SetEnabled(false);
    for (ui::Control* c : std::initializer_list<ui::Control*>{SBDownload, SBClear, SBSyncTime, SB_LOG_LOAD, CB_CAPTURAS,
                                                               B_LEFTX10, B_LEFT, B_RIGHT, B_RIGHTX10, B_ZOUT, B_ZIN,
                                                               B_COMPLETE, SE_TiempoEnMarca})
        c->SetEnabled(false);
}

// Not a plain reversal of LockControls: the time box depends on the cursor and the three interface
// buttons on the link, both of which may have changed in the meantime.
void TFRegistros::UnlockControls()
{
    Plot->SetEnabled(true);
    for (ui::CheckBox* box : Curves)
        box->SetEnabled(true);
    for (ui::Control* c : std::initializer_list<ui::Control*>{SB_LOG_LOAD, CB_CAPTURAS, B_LEFTX10, B_LEFT, B_RIGHT,
                                                               B_RIGHTX10, B_ZOUT, B_ZIN, B_COMPLETE})
        c->SetEnabled(true);
    // The time box works only with a cursor to show.
    SE_TiempoEnMarca->SetEnabled(CursorTime != -1);
    const bool gate = InterfaceGate();
    for (ui::Button* b : {SBDownload, SBClear, SBSyncTime})
        b->SetEnabled(gate);
    // Without the interface the group is left as a tick leaves it, so the tick that
    // finds the interface again enables the buttons too.
    if (!gate)
        for (TspSkinGEdit* d : {GETime, GERegisterQueue, GERegisterCap}) {
            d->SetText(QString());
            d->setEnabled(false);
        }
}

// ---------------------------------------------------------------------------------------
// Interface group

bool TFRegistros::InterfaceGate() const
{
    FormLink* c = comm();
    // The interface functions need a version of at least 306 and a link state of station 0 other
    // than 0. The null test must come first, as there may be no link.
    return c && c->GetQxConnectVersion() >= 306 && c->GetLinkState(0) != 0;
}

void TFRegistros::Timer1Timer(QObject*)
{
    // Skips a tick that arrives while an earlier refresh is still under way, should that refresh
    // let pending events run.
    if (TimerBusy)
        return;
    TimerBusy = true;
    RefreshInterfaceInfo();
    TimerBusy = false;
}

// GETime's enabled state doubles as the record of whether the group is on. The controls are
// switched on or off at a change, not on each tick, so a download's locked buttons are left alone
// while the link holds.
void TFRegistros::RefreshInterfaceInfo()
{
    TspSkinGEdit* displays[] = {GETime, GERegisterQueue, GERegisterCap};
    if (InterfaceGate()) {
        // When the group comes back its boxes are blank, so this forces them to be filled even if
        // clock and ring match what was last shown.
        const bool enabling = !GETime->isEnabled();
        if (enabling) {
            for (TspSkinGEdit* d : displays)
                d->setEnabled(true);
            for (ui::Button* b : {SBSyncTime, SBDownload, SBClear})
                b->SetEnabled(true);
        }
        FormLink* c = comm();
        // Zeroed first, so that bytes the calls leave unfilled, padding included, are equal in the
        // byte comparison below.
        InterfaceShown now{};
        now.time = c->GetTime();
        c->GetRegisterStatus(now.status);
        // Most ticks find the clock in the same second and the ring as it was.
        if (!enabling && shownInterface_ && std::memcmp(&*shownInterface_, &now, sizeof now) == 0)
            return;
        shownInterface_ = now;
        // Shown in the PC's own time zone, as the user reads a clock.
        const time_t t = time_t(now.time);
        struct tm parts {};
        localtime_r(&t, &parts);
        // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
        GETime->SetText(QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                                          parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec));
        GERegisterCap->SetVariable(int(statusWord(now.status, 2)));
        GERegisterQueue->SetVariable(int(pendingRecords(now.status)));
    } else if (GETime->isEnabled()) {
        for (TspSkinGEdit* d : displays) {
            d->SetText(QString());
            d->setEnabled(false);
        }
        for (ui::Button* b : {SBSyncTime, SBDownload, SBClear})
            b->SetEnabled(false);
    }
}

// Asks for the current status instead of using the last tick's, which may be out of date. Without
// a link the status stays zeroed and the answer is 0.
int32_t TFRegistros::recordsWaiting() const
{
    uint8_t status[kRegisterStatusBytes] = {};
    if (FormLink* c = comm())
        c->GetRegisterStatus(status);
    return pendingRecords(status);
}

// Words 3 and 4 are positions in a ring whose size is word 2. Positions 10 and 990 in a ring of
// 1000 give -980, which becomes 20 once the size is added. Equal positions count as nothing
// waiting.
int32_t TFRegistros::pendingRecords(const uint8_t* status)
{
    int32_t pending = statusWord(status, 3) - statusWord(status, 4);
    if (pending < 0)
        pending += statusWord(status, 2);
    return pending;
}

// Returns true when a file was chosen and may be written. On cancel file keeps its value; when the
// user declines to overwrite, file already holds the declined name, so callers must go by the
// result.
bool TFRegistros::chooseDownloadFile(QString& file)
{
    DGuardarRegister.Title = "Seleccionar archivo de respaldo";
    DGuardarRegister.Filter = "QxLum Register Data Files (*.csv) |*.csv";
    DGuardarRegister.ReportView = true;
    DGuardarRegister.InitialDir =
        Host && Host->Options ? TOpcionesAvanzadas::DialogFolder(Host->Options->PathEntrada()) : QString();
    if (!DGuardarRegister.Execute())
        return false;
    file = DGuardarRegister.FileName;
    // Done before the existence test, so the overwrite question concerns the name really written:
    // "log" becomes "log.csv", while "log.txt" stays.
    if (QFileInfo(file).suffix().isEmpty())
        file += ".csv";
    return !QFileInfo::exists(file) ||
           Host->Message.MessageDlg2(Host->OverwriteText, Host->TitleText, ui::mtWarning, ui::mbYes | ui::mbNo) == 6;
}

// Reads the waiting records in blocks, decodes them into Logger and passes them to saveDownload.
// The target file is chosen first, because the interface gives up records as they are read. Every
// way out unlocks the controls again.
void TFRegistros::SBDownloadClick(QObject*)
{
    LockControls();
    // With nothing waiting no file is asked for, so none is replaced by an empty datalog.
    const QString nothingWaiting = "No hay registros en el VELKO-CONNECT para descargar.";
    if (recordsWaiting() <= 0) {
        Host->Message.MessageDlg2(nothingWaiting, Host->TitleText, ui::mtInformation, ui::mbOK);
        UnlockControls();
        return;
    }
    QString file;
    if (!chooseDownloadFile(file)) {
        UnlockControls();
        return;
    }
    // Counted again, as the dialog may have been open for long. This number is fixed for the
    // download; records logged after it wait for the next one.
    int32_t pending = recordsWaiting();
    if (pending <= 0) { // erased meanwhile
        Host->Message.MessageDlg2(nothingWaiting, Host->TitleText, ui::mtInformation, ui::mbOK);
        UnlockControls();
        return;
    }
    SetCaption("Descargando Informacion");
    // From here the recording on screen is given up. The earlier exits leave it untouched.
    ResetView();
    Logger.Clear();
    if (Host->Options)
        Host->Options->SetPathEntrada(QFileInfo(file).absolutePath());
    Logger.SetFileName(file);

    FormLink* c = comm();
    const int32_t wanted = pending;
    // From version 533 on a request may ask for 128 records, before that for 32. RecordBuffer has
    // to hold the larger block.
    const int block = c && c->GetQxConnectVersion() >= 533 ? 128 : 32;
    bool cut = false;
    while (pending > 0) {
        std::memset(RecordBuffer, 0, sizeof RecordBuffer);
        const int n = std::min<int32_t>(pending, block);
        // Capped at n, so pending cannot fall below 0 and no record beyond those asked for is
        // decoded. No link counts as -1 and, like a reply without records, ends the download. With
        // 300 waiting and blocks of 128 the requests are 128, 128 and 44.
        const int got = std::min(c ? c->ReadRegisters(RecordBuffer, n) : -1, n);
        if (got <= 0) {
            cut = true;
            break;
        }
        pending -= got;
        for (int k = 0; k < got; ++k)
            Logger.AddLivePacket(RecordBuffer + k * LoggerT::kRecordSize);
        pumpMessages();
    }

    const int32_t received = wanted - pending;
    QString saved;
    // Decided by what was decoded, not by how many records arrived, since records may come in and
    // still carry no data.
    if (!Logger.HoldsData()) {
        // Records that decode into nothing, or none at all, make no datalog: no file of
        // blank lines, and a file chosen to be replaced stays as it was.
        Logger.Clear();
        SetCaption("Data Logger");
        FillRecordingList();
        ShowRecording(CB_CAPTURAS->ItemIndex());
        if (received > 0)
            Host->ShowError(Host->TitleText,
                             QString::asprintf("Ninguno de los %d registros descargados contiene datos: no se guardó "
                                               "el archivo.",
                                               int(received)));
    } else {
        saved = saveDownload(file, received);
    }
    // Reported after saving, because the text depends on whether a file was written. A cut
    // download still saves the part received.
    if (cut) {
        QString text = QString::asprintf("Descarga incompleta: se recibieron %d de %d registros.", int(received),
                                         int(wanted));
        // What the file held before is gone; what was not received waits in the interface.
        if (!saved.isEmpty())
            text += "\nEl archivo " + QDir::toNativeSeparators(saved) +
                    " guarda ahora solo lo recibido; los registros que faltan siguen en el VELKO-CONNECT y pueden "
                    "descargarse de nuevo.";
        Host->ShowError(Host->TitleText, text);
    }
    UnlockControls();
}

// Returns the name the records were finally saved under, or an empty string if the user gave up.
// The file named on entry is the one already set in Logger, so the first Save needs no further
// setup.
QString TFRegistros::saveDownload(QString file, int32_t received)
{
    SetCaption("Guardando Informacion en " + baseName(file));
    bool saved = Logger.Save();
    // The recording is shown whether or not the save worked, so the user sees what is at stake
    // before choosing another file.
    FillRecordingList();
    ShowRecording(CB_CAPTURAS->ItemIndex());
    // The interface no longer holds the records: the viewer keeps them and asks for
    // another file until one holds them or the user gives them up.
    while (!saved) {
        SetCaption("Data Logger");
        Host->ShowError(Host->TitleText, Host->SaveErrorFor(file, Logger.lastError));
        // Ends in one of two ways: a file is chosen, or the user agrees to lose the records.
        // Cancelling the dialog and then answering no leads back to the dialog.
        for (;;) {
            if (chooseDownloadFile(file))
                break;
            const QString giveUp =
                QString::asprintf("Los %d registros descargados ya no están en el VELKO-CONNECT y no se guardaron en "
                                  "ningún archivo: se perderán al descargar o abrir otro registro o al cerrar el "
                                  "programa. ¿Seguir sin guardarlos?",
                                  int(received));
            if (Host->Message.MessageDlg2(giveUp, Host->TitleText, ui::mtWarning, ui::mbYes | ui::mbNo) == 6)
                return {};
        }
        if (Host->Options)
            Host->Options->SetPathEntrada(QFileInfo(file).absolutePath());
        // Save writes to the name held by Logger, so the new choice has to be stored before trying
        // again.
        Logger.SetFileName(file);
        SetCaption("Guardando Informacion en " + baseName(file));
        saved = Logger.Save();
    }
    SetCaption("Data Logger: " + baseName(file));
    return file;
}

void TFRegistros::SBClearClick(QObject*)
{
    // The answer 6 is Yes. Nothing on screen changes here; the count of records follows with a
    // later timer tick.
    if (Host->Message.MessageDlg2("Con esta operación se vana a eliminar todos los registros almacenados en el "
                                   "Data Logger. ¿Está seguro de proceder?",
                                   "ELIMINAR INFORMACIÓN DATA-LOGGER", ui::mtWarning, ui::mbYes | ui::mbNo) == 6)
        if (FormLink* c = comm())
            c->EraseRegisters();
}

void TFRegistros::SBSyncTimeClick(QObject*)
{
    // Sends seconds since 1970 in UTC, as an unsigned 32-bit number. RefreshInterfaceInfo converts
    // to local time for display, so no zone is applied here.
    if (FormLink* c = comm())
        c->SetTime(uint32_t(std::time(nullptr)));
}

// ---------------------------------------------------------------------------------------
// Navigation

// The start becomes a multiple of a tenth of the window, cut towards zero.  A start
// within a rounding error of a multiple is that multiple, so that a step of a tenth
// forth and one back land where they began.
void TFRegistros::snapStart()
{
    const int w = zoomWidths[ZoomIndex];
    // With a width of 10, a start of 3.7 is 3.7 tenths and becomes 3.0, while 2.9999999 is within
    // the tolerance of 3 and becomes 3.0 instead of 2.0.
    const double tenths = 10 * ViewStart / w, nearest = std::round(tenths);
    const int64_t k = std::fabs(tenths - nearest) < 1e-6 ? int64_t(nearest) : int64_t(std::trunc(tenths));
    ViewStart = double(k * w) * 0.1;
}

// Steps back a full window. The start may be negative until it is clamped to 0 in the last line,
// after snapping.
void TFRegistros::B_LEFTX10Click(QObject*)
{
    ViewStart -= W();
    snapStart();
    setView(std::max(0.0, ViewStart));
}

void TFRegistros::B_LEFTClick(QObject*)
{
    ViewStart -= 0.1 * W();
    snapStart();
    setView(std::max(0.0, ViewStart));
}

void TFRegistros::B_RIGHTClick(QObject*)
{
    // The start may go as far as the end of the recording, not just to where the last full window
    // begins, so the view can run past the data.
    ViewStart = std::min(ViewStart + 0.1 * W(), RecordingEnd);
    snapStart();
    setView(ViewStart);
}

void TFRegistros::B_RIGHTX10Click(QObject*)
{
    ViewStart = std::min(ViewStart + W(), RecordingEnd);
    snapStart();
    // A full step right puts the new start on the old end, which is the case setView's second
    // argument is for.
    setView(ViewStart, true);
}

void TFRegistros::B_ZOUTClick(QObject*)
{
    ZoomIndex = std::min(ZoomIndex + 1, kZoomSteps - 1);
    CentreView();
}

void TFRegistros::B_ZINClick(QObject*)
{
    ZoomIndex = std::max(ZoomIndex - 1, 0);
    CentreView();
}

// Centres on the cursor if its time lies inside the recording, otherwise on the middle of what the
// plot shows. The zoom buttons change ZoomIndex first, so W() is the new width while the plot
// still has the old ends. With the cursor at 12.3 and a width of 10 the start is 7.3, snapped to
// 7, and the view runs from 7 to 17.
void TFRegistros::CentreView()
{
    const double centre =
        CursorTime > 0 && CursorTime < RecordingEnd ? CursorTime : (Plot->EjeXOrigen + Plot->EjeXFin) / 2;
    ViewStart = std::max(0.0, centre - W() / 2);
    snapStart();
    setView(ViewStart);
}

// Looks at time alone, not at the height of the curve. The result is -1 when no point lies after p
// or the series does not exist.
int TFRegistros::ObtenerPuntoSegunCoordenadas(int serie, TPunto p) const
{
    const TGPlotXYData* s = Plot->GetPlotXYData(serie);
    return s ? s->FirstPointAfter(p.x) : -1;
}

// Turns a typed time into a point number. For points at 1, 2 and 3 s, 1.5 gives point 1, and 5,
// which has none after it, gives the last one, 2. With no points the result is 0, which
// UpdateCursor rejects as out of range.
int TFRegistros::SampleIndexAfter(double t) const
{
    const TGPlotXYData* s = Plot->GetPlotXYData(0);
    const int count = s->CantidadPuntos;
    if (count <= 1)
        return 0;
    // The first after t among all but the last is the first after t, unless that is the
    // last or none.
    const int after = s->FirstPointAfter(t);
    return after < 0 ? count - 1 : after;
}

// Keeps the mouse's place for the press and click handlers. Series 0 is enough to find the sample,
// since the series share their times.
void TFRegistros::PlotMouseMove(TObject*, TShiftState, int X, int Y)
{
    if (Plot->ObtenerPuntoClick(X, Y, &MousePoint)) {
        MouseInPlot = true;
        MouseSample = ObtenerPuntoSegunCoordenadas(0, MousePoint);
    } else {
        MouseInPlot = false;
        MouseSample = -1;
    }
}

void TFRegistros::PlotMouseDown(TObject*, TMouseButton button, TShiftState shift, int X, int Y)
{
    // The press is where the mouse is, whether or not a move came before it.
    PlotMouseMove(nullptr, shift, X, Y);
    if (MouseSample == -1 || !MouseInPlot)
        return;
    if (button == TMouseButton::Right) {
        // Kept apart from MousePoint, which goes on following the mouse while the menu is open.
        // The edits take their time from here.
        MenuPoint = MousePoint;
        // The menu's edits act here: the cursor shows where.
        CursorIndex = MouseSample;
        UpdateCursor();
        // At the mouse: the window frame is the platform's, so the plot maps the point.
        M_Plot->menu()->popup(Plot->mapToGlobal(QPoint(X, Y)));
    }
}

// Relies on the press before it having updated MouseSample. A click inside the plot but past the
// last point has -1 there, and UpdateCursor then removes the cursor.
void TFRegistros::PlotClick(TObject*)
{
    if (!MouseInPlot)
        return;
    CursorIndex = MouseSample;
    UpdateCursor();
}

void TFRegistros::PlotMouseUp(TObject*, TMouseButton, TShiftState, int, int) {}

// Lists the set bits as words in the order of the table, not of the bits: 2050, bits 1 and 11,
// gives "CKP, Sobre Voltaje". Bits without an entry are ignored, and 0 gives an empty text.
QString TFRegistros::ProtectionText(int flags)
{
    static const std::pair<int, const char*> kTexts[] = {
        {1, "CKP"},
        {11, "Sobre Voltaje"},
        {2, "Alim.Inyectores/Bobinas"},
        {3, "Alim.Bomba de Nafta"},
        {4, "Control Bobinas"},
        {5, "Presión de Aceite"},
        {6, "Presión de Turbo"},
        {7, "Temperatura de Motor"},
        {8, "Mezcla Pobre"},
        {9, "Corte Inyección"},
        {10, "Temperatura de Escape"},
    };
    QStringList parts;
    for (const auto& [bit, text] : kTexts)
        if (flags & (1 << bit))
            parts << QString::fromUtf8(text);
    return parts.join(", ");
}

QString TFRegistros::ValueText(int c, double y)
{
    if (c == kCursorChannel)
        return ProtectionText(int(y));
    // The caption of this channel counts down from 100, so a sample of 30 reads 70. The curve
    // itself is drawn from the unchanged value.
    if (c == 42)
        y = 100 - y;
    const TYAxisInformation& axis = axisInfo[channelInfo[c].Axis];
    return FloatToStrF(y, ffFixed, axis.Precision, axis.Digits);
}

// Brings time box, marks and captions in line with CursorIndex, which callers may have moved out
// of range: that is how the cursor is removed. CursorBusy stays set throughout, so a change of the
// time box does not step the cursor again.
void TFRegistros::UpdateCursor()
{
    CursorBusy = true;
    if (CursorIndex < 0 || CursorIndex >= Plot->GetPlotXYData(0)->CantidadPuntos) {
        CursorTime = -1;
        Plot->Lock();
        SE_TiempoEnMarca->SetEnabled(false);
        SE_TiempoEnMarca->SetValue(0);
        for (int c = 0; c < kDatalogChannels; ++c) {
            TGPlotXYData* s = Plot->GetPlotXYData(c);
            s->SetPuntoMarca(0, 0);
            s->SetMuestraMarca(0, false);
            Curves[c]->SetCaption(channelInfo[c].Name);
        }
        Plot->Unlock();
    } else {
        Plot->Lock();
        for (int c = 0; c < kDatalogChannels; ++c) {
            TGPlotXYData* s = Plot->GetPlotXYData(c);
            const TPunto p = s->LeerPunto(CursorIndex);
            CursorTime = p.x;
            // Without a cursor the box holds 0, and plotted times are above 0, so placing a cursor
            // gets here and enables the box. The series share their times, so the first pass
            // normally does the work for the rest.
            if (SE_TiempoEnMarca->Value() != p.x) {
                SE_TiempoEnMarca->SetValue(p.x);
                SE_TiempoEnMarca->SetEnabled(true);
                // Focus lets the arrow keys step the cursor straight after a click. It is taken
                // only in the active window.
                if (IsActive())
                    SE_TiempoEnMarca->SetFocus();
            }
            s->SetPuntoMarca(0, CursorIndex);
            s->SetMuestraMarca(0, true);
            Curves[c]->SetCaption(channelInfo[c].Name + ValueText(c, p.y));
        }
        Plot->Unlock();
        // A cursor within 2 % of either edge, or beyond it, brings the view along. In a window
        // from 0 to 10 s that means before 0.2 or after 9.8.
        const double w = W();
        if (CursorTime > Plot->EjeXFin - 0.02 * w || CursorTime < Plot->EjeXOrigen + 0.02 * w)
            CentreView();
    }
    CursorBusy = false;
}

// No limit is applied here: a step before the first point or past the last leaves the index out of
// range, and UpdateCursor takes the cursor away.
void TFRegistros::moveCursorBy(int step)
{
    CursorIndex += step;
    UpdateCursor();
}

void TFRegistros::SE_TiempoEnMarcaUpButtonClick(QObject*)
{
    if (!CursorBusy)
        moveCursorBy(+1);
}

void TFRegistros::SE_TiempoEnMarcaDownButtonClick(QObject*)
{
    if (!CursorBusy)
        moveCursorBy(-1);
}

void TFRegistros::SE_TiempoEnMarcaEditKeyDown(QObject*, int& key, ui::ShiftState)
{
    if (CursorBusy)
        return;
    // 37 and 39 are the left and right arrows and move by one point; they are set to 0 as handled.
    // 13 and 10 jump to the first point after the typed time. Any other key returns without
    // redrawing the cursor, so typing digits is undisturbed.
    switch (key) {
    case 37:
        key = 0;
        CursorIndex -= 1;
        break;
    case 39:
        key = 0;
        CursorIndex += 1;
        break;
    case 13:
    case 10:
        CursorIndex = SampleIndexAfter(SE_TiempoEnMarca->Value());
        break;
    default:
        return;
    }
    UpdateCursor();
}

// ---------------------------------------------------------------------------------------
// Plot menu

void TFRegistros::editRecording(bool (LoggerT::*edit)(int, double))
{
    // Read before the edit, because refilling the list selects its last item.
    const int r = CB_CAPTURAS->ItemIndex();
    // A refused edit leaves list, plot and cursor as they are.
    if (!(Logger.*edit)(r, MenuPoint.x))
        return;
    FillRecordingList();
    // Goes back to the same number, so after a division the part before the cut is shown.
    ShowRecording(r);
}

void TFRegistros::Dividir1Click(QObject*) { editRecording(&LoggerT::Divide); }
void TFRegistros::EliminarInformacinaIzquierda1Click(QObject*) { editRecording(&LoggerT::DiscardFromStart); }
void TFRegistros::EliminarInformacinaDerecha1Click(QObject*) { editRecording(&LoggerT::DiscardToTheEnd); }

// The same class is registered twice under two names, which gives two viewers with separate
// recordings, cursors and views. The objects register themselves during static initialisation,
// before any window is created.
static const FormRegistration registration("FRegistros", &FRegistros, [] { return new TFRegistros("FRegistros"); });
static const FormRegistration registration2("FRegistros2", &FRegistros2, [] { return new TFRegistros("FRegistros2"); });
