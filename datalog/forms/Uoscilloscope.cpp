/*
 * Draws five live engine values against time, with a combo box per chart to choose the channel and
 * a box for its latest number. A 50 ms timer drives the sampling: at link state 2 it visits the
 * five plots, and below 2 it blanks the number boxes once. The row chosen in a combo indexes
 * oscChannels, which supplies live word, name, colour and axis, so the combos must be filled in
 * table order. Running is a separate switch: the window starts paused, and ticks add no points
 * until Continue is pressed.
 */
#include "datalog/forms/Uoscilloscope.h"

#include <QFont>

#include "components/GEdit.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "forms/common/Opcionesavanzadas.h"
#include "platform/Gvar.h"
#include "ui/Graphics.h"
#include "ui/Skin.h"

namespace {

using livewords::Id;
constexpr uint32_t kGreyText = 0x808080;
constexpr double kAfrFactor = 14.7;

// Red goes in the lowest byte: rgb(255, 0, 0) is 0x0000FF and rgb(0, 0, 255) is 0xFF0000. A
// component above 255 would spill into its neighbour.
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

} // namespace

// The position of a row is its number in the combos, in PlotChannel and in kDefaultRows, so moving
// a row changes what those select. Row 0 stands for no channel and reads as 0. The table is not
// constant because SetupPlot rewrites the axis of the two lambda rows.
TOscChannelData oscChannels[kOscChannels] = {
    {Id::Count, "", 0, 1, 1, rgb(0, 0, 0)},
    {Id::Rpm, "RPM      ", 0, 10000, 1000, rgb(0, 0, 0)},
    {Id::ManifoldPressureRelative, "MAP      ", -1, 4, 1, rgb(255, 0, 0)},
    {Id::ThrottlePosition, "TPS      ", 0, 100, 20, rgb(128, 0, 128)},
    {Id::Advance, "Avance   ", 0, 50, 10, rgb(0, 128, 0)},
    {Id::Lambda1, "Sonda 1  ", 0.5, 1.5, 0.25, kGreyText},
    {Id::Lambda2, "Sonda 2  ", 0.5, 1.5, 0.25, rgb(160, 160, 164)},
    {Id::InjectionTime1, "T.R1     ", 0, 30, 10, rgb(0, 0, 255)},
    {Id::InjectionTime2, "T.R2     ", 0, 30, 10, rgb(0, 0, 128)},
    {Id::InjectorDuty1, "T.R1 %   ", 0, 100, 20, rgb(0, 0, 255)},
    {Id::InjectorDuty2, "T.R2 %   ", 0, 100, 20, rgb(0, 0, 128)},
    {Id::AirTemperature, "AIRE     ", 0, 100, 20, rgb(0, 128, 128)},
    {Id::CoolantTemperature, "AGUA     ", 0, 100, 20, rgb(0, 0, 128)},
    {Id::GeneralInput2, "Largad.  ", 0, 100, 20, rgb(128, 0, 0)},
    {Id::GeneralInput3, "P.Shift  ", 0, 100, 20, rgb(128, 0, 128)},
    {Id::GeneralInput4, "B.Out    ", 0, 100, 20, rgb(0, 128, 128)},
    {Id::FuelPressure, "P.Combus.", 0, 100, 20, rgb(128, 128, 128)},
    {Id::OilPressure, "P.Aceite ", 0, 100, 20, rgb(128, 128, 0)},
    {Id::GeneralInput1, "GA1      ", 0, 100, 20, rgb(0, 0, 0)},
    {Id::GeneralInput6, "GA6      ", 0, 100, 20, rgb(0, 0, 128)},
    {Id::CamAngleIntake1, "VVTA1 A  ", 0, 50, 10, rgb(186, 161, 0)},
    {Id::CamDutyIntake1, "VVTA1 %  ", 0, 100, 20, rgb(166, 152, 66)},
    {Id::CamAngleIntake2, "VVTA2 A  ", 0, 50, 10, rgb(80, 17, 1)},
    {Id::CamDutyIntake2, "VVTA2 %  ", 0, 100, 20, rgb(80, 32, 17)},
    {Id::CamAngleExhaust1, "VVTE1 A  ", 0, 50, 10, rgb(186, 161, 0)},
    {Id::CamDutyExhaust1, "VVTE1 %  ", 0, 100, 20, rgb(166, 152, 66)},
    {Id::CamAngleExhaust2, "VVTE2 A  ", 0, 50, 10, rgb(80, 17, 33)},
    {Id::CamDutyExhaust2, "VVTE2 %  ", 0, 100, 20, rgb(80, 32, 49)},
    {Id::MapRate, "MAP V    ", -50, 50, 5, rgb(255, 0, 0)},
    {Id::TpsRate, "TPS V    ", -50, 50, 5, rgb(128, 0, 128)},
};

namespace {

bool isLambda(Id id) { return id == Id::Lambda1 || id == Id::Lambda2; }

constexpr int kPlotWidth = 544;
constexpr int kPlotHeight = 116;
// Plot height plus a gap of 2: the fifth plot starts at 4 + 4 * 118 = 476 and ends at 592, inside
// the 597 pixels of the window.
constexpr int kPlotPitch = 118;
constexpr int kSideX = 548;
constexpr int kSideWidth = 148;
// Rows of oscChannels: RPM, MAP, TPS, the first lambda sensor and the first injection time.
constexpr int kDefaultRows[kOscPlots] = {1, 2, 3, 5, 7};

bool usaAfr() { return Host && Host->Options && Host->Options->GetUsaAFR(); }

} // namespace

TFOscilloscope::TFOscilloscope() : ui::Form("FOscilloscope")
{
    SetCaption("Osciloscopio de 5 Canales");
    QFont formFont(QStringLiteral("Tahoma"));
    formFont.setStyleHint(QFont::SansSerif);
    formFont.setPointSize(8);
    setFont(formFont);
    SetClientSize(697, 597);
    setFixedSize(697, 597);

    for (int n = 0; n < kOscPlots; ++n) {
        const int y = 4 + n * kPlotPitch;
        Plot[n] = new ui::TiPlot(this);
        Plot[n]->setObjectName(QStringLiteral("Plot%1").arg(n + 1));
        Plot[n]->SetBounds(2, y, kPlotWidth, kPlotHeight);
        ui::TiPlotAxis* x = Plot[n]->GetXAxis(0);
        x->SetTitle("Time [s]");
        x->SetMinSpan(0, 20);
        x->SetDesiredIncrement(5);

        CBGrafico[n] = new ui::ComboBox(this);
        CBGrafico[n]->setObjectName(QStringLiteral("CBGrafico%1").arg(n + 1));
        CBGrafico[n]->SetBounds(kSideX, y + 6, kSideWidth, 24);
        CBGrafico[n]->setMaxVisibleItems(8);
        // The plot number is captured by value, since the loop variable is gone by the time a
        // choice is made.
        CBGrafico[n]->OnChange = [this, n](QObject*) { CBGraficoChange(n); };

        auto* e = new TspSkinGEdit(this);
        e->setObjectName(QStringLiteral("GEPlot%1").arg(n + 1));
        e->setGeometry(kSideX, y + 36, kSideWidth, 30);
        e->SetReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setAlignment(Qt::AlignCenter);
        e->Formato = ffFixed;
        e->Precision = 4;
        e->Digitos = 2;
        GEPlot[n] = e;
    }
    SBPlotReset = forms::button(this, "SBPlotReset", "Restart", kSideX, 541, kSideWidth, 24);
    SBPausa = forms::button(this, "SBPausa", "Pause", kSideX, 569, 72, 24);
    SBPlay = forms::button(this, "SBPlay", "Continue", kSideX + 76, 569, 72, 24);

    SBPlotReset->OnClick = [this](QObject* s) { SBPlotResetClick(s); };
    SBPausa->OnClick = [this](QObject* s) { SBPausaClick(s); };
    SBPlay->OnClick = [this](QObject* s) { SBPlayClick(s); };
    Timer1.OnTimer = [this](QObject* s) { Timer1Timer(s); };
    OnActivate = [this](QObject* s) { FormActivate(s); };
    OnClose = [this](QObject* s, ui::CloseAction& a) { FormClose(s, a); };
    OnSkinChanged = [this](QObject* s) { spDynamicSkinForm1ChangeSkinData(s); };

    // Called by hand for the first colours; it touches the plots and number boxes, so it has to
    // follow the loop that creates them.
    spDynamicSkinForm1ChangeSkinData(nullptr);
    FormCreate();
}

TFOscilloscope::~TFOscilloscope() { Timer1.SetEnabled(false); }

void TFOscilloscope::FormCreate()
{
    LiveShown = true;
    InitChannels();
}

void TFOscilloscope::FormActivate(QObject*)
{
    Timer1.SetEnabled(true);
    LiveShown = false;
    Comm = Host ? Host->DeviceLink : nullptr;
}

void TFOscilloscope::FormClose(QObject*, ui::CloseAction&) { Timer1.SetEnabled(false); }

// Blanking happens on the first tick after live values were shown, not on each tick without a
// link. A state above 2 leaves the display as it is.
void TFOscilloscope::Timer1Timer(QObject*)
{
    // Fetched again on each tick, so a link replaced or removed since the last one is not used.
    Comm = Host ? Host->DeviceLink : nullptr;
    const int state = Comm ? Comm->GetLinkState(0) : 0;
    if (state < 2) {
        if (LiveShown) {
            BlankValues();
            LiveShown = false;
        }
    } else if (state == 2) {
        // During a handshake the tick neither samples nor blanks, so the last numbers stay on
        // screen.
        if (Host && Host->Handshaking)
            return;
        LiveShown = true;
        SampleAll();
    }
}

// Gives 0 for a row out of range, for row 0 and when there is no link, so a caller cannot tell
// these from a real zero. With the AFR option on, a lambda of 0.9 comes back as 0.9 * 14.7 =
// 13.23.
double TFOscilloscope::ChannelValue(int row) const
{
    if (row < 0 || row >= kOscChannels || !Comm)
        return 0;
    const TOscChannelData& r = oscChannels[row];
    if (r.Live == Id::Count)
        return 0;
    // The cam angles' steps depend on the unit's firmware.
    const int firmware = Host ? Host->StationInfo[0].FirmwareVersion : 0;
    double v = Comm->liveValue(r.Live, firmware);
    if (isLambda(r.Live) && usaAfr())
        v *= kAfrFactor;
    return v;
}

void TFOscilloscope::SamplePlot(int n)
{
    if (!Running)
        return;
    const double v = ChannelValue(PlotChannel[n]);
    // Time is counted in ticks, not measured: 50 ms adds 0.05 s, so 20 samples make a second on
    // the axis. Nothing is added while paused or closed, and the trace later goes on without a
    // gap.
    PlotTime[n] += Timer1.Interval() * 0.001;
    Plot[n]->GetChannel(0)->AddXY(PlotTime[n], v);
    GEPlot[n]->SetVariable(TGVar(v));
}

void TFOscilloscope::SampleAll()
{
    for (int n = 0; n < kOscPlots; ++n)
        SamplePlot(n);
}

void TFOscilloscope::RestartPlot(int n)
{
    PlotTime[n] = 0;
    Plot[n]->ClearAllData();
    GEPlot[n]->SetText(QString());
}

void TFOscilloscope::SetupPlot(int row, int n)
{
    // A new channel on one plot restarts the five of them, which keeps their time axes starting
    // together.
    for (int k = 0; k < kOscPlots; ++k)
        RestartPlot(k);
    TOscChannelData& r = oscChannels[row];
    if (isLambda(r.Live)) {
        const bool afr = usaAfr();
        // The axis gets round ends for the unit in use, 6 to 18 or 0.5 to 1.5. This is written
        // into the shared row before the axis is set from it below.
        r.AxisMin = afr ? 6 : 0.5;
        r.AxisMax = afr ? 18 : 1.5;
        r.AxisStep = afr ? 2 : 0.25;
    }
    ui::TiPlotChannel* ch = Plot[n]->GetChannel(0);
    ch->SetTitleText(r.Name);
    ch->SetColor(r.Color);
    ui::TiPlotAxis* y = Plot[n]->GetYAxis(0);
    y->SetTitle(r.Name);
    y->SetMinSpan(r.AxisMin, r.AxisMax - r.AxisMin);
    y->SetDesiredIncrement(r.AxisStep);
}

void TFOscilloscope::CBGraficoChange(int n)
{
    const int row = CBGrafico[n]->ItemIndex();
    // The combo may have no selection, and the row indexes the table without a further check in
    // SetupPlot.
    if (row < 0 || row >= kOscChannels)
        return;
    PlotChannel[n] = row;
    SetupPlot(row, n);
}

void TFOscilloscope::InitChannels()
{
    Running = false;
    QStringList names;
    for (const TOscChannelData& c : oscChannels)
        names << c.Name;
    for (ui::ComboBox* cb : CBGrafico) {
        cb->Clear();
        for (const QString& name : names)
            cb->AddItem(name);
    }
    for (int n = 0; n < kOscPlots; ++n)
        CBGrafico[n]->SetItemIndex(kDefaultRows[n]);
    // Set directly, so the channels are right whether or not setting a combo's index runs its
    // change handler.
    for (int n = 0; n < kOscPlots; ++n)
        PlotChannel[n] = kDefaultRows[n];
    Running = false;
    SBPausa->SetEnabled(false);
    SBPlay->SetEnabled(true);
}

void TFOscilloscope::BlankValues()
{
    for (TspSkinGEdit* e : GEPlot)
        e->SetText(QString());
}

void TFOscilloscope::SBPlotResetClick(QObject*)
{
    for (int n = 0; n < kOscPlots; ++n)
        RestartPlot(n);
}

// The timer keeps running, so a lost link is still noticed and blanks the numbers while paused.
void TFOscilloscope::SBPausaClick(QObject*)
{
    Running = false;
    SBPausa->SetEnabled(false);
    SBPlay->SetEnabled(true);
}

void TFOscilloscope::SBPlayClick(QObject*)
{
    Running = true;
    SBPausa->SetEnabled(true);
    SBPlay->SetEnabled(false);
}

void TFOscilloscope::spDynamicSkinForm1ChangeSkinData(QObject*)
{
    const ui::SkinData& skin = Host && Host->spSkinData1 ? *Host->spSkinData1 : ui::skinData();
    const ui::SkinColorSet& c = skin.SkinColors;
    for (ui::TiPlot* p : Plot) {
        p->GetDataView(0)->SetGridLineColor(c.cBtnShadow);
        p->SetBackGroundColor(c.cBtnFace);
        p->GetChannel(0)->SetColor(c.cBtnText);
        p->GetChannel(0)->SetTraceLineWidth(2);
        for (ui::TiPlotAxis* a : {p->GetYAxis(0), p->GetXAxis(0)}) {
            a->SetTitleFontColor(c.cBtnText);
            a->SetLabelsFontColor(c.cBtnText);
        }
    }
    for (TspSkinGEdit* e : GEPlot) {
        QFont f = e->font();
        f.setPointSize(12);
        e->setFont(f);
    }
}

static const FormRegistration registration("FOscilloscope", &FOscilloscope, [] { return new TFOscilloscope; });
