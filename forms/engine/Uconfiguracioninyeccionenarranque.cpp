/*
 * Edits the cranking settings: a speed limit, an optional fixed advance and two curves of
 * injection time over engine temperature. There are no separate on/off flags: crankingOn and
 * advanceOn compare the stored values with thresholds, and the controls follow the result. An edit
 * of a bound control clears the curve selections and reloads the form, so LoadControls is where
 * the panels are greyed and the displays blanked. LiveShown carries state from LoadControls to the
 * live methods, so that the balls stay off the charts while cranking is off.
 */
#include "forms/engine/Uconfiguracioninyeccionenarranque.h"

#include "components/GEdit.h"
#include "components/GGraficoXYBMP.h"
#include "config/NamedFields.h"
#include "config/RecordTypes.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/CurvePanel.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"
#include "platform/Gvar.h"

namespace {

const FormRegistration registration("FConfiguracionEnArranque", &FConfiguracionEnArranque,
                                    [] { return new TFConfiguracionEnArranque; });

// In RPM: 74 and below count as off. The slider starts at 100, so moving it cannot switch the
// cranking settings off.
constexpr int kSpeedOnFloor = 75;
// -125 and below (128 to 131 unsigned) mean no fixed advance.
constexpr int kAdvanceOff = -127, kAdvanceOffCeiling = -125;
constexpr int kSlot = 2, kInjectionRow = 3, kFirstPulseRow = 4;

forms::CurveChartLook msLook(const QString& seriesTitle)
{
    forms::CurveChartLook l;
    l.yMin = 0;
    l.yMax = 50;
    l.xTitle = "Temperatura del Motor";
    l.seriesTitle = seriesTitle;
    l.seriesColor = clNavy;
    return l;
}

// Both curves share everything but the row and the default. The default is in stored counts, not
// milliseconds: at 0.25 ms per count, 20 is 5 ms and 80 is 20 ms. The upper limit of 50 ms is 200
// counts, which fits an unsigned byte but not a signed one.
forms::CurveSpec msSpec(const forms::CurvePanel& p, int row, int defaultCount)
{
    forms::CurveSpec s = p.spec();
    s.axis = forms::temperatureAxis();
    s.storage = forms::CurveStorage::mapRow(kSlot, row, false);
    s.scale = forms::CurveScale::perCount(0.25);
    s.lo = 0;
    s.hi = 50;
    s.spinMin = 0;
    s.spinMax = 50;
    s.spinIncrement = 0.25;
    // The selector never leaves the last point.
    s.selectorEnd = forms::kCurvePoints - 1;
    s.defaults.fill(defaultCount);
    return s;
}

const forms::DisplayLook kShownLook{.fixed = false, .takesFocus = true};

} // namespace

TFConfiguracionEnArranque::TFConfiguracionEnArranque()
    : ConfigForm("FConfiguracionEnArranque", forms::FrameSettings{})
{
    SetCaption("Ajustes para el arranque del motor.");
    SetClientSize(768, 513);
    Position = ui::FormPosition::ScreenCenter;

    GBEquipamiento = new ui::GroupBox(this, "Ajustes para el Arranque del Motor");
    GBEquipamiento->SetBounds(5, 2, 757, 112);
    CB_ENABLE = new ui::CheckBox(GBEquipamiento, "Habilitar");
    CB_ENABLE->SetBounds(10, 24, 120, 24);
    ui::Label* caption = forms::label(GBEquipamiento, "Velocidad Máxima en Arranque [RPM]", 140, 24, 250, 24);
    SS_VCNF_CRANKING_RPM_LIMIT = new ui::Slider(GBEquipamiento, Qt::Horizontal, 100, 1200);
    SS_VCNF_CRANKING_RPM_LIMIT->SetIncrement(50);
    SS_VCNF_CRANKING_RPM_LIMIT->SetBounds(395, 24, 270, 24);
    GE_VCNF_CRANKING_RPM_LIMIT = forms::valueDisplay(GBEquipamiento, QString(), 675, 24, 70, 24, kShownLook);
    SS_VCNF_CRANKING_RPM_LIMIT->SetCompanions({caption, GE_VCNF_CRANKING_RPM_LIMIT});

    CB_advance_at_cranking = new ui::CheckBox(GBEquipamiento, "Habilitar Avance Fijo en Arranque");
    CB_advance_at_cranking->SetBounds(10, 70, 250, 24);
    // The variable can be reused because the speed slider has already been given its own label as
    // a companion.
    caption = forms::label(GBEquipamiento, "Avance Fijo en el arranque [°]", 265, 70, 200, 24);
    SS_advance_at_cranking = new ui::Slider(GBEquipamiento, Qt::Horizontal, -100, 120);
    SS_advance_at_cranking->SetIncrement(5);
    SS_advance_at_cranking->SetBounds(470, 70, 195, 24);
    GE_advance_at_cranking = forms::valueDisplay(GBEquipamiento, QString(), 675, 70, 70, 24, kShownLook);
    SS_advance_at_cranking->SetCompanions({caption, GE_advance_at_cranking});
    GE_advance_at_cranking->SetFormato(ffFixed);
    GE_advance_at_cranking->SetPrecision(3);
    GE_advance_at_cranking->SetDigitos(1);

    const forms::CurvePanel coolant = forms::makeCurvePanel(
        this, 5, 118, 757, 177, msLook("[ms] Tiempo para el Primer Pulso de Inyección al Arranque"));
    const forms::CurvePanel air =
        forms::makeCurvePanel(this, 5, 299, 757, 177, msLook("[ms] Tiempo de Inyección Durante el Arranque"));
    // The names do not tell the curves apart: the COOLANT controls, in the upper panel, hold the
    // first pulse, and the AIR controls, in the lower one, the injection time.
    coolant.into(SP_COOLANT, GC_COOLANTTEMPERATURECORRECTION, UD_COOLANTTEMPERATURECORRECTION,
                 SE_COOLANTTEMPERATURECORRECTION, BT_COOLANTTEMPERATURECORRECTION);
    air.into(SP_AIR, GC_AIRTEMPERATURECORRECTION, UD_AIRTEMPERATURECORRECTION, SE_AIRTEMPERATURECORRECTION,
             BT_AIRTEMPERATURECORRECTION);

    // The curves are addressed by the order in which they are added, which must match the Curve
    // enum: injection time is 0 and first pulse is 1. Swapping the two add calls would make every
    // use of cInjection and cFirstPulse reach the wrong chart.
    Curves = std::make_unique<forms::CurveEditor>(*this);
    // The defaults: 5 ms while cranking, 20 ms for the first pulse, at every temperature.
    Curves->add(msSpec(air, kInjectionRow, 20));
    Curves->add(msSpec(coolant, kFirstPulseRow, 80));

    // Off is a speed of 0, on the default speed; the box shows on from kSpeedOnFloor, so a
    // refused click reloads the whole form.  The displays stay blank while their setting
    // is off, so LoadControls fills them.
    Bind(CB_ENABLE, fields::CrankingRpmLimit)
        .Switch(kSpeedOnFloor - 1)
        .OnRefused(forms::RefusedEdit::ReloadForm)
        .After([this] { clearSelections(); })
        .ReloadAfter();
    // The slider shares its field with the checkbox above, so the reload after an edit keeps the
    // two controls and the curve panels in agreement.
    Bind(SS_VCNF_CRANKING_RPM_LIMIT, fields::CrankingRpmLimit)
        .EnabledWhen([this] { return crankingOn(); })
        .After([this] { clearSelections(); })
        .ReloadAfter();
    // Off writes "no fixed advance", on 0 unless an advance is stored.
    Bind(CB_advance_at_cranking, fields::CrankingAdvance)
        .OnOff(0, kAdvanceOff)
        .Switch(kAdvanceOffCeiling)
        .After([this] { clearSelections(); })
        .ReloadAfter();
    // Needs both switches: with cranking off the slider is greyed even if an advance is stored.
    Bind(SS_advance_at_cranking, fields::CrankingAdvance)
        .EnabledWhen([this] { return crankingOn() && advanceOn(); })
        .After([this] { clearSelections(); })
        .ReloadAfter();

    CreateButtons(btAll, 0, 480);
    // From the left: OK, "Valores por Defecto", "Descartar Cambios", Cancel.
    SBAceptar->SetBounds(5, 480, 136, 28);
    SBResetMapa->SetBounds(146, 480, 160, 28);
    SBRestaurar->SetBounds(311, 480, 160, 28);
    SBCancelar->SetBounds(626, 480, 136, 28);

    AddSkinnedChart(GC_AIRTEMPERATURECORRECTION, UD_AIRTEMPERATURECORRECTION);
    AddSkinnedChart(GC_COOLANTTEMPERATURECORRECTION, UD_COOLANTTEMPERATURECORRECTION);

    FormCreate();
}

void TFConfiguracionEnArranque::FormActivate(QObject* sender)
{
    ConfigForm::FormActivate(sender);
    Curves->shade(cInjection);
    Curves->shade(cFirstPulse);
}

void TFConfiguracionEnArranque::ResetEditors() { Curves->resetEditing(); }

// Runs after an edit of any bound control and when a load finds cranking off, so no curve point
// stays selected across the change.
void TFConfiguracionEnArranque::clearSelections()
{
    Curves->deselect(cInjection);
    Curves->deselect(cFirstPulse);
}

// The same test as the checkbox's Switch(kSpeedOnFloor - 1): 74 is off and 75 is on. The two must
// change together, or the box and the panels would disagree.
bool TFConfiguracionEnArranque::crankingOn() const { return fields::CrankingRpmLimit.Get(*Config) >= kSpeedOnFloor; }

// Matches the checkbox's Switch value: -125 is off and -124 is already an advance. It does not
// look at the cranking speed, so callers that need both test both.
bool TFConfiguracionEnArranque::advanceOn() const { return fields::CrankingAdvance.Get(*Config) > kAdvanceOffCeiling; }

void TFConfiguracionEnArranque::LoadControls()
{
    // Lasts until the function returns, by the early exit as well as by the full load.
    forms::LoadingScope loading(*this);
    LoadBindings();
    const bool on = crankingOn();
    SP_AIR->SetEnabled(on);
    SP_COOLANT->SetEnabled(on);
    // With cranking off the curves are not loaded: the displays are blanked and the charts
    // emptied, so no old values stay on view. The stored curves are not touched.
    if (!on) {
        // The cast only removes the const of the literal for TGVar's pointer parameter; the empty
        // text blanks the display.
        GE_VCNF_CRANKING_RPM_LIMIT->SetVariable(TGVar(const_cast<wchar_t*>(L"")));
        GE_advance_at_cranking->SetVariable(TGVar(const_cast<wchar_t*>(L"")));
        clearSelections();
        Curves->shade(cInjection);
        Curves->shade(cFirstPulse);
        for (TGGraficoXYBMP* chart : {GC_AIRTEMPERATURECORRECTION, GC_COOLANTTEMPERATURECORRECTION}) {
            chart->Serie00->LimpiarSerie();
            chart->Invalidate();
        }
        Curves->hideBalls();
        // True although the balls are hidden. ShowLiveValues takes exactly this pair, LiveShown
        // set and no balls shown, as the sign to return before placing or showing anything.
        LiveShown = true;
        return;
    }
    // The speed is displayed as stored, while the advance below goes through Shown to become the
    // displayed value.
    GE_VCNF_CRANKING_RPM_LIMIT->SetVariable(TGVar(fields::CrankingRpmLimit.Get(*Config)));
    if (advanceOn())
        GE_advance_at_cranking->SetVariable(TGVar(fields::CrankingAdvance.Shown(fields::CrankingAdvance.Get(*Config))));
    else
        GE_advance_at_cranking->SetVariable(TGVar(const_cast<wchar_t*>(L"")));
    Curves->load(cInjection);
    Curves->load(cFirstPulse);
    // Lets the next live update place the balls on the freshly loaded curves and show them again.
    LiveShown = false;
}

// The fixed advance is left as it is.
void TFConfiguracionEnArranque::WriteDefaults()
{
    for (int c : {cInjection, cFirstPulse})
        Curves->writeDefaults(c);
    // This is also the speed the checkbox stores when ticked, so writing the defaults leaves the
    // cranking settings on.
    fields::CrankingRpmLimit.SetDefault(*Config);
}

// Acts by state: with LiveShown false it places the balls and shows them once; with it true and
// the balls visible it only moves them; with it true and the balls hidden it does nothing.
void TFConfiguracionEnArranque::ShowLiveValues()
{
    FormLink* comm = Comm();
    if (!comm)
        return;
    // Held off while the cranking settings are off.
    if (LiveShown && !Curves->ballsShown())
        return;
    // One temperature drives both curves. It is passed twice because the same number serves for
    // the breakpoints and for the drawn position.
    const int t = comm->liveRaw(livewords::Id::CoolantTemperature);
    Curves->placeBall(cInjection, t, t);
    Curves->placeBall(cFirstPulse, t, t);
    // Showing comes after placing, so the balls do not appear at an old position first.
    if (!LiveShown) {
        Curves->showBalls();
        LiveShown = true;
    }
}

// Clearing LiveShown lets the next ShowLiveValues bring the balls back; when it is already false
// there is nothing to hide.
void TFConfiguracionEnArranque::HideLiveValues()
{
    if (!LiveShown)
        return;
    Curves->hideBalls();
    LiveShown = false;
}
