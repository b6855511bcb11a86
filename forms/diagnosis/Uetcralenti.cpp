/*
 * Offers two ways of holding the engine's idle: a curve of throttle rest position over engine
 * speed, and closed-loop control with targets for air conditioning off and on. The two exclude
 * each other, and LoadControls enforces this: it clears the curve's flag when a closed-loop flag
 * is set, and disables the closed-loop controls while the curve is on. The three check boxes ask
 * for a reload after a change, so each click passes through that method again. The curve itself is
 * handled by the curve editor, the other values by bindings.
 */
#include "forms/diagnosis/Uetcralenti.h"

#include "components/GGraficoXYBMP.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/CurvePanel.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "forms/diagnosis/EtcCurveMarks.h"
#include "forms/diagnosis/EtcMapDefaults.h"

namespace {

const FormRegistration registration("FETCRalenti", &FETCRalenti, [] { return new TFETCRalenti; });

forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Etc, .liveGate = forms::LiveGate::HandshakeClear, .guardedDefaults = true};
}

// The map row of the curve, used both for its storage and for restoring its defaults, which must
// name the same row.
constexpr int kRow = 6;
constexpr TColor kOrange = 33023;

forms::CurveAxis rpmAxis()
{
    // The points lie 50 RPM apart from 300 to 900, then widen to 1000, 1200 and 1500. Device
    // values equal the shown speeds.
    forms::CurveAxis a;
    const int n[forms::kCurvePoints] = {300, 350, 400, 450, 500, 550, 600, 650, 700, 750, 800, 850, 900, 1000, 1200, 1500};
    for (int i = 0; i < forms::kCurvePoints; ++i) {
        a.x[size_t(i)] = n[i];
        a.device[size_t(i)] = int16_t(n[i]);
    }
    return a;
}

} // namespace

TFETCRalenti::TFETCRalenti() : ConfigForm("FETCRalenti", frameSettings())
{
    SetCaption(QString::fromUtf8("Control de Ralentí ETC RAN-180"));
    SetClientSize(754, 421);
    setFixedSize(754, 421);

    RB_ECNF_MIN_FLAGS_VS_RPM =
        forms::checkBox(this, "RB_ECNF_MIN_FLAGS_VS_RPM",
                        QString::fromUtf8("Control de Ralentí en función de la rotación del motor."), 8, 4, 738, 20);
    forms::CurveChartLook look;
    // From 200 to 1600 in 14 divisions makes 100 RPM each and leaves a free division on either
    // side of the curve's 300 to 1500.
    look.xMin = 200;
    look.xMax = 1600;
    look.xDivisions = 14;
    look.yMin = 0;
    look.yMax = 25;
    look.yDivisions = 5;
    look.xTitle = "Velocidad del Motor";
    look.seriesTitle = QString::fromUtf8("[%] Posición Reposo TPS en función de la velocidad del motor");
    look.seriesColor = clBlack;
    look.markPenColor = clGray;
    look.markBrushColor = kOrange;
    look.spinDecimals = 2;
    const forms::CurvePanel p = forms::makeCurvePanel(this, 4, 26, 746, 200, look);
    // The members are null until this call, and the margin, the marks and the skinning below need
    // them.
    p.into(GC_VBATCORRECTION, UD_VBATCORRECTION, SE_VBATCORRECTION, BT_VBATCORRECTION);
    // Room on the right for half of the last speed label, "1600".
    GC_VBATCORRECTION->SetMargen(1, 20);
    showFilledPointMarks(*GC_VBATCORRECTION);

    GB_IDLE = new ui::GroupBox(this, "Control del Ralenti por lazo cerrado");
    GB_IDLE->SetBounds(4, 230, 746, 150);
    RB_ECNF_MIN_FLAGS_IDLING = forms::checkBox(GB_IDLE, "RB_ECNF_MIN_FLAGS_IDLING",
                                               "Control de Ralenti con aire acondicionado apagado", 8, 22, 360, 22);
    LL_ECNF_TARGET_IDLE = forms::label(GB_IDLE, "LL_ECNF_TARGET_IDLE", "RPM Objetivo", 8, 52, 200, 24);
    SS_ECNF_TARGET_IDLE = new ui::SpinEdit(GB_IDLE, 0, 2000, 800);
    SS_ECNF_TARGET_IDLE->setObjectName("SS_ECNF_TARGET_IDLE");
    SS_ECNF_TARGET_IDLE->SetIncrement(20);
    SS_ECNF_TARGET_IDLE->SetBounds(270, 52, 90, 24);
    LL_ECNF_TARGET_IDLE_TPS_MAX =
        forms::label(GB_IDLE, "LL_ECNF_TARGET_IDLE_TPS_MAX", QString::fromUtf8("Posición TPS Máximo"), 8, 84, 200, 24);
    SS_ECNF_TARGET_IDLE_TPS_MAX = new ui::FloatSpinEdit(GB_IDLE, 0, 20.0, 20.0, 1);
    SS_ECNF_TARGET_IDLE_TPS_MAX->setObjectName("SS_ECNF_TARGET_IDLE_TPS_MAX");
    SS_ECNF_TARGET_IDLE_TPS_MAX->SetIncrement(1.0);
    SS_ECNF_TARGET_IDLE_TPS_MAX->SetBounds(270, 84, 90, 24);

    RB_ECNF_MIN_FLAGS_IDLING_ACCESORY =
        forms::checkBox(GB_IDLE, "RB_ECNF_MIN_FLAGS_IDLING_ACCESORY",
                        "Control de Ralenti con aire acondicionado encendido", 380, 22, 360, 22);
    LL_ECNF_TARGET_IDLE_ACC = forms::label(GB_IDLE, "LL_ECNF_TARGET_IDLE_ACC", "RPM Objetivo A/A", 380, 52, 260, 24);
    SS_ECNF_TARGET_IDLE_ACC = new ui::SpinEdit(GB_IDLE, 0, 2000, 800);
    SS_ECNF_TARGET_IDLE_ACC->setObjectName("SS_ECNF_TARGET_IDLE_ACC");
    SS_ECNF_TARGET_IDLE_ACC->SetIncrement(20);
    SS_ECNF_TARGET_IDLE_ACC->SetBounds(646, 52, 90, 24);
    // The A/C maximum and the A/C minimum share one place; the load shows one of them.
    LL_ECNF_TARGET_IDLE_TPS_MAX_ACC = forms::label(GB_IDLE, "LL_ECNF_TARGET_IDLE_TPS_MAX_ACC",
                                                   QString::fromUtf8("Posición TPS Máximo A/A"), 380, 84, 260, 24);
    SS_ECNF_TARGET_IDLE_TPS_MAX_ACC = new ui::FloatSpinEdit(GB_IDLE, 0, 20.0, 20.0, 1);
    SS_ECNF_TARGET_IDLE_TPS_MAX_ACC->setObjectName("SS_ECNF_TARGET_IDLE_TPS_MAX_ACC");
    SS_ECNF_TARGET_IDLE_TPS_MAX_ACC->SetIncrement(1.0);
    SS_ECNF_TARGET_IDLE_TPS_MAX_ACC->SetBounds(646, 84, 90, 24);
    LL_ECNF_MIN_POSITION_ACCESORY =
        forms::label(GB_IDLE, "LL_ECNF_MIN_POSITION_ACCESORY",
                     QString::fromUtf8("Posición TPS Minima con Aire Acondicionado [%]"), 366, 84, 292, 24);
    SS_ECNF_MIN_POSITION_ACCESORY = new ui::FloatSpinEdit(GB_IDLE, 0, 10.0, 2.0, 1);
    SS_ECNF_MIN_POSITION_ACCESORY->setObjectName("SS_ECNF_MIN_POSITION_ACCESORY");
    SS_ECNF_MIN_POSITION_ACCESORY->SetIncrement(0.1);
    SS_ECNF_MIN_POSITION_ACCESORY->SetBounds(664, 84, 72, 24);

    Curves = std::make_unique<forms::CurveEditor>(*this);
    forms::CurveSpec s = p.spec();
    s.axis = rpmAxis();
    s.storage = forms::CurveStorage::etcMapRow(kRow, false);
    // One stored count is 0.1 %, so the upper limit of 25 % is 250 counts.
    s.scale = forms::CurveScale::perCount(0.1);
    s.lo = 0;
    s.hi = 25.0;
    s.spinMin = 0;
    s.spinMax = 100;
    s.spinIncrement = 1.0;
    s.liveFactor = 10;
    // Past the last point nothing is selected, and the band and the value edit show it;
    // "Interpolar" shows the new mean.
    s.refreshPast15 = true;
    s.interpolateRefreshesMean = true;
    Curves->add(s);

    // The A/C maximum and minimum are both bound, although only one is visible at a time; each
    // keeps its own field.
    Bind(SS_ECNF_TARGET_IDLE, fields::EtcTargetIdle);
    Bind(SS_ECNF_TARGET_IDLE_TPS_MAX, fields::EtcTargetIdleTpsMax);
    Bind(SS_ECNF_TARGET_IDLE_ACC, fields::EtcTargetIdleAccessory);
    // Written like its twin: an editable value that was silently dropped is a fault.
    Bind(SS_ECNF_TARGET_IDLE_TPS_MAX_ACC, fields::EtcTargetIdleTpsMaxAccessory);
    Bind(SS_ECNF_MIN_POSITION_ACCESORY, fields::EtcMinPositionAccessory);
    // Shown off while the engine speed is unknown, whatever the flag holds, and never
    // offered beside closed-loop idle control.  The edits' enabling follows the switches.
    Bind(RB_ECNF_MIN_FLAGS_VS_RPM, fields::EtcFlagVsRpm)
        .EnabledWhen([this] {
            // Asks the stored flags, not the check boxes, so the answer does not depend on the
            // order in which the boxes are loaded.
            return rpmKnown_ && !fields::EtcFlagIdling.Get(*Config) && !fields::EtcFlagIdlingAccessory.Get(*Config);
        })
        .RestsAt(0)
        .ReloadAfter();
    // These two have no condition of their own; LoadControls decides on their enabling after the
    // bindings are loaded.
    Bind(RB_ECNF_MIN_FLAGS_IDLING, fields::EtcFlagIdling).ReloadAfter();
    Bind(RB_ECNF_MIN_FLAGS_IDLING_ACCESORY, fields::EtcFlagIdlingAccessory).ReloadAfter();

    CreateButtons(btAll, 0, 0);
    SBAceptar->SetBounds(4, 387, 120, 28);
    SBResetMapa->SetBounds(130, 387, 160, 28);
    SBRestaurar->SetBounds(296, 387, 160, 28);
    SBCancelar->SetBounds(630, 387, 120, 28);

    AddSkinnedChart(GC_VBATCORRECTION, UD_VBATCORRECTION);
    FormCreate();
}

void TFETCRalenti::FormActivate(QObject* sender)
{
    ConfigForm::FormActivate(sender);
    Curves->shadeAll();
}

void TFETCRalenti::ResetEditors() { Curves->resetEditing(); }

void TFETCRalenti::LoadControls()
{
    forms::LoadingScope loading(*this);
    // Must come before LoadBindings, because the condition of the curve's check box reads
    // rpmKnown_. Index 0 counts as no engine speed source.
    rpmKnown_ = Config->EtcRpmSourceIndex() != 0;
    const bool rpmKnown = rpmKnown_;
    using namespace fields;
    // Either closed-loop flag is enough to rule the curve out. If the configuration holds both
    // this and the curve's flag, the load itself changes Config: the curve's flag becomes 0 and
    // the closed-loop flags stay.
    const bool idleOn = EtcFlagIdling.Get(*Config) || EtcFlagIdlingAccessory.Get(*Config);
    // The rest-position curve and closed-loop idle control are never on together.
    if (idleOn && EtcFlagVsRpm.Get(*Config))
        EtcFlagVsRpm.Set(*Config, 0);
    // Runs after the conflict is settled, so the check boxes show the flags as they now stand.
    LoadBindings();

    // The check boxes are read, not the flags, for the curve's sake: its box rests at 0 while the
    // speed is unknown, even if the flag is set.
    const bool acInput = EtcAccessoryInput.Get(*Config) != 0;
    const bool vsRpm = RB_ECNF_MIN_FLAGS_VS_RPM->Checked();
    const bool idling = RB_ECNF_MIN_FLAGS_IDLING->Checked();
    const bool idlingAcc = RB_ECNF_MIN_FLAGS_IDLING_ACCESORY->Checked();
    // Takes a plain QWidget so that the whole-number and the decimal edits can both be passed.
    auto enable = [](QWidget* edit, ui::Label* l, bool on) {
        edit->setEnabled(on);
        l->SetEnabled(on);
    };
    // Closed-loop control is out of reach for want of an engine speed or because the curve is on.
    // The A/C minimum position depends on neither, so it follows the A/C input alone.
    if (!rpmKnown || vsRpm) {
        RB_ECNF_MIN_FLAGS_IDLING->SetEnabled(false);
        enable(SS_ECNF_TARGET_IDLE, LL_ECNF_TARGET_IDLE, false);
        enable(SS_ECNF_TARGET_IDLE_TPS_MAX, LL_ECNF_TARGET_IDLE_TPS_MAX, false);
        RB_ECNF_MIN_FLAGS_IDLING_ACCESORY->SetEnabled(false);
        enable(SS_ECNF_TARGET_IDLE_ACC, LL_ECNF_TARGET_IDLE_ACC, false);
        enable(SS_ECNF_TARGET_IDLE_TPS_MAX_ACC, LL_ECNF_TARGET_IDLE_TPS_MAX_ACC, false);
        enable(SS_ECNF_MIN_POSITION_ACCESORY, LL_ECNF_MIN_POSITION_ACCESORY, acInput);
    } else {
        RB_ECNF_MIN_FLAGS_IDLING->SetEnabled(true);
        enable(SS_ECNF_TARGET_IDLE, LL_ECNF_TARGET_IDLE, idling);
        enable(SS_ECNF_TARGET_IDLE_TPS_MAX, LL_ECNF_TARGET_IDLE_TPS_MAX, idling);
        // The A/C controls need a configured A/C input. With one present and its switch off, the
        // minimum position can be edited and the A/C target cannot; ticking the switch reloads and
        // turns that round.
        RB_ECNF_MIN_FLAGS_IDLING_ACCESORY->SetEnabled(acInput);
        enable(SS_ECNF_TARGET_IDLE_ACC, LL_ECNF_TARGET_IDLE_ACC, acInput && idlingAcc);
        enable(SS_ECNF_TARGET_IDLE_TPS_MAX_ACC, LL_ECNF_TARGET_IDLE_TPS_MAX_ACC, acInput && idlingAcc);
        enable(SS_ECNF_MIN_POSITION_ACCESORY, LL_ECNF_MIN_POSITION_ACCESORY, acInput && !idlingAcc);
    }
    // Depends on the A/C switch alone, also when everything is disabled, so one of the two pairs
    // sharing the place is shown, never both.
    SS_ECNF_TARGET_IDLE_TPS_MAX_ACC->setVisible(idlingAcc);
    LL_ECNF_TARGET_IDLE_TPS_MAX_ACC->setVisible(idlingAcc);
    SS_ECNF_MIN_POSITION_ACCESORY->setVisible(!idlingAcc);
    LL_ECNF_MIN_POSITION_ACCESORY->setVisible(!idlingAcc);

    // The chart, its up-down and its line colour follow the curve's check box; the line keeps its
    // width and only turns grey.
    GC_VBATCORRECTION->setEnabled(vsRpm);
    UD_VBATCORRECTION->SetEnabled(vsRpm);
    GC_VBATCORRECTION->SetHabilitado(8, vsRpm);
    const TPen pen(vsRpm ? clBlack : TColor(0x808080), GC_VBATCORRECTION->Serie00->Pen.Width(), psSolid);
    GC_VBATCORRECTION->Serie00->SetPen(&pen);
    // The selection is dropped before the band and the mean are redrawn, and the value edit is
    // zeroed last, whatever showMean has left in it.
    if (!vsRpm) {
        Curves->deselect(0);
        Curves->shade(0);
        Curves->showMean(0);
        SE_VBATCORRECTION->SetValue(0);
        SE_VBATCORRECTION->SetEnabled(false);
    }
    // The points are loaded even when the curve is off, so the grey line still shows the stored
    // values.
    Curves->loadAll();
}

// The closed-loop settings and their flags keep their values.
void TFETCRalenti::WriteDefaults()
{
    // Only the curve's row and its flag are restored. With the flag at 0 the next load can offer
    // closed-loop control again, provided the engine speed is known.
    restoreEtcMapRows(*Config, {kRow});
    fields::EtcFlagVsRpm.Set(*Config, 0);
}

void TFETCRalenti::ShowLiveValues()
{
    FormLink* link = Comm();
    // Without a link the chart is left as it is; clearing the ball is the task of HideLiveValues.
    if (!link)
        return;
    // A disabled chart shows no operating point, also before the first ball was shown.
    if (!GC_VBATCORRECTION->isEnabled()) {
        Curves->hideBalls();
        return;
    }
    // The raw word is already in RPM like the axis, so a reading of 850 falls on the point at 850.
    const int n = link->liveRaw(livewords::Id::EtcRpm);
    Curves->placeBall(0, n, n);
    Curves->showBalls();
}

void TFETCRalenti::HideLiveValues() { Curves->hideBalls(); }
