/*
 * Edits two curves of throttle rest position over engine temperature, one for starting and one for
 * the running engine, with the start speed limit and the transition time beside them. The
 * constructor builds the controls, then registers the curves with the curve editor and binds the
 * other controls to their fields. LoadControls is the centre: it works out whether the engine
 * speed is known, loads the bindings, and derives from the two check boxes what is enabled. Both
 * check boxes ask for a reload after a change, so that derivation lives in one place.
 */
#include "forms/diagnosis/Uetcconfiguracionreposo.h"

#include "components/GGraficoXYBMP.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/CurvePanel.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "forms/diagnosis/EtcCurveMarks.h"
#include "forms/diagnosis/EtcMapDefaults.h"

namespace {

const FormRegistration registration("FETCConfiguracionReposo", &FETCConfiguracionReposo,
                                    [] { return new TFETCConfiguracionReposo; });

forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Etc, .liveGate = forms::LiveGate::Downloaded, .guardedDefaults = true};
}

// Rows of the module's map. The first two hold the curves shown here; kClearedRow has no curve on
// this form and is touched only by WriteDefaults.
constexpr int kStartRow = 3, kRunningRow = 0, kClearedRow = 2;
constexpr TColor kOrange = 33023;

forms::CurveAxis restAxis()
{
    // The points are unevenly spaced: 10 degrees apart up to 70, 5 apart from 70 to 100, then 10
    // again up to 120. The device value equals the shown one, so no conversion lies between chart
    // and module.
    forms::CurveAxis a;
    const int t[forms::kCurvePoints] = {0, 10, 20, 30, 40, 50, 60, 70, 75, 80, 85, 90, 95, 100, 110, 120};
    for (int i = 0; i < forms::kCurvePoints; ++i) {
        a.x[size_t(i)] = t[i];
        a.device[size_t(i)] = int16_t(t[i]);
    }
    return a;
}

forms::CurveChartLook look(double yMax, int yDivisions, const QString& title)
{
    // The span from -10 to 130 in 14 divisions gives 10 degrees each and leaves one free division
    // on either side of the curve's 0 to 120. Vertically, 25 in 5 divisions makes steps of 5 %,
    // and 20 in 10 makes steps of 2 %.
    forms::CurveChartLook l;
    l.xMin = -10;
    l.xMax = 130;
    l.xDivisions = 14;
    l.yMin = 0;
    l.yMax = yMax;
    l.yDivisions = yDivisions;
    l.xTitle = "Temperatura del Motor";
    l.seriesTitle = title;
    l.seriesColor = clBlack;
    l.markPenColor = clGray;
    l.markBrushColor = kOrange;
    l.spinDecimals = 2;
    return l;
}

forms::CurveSpec spec(const forms::CurvePanel& p, int row, double hi, double spinMax, double increment)
{
    forms::CurveSpec s = p.spec();
    s.axis = restAxis();
    s.storage = forms::CurveStorage::etcMapRow(row, false);
    // One stored count is 0.1 %, so 12.5 % is held as 125.
    s.scale = forms::CurveScale::perCount(0.1);
    s.lo = 0;
    s.hi = hi;
    s.spinMin = 0;
    s.spinMax = spinMax;
    s.spinIncrement = increment;
    s.liveFactor = 10;
    // Past the last point nothing is selected, and the band and the value edit show it;
    // "Interpolar" shows the new mean.
    s.refreshPast15 = true;
    s.interpolateRefreshesMean = true;
    return s;
}

} // namespace

TFETCConfiguracionReposo::TFETCConfiguracionReposo() : ConfigForm("FETCConfiguracionReposo", frameSettings())
{
    SetCaption("Ajustes de los topes del TPS en RAN-180 ETC");
    SetClientSize(771, 514);
    setFixedSize(771, 514);

    RB_ECNF_MIN_FLAGS_STARTER =
        forms::checkBox(this, "RB_ECNF_MIN_FLAGS_STARTER", "Habilitar ajuste del TPS para el arranque.", 8, 4, 755, 20);
    const forms::CurvePanel start = forms::makeCurvePanel(
        this, 4, 26, 763, 180, look(25, 5, QString::fromUtf8("[%] Posición Reposo TPS para el Arranque")));
    RB_ECNF_MIN_FLAGS_ENGINE_TEMPERATURE = forms::checkBox(
        this, "RB_ECNF_MIN_FLAGS_ENGINE_TEMPERATURE",
        QString::fromUtf8("Habilitar ajuste de la posición mínima del TPS en función de la temperatura del motor"), 8,
        210, 755, 20);
    const forms::CurvePanel running = forms::makeCurvePanel(
        this, 4, 232, 763, 180,
        look(20, 10,
             QString::fromUtf8("[%] Posición Reposo TPS con el Motor en Marcha en función de la Temperatura.")));
    // Hands the panels' controls to the members, which the chart marks, the skinning and
    // enableCurve below use; those must come after this.
    start.into(GC_VBATCORRECTION, UD_VBATCORRECTION, SE_VBATCORRECTION, BT_VBATCORRECTION);
    running.into(GC_COOLANTTEMPERATURECORRECTION, UD_COOLANTTEMPERATURECORRECTION, SE_COOLANTTEMPERATURECORRECTION,
                 BT_COOLANTTEMPERATURECORRECTION);
    showFilledPointMarks(*GC_VBATCORRECTION);
    showFilledPointMarks(*GC_COOLANTTEMPERATURECORRECTION);

    auto* bottom = forms::panel(this, QString(), 4, 416, 763, 58);
    LL_ECNF_RPM_MAX_IN_START_CONDITION =
        forms::label(bottom, "LL_ECNF_RPM_MAX_IN_START_CONDITION",
                     QString::fromUtf8("Velocidad Máxima en Arranque [RPM]"), 8, 4, 230, 22);
    SS_ECNF_RPM_MAX_IN_START_CONDITION = new ui::FloatSpinEdit(bottom, 100, 1000, 400, 0);
    SS_ECNF_RPM_MAX_IN_START_CONDITION->setObjectName("SS_ECNF_RPM_MAX_IN_START_CONDITION");
    // Whole RPM are stored: a step of a tenth would never move the value.
    SS_ECNF_RPM_MAX_IN_START_CONDITION->SetIncrement(1);
    SS_ECNF_RPM_MAX_IN_START_CONDITION->SetBounds(8, 28, 100, 24);
    auto* lTime = new ui::Label(bottom, QString::fromUtf8("Duración de la transición de la posición de reposo del "
                                                          "TPS en arranque a la posición de reposo final"));
    lTime->SetWordWrap(true);
    lTime->SetBounds(250, 4, 400, 48);
    SS_ECNF_MIN_POSITION_STARTING_TIME = new ui::FloatSpinEdit(bottom, 1.0, 20.0, 5.0, 1);
    SS_ECNF_MIN_POSITION_STARTING_TIME->setObjectName("SS_ECNF_MIN_POSITION_STARTING_TIME");
    SS_ECNF_MIN_POSITION_STARTING_TIME->SetIncrement(0.1);
    SS_ECNF_MIN_POSITION_STARTING_TIME->SetBounds(656, 16, 70, 24);
    auto* lSeconds = new ui::Label(bottom, "[s]");
    lSeconds->SetBounds(730, 16, 28, 24);
    // LoadControls switches this edit without naming its two labels, whereas the label of the
    // speed limit is switched there by hand.
    SS_ECNF_MIN_POSITION_STARTING_TIME->SetCompanions({lTime, lSeconds});

    Curves = std::make_unique<forms::CurveEditor>(*this);
    // The order of the two add calls must match the enum Curve: cStart is 0 and cRunning is 1, and
    // these numbers are the indexes given to the editor everywhere else.
    Curves->add(spec(start, kStartRow, 25.0, 100, 1.0));
    Curves->add(spec(running, kRunningRow, 20.0, 20, 0.1));

    Bind(SS_ECNF_RPM_MAX_IN_START_CONDITION, fields::EtcRpmMaxInStartCondition);
    Bind(SS_ECNF_MIN_POSITION_STARTING_TIME, fields::EtcMinPositionStartingTime);
    // Shown off while the engine speed or temperature they need is unknown, whatever the
    // flags hold; the curves and edits follow them.
    auto tempKnown = [this] { return fields::EtcTemperatureSource.Get(*Config) != 127; };
    // The start adjustment needs both engine speed and temperature, the running one below only the
    // temperature. The condition reads rpmKnown_, which LoadControls therefore sets before it
    // loads the bindings.
    Bind(RB_ECNF_MIN_FLAGS_STARTER, fields::EtcFlagStarter)
        .EnabledWhen([this, tempKnown] { return rpmKnown_ && tempKnown(); })
        .RestsAt(0)
        .ReloadAfter();
    Bind(RB_ECNF_MIN_FLAGS_ENGINE_TEMPERATURE, fields::EtcFlagEngineTemperature)
        .EnabledWhen(tempKnown)
        .RestsAt(0)
        .ReloadAfter();

    CreateButtons(btAll, 0, 0);
    SBAceptar->SetBounds(4, 480, 120, 28);
    SBResetMapa->SetBounds(130, 480, 160, 28);
    SBRestaurar->SetBounds(296, 480, 160, 28);
    SBCancelar->SetBounds(647, 480, 120, 28);

    AddSkinnedChart(GC_VBATCORRECTION, UD_VBATCORRECTION);
    AddSkinnedChart(GC_COOLANTTEMPERATURECORRECTION, UD_COOLANTTEMPERATURECORRECTION);
    FormCreate();
}

void TFETCConfiguracionReposo::FormActivate(QObject* sender)
{
    ConfigForm::FormActivate(sender);
    Curves->shadeAll();
}

void TFETCConfiguracionReposo::ResetEditors() { Curves->resetEditing(); }

// Switches one curve's chart, its up-down and its line colour together. Any value of c other than
// cStart means the running curve. LoadControls calls it inside its LoadingScope, before the curves
// are loaded.
void TFETCConfiguracionReposo::enableCurve(int c, bool on)
{
    TGGraficoXYBMP* chart = c == cStart ? GC_VBATCORRECTION : GC_COOLANTTEMPERATURECORRECTION;
    chart->setEnabled(on);
    (c == cStart ? UD_VBATCORRECTION : UD_COOLANTTEMPERATURECORRECTION)->SetEnabled(on);
    chart->SetHabilitado(8, on);
    // Only the colour changes, black or grey; the line keeps the width it had.
    const TPen pen(on ? clBlack : TColor(0x808080), chart->Serie00->Pen.Width(), psSolid);
    chart->Serie00->SetPen(&pen);
    // The selection goes first, so that the band and the mean are redrawn without one. The value
    // edit is zeroed last, whatever showMean has left in it.
    if (!on) {
        Curves->deselect(c);
        Curves->shade(c);
        Curves->showMean(c);
        ui::FloatSpinEdit* spin = c == cStart ? SE_VBATCORRECTION : SE_COOLANTTEMPERATURECORRECTION;
        spin->SetValue(0);
        spin->SetEnabled(false);
    }
}

void TFETCConfiguracionReposo::LoadControls()
{
    forms::LoadingScope loading(*this);
    // Index 0 counts as no engine speed source. This must stand before LoadBindings, or the start
    // check box would be judged by the previous load's answer.
    rpmKnown_ = Config->EtcRpmSourceIndex() != 0;
    LoadBindings();
    // Reads the check boxes, not the stored flags. With the start flag at 1 but the temperature
    // source at 127, the box rests at 0, so the start curve and its edits go off as well.
    const bool startOn = RB_ECNF_MIN_FLAGS_STARTER->Checked();
    const bool runningOn = RB_ECNF_MIN_FLAGS_ENGINE_TEMPERATURE->Checked();
    // The time describes the passage from the start rest position to the running one, so it needs
    // both curves on.
    SS_ECNF_MIN_POSITION_STARTING_TIME->SetEnabled(startOn && runningOn);
    SS_ECNF_RPM_MAX_IN_START_CONDITION->SetEnabled(startOn);
    LL_ECNF_RPM_MAX_IN_START_CONDITION->SetEnabled(startOn);
    enableCurve(cStart, startOn);
    enableCurve(cRunning, runningOn);
    // The mean step leaves a value edit enabled only while its curve has a selection.
    Curves->loadAll();
}

// ECNF 16 keeps its value; bit 1 of the flags, which no form sets, is cleared too.
void TFETCConfiguracionReposo::WriteDefaults()
{
    // The list reaches beyond this form: it also restores the A/C minimum position and the
    // throttle velocity, which have no control here, so restoring this form changes those too.
    restoreEtcMapRows(*Config, {kClearedRow, kRunningRow, kStartRow});
    for (const fields::NamedField* f : {&fields::EtcRpmMaxInStartCondition, &fields::EtcMinPositionAccessory,
                                        &fields::EtcRestWord13, &fields::EtcRestWord62, &fields::EtcTpsVelocity})
        f->SetStationDefault(*Config);
    // With the flags at 0, the next load shows both curves and the start settings disabled.
    fields::setTogether(*Config,
                        {{fields::EtcFlagStarter, 0}, {fields::EtcFlag1, 0}, {fields::EtcFlagEngineTemperature, 0}});
}

void TFETCConfiguracionReposo::ShowLiveValues()
{
    FormLink* link = Comm();
    if (!link)
        return;
    // One raw reading serves both curves, since they share the temperature axis; as device values
    // equal degrees, a reading of 85 falls on the point at 85.
    const int t = link->liveRaw(livewords::Id::EtcCoolantTemperature);
    Curves->placeBall(cStart, t, t);
    Curves->placeBall(cRunning, t, t);
    Curves->showBalls();
}

void TFETCConfiguracionReposo::HideLiveValues() { Curves->hideBalls(); }
