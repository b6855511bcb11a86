#include "forms/strategies/Uconfiguracioncontrolesnitro.h"

#include <algorithm>

#include "components/GEdit.h"
#include "config/Configuration.h"
#include "config/Image.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/Forms.h"
#include "forms/common/Scale.h"
#include "forms/strategies/DragRacing.h"

namespace nitro {

namespace {
int toByte(int v) { return std::clamp(v, 0, 255); }
} // namespace

int rpmSteps(int rpm) { return toByte(fields::NitroRpmLow.Count(rpm)); }
int mapSteps(double bar) { return toByte(fields::NitroMapLow.Count(bar)); }
int tpsSteps(double tps) { return toByte(fields::NitroTpsLow.Count(tps)); }
int waitSteps(double seconds) { return toByte(fields::NitroWait.Count(seconds)); }
int timeoutSteps(double seconds) { return toByte(fields::NitroTimeout.Count(seconds)); }

void setLow(uint8_t& low, uint8_t& high, int value)
{
    low = uint8_t(toByte(value));
    if (high <= low + 5)
        high = uint8_t(toByte(low + 5));
}

void setHigh(uint8_t& low, uint8_t& high, int value)
{
    high = uint8_t(toByte(value));
    // Below 5 steps the low end cannot stay 5 below: it goes to 0.
    if (low + 5 >= high)
        low = uint8_t(std::max(high - 5, 0));
}

void chooseOutput(nitro_config_t& r, int n)
{
    if (r.nitro_output == 0 && n != 0) {
        if (r.nitro_rpm_lo == 0) {
            r.nitro_rpm_lo = 50;
            r.nitro_rpm_hi = 120;
        }
        if (r.nitro_map_lo == 0) {
            r.nitro_map_lo = 15;
            r.nitro_map_hi = 100;
        }
        if (r.nitro_tps_lo == 0) {
            r.nitro_tps_lo = 75;
            r.nitro_tps_hi = 100;
        }
    }
    r.nitro_output = uint8_t(n);
}

} // namespace nitro

namespace {

using namespace drag;

forms::FrameSettings settings()
{
    return {.station = forms::FrameStation::Ecu,
            .refreshWhileActive = forms::RefreshWhileActive::Reload,
            .closing = forms::ClosingStyle::Direct};
}

template <typename S>
S* spin(QWidget* parent, const char* name, int x, int y, int w, double min, double max, double step, double value,
        int decimals = 0)
{
    S* e;
    if constexpr (std::is_same_v<S, ui::FloatSpinEdit>) {
        e = forms::floatSpinEdit(parent, name, x, y, w, 24, min, max, step, decimals);
        e->SetValue(value);
    } else {
        e = forms::spinEdit(parent, name, x, y, w, 24, int(min), int(max), int(step));
        e->SetValue(int(value));
    }
    // A reload on every keystroke would fight the user's typing: the value counts once
    // it is entered.
    e->setKeyboardTracking(false);
    return e;
}

// A window's group with its two boxes' captions; each caption goes off with its box.
struct WindowGroup {
    ui::GroupBox* box;
    ui::Label* low;
    ui::Label* high;
};

WindowGroup windowGroup(QWidget* parent, const QString& caption, int x, int y)
{
    ui::GroupBox* g = forms::groupBox(parent, QString(), caption, x, y, 120, 96);
    return {g, forms::label(g, "Mínimo", 4, 24, 50, 24, true), forms::label(g, "Máximo", 4, 58, 50, 24, true)};
}

} // namespace

TFConfiguracionControlesNitro::TFConfiguracionControlesNitro() : ConfigForm("FConfiguracionControlesNitro", settings())
{
    SetCaption("Nitro");
    SetClientSize(771, 286);
    Position = ui::FormPosition::ScreenCenter;
    setFixedSize(771, 286);
    GBNitroControl = forms::groupBox(this, "GBNitroControl", "Nitro", 6, 4, 759, 236);
    QWidget* g = GBNitroControl;

    forms::label(g, "Entrada Activación:", 8, 22, 150, 30, true);
    CB_NITRO_inputSelector = new ui::ComboBox(g, {"Desabilitado", "Entrada A7 DOVOZ Negro"});
    CB_NITRO_inputSelector->setObjectName("CB_NITRO_inputSelector");
    CB_NITRO_inputSelector->SetBounds(160, 25, 212, 24);
    ui::Label* caption = forms::label(g, "Compensación Combustible [%]", 8, 58, 150, 36, true);
    SS_NITRO_fuelCompensation = slider(g, "SS_NITRO_fuelCompensation", 160, 65, 140, 22, -100, 100, 5, 0);
    GE_NITRO_fuelCompensation = display(g, "GE_NITRO_fuelCompensation", 306, 65, 66, 6, 1);
    SS_NITRO_fuelCompensation->SetCompanions({caption, GE_NITRO_fuelCompensation});
    forms::label(g, "Salida de Control Electroválvula de Nitro", 8, 96, 150, 36, true);
    CB_nitro_output = forms::comboBox(g, "CB_nitro_output", 160, 102, 212, 24);
    caption = forms::label(g, "Tiempo de espera antes de Activar (0 indica activación inmediata) [s]", 8, 134, 270,
                           40, true);
    SE_time_to_wait_before_activation =
        spin<ui::FloatSpinEdit>(g, "SE_time_to_wait_before_activation", 288, 142, 84, 0, 5, 0.02, 0, 2);
    SE_time_to_wait_before_activation->SetCompanions({caption});
    caption = forms::label(g, "Tiempo Máximo con Nitro Activado (0 indica sin limite) [s]", 8, 182, 270, 40, true);
    SE_time_out_once_activated =
        spin<ui::FloatSpinEdit>(g, "SE_time_out_once_activated", 288, 190, 84, 0, 25, 0.2, 0, 1);
    SE_time_out_once_activated->SetCompanions({caption});

    RG_NITRO_advanceMode = advanceModeGroup(g, "RG_NITRO_advanceMode", "Modo de ajuste de Avance", 392, 20, 360, 50);
    caption = forms::label(g, "Avance [°]", 392, 72, 110, 30, true);
    SS_NITRO_advanceLimit = slider(g, "SS_NITRO_advanceLimit", 504, 76, 176, 22, -80, 100, 1, 0);
    GE_NITRO_advanceLimit = display(g, "GE_NITRO_advanceLimit", 686, 76, 66, 6, 1);
    SS_NITRO_advanceLimit->SetCompanions({caption, GE_NITRO_advanceLimit});

    const WindowGroup rpm = windowGroup(g, "Rango RPM", 390, 130);
    SE_nitro_rpm_lo = spin<ui::SpinEdit>(rpm.box, "SE_nitro_rpm_lo", 56, 24, 60, 0, 12500, 100, 5000);
    SE_nitro_rpm_hi = spin<ui::SpinEdit>(rpm.box, "SE_nitro_rpm_hi", 56, 58, 60, 0, 12500, 100, 8000);
    const WindowGroup map = windowGroup(g, "Rango MAP", 512, 130);
    SE_nitro_map_lo = spin<ui::FloatSpinEdit>(map.box, "SE_nitro_map_lo", 56, 24, 60, -1, 4, 0.1, 1.2, 2);
    SE_nitro_map_hi = spin<ui::FloatSpinEdit>(map.box, "SE_nitro_map_hi", 56, 58, 60, -1, 4, 0.1, 3.2, 2);
    const WindowGroup tps = windowGroup(g, "Rango TPS", 634, 130);
    SE_nitro_tps_lo = spin<ui::SpinEdit>(tps.box, "SE_nitro_tps_lo", 56, 24, 60, 0, 250, 1, 80);
    SE_nitro_tps_hi = spin<ui::SpinEdit>(tps.box, "SE_nitro_tps_hi", 56, 58, 60, 0, 250, 1, 100);
    SE_nitro_rpm_lo->SetCompanions({rpm.low});
    SE_nitro_rpm_hi->SetCompanions({rpm.high});
    SE_nitro_map_lo->SetCompanions({map.low});
    SE_nitro_map_hi->SetCompanions({map.high});
    SE_nitro_tps_lo->SetCompanions({tps.low});
    SE_nitro_tps_hi->SetCompanions({tps.high});

    CreateButtons(btOk, 8, 250, 96, 28);
    CreateButtons(btCancel, 771 - 8 - 96, 250, 96, 28);

    // Either of these switches the rest of the form on: the form loads again after each.
    // Any input stored shows as the one offered.
    input_ = &Bind(CB_NITRO_inputSelector, fields::NitroInput)
                  .Through([](int code) { return code != 0 ? 1 : 0; }, [](int item) { return item > 0 ? 7 : 0; })
                  .ReloadAfter()
                  .OnRefused(forms::RefusedEdit::ReloadForm);
    // Its choices follow the claims (BuildOutputChoices).
    output_ = &Bind(CB_nitro_output, fields::NitroOutput)
                   .Unmatched(0)
                   .ReloadAfter()
                   .OnRefused(forms::RefusedEdit::ReloadForm);
    OnFirstChoice(*output_, [this](int n) {
        // A first output seeds every window whose low end is 0, in the
        // same write of the record.
        nitro_config_t r{};
        Config->GetNitroConfig(&r);
        nitro::chooseOutput(r, n);
        using namespace fields;
        setTogether(*Config, {{NitroOutput, r.nitro_output},
                              {NitroRpmLow, r.nitro_rpm_lo},
                              {NitroRpmHigh, r.nitro_rpm_hi},
                              {NitroMapLow, r.nitro_map_lo},
                              {NitroMapHigh, r.nitro_map_hi},
                              {NitroTpsLow, r.nitro_tps_lo},
                              {NitroTpsHigh, r.nitro_tps_hi}});
    });
    // What is enabled and offered follows the input, the output and the advance mode:
    // the form loads again after each write.
    // Without input and output they keep the blanks the load gives them.
    const auto used = [this] {
        return fields::NitroInput.Get(*Config) != 0 || fields::NitroOutput.Get(*Config) != 0;
    };
    fuel_ = &Bind(SS_NITRO_fuelCompensation, fields::NitroFuelCompensation)
                 .Show(GE_NITRO_fuelCompensation, false)
                 .ReloadAfter()
                 .LoadedWhen(used);
    mode_ = &Bind(RG_NITRO_advanceMode, fields::NitroAdvanceMode).ReloadAfter().LoadedWhen(used);
    advance_ = &Bind(SS_NITRO_advanceLimit, fields::NitroAdvance)
                    .Show(GE_NITRO_advanceLimit, false)
                    .ReloadAfter()
                    .LoadedWhen([this, used] {
                        AdvanceRange r;
                        return used() && advanceRange(fields::NitroAdvanceMode.Get(*Config), r);
                    });
    bindWindow(SE_nitro_rpm_lo, SE_nitro_rpm_hi, fields::NitroRpmLow, fields::NitroRpmHigh);
    bindWindow(SE_nitro_map_lo, SE_nitro_map_hi, fields::NitroMapLow, fields::NitroMapHigh);
    bindWindow(SE_nitro_tps_lo, SE_nitro_tps_hi, fields::NitroTpsLow, fields::NitroTpsHigh);
    const auto solenoid = [this] { return fields::NitroOutput.Get(*Config) != 0; };
    windows_.push_back(&Bind(SE_time_to_wait_before_activation, fields::NitroWait).ReloadAfter());
    // The longest activation changes nothing else on the form.
    windows_.push_back(&Bind(SE_time_out_once_activated, fields::NitroTimeout));
    // Greyed too, the boxes show what the record holds.
    for (forms::Binding* b : windows_) {
        b->enabledWhen = solenoid;
        b->refused = forms::RefusedEdit::ReloadForm;
    }

    FormCreate();
}

template <class C>
void TFConfiguracionControlesNitro::bindWindow(C* low, C* high, const fields::NamedField& lowField,
                                              const fields::NamedField& highField)
{
    // The other end of a window keeps 5 steps away, within a byte.
    auto keep = [this, lowField, highField](bool lowMoved) {
        uint8_t lo = uint8_t(lowField.Get(*Config)), hi = uint8_t(highField.Get(*Config));
        if (lowMoved)
            nitro::setLow(lo, hi, lo);
        else
            nitro::setHigh(lo, hi, hi);
        fields::setTogether(*Config, {{lowField, lo}, {highField, hi}});
    };
    windows_.push_back(&Bind(low, lowField).After([keep] { keep(true); }).ReloadAfter());
    windows_.push_back(&Bind(high, highField).After([keep] { keep(false); }).ReloadAfter());
}

void TFConfiguracionControlesNitro::BuildOutputChoices()
{
    Config->RebuildOutputAssignments();
    buildOutputSequences(1, nitroOutputs, kOutputNitro, 16, 19);
    fillOutputCombo(CB_nitro_output, nitroOutputs);
    output_->Runs(nitroOutputs);
}

void TFConfiguracionControlesNitro::LoadControls()
{
    forms::LoadingScope loading(*this);
    BuildOutputChoices();
    nitro_config_t r{};
    const bool intact = Config->GetNitroConfig(&r);
    const int item = itemOfOutputNumber(nitroOutputs, r.nitro_output);
    // An output the list does not offer is not the solenoid's any more.
    const bool changed = item == 0 && r.nitro_output != 0;
    if (changed)
        r.nitro_output = 0;
    // The load's repair of the record, a rule of its own: written back when the output
    // changes or a check failed (then as it read: zeros, or both times 0), never
    // otherwise, or every reload after a download would send it.  A damaged record waits
    // while the unit refuses edits, or each refusal's reload would ask again.
    if (changed || (!intact && editAllowedStation0))
        Config->SetNitroConfig(&r);
    LoadBinding(*input_);
    LoadBinding(*output_);
    for (const forms::Binding* b : windows_)
        LoadBinding(*b);
    const bool input = fields::NitroInput.Get(*Config) != 0;
    if (!input && r.nitro_output == 0) {
        SS_NITRO_fuelCompensation->SetValue(SS_NITRO_fuelCompensation->MinValue());
        SS_NITRO_advanceLimit->SetValue(SS_NITRO_advanceLimit->MinValue());
        SS_NITRO_fuelCompensation->SetEnabled(false);
        SS_NITRO_advanceLimit->SetEnabled(false);
        RG_NITRO_advanceMode->SetEnabled(false);
        showBlank(GE_NITRO_fuelCompensation);
        showBlank(GE_NITRO_advanceLimit);
        return;
    }
    SS_NITRO_fuelCompensation->SetEnabled(true);
    RG_NITRO_advanceMode->SetEnabled(true);
    LoadBinding(*mode_);
    LoadBinding(*fuel_);
    loadAdvance(*this, *advance_, fields::NitroAdvanceMode.Get(*Config));
}

static const FormRegistration registration("FConfiguracionControlesNitro", &FConfiguracionControlesNitro,
                                           [] { return new TFConfiguracionControlesNitro; });
