/*
 * Edits the idle actuator's record by two routes: field bindings serve the mode and the spin
 * boxes, and a CurveEditor serves the two rest-position curves. The stored mode governs the rest:
 * vetMode decides what a choice is stored as, and the reload that follows runs LoadControls, which
 * enables or greys the controls and sets BallsInUse, the flag ShowLiveValues consults. The
 * constructor has to create the panels before the curves, and both before the first load, because
 * LoadControls uses them without checking.
 */
#include "forms/engine/Uconfiguracioniac.h"

#include <cstddef>

#include "components/GGraficoXYBMP.h"
#include "config/NamedFields.h"
#include "config/Outputchannels.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/CurvePanel.h"
#include "forms/common/FormHost.h"
#include "forms/common/FormLink.h"
#include "forms/common/Forms.h"

namespace {

// The registering happens in this object's constructor during static initialization, tying the
// form's name to its global pointer and to a factory that creates it.
const FormRegistration registration("FConfiguracionIAC", &FConfiguracionIAC, [] { return new TFConfiguracionIAC; });

// Designated initializers must follow the declaration order of the members, so a further setting
// has to go in at its declared place.
forms::FrameSettings frameSettings()
{
    return {.station = forms::FrameStation::Ecu,
            // The actuator's outputs and its record are only known once the unit's whole
            // configuration is in.
            .liveGate = forms::LiveGate::Downloaded,
            .closing = forms::ClosingStyle::Direct,
            .guardedDefaults = true};
}

constexpr TColor kMarkBrush = 33023;

// Both rest curves share this look and differ only in the series title. The span of 140 degrees in
// 14 divisions gives 10 degrees per division, and 0 to 100 in 5 divisions gives 20 percent.
forms::CurveChartLook restLook(const QString& seriesTitle)
{
    forms::CurveChartLook l;
    l.xMin = -10;
    l.xMax = 130;
    l.xDivisions = 14;
    l.yMin = 0;
    l.yMax = 100;
    l.yDivisions = 5;
    l.xTitle = "Temperatura del Motor";
    l.seriesTitle = seriesTitle;
    l.seriesColor = clBlack;
    l.markPenColor = clGray;
    l.markBrushColor = kMarkBrush;
    l.spinDecimals = 1;
    return l;
}

// The curve is reached through the getter and setter of the whole record, with offset picking its
// bytes inside iac_config_t, so it needs no map row of its own. The panel's spec supplies the
// controls; the two curves differ only in the arguments passed here.
forms::CurveSpec restCurve(const forms::CurvePanel& p, size_t offset, double hi, double spinMax, double spinIncrement)
{
    forms::CurveSpec s = p.spec();
    s.axis = forms::temperatureAxis();
    s.storage = forms::CurveStorage::record(&Configuration::GetIacConfig, &Configuration::SetIacConfig, offset, false);
    s.scale = forms::CurveScale::perCount(1);
    s.lo = 0;
    s.hi = hi;
    s.spinMin = 0;
    s.spinMax = spinMax;
    s.spinIncrement = spinIncrement;
    s.liveLookup = forms::CurveLiveLookup::Truncating;
    s.liveFactor = 10;
    return s;
}

// Black stands for a curve in use and grey for one that is shown while the mode is off. The pen
// keeps width 3 in both, and Invalidate asks for the repaint that makes the change visible.
void setSeriesColour(TGGraficoXYBMP* chart, TColor colour)
{
    const TPen pen(colour, 3, psSolid);
    chart->Serie00->SetPen(&pen);
    chart->Invalidate();
}

} // namespace

// The order of the steps matters: controls, then curves, then bindings, then buttons, with
// FormCreate last, when whatever a load touches exists.
TFConfiguracionIAC::TFConfiguracionIAC() : ConfigForm("FConfiguracionIAC", frameSettings())
{
    SetCaption("Ajustes IAC");
    SetClientSize(768, 622);

    GB_IAC = new ui::GroupBox(this, "Configuracion IAC");
    GB_IAC->SetBounds(5, 2, 320, 222);
    forms::label(GB_IAC, "Modo", 10, 28, 120, 24);
    SG_mode = new ui::ComboBox(GB_IAC, {"Desabilitado", "Motor de Paso", "Válvula BAE"});
    SG_mode->setObjectName("SG_mode");
    SG_mode->SetBounds(158, 28, 150, 24);
    ui::Label* caption = forms::label(GB_IAC, "Recorrido Completo en Pasos", 10, 68, 210, 24);
    SE_full_travel_steps = forms::spinEdit(GB_IAC, "SE_full_travel_steps", 228, 68, 80, 24, 0, 2000, 20);
    SE_full_travel_steps->SetCompanions({caption});
    caption = forms::label(GB_IAC, "Velocidad de Aperura/Cierre [p/s]", 10, 108, 214, 24);
    SE_speed = forms::spinEdit(GB_IAC, "SE_speed", 228, 108, 80, 24, 100, 2000, 20);
    SE_speed->SetCompanions({caption});

    GB_IDLE = new ui::GroupBox(this, "Control del Ralenti");
    GB_IDLE->SetBounds(330, 2, 432, 222);
    const int colNo = 196, colAc = 314;
    // The column heading is switched with the air-conditioned column it tops.
    ui::Label* heading = forms::label(GB_IDLE, "No   Aire Acondicionado    Si", colNo, 20, 220, 24);
    caption = forms::label(GB_IDLE, "RPM Objetivo", 10, 44, 180, 24);
    SE_normal_idle_speed = forms::spinEdit(GB_IDLE, "SE_normal_idle_speed", colNo, 44, 100, 24, 0, 2000, 20);
    SE_ac_idle_speed = forms::spinEdit(GB_IDLE, "SE_ac_idle_speed", colAc, 44, 100, 24, 0, 2000, 20);
    SE_normal_idle_speed->SetCompanions({caption});
    // Companions are switched along with their control. A row's caption hangs on the control in
    // the "No" column, so the one in the other column has none of its own, except here, where the
    // heading needs a control to follow.
    SE_ac_idle_speed->SetCompanions({heading});
    caption = forms::label(GB_IDLE, "Apertura Máxima [%]", 10, 72, 180, 24);
    SE_normal_idle_max_aperture =
        forms::spinEdit(GB_IDLE, "SE_normal_idle_max_aperture", colNo, 72, 100, 24, 0, 100, 1);
    SE_ac_idle_max_aperture = forms::spinEdit(GB_IDLE, "SE_ac_idle_max_aperture", colAc, 72, 100, 24, 0, 100, 1);
    SE_normal_idle_max_aperture->SetCompanions({caption});
    caption = forms::label(GB_IDLE, "Apertura Mínima [%]", 10, 100, 180, 24);
    SE_normal_idle_min_aperture =
        forms::spinEdit(GB_IDLE, "SE_normal_idle_min_aperture", colNo, 100, 100, 24, 0, 100, 1);
    SE_ac_idle_min_aperture = forms::spinEdit(GB_IDLE, "SE_ac_idle_min_aperture", colAc, 100, 100, 24, 0, 100, 1);
    SE_normal_idle_min_aperture->SetCompanions({caption});
    caption = forms::label(GB_IDLE, "Apertura Fuera de Ralenti [%]", 10, 136, 180, 24);
    SE_min_position_not_idling = forms::spinEdit(GB_IDLE, "SE_min_position_not_idling", colNo, 136, 100, 24, 0, 100, 1);
    SE_min_position_not_idling->SetCompanions({caption});
    caption = forms::label(GB_IDLE, "P", 10, 180, 16, 24);
    SE_idle_pid_p_factor = forms::spinEdit(GB_IDLE, "SE_idle_pid_p_factor", 30, 180, 100, 24, 0, 250, 20);
    SE_idle_pid_p_factor->SetCompanions({caption});
    caption = forms::label(GB_IDLE, "I", 150, 180, 16, 24);
    SE_idle_pid_i_factor = forms::spinEdit(GB_IDLE, "SE_idle_pid_i_factor", 170, 180, 100, 24, 0, 100, 1);
    SE_idle_pid_i_factor->SetCompanions({caption});
    caption = forms::label(GB_IDLE, "D", 290, 180, 16, 24);
    SE_idle_pid_d_factor = forms::spinEdit(GB_IDLE, "SE_idle_pid_d_factor", 310, 180, 100, 24, 0, 250, 10);
    SE_idle_pid_d_factor->SetCompanions({caption});

    // The two panels are 177 high with a gap of 4: the first runs from 228 to 405, the second from
    // 409 to 586, which leaves the button row at 590.
    const forms::CurvePanel cranking =
        forms::makeCurvePanel(this, 5, 228, 757, 177, restLook("[%] Posición Reposo IAC para el Arranque"));
    const forms::CurvePanel running = forms::makeCurvePanel(
        this, 5, 409, 757, 177,
        restLook("[%] Posición Reposo IAC con el Motor en Marcha en función de la Temperatura."));
    // Hands the created controls to the form's members, which are null until this point;
    // LoadControls and AddSkinnedChart below depend on them.
    cranking.into(SP_VBAT, GC_VBATCORRECTION, UD_VBATCORRECTION, SE_VBATCORRECTION, BT_VBATCORRECTION);
    running.into(SP_COOLANT, GC_COOLANTTEMPERATURECORRECTION, UD_COOLANTTEMPERATURECORRECTION,
                 SE_COOLANTTEMPERATURECORRECTION, BT_COOLANTTEMPERATURECORRECTION);

    Curves = std::make_unique<forms::CurveEditor>(*this);
    // The order of the add calls gives the curves their index, so it has to match the Curve enum:
    // cCranking is 0 and cRunning is 1.
    Curves->add(restCurve(cranking, offsetof(iac_config_t, crankingCurve), 250, 100, 1));
    Curves->add(restCurve(running, offsetof(iac_config_t, runningCurve), 200, 20, 0.1));

    // The settings apply while a mode is on.
    const fields::NamedField* const settings[] = {
        &fields::IacFullTravelSteps, &fields::IacSpeed,           &fields::IacIdleRpm,
        &fields::IacIdleMaxAperture, &fields::IacIdleMinAperture, &fields::IacAcIdleRpm,
        &fields::IacAcMaxAperture,   &fields::IacAcMinAperture,   &fields::IacMinApertureNotIdling,
        &fields::IacPidP,            &fields::IacPidI,            &fields::IacPidD};
    // Edits and fields are paired by position alone, so SpinEdits() and settings must keep the
    // same order and length. Index 5, for example, joins SE_ac_idle_speed to IacAcIdleRpm. A
    // longer list of edits would read past the end of settings.
    const std::vector<ui::SpinEdit*> edits = SpinEdits();
    for (size_t k = 0; k < edits.size(); ++k)
        Bind(edits[k], *settings[k]).EnabledWhen([this] { return iacOn(); });
    // The mode is item for item; a change reloads the form, the claims and the curves
    // following the new mode.
    Vet(Bind(SG_mode, fields::IacMode).ReloadAfter(), [this](int mode) { return vetMode(mode); });

    // The buttons exist only after this call; the bounds set below then replace the default
    // layout.
    CreateButtons(btAll, 0, 590);
    // From the left: OK, "Valores por Defecto", "Descartar Cambios", Cancel.
    SBAceptar->SetBounds(5, 590, 136, 28);
    SBResetMapa->SetBounds(146, 590, 160, 28);
    SBRestaurar->SetBounds(311, 590, 160, 28);
    SBCancelar->SetBounds(626, 590, 136, 28);

    AddSkinnedChart(GC_VBATCORRECTION, UD_VBATCORRECTION);
    AddSkinnedChart(GC_COOLANTTEMPERATURECORRECTION, UD_COOLANTTEMPERATURECORRECTION);

    // Kept last because it relies on the controls, curves and bindings made above.
    FormCreate();
}

// The base class finishes its own activation first, and the shading of both curves is then brought
// up to date.
void TFConfiguracionIAC::FormActivate(QObject* sender)
{
    ConfigForm::FormActivate(sender);
    Curves->shadeAll();
}

// The order here is the one the constructor pairs with its settings array, not the order on
// screen: the normal column comes complete before the air-conditioned one.
std::vector<ui::SpinEdit*> TFConfiguracionIAC::SpinEdits() const
{
    return {SE_full_travel_steps,        SE_speed,
            SE_normal_idle_speed,        SE_normal_idle_max_aperture,
            SE_normal_idle_min_aperture, SE_ac_idle_speed,
            SE_ac_idle_max_aperture,     SE_ac_idle_min_aperture,
            SE_min_position_not_idling,  SE_idle_pid_p_factor,
            SE_idle_pid_i_factor,        SE_idle_pid_d_factor};
}

void TFConfiguracionIAC::ResetEditors() { Curves->resetEditing(); }

void TFConfiguracionIAC::LoadControls()
{
    // Lives until the function returns, so it covers each control change made below.
    forms::LoadingScope loading(*this);
    // Taken from the stored mode rather than from the combo box, so a refused choice already
    // counts as off here.
    const bool on = iacOn();
    for (ui::Control* c : std::initializer_list<ui::Control*>{UD_VBATCORRECTION, SE_VBATCORRECTION,
                                                              UD_COOLANTTEMPERATURECORRECTION,
                                                              SE_COOLANTTEMPERATURECORRECTION})
        c->SetEnabled(on);
    GC_VBATCORRECTION->setEnabled(on);
    GC_COOLANTTEMPERATURECORRECTION->setEnabled(on);
    // Selection and balls are cleared right here, because ShowLiveValues returns early while the
    // mode is off and would leave a ball standing where it last was.
    if (!on) {
        Curves->deselect(cCranking);
        Curves->deselect(cRunning);
        Curves->shadeAll();
        Curves->hideBalls();
    }
    // Set on each load, so switching the mode back on also brings the balls back with the next
    // live values.
    BallsInUse = on;
    for (TGGraficoXYBMP* chart : {GC_VBATCORRECTION, GC_COOLANTTEMPERATURECORRECTION}) {
        chart->SetHabilitado(8, on);
        setSeriesColour(chart, on ? clBlack : clGray);
    }
    LoadBindings();
    // The curves load with the mode off too, so their stored points stay readable in grey.
    Curves->load(cCranking);
    Curves->load(cRunning);
}

// Any mode but the disabled one counts as on. The answer comes from Config, which makes it the
// common test for the bindings' EnabledWhen and for LoadControls.
bool TFConfiguracionIAC::iacOn() const { return fields::IacMode.Get(*Config) != IAC_MODE_DISABLED; }

// A mode the unit cannot have, or whose outputs other functions hold, is refused with
// an error and stored as off, never written first.
int TFConfiguracionIAC::vetMode(int chosen)
{
    int mode = chosen;
    // Without a Host the message is skipped, but the mode still falls back to disabled, so the
    // refusal does not depend on a dialog being possible.
    auto refuse = [&](const char* caption, const char* text) {
        if (Host)
            Host->ShowError(caption, text);
        mode = IAC_MODE_DISABLED;
    };
    // The tests form one chain, so at most one error appears, and an unsuitable model is reported
    // before any busy output. Disabled passes on each model, so the function can always be
    // switched off.
    if (!isIacModelCode(Configuration::ModelCode()) && chosen != IAC_MODE_DISABLED)
        refuse("Error: Imposible habilitar la función IAC en esta ECU",
               "Este modelo de VELKORAN no admite la función de control de ralentí (IAC) por valvula VAE o motor de "
               "paso.");
    else if (chosen == IAC_MODE_STEPPER && !iacStepperOutputsAvailable())
        refuse("Error: Imposible habilitar la función IAC con motor de paso",
               "Alguna o todas las salidas necesarias para el control del motor de paso (GB5, GB6, GC5 o GC6) están "
               "siendo utilizadas para otras funciones.");
    else if (chosen == IAC_MODE_SOLENOID && !iacValveOutputsAvailable())
        refuse("Error: Imposible habilitar la función IAC con válvula VAE",
               "Alguna o todas las salidas necesarias para el control de la válvula VAE (GB5 o GB6) están siendo "
               "utilizadas para otras funciones.");
    // This is the value that gets stored. Choosing the stepper while its outputs are taken returns
    // IAC_MODE_DISABLED; iacOn() is then false and the reload greys the settings.
    return mode;
}

// A cleared record: the bytes the form does not show go back to 0 as well.
void TFConfiguracionIAC::WriteDefaults()
{
    // The defaults are assembled in memory and handed over in a single call, so the mode, the
    // settings and both curves change together.
    iac_config_t rec{};
    Configuration::DefaultIacConfig(&rec);
    Config->SetIacConfig(&rec);
}

// Does nothing without a link or while the mode is off; balls already on screen are left to
// HideLiveValues and LoadControls.
void TFConfiguracionIAC::ShowLiveValues()
{
    FormLink* comm = Comm();
    if (!comm || !BallsInUse)
        return;
    // Both curves run over coolant temperature, so a single reading places both balls and they
    // cannot disagree.
    const int coolant = comm->liveRaw(livewords::Id::CoolantTemperature);
    Curves->placeBall(cCranking, coolant, coolant);
    Curves->placeBall(cRunning, coolant, coolant);
    Curves->showBalls();
}

void TFConfiguracionIAC::HideLiveValues() { Curves->hideBalls(); }
