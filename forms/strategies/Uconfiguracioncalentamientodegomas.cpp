/*
 * Builds and runs the settings window for burnout: one group for the launch limiter while burnout
 * is on, one for the burnout mode itself. The constructor creates the controls and ties each
 * setting to a named field of the configuration; an edit writes its field and then loads its group
 * again, or the entire form when the burnout input changes. Each load reads the packed words of
 * its group and either blanks the group or fills it. The second case needs both a launch input and
 * a burnout input. Sliders whose range depends on other settings are loaded last, once those
 * settings are known.
 */
#include "forms/strategies/Uconfiguracioncalentamientodegomas.h"

#include "components/GEdit.h"
#include "config/Configuration.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/Forms.h"
#include "forms/strategies/DragRacing.h"

namespace burnout {

// Turns the position in the input list into the stored code: item 2 gives 11, for example. A
// position outside 0 to 3, such as the -1 of an empty selection, gives 0, the disabled choice.
int inputCodeOfItem(int item)
{
    static constexpr int codes[] = {0, 4, 11, 12};
    return item >= 0 && item <= 3 ? codes[item] : 0;
}

// The reverse direction, but more tolerant: any nonzero code other than 11 and 12 shows as item 1.
// The pair is therefore not a strict round trip, since a stored 7 shows item 1 and picking item 1
// stores 4.
int itemOfInputCode(int code)
{
    if (code == 0)
        return 0;
    return code == 12 ? 3 : code == 11 ? 2 : 1;
}

} // namespace burnout

namespace {

using namespace drag;
using namespace burnout;

forms::FrameSettings settings()
{
    // With Reload the form is loaded again while it is active, so the load methods must be able to
    // run repeatedly and set the controls for both the on and the off state.
    return {.station = forms::FrameStation::Ecu,
            .refreshWhileActive = forms::RefreshWhileActive::Reload,
            .closing = forms::ClosingStyle::Direct};
}

// Returns the raw unsigned bits, which suits the input code and the modes. The speeds go through
// get12 below, which applies the 12-bit sign.
unsigned get(uint64_t bits, Bits b) { return field(bits, b.shift, b.width); }
int get12(uint64_t bits, Bits b) { return signed12(get(bits, b)); }

void showEmpty(TspSkinGEdit* d) { d->SetVariable(L""); }

} // namespace

TFConfiguracionCalentamientoDeGomas::TFConfiguracionCalentamientoDeGomas()
    : ConfigForm("FConfiguracionCalentamientoDeGomas", settings())
{
    SetCaption("Configuración Calentamiento de Gomas (Burnout)");
    SetClientSize(766, 430);
    Position = ui::FormPosition::ScreenCenter;
    setFixedSize(766, 430);
    // The order of these texts must match the table in inputCodeOfItem: the four items store 0, 4,
    // 11 and 12. Inserting or moving a text without the table would store the wrong code.
    CB_BURNOUT_inputSelector = new ui::ComboBox(
        this, {"Burnout Desabilitado", "Habilita Burnout en Sensor 4 (Pin A4 DOVOZ GRIS)",
               "Habilita Burnout con tecla del medio en RAN150, Solo una vez",
               "Habilita Burnout con tecla del medio en RAN150, Fijo, desabilita con misma tecla"});
    CB_BURNOUT_inputSelector->setObjectName("CB_BURNOUT_inputSelector");
    CB_BURNOUT_inputSelector->SetBounds(8, 8, 750, 26);

    // Both groups: speeds on the left, the advance and fuel corrections on the right.
    const RowColumn left{8, 150, 160, 134, 300, 72}, right{382, 172, 560, 130, 696, 52};
    GBLaunchControl = forms::groupBox(this, "GBLaunchControl", "Largador (Burnout)", 6, 40, 754, 156);
    // Creates the sliders and displays and stores them through the member addresses, so it has to
    // run before the bindings use those members. Speed sliders count in tens of RPM: the range 50
    // to 1200 means 500 to 12000 RPM.
    buildRows(GBLaunchControl, left,
              {{"Activar a [RPM]", "LAUNCH_rpmLimit", &SS_LAUNCH_rpmLimit, &GE_LAUNCH_rpmLimit, 22, 50, 1200, 5, 1000},
               {"Compensación Gradual Hasta [RPM]", "launchInBurnoutControlRPMGradualInterventionLimit",
                &SS_launchInBurnoutControlRPMGradualInterventionLimit,
                &GE_launchInBurnoutControlRPMGradualInterventionLimit, 62, 50, 1200, 5, 1000},
               {"Corte [RPM]", "LAUNCH_rpmCut", &SS_LAUNCH_rpmCut, &GE_LAUNCH_rpmCut, 102, 50, 1200, 5, 1000}});
    RG_LAUNCH_advanceMode =
        advanceModeGroup(GBLaunchControl, "RG_LAUNCH_advanceMode", "Modo de ajsute de Avance", 382, 20, 362, 50);
    buildRows(GBLaunchControl, right,
              {{"Avance [°]", "LAUNCH_advanceLimit", &SS_LAUNCH_advanceLimit, &GE_LAUNCH_advanceLimit, 74, -80, 100, 1,
                0, 6, 1},
               {"Compensación Combustible [%]", "LAUNCH_fuelCompensation", &SS_LAUNCH_fuelCompensation,
                &GE_LAUNCH_fuelCompensation, 112, -100, 100, 5, 0, 6, 1}});

    spSkinGroupBox1 = forms::groupBox(this, "spSkinGroupBox1", "Modo Burnout", 6, 200, 754, 186);
    ui::Label* outputCaption = forms::label(spSkinGroupBox1, "Salida Testigo Burnout", 8, 22, 150, 36, true);
    CB_BURNOUT_outputMode = forms::comboBox(spSkinGroupBox1, "CB_BURNOUT_outputMode", 160, 28, 212, 24);
    CB_BURNOUT_outputMode->SetCompanions({outputCaption});
    buildRows(
        spSkinGroupBox1, left,
        {{"Activar a [RPM]", "BURNOUT_rpmStart", &SS_BURNOUT_rpmStart, &GE_BURNOUT_rpmStart, 62, 50, 1200, 5, 1000},
         {"Compensación Gradual Hasta [RPM]", "burnoutControlRPMGradualInterventionLimit",
          &SS_burnoutControlRPMGradualInterventionLimit, &GE_burnoutControlRPMGradualInterventionLimit, 102, 50, 1200,
          5, 1000},
         {"Corte Maximo [RPM]", "BURNOUT_rpmEnd", &SS_BURNOUT_rpmEnd, &GE_BURNOUT_rpmEnd, 142, 50, 1200, 5, 1000}});
    RG_BURNOUT_advanceMode =
        advanceModeGroup(spSkinGroupBox1, "RG_BURNOUT_advanceMode", "Modo de ajsute de Avance", 382, 20, 362, 50);
    buildRows(spSkinGroupBox1, right,
              {{"Avance [°]", "BURNOUT_advanceLimit", &SS_BURNOUT_advanceLimit, &GE_BURNOUT_advanceLimit, 74, -80, 100,
                1, 0, 6, 1},
               {"Compensación Combustible [%]", "BURNOUT_fuelCompensation", &SS_BURNOUT_fuelCompensation,
                &GE_BURNOUT_fuelCompensation, 112, -100, 100, 5, 0, 6, 1}});

    CreateButtons(btOk, 8, 394, 96, 28);
    // Placed from the right edge: 766 - 8 - 96 = 662, leaving the same 8 pixel margin as the OK
    // button has on the left.
    CreateButtons(btCancel, 766 - 8 - 96, 394, 96, 28);

    using TF = TFConfiguracionCalentamientoDeGomas;
    // Both groups follow the input, so the form loads again after it.  Without a launch
    // input it is off and shows "Burnout Desabilitado", whatever code is stored.
    burnoutInput_ = &Bind(CB_BURNOUT_inputSelector, fields::BurnoutInput)
                         .Through(&itemOfInputCode, &inputCodeOfItem)
                         .ReloadAfter()
                         .OnRefused(forms::RefusedEdit::ReloadForm)
                         .EnabledWhen([this] { return fields::LaunchInput.Get(*Config) != 0; })
                         .RestsAt(0);
    // Each write loads its group again: the gradual limit's window and the advance's
    // range follow these.
    // Without the launch input or a burnout input they keep the blanks the loads give them.
    const auto burnoutOn = [this] {
        // Reads the configuration, not the controls, so the answer does not depend on which
        // controls have been loaded so far. It is the exact opposite of the early exit test in
        // both load methods; change all three together.
        return fields::LaunchInput.Get(*Config) != 0 && get(readWords(*Config, fields::BurnoutWords), kInput) != 0;
    };
    // Binds one control to its field and adds the binding to the list its group's load walks
    // through. Items load in the order they are added here. The control parameter is generic
    // because sliders, radio groups and the output combo all pass through it.
    auto group = [this, burnoutOn](std::vector<forms::Binding*>& list, void (TF::*load)(),
                                   auto* control, const fields::NamedField& field) {
        auto* b = &Bind(control, field).After([this, load] { (this->*load)(); });
        b->OnRefused(forms::RefusedEdit::ReloadForm).LoadedWhen(burnoutOn);
        list.push_back(b);
        return b;
    };
    auto* start = group(burnout_, &TF::LoadBurnoutControls, SS_BURNOUT_rpmStart, fields::BurnoutRpmStart);
    start->Show(GE_BURNOUT_rpmStart);
    auto* end = group(burnout_, &TF::LoadBurnoutControls, SS_BURNOUT_rpmEnd, fields::BurnoutRpmEnd);
    end->Show(GE_BURNOUT_rpmEnd);
    // The end stays at least 200 RPM above the start, the cut above the activation speed.
    KeepApart(*start, *end, 20);
    group(burnout_, &TF::LoadBurnoutControls, SS_BURNOUT_fuelCompensation, fields::BurnoutFuelCompensation)
        ->Show(GE_BURNOUT_fuelCompensation, false);
    group(burnout_, &TF::LoadBurnoutControls, RG_BURNOUT_advanceMode, fields::BurnoutAdvanceMode);
    // Its choices follow the claims (BuildOutputChoices); a stored output they do not
    // offer shows "Sin Usar".
    warningLight_ = group(burnout_, &TF::LoadBurnoutControls, CB_BURNOUT_outputMode, fields::BurnoutWarningLight);
    warningLight_->Unmatched(0);
    // Its range follows the mode: loaded on its own.
    burnoutAdvance_ = bindAdvance(*this, SS_BURNOUT_advanceLimit, GE_BURNOUT_advanceLimit, fields::BurnoutAdvance,
                                  fields::BurnoutAdvanceMode, burnoutOn, [this] { LoadBurnoutControls(); });
    auto* limit =
        group(launch_, &TF::LoadLaunchInBurnoutControls, SS_LAUNCH_rpmLimit, fields::BurnoutLaunchRpmLimit);
    limit->Show(GE_LAUNCH_rpmLimit);
    auto* cut = group(launch_, &TF::LoadLaunchInBurnoutControls, SS_LAUNCH_rpmCut, fields::BurnoutLaunchRpmCut);
    cut->Show(GE_LAUNCH_rpmCut);
    // The same gap as for the burnout pair: with the activation at 300 counts (3000 RPM), the cut
    // is held at 320 (3200 RPM) or more.
    KeepApart(*limit, *cut, 20);
    group(launch_, &TF::LoadLaunchInBurnoutControls, SS_LAUNCH_fuelCompensation, fields::BurnoutLaunchFuelCompensation)
        ->Show(GE_LAUNCH_fuelCompensation, false);
    group(launch_, &TF::LoadLaunchInBurnoutControls, RG_LAUNCH_advanceMode, fields::BurnoutLaunchAdvanceMode);
    // Its range follows the mode: loaded on its own.
    launchAdvance_ = bindAdvance(*this, SS_LAUNCH_advanceLimit, GE_LAUNCH_advanceLimit, fields::BurnoutLaunchAdvance,
                                 fields::BurnoutLaunchAdvanceMode, burnoutOn, [this] { LoadLaunchInBurnoutControls(); });
    // Their ranges follow the windows; the loads place them.
    // Not set (0), they show their window's middle.
    launchGradual_ = &Bind(SS_launchInBurnoutControlRPMGradualInterventionLimit, fields::LaunchInBurnoutGradualLimit)
                          .Show(GE_launchInBurnoutControlRPMGradualInterventionLimit)
                          .LoadedWhen([this, burnoutOn] {
                              return burnoutOn() && fields::LaunchInBurnoutGradualLimit.Get(*Config) != 0;
                          });
    burnoutGradual_ = &Bind(SS_burnoutControlRPMGradualInterventionLimit, fields::BurnoutGradualLimit)
                           .Show(GE_burnoutControlRPMGradualInterventionLimit)
                           .LoadedWhen([this, burnoutOn] {
                               return burnoutOn() && fields::BurnoutGradualLimit.Get(*Config) != 0;
                           });

    // Comes last because the load methods dereference the binding pointers set above; no load may
    // run before they are all assigned.
    FormCreate();
}

void TFConfiguracionCalentamientoDeGomas::LoadControls()
{
    LoadBurnoutControls();
    LoadLaunchInBurnoutControls();
}

// Rebuilds the list of outputs the warning light may use, then gives the same list to the combo
// and to its binding. The list must be filled first, and both must receive the same one, because
// the binding relates a combo position to an output through it.
void TFConfiguracionCalentamientoDeGomas::BuildOutputChoices()
{
    Config->RebuildOutputAssignments();
    buildOutputSequences(1, warningLightOutputs, kOutputBurnout2, 0, 30);
    fillOutputCombo(CB_BURNOUT_outputMode, warningLightOutputs);
    warningLight_->Runs(warningLightOutputs);
}

void TFConfiguracionCalentamientoDeGomas::LoadBurnoutControls()
{
    // Lives until the function returns, so it covers the early exit as well as the full load.
    forms::LoadingScope loading(*this);
    // Must precede the loop over burnout_, which loads the warning light's combo and needs the
    // current choices.
    BuildOutputChoices();
    const uint64_t w = readWords(*Config, fields::BurnoutWords);
    const bool launchInput = fields::LaunchInput.Get(*Config) != 0;
    // Loaded before the early exit, so the selector is also refreshed when the group is off. It is
    // the control that turns the group on, and is not among those disabled below.
    LoadBinding(*burnoutInput_);
    ui::Control* editors[] = {SS_BURNOUT_advanceLimit, SS_BURNOUT_rpmStart, SS_BURNOUT_fuelCompensation,
                              CB_BURNOUT_outputMode, SS_BURNOUT_rpmEnd};
    TspSkinGEdit* displays[] = {GE_BURNOUT_advanceLimit, GE_BURNOUT_rpmStart, GE_BURNOUT_fuelCompensation,
                                GE_BURNOUT_rpmEnd};
    if (!launchInput || get(w, kInput) == 0) {
        for (ui::Control* c : editors)
            c->SetEnabled(false);
        for (TspSkinGEdit* d : displays)
            showEmpty(d);
        for (ui::Slider* s : {SS_BURNOUT_advanceLimit, SS_BURNOUT_rpmStart, SS_BURNOUT_fuelCompensation,
                              SS_BURNOUT_rpmEnd})
            s->SetValue(0);
        CB_BURNOUT_outputMode->SetItemIndex(0);
        RG_BURNOUT_advanceMode->SetEnabled(false);
        RG_BURNOUT_advanceMode->SetItemIndex(3);
        SS_burnoutControlRPMGradualInterventionLimit->SetEnabled(false);
        showBlank(GE_burnoutControlRPMGradualInterventionLimit);
        return;
    }
    // Stored in tens of RPM, hence the factor 10 below: 300 and 600 give the gradual limit a
    // window from 3000 to 6000 RPM.
    const int a = get12(w, kStart), e = get12(w, kEnd);
    for (ui::Control* c : editors)
        c->SetEnabled(true);
    RG_BURNOUT_advanceMode->SetEnabled(true);
    for (const forms::Binding* b : burnout_)
        LoadBinding(*b);
    // The mode comes from the words read at the top, so the advance slider's range matches the
    // mode just loaded into the radio group.
    loadAdvance(*this, *burnoutAdvance_, int(get(w, kMode)));
    loadGradualLimit(*this, *burnoutGradual_, a * 10, e * 10);
}

void TFConfiguracionCalentamientoDeGomas::LoadLaunchInBurnoutControls()
{
    forms::LoadingScope loading(*this);
    const uint64_t burnoutWords = readWords(*Config, fields::BurnoutWords);
    const uint64_t w = readWords(*Config, fields::BurnoutLaunchWords);
    const bool launchInput = fields::LaunchInput.Get(*Config) != 0;
    // The input code is held in the burnout words, not in the launch words, which is why this
    // method reads both. One selector thus switches both groups.
    if (!launchInput || get(burnoutWords, kInput) == 0) {
        // The speeds rest at the slider's lower end because 0 lies outside their range. For the
        // fuel and advance sliders 0 is a valid, neutral position.
        SS_LAUNCH_rpmLimit->SetValue(SS_LAUNCH_rpmLimit->MinValue());
        SS_LAUNCH_rpmCut->SetValue(SS_LAUNCH_rpmCut->MinValue());
        SS_LAUNCH_fuelCompensation->SetValue(0);
        SS_LAUNCH_advanceLimit->SetValue(0);
        for (ui::Slider* s : {SS_LAUNCH_rpmLimit, SS_LAUNCH_rpmCut, SS_LAUNCH_fuelCompensation, SS_LAUNCH_advanceLimit})
            s->SetEnabled(false);
        for (TspSkinGEdit* d : {GE_LAUNCH_advanceLimit, GE_LAUNCH_fuelCompensation, GE_LAUNCH_rpmLimit, GE_LAUNCH_rpmCut})
            showBlank(d);
        RG_LAUNCH_advanceMode->SetEnabled(false);
        RG_LAUNCH_advanceMode->SetItemIndex(3);
        SS_launchInBurnoutControlRPMGradualInterventionLimit->SetEnabled(false);
        showBlank(GE_launchInBurnoutControlRPMGradualInterventionLimit);
        return;
    }
    const int l = get12(w, kLaunchLimit), c = get12(w, kLaunchCut);
    for (forms::Binding* b : launch_) {
        // The binding holds its control as a variant of pointer types, so the visit is needed to
        // reach SetEnabled. This undoes the disabling done by the early exit for the controls in
        // the list.
        std::visit([](auto* x) { x->SetEnabled(true); }, b->control);
        LoadBinding(*b);
    }
    loadAdvance(*this, *launchAdvance_, int(get(w, kLaunchMode)));
    loadGradualLimit(*this, *launchGradual_, l * 10, c * 10);
}

// Registers the form during static initialisation, without a call from this code. The lambda
// delays building the window until it is invoked.
static const FormRegistration registration("FConfiguracionCalentamientoDeGomas", &FConfiguracionCalentamientoDeGomas,
                                           [] { return new TFConfiguracionCalentamientoDeGomas; });
