/*
 * Builds a settings form from Qt-based controls and ties each to a named field of the shared
 * configuration. The constructor makes the controls and their bindings, and LoadControls then
 * reads the configuration and decides which of them are enabled, blank or filled. Most edits go
 * back through a binding; those of the general controls load the form again, because the switch
 * and the modes decide what else is usable. The advance treatment takes its own path through a
 * click handler, since one radio item stands for two fields. The conditions given to the bindings
 * repeat the branches of LoadControls, so the two must change together.
 */
#include "forms/strategies/Uconfiguracioncontrolespowershiftnitro.h"

#include <QString>

#include "components/GEdit.h"
#include "config/Configuration.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/Forms.h"
#include "forms/common/Scale.h"
#include "forms/strategies/DragRacing.h"

namespace powershift {

// Items 1 to 4 store modes 0 to 3 with the cut off, so item 2 stores mode 1. Item 0 stores mode 3
// with the cut on, the same mode as item 4; only the cut field tells these two apart.
void setAdvanceItem(Configuration& c, int item)
{
    // Both fields go in one call, as either one alone would describe a different item: mode 3
    // without its cut reads back as item 4.
    fields::setTogether(c, {{fields::PowerShiftAdvanceMode, item == 0 ? 3 : item - 1},
                            {fields::PowerShiftIgnitionCut, item == 0 ? 1 : 0}});
}

// Inverse of setAdvanceItem. The cut is tested first and wins over whatever mode is stored: cut 1
// with mode 3 gives 0, cut 0 with mode 3 gives 4.
int advanceItemOf(const Configuration& c)
{
    return fields::PowerShiftIgnitionCut.Get(c) ? 0 : fields::PowerShiftAdvanceMode.Get(c) + 1;
}

// Indexes are zero-based. Only 4 maps past itself, to 6; 5 and 6 return themselves, which bindGear
// takes to mean that nothing follows them.
int lastGearWritten(int n) { return n == 4 ? 6 : n; }

// The range is meaningful only when the result is true; with the ignition cut it is left
// untouched.
bool advanceRangeOf(const Configuration& c, drag::AdvanceRange& range)
{
    // Item less 1 is the stored mode again, so item 3 asks for the range of mode 2. The test for 0
    // comes first and keeps -1 from being passed on as a mode.
    const int item = advanceItemOf(c);
    return item != 0 && drag::advanceRange(item - 1, range);
}

} // namespace powershift

namespace {

using namespace drag;
using namespace powershift;

forms::FrameSettings settings()
{
    return {.station = forms::FrameStation::Ecu,
            .refreshWhileActive = forms::RefreshWhileActive::Reload,
            .closing = forms::ClosingStyle::Direct};
}

// Index n is gear n + 1 here and in every per-gear array. The text serves twice, as the group's
// title and inside the caption of the minimum time.
const char* const kGearCaptions[kGears] = {"Primera", "Segunda", "Tercera", "Cuarta", "Quinta", "Sexta", "Séptima"};
const char* const kGroupNames[kGears] = {"GB_GEAR_12",      "GB_GEAR_23",      "spSkinGroupBox2", "spSkinGroupBox3",
                                         "spSkinGroupBox4", "spSkinGroupBox5", "spSkinGroupBox6"};

// The caption above the box goes off with it.
template <typename S>
S* gearSpin(QWidget* parent, const QString& name, int y, double min, double max, double step, int decimals,
            ui::Label* caption)
{
    S* e;
    // The choice is made at compile time because the two builders return different pointer types;
    // an ordinary if would not compile. The integer box drops any fraction of its limits and step.
    if constexpr (std::is_same_v<S, ui::FloatSpinEdit>)
        e = forms::floatSpinEdit(parent, name, 8, y, 84, 22, min, max, step, decimals);
    else
        e = forms::spinEdit(parent, name, 8, y, 84, 22, int(min), int(max), int(step));
    // One write per entered value, not one per keystroke.
    e->setKeyboardTracking(false);
    e->SetCompanions({caption});
    return e;
}

} // namespace

TFConfiguracionControlesPowerShiftNitro::TFConfiguracionControlesPowerShiftNitro()
    : ConfigForm("FConfiguracionControlesPowerShiftNitro", settings())
{
    SetCaption("Configuración Gear Controller");
    SetClientSize(770, 560);
    Position = ui::FormPosition::ScreenCenter;
    setFixedSize(770, 560);
    GBPowerShiftControl = forms::groupBox(this, "GBPowerShiftControl", "Gear Controller", 6, 4, 757, 508);
    QWidget* g = GBPowerShiftControl;

    forms::label(g, "Entrada Activación:", 8, 22, 130, 28, true);
    CB_POWERSHIFT_inputSelector = new ui::ComboBox(g, {"Desabilitado", "Sensor 3 (Entrada A3 DOVOZ GRIS)"});
    CB_POWERSHIFT_inputSelector->setObjectName("CB_POWERSHIFT_inputSelector");
    CB_POWERSHIFT_inputSelector->SetBounds(140, 24, 262, 24);
    // The same variable is reused for each caption, so a control must be given its companions
    // before the next caption is assigned.
    ui::Label* caption = forms::label(g, "Activar si el motor supera este régimen de vueltas [RPM]", 8, 54, 230, 36, true);
    SS_POWERSHIFT_lower_limit_rpm = slider(g, "SS_POWERSHIFT_lower_limit_rpm", 242, 61, 150, 22, 0, 50, 1, 0);
    GE_POWERSHIFT_lower_limit_rpm = display(g, "GE_POWERSHIFT_lower_limit_rpm", 398, 61, 72, 6, 5);
    SS_POWERSHIFT_lower_limit_rpm->SetCompanions({caption, GE_POWERSHIFT_lower_limit_rpm});
    caption = forms::label(g, "Desactivar Powershift cuando las RPMs caen mas de [RPM]", 8, 92, 230, 36, true);
    SS_PS_freeRPMDelta = slider(g, "SS_PS_freeRPMDelta", 242, 99, 150, 22, 0, 100, 5, 0);
    GE_PS_freeRPMDelta = display(g, "GE_PS_freeRPMDelta", 398, 99, 72, 1, 2);
    SS_PS_freeRPMDelta->SetCompanions({caption, GE_PS_freeRPMDelta});
    // The common intervention time stays hidden: every gear has its own.
    LL_POWERSHIFT_duration = forms::label(g, "Duración de la intervención [ms]", 484, 54, 120, 36, true);
    SS_POWERSHIFT_duration = slider(g, "SS_POWERSHIFT_duration", 606, 61, 80, 22, 0, 30, 1, 0);
    GE_POWERSHIFT_duration = display(g, "GE_POWERSHIFT_duration", 690, 61, 60, 6, 5);
    SS_POWERSHIFT_duration->SetCompanions({LL_POWERSHIFT_duration, GE_POWERSHIFT_duration});
    // Hidden but still bound and loaded, so LoadControls can treat this slider like the other two.
    LL_POWERSHIFT_duration->Hide();
    SS_POWERSHIFT_duration->Hide();
    GE_POWERSHIFT_duration->hide();
    for (TspSkinGEdit* d : {GE_POWERSHIFT_lower_limit_rpm, GE_PS_freeRPMDelta, GE_POWERSHIFT_duration}) {
        d->SetMax(25000);
        d->SetMin(-2147483648.0);
    }
    GB_InjectionMode = new ui::RadioGroup(g, "En inyección aplicar:", {"Corte Inyección", "Compensación"});
    GB_InjectionMode->setObjectName("GB_InjectionMode");
    GB_InjectionMode->SetColumns(2);
    compactRadioGroup(GB_InjectionMode);
    GB_InjectionMode->SetBounds(484, 20, 264, 50);
    GB_advanceMode = new ui::RadioGroup(g, "En Avance Aplicar:",
                                        {"Corte Encendo", "Fijar Avance", "Compensar", "Limitar", "Ninguno"});
    GB_advanceMode->setObjectName("GB_advanceMode");
    GB_advanceMode->SetColumns(5);
    compactRadioGroup(GB_advanceMode);
    GB_advanceMode->SetBounds(8, 132, 740, 50);

    // Groups stand 148 apart and are 140 wide. The fifth (n = 4) starts at 600 and ends at 740,
    // inside the 757 of the outer group; the sixth would start at 748 and run past its edge.
    for (int n = 0; n < kGears; ++n) {
        auto* box = new ui::GroupBox(g, kGearCaptions[n]);
        box->setObjectName(kGroupNames[n]);
        box->SetBounds(8 + n * 148, 188, 140, 312);
        GearGroups[n] = box;
        const QString gear = QString::number(n);
        // Each caption and box pair takes 58 in height. The fifth pair starts at 20 + 4 * 58 =
        // 252, its box at 282, and it ends at 304 within the group's 312.
        int y = 20;
        caption = forms::label(box, "Intervención [ms]", 8, y, 128, 30, true);
        SE_duration[n] = gearSpin<ui::SpinEdit>(box, "SE_duration_" + gear, y + 30, 0, 250, 5, 0, caption);
        y += 58;
        caption = forms::label(box, QStringLiteral("Tiempo Mínimo en %1 [s]").arg(kGearCaptions[n]), 8, y, 128, 30, true);
        SE_filter_time[n] = gearSpin<ui::FloatSpinEdit>(box, "SE_filter_time_" + gear, y + 30, 0, 10, 0.25, 2, caption);
        y += 58;
        caption = forms::label(box, "Reducción de Potencia [%]", 8, y, 128, 30, true);
        SE_powerReduction[n] = gearSpin<ui::SpinEdit>(box, "SE_powerReduction_" + gear, y + 30, 0, 100, 10, 0, caption);
        y += 58;
        caption = forms::label(box, "Compensación Combustible [%]", 8, y, 128, 30, true);
        SE_fuelCompensation[n] =
            gearSpin<ui::FloatSpinEdit>(box, "SE_fuelCompensation_" + gear, y + 30, -50, 50, 1, 1, caption);
        y += 58;
        caption = forms::label(box, "Avance [°]", 8, y, 128, 30, true);
        // The range 0 to 50 is only a start: LoadControls replaces it with that of the chosen
        // advance mode.
        SE_advanceLimit[n] = gearSpin<ui::FloatSpinEdit>(box, "SE_advanceLimit_" + gear, y + 30, 0, 50, 1, 1, caption);
        if (n >= 5)
            box->Hide();
        // Needs the five boxes of this gear to exist already, hence its place at the end of the
        // loop body.
        bindGear(n);
    }

    CreateButtons(btOk, 8, 522, 96, 28);
    CreateButtons(btCancel, 770 - 8 - 96, 522, 96, 28);

    using TF = TFConfiguracionControlesPowerShiftNitro;
    // The form loads these itself (what is enabled follows the switch and the modes),
    // and reloads after each write.
    auto bind = [this](auto* control, const fields::NamedField& field) -> auto& {
        // The reload after a write is what brings the enabled state of the other controls in line
        // with the new value.
        return Bind(control, field).ReloadAfter().OnRefused(forms::RefusedEdit::ReloadForm);
    };
    on_ = &bind(CB_POWERSHIFT_inputSelector, fields::PowerShiftOn);
    // Switched off, the strategy's controls keep their blanks at every load.
    const auto on = [this] { return fields::PowerShiftOn.Get(*Config) != 0; };
    fromRpm_ = &bind(SS_POWERSHIFT_lower_limit_rpm, fields::PowerShiftFromRpm)
                    .Show(GE_POWERSHIFT_lower_limit_rpm)
                    .LoadedWhen(on);
    duration_ = &bind(SS_POWERSHIFT_duration, fields::PowerShiftDuration).Show(GE_POWERSHIFT_duration).LoadedWhen(on);
    freeDrop_ = &bind(SS_PS_freeRPMDelta, fields::PowerShiftFreeRpmDrop).Show(GE_PS_freeRPMDelta).LoadedWhen(on);
    // "Corte Inyección" first.
    injectionMode_ = &bind(GB_InjectionMode, fields::PowerShiftInjectionCut).Choices({1, 0}).LoadedWhen(on);
    // Not a binding: an item stands for the ignition cut and the advance mode together.
    GB_advanceMode->OnClick = [this](QObject* s) { TF::GB_advanceModeClick(s); };

    // Comes last, when all controls and bindings are in place: LoadControls dereferences the
    // binding pointers without checking them for null.
    FormCreate();
}

// Binds the five boxes of gear index n and gives each the condition under which it holds a value.
// For index 4 it also makes each write spread to the gears behind it.
void TFConfiguracionControlesPowerShiftNitro::bindGear(int n)
{
    // The form loads these itself (what is enabled follows the switch and the modes).
    auto bind = [this](auto* control, const fields::NamedField& field) -> forms::Binding* {
        // Unlike the constructor's helper this asks for no reload after a write, as no other
        // control's state depends on a gear's value.
        return &Bind(control, field).OnRefused(forms::RefusedEdit::ReloadForm);
    };
    GearBindings& g = gear_[n];
    g.duration = bind(SE_duration[n], fields::powerShiftGearDuration(n));
    g.minimumTime = bind(SE_filter_time[n], fields::powerShiftGearMinimumTime(n));
    g.powerReduction = bind(SE_powerReduction[n], fields::powerShiftGearPowerReduction(n));
    g.fuelCompensation = bind(SE_fuelCompensation[n], fields::powerShiftGearFuelCompensation(n));
    g.advance = bind(SE_advanceLimit[n], fields::powerShiftGearAdvance(n));
    // A box the load leaves blank keeps its blank at every load.
    const auto on = [this] { return fields::PowerShiftOn.Get(*Config) != 0; };
    // These two depend on the switch alone; the other three add a condition of their own. Each
    // matches the branch in LoadControls that either fills or blanks the box.
    for (forms::Binding* b : {g.duration, g.powerReduction})
        b->loadedWhen = on;
    g.minimumTime->loadedWhen = [this, on] { return on() && minimumTimes(); };
    g.fuelCompensation->loadedWhen = [this, on] { return on() && fields::PowerShiftInjectionCut.Get(*Config) == 0; };
    // Only the result matters here; the range itself is thrown away, and LoadControls asks for it
    // again when it sets the box limits.
    g.advance->loadedWhen = [this, on] {
        AdvanceRange range;
        return on() && advanceRangeOf(*Config, range);
    };
    // Leaves for every index but 4, so the boxes of the other gears get no follow-up write.
    if (lastGearWritten(n) == n)
        return;
    // The gears past the fifth are not shown and take the fifth's values.
    auto follow = [this, n](fields::NamedField (*field)(int)) {
        // The inner function outlives this call, so it captures the index and the field getter by
        // value. A reference to the parameter would dangle by the time an edit runs it.
        return [this, n, field] {
            // Takes the stored count rather than the number in the box, so the followers get
            // exactly the same step. An edit at n = 4 copies it to indexes 5 and 6.
            const int count = field(n).Get(*Config);
            for (int gear = n + 1; gear <= lastGearWritten(n); ++gear)
                field(gear).Set(*Config, count);
        };
    };
    g.duration->after = follow(fields::powerShiftGearDuration);
    g.minimumTime->after = follow(fields::powerShiftGearMinimumTime);
    g.powerReduction->after = follow(fields::powerShiftGearPowerReduction);
    g.fuelCompensation->after = follow(fields::powerShiftGearFuelCompensation);
    g.advance->after = follow(fields::powerShiftGearAdvance);
}

// Asked both by the minimum time's load condition and by LoadControls, so the two agree on whether
// the boxes are filled.
bool TFConfiguracionControlesPowerShiftNitro::minimumTimes() const
{
    // The minimum times count only where general input 3 reads a gear-position signal.
    const int function = Config->GeneralInputFunction(2);
    return function == 1 || function == 6;
}

void TFConfiguracionControlesPowerShiftNitro::LoadControls()
{
    // A local object, so its scope covers the whole load, including the early return below.
    forms::LoadingScope loading(*this);
    using namespace fields;
    // Takes the common Qt base class so that integer and decimal boxes can share it. Clearing
    // empties the text, so a disabled box does not show a leftover number.
    auto blank = [](QAbstractSpinBox* e) {
        e->setEnabled(false);
        e->clear();
    };
    LoadBinding(*on_);
    // With the strategy off, everything but the switch is disabled and the load ends here. The
    // switch stays usable, or the strategy could not be turned on again.
    if (PowerShiftOn.Get(*Config) == 0) {
        GB_InjectionMode->SetEnabled(false);
        GB_advanceMode->SetEnabled(false);
        SS_POWERSHIFT_duration->SetValue(SS_POWERSHIFT_duration->MinValue());
        SS_POWERSHIFT_lower_limit_rpm->SetValue(SS_POWERSHIFT_lower_limit_rpm->MinValue());
        for (TspSkinGEdit* e : {GE_POWERSHIFT_duration, GE_POWERSHIFT_lower_limit_rpm, GE_PS_freeRPMDelta})
            showBlank(e);
        for (ui::Slider* s : {SS_POWERSHIFT_duration, SS_POWERSHIFT_lower_limit_rpm, SS_PS_freeRPMDelta})
            s->SetEnabled(false);
        for (int n = 0; n < kGears; ++n)
            for (QAbstractSpinBox* e : std::initializer_list<QAbstractSpinBox*>{
                     SE_duration[n], SE_filter_time[n], SE_powerReduction[n], SE_fuelCompensation[n],
                     SE_advanceLimit[n]})
                blank(e);
        return;
    }
    GB_InjectionMode->SetEnabled(true);
    LoadBinding(*injectionMode_);
    const bool injectionCut = PowerShiftInjectionCut.Get(*Config) != 0;
    for (int n = 0; n < kGears; ++n) {
        // Fuel compensation has no use while injection is cut, so the boxes of all gears are
        // blanked together, hidden ones included.
        if (injectionCut) {
            blank(SE_fuelCompensation[n]);
        } else {
            SE_fuelCompensation[n]->SetEnabled(true);
            LoadBinding(*gear_[n].fuelCompensation);
        }
    }
    GB_advanceMode->SetEnabled(true);
    const int advanceItem = advanceItemOf(*Config);
    // Set by hand because this group has no binding; the item is worked out from the cut and the
    // mode.
    GB_advanceMode->SetItemIndex(advanceItem);
    // The advance's range follows the advance mode; "Ninguno" has none.
    AdvanceRange range;
    const bool advanced = advanceRangeOf(*Config, range);
    for (int n = 0; n < kGears; ++n) {
        if (!advanced) {
            blank(SE_advanceLimit[n]);
            continue;
        }
        // Range limits are counted in half units, so a maximum of 100 becomes 50. The range must
        // be set before the value is loaded: a Qt spin box clamps its value to the range in force,
        // and an old, narrower one would alter what is shown.
        SE_advanceLimit[n]->setRange(range.min * 0.5, range.max * 0.5);
        SE_advanceLimit[n]->SetEnabled(true);
        LoadBinding(*gear_[n].advance);
    }
    for (forms::Binding* b : {duration_, fromRpm_, freeDrop_}) {
        // The control is held as a variant, and std::get throws if it holds another type. The list
        // may therefore contain only bindings made on sliders, as these three are.
        std::get<ui::Slider*>(b->control)->SetEnabled(true);
        LoadBinding(*b);
    }
    // One general input serves all gears, so the answer is read once and applies to the whole
    // loop.
    const bool times = minimumTimes();
    for (int n = 0; n < kGears; ++n) {
        SE_duration[n]->SetEnabled(true);
        LoadBinding(*gear_[n].duration);
        SE_powerReduction[n]->SetEnabled(true);
        LoadBinding(*gear_[n].powerReduction);
        if (times) {
            SE_filter_time[n]->SetEnabled(true);
            LoadBinding(*gear_[n].minimumTime);
        } else {
            blank(SE_filter_time[n]);
        }
    }
}

// ---- register handlers

void TFConfiguracionControlesPowerShiftNitro::editWords(const std::function<void()>& change)
{
    // The check comes before the change, so a refused edit leaves the configuration untouched.
    if (!EditAllowed())
        return;
    change();
    // The new treatment can alter the range of the advance boxes or blank them, so the whole form
    // is loaded again.
    LoadControls();
}

void TFConfiguracionControlesPowerShiftNitro::GB_advanceModeClick(QObject*)
{
    const int item = GB_advanceMode->ItemIndex();
    // A negative index means no item is chosen. Passed on, -1 would be stored as mode -2.
    if (item < 0)
        return;
    editWords([this, item] { setAdvanceItem(*Config, item); });
}

// The lambda creates the form only when it is called; constructing this static object does not
// build any window.
static const FormRegistration registration("FConfiguracionControlesPowerShiftNitro",
                                           &FConfiguracionControlesPowerShiftNitro,
                                           [] { return new TFConfiguracionControlesPowerShiftNitro; });
