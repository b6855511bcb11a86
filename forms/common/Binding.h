#pragma once
// The one binding of a control to the named field it shows and edits, typed by the kind
// of control: a number (spin edit, decimal box, slider), a choice (combo box, radio
// group) or a switch (check box, radio button).  Each kind offers only the options that
// mean something for its control, so an option that would do nothing does not compile.
// What every binding has (its field, a display, enabling, what follows a write) is the
// common core.  Rules that reach beyond one field are not options: they are named rules
// the form registers beside its bindings (BindingRules.h).

#include <cmath>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "config/Fields.h"
#include "config/Outputchannels.h"
#include "ui/Controls.h"

class TspSkinGEdit;

namespace forms {

class ConfigForm;

// What a bound control's edit the device refuses does.
enum class RefusedEdit {
    PutBack,    // the control shows what the image holds again
    ReloadForm, // the whole form loads again
};

using BoundControl = std::variant<ui::SpinEdit*, ui::FloatSpinEdit*, ui::Slider*, ui::ComboBox*, ui::CheckBox*,
                                  ui::RadioButton*, ui::RadioGroup*>;

// The common core.  The field says where the setting lives and how a stored count is
// shown (count x mul / div + offset) and limited.
struct Binding {
    Binding(BoundControl c, const fields::NamedField& f) : control(c), field(f) {}
    virtual ~Binding() = default;
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    BoundControl control;
    fields::NamedField field;
    TspSkinGEdit* display = nullptr; // shows the stored value in display units
    bool displayAsInt = true;
    // Runs after a write (dependent controls, derived captions).
    std::function<void()> after;
    bool reloadAfter = false;
    RefusedEdit refused = RefusedEdit::PutBack;
    // The control is enabled while this holds (empty: always left as the form sets it).
    std::function<bool()> enabledWhen;
    // While this does not hold, loads leave the control (and its display) as the form
    // set it: a group that is off shows blanks, not what the image holds.
    std::function<bool()> loadedWhen;
    // While `enabledWhen` says no, the control shows what this stored count would; the
    // field keeps its own value.
    std::optional<int> rest;

    double toDisplay(int count) const { return field.Shown(count); }
    int toCount(double shown) const { return field.Count(shown); }
    int clampCount(int count) const { return field.Clamp(count); }

    // Item k of a chooser stands for (*choices())[k] (empty: item k is k); null for the
    // other kinds.
    virtual const std::vector<int>* choices() const { return nullptr; }

protected:
    friend class ConfigForm;
    // The control set to show a stored count (its range first where the kind has one).
    virtual void show(int count) const = 0;
    // The count the control stands for now; none: nothing to write (no item chosen, or a
    // box that still shows `stored`).
    virtual std::optional<int> taken(int stored) const = 0;
    // Where the control stands, as a rule that rewrites a record takes it: a slider's or
    // box's value, a chooser's item, 1 or 0 for a switch; none: no item chosen.
    virtual std::optional<int> position() const = 0;
    // The lowest and highest count the control shows as itself, `off` aside; none: not limited.
    virtual std::optional<std::pair<int, int>> countRange(std::optional<int> off) const
    {
        (void)off;
        return std::nullopt;
    }
    // The count its display shows for a stored count.
    virtual int displayed(int count) const { return count; }
};

// The core's options, returning the binding's own type so a chain keeps its kind's options.
template <class Self>
struct BindingOptions : Binding {
    using Binding::Binding;

    // `asInt` false: a double with the display's own format.
    Self& Show(TspSkinGEdit* d, bool asInt = true)
    {
        display = d;
        displayAsInt = asInt;
        return self();
    }
    Self& After(std::function<void()> f)
    {
        after = std::move(f);
        return self();
    }
    Self& ReloadAfter(bool on = true)
    {
        reloadAfter = on;
        return self();
    }
    Self& OnRefused(RefusedEdit r)
    {
        refused = r;
        return self();
    }
    // Enabling that follows another setting or the form's state: asked at every load of
    // the control and after every write through the table.
    Self& EnabledWhen(std::function<bool()> f)
    {
        enabledWhen = std::move(f);
        return self();
    }
    Self& LoadedWhen(std::function<bool()> f)
    {
        loadedWhen = std::move(f);
        return self();
    }
    // Only with EnabledWhen, which says when the control rests.
    Self& RestsAt(int count)
    {
        rest = count;
        return self();
    }

protected:
    Self& self() { return static_cast<Self&>(*this); }
};

// The control of a binding of kind B, as its own type.
template <template <class> class B, class C>
C* controlOf(const B<C>& b)
{
    return std::get<C*>(b.control);
}

// A position that stands for a stored count by a rule of the form's own (a slider that
// runs the other way, a position that means "off", many stored values shown as one item).
struct PositionRule {
    int (*positionOf)(int count) = nullptr;
    int (*countOf)(int position) = nullptr;
};

// Spin edits show display units, sliders work in stored counts.
template <class C>
class NumberBinding final : public BindingOptions<NumberBinding<C>> {
    static constexpr bool whole = std::is_same_v<C, ui::SpinEdit>;
    static constexpr bool decimal = std::is_same_v<C, ui::FloatSpinEdit>;
    static constexpr bool box = whole || decimal;

public:
    NumberBinding(C* c, const fields::NamedField& f) : BindingOptions<NumberBinding>(c, f) {}

    NumberBinding& Scale(double m, double d = 1)
    {
        this->field.mul = m;
        this->field.div = d;
        return *this;
    }
    // Stored limits; the control also gets them as its range.
    NumberBinding& Limits(int minStored, int maxStored)
    {
        this->field = this->field.Range(minStored, maxStored);
        return *this;
    }
    // A box's range in display units where it takes more (or less) than the stored
    // limits allow; a write is still held to the limits.
    NumberBinding& BoxRange(double lo, double hi)
        requires box
    {
        boxRange_ = std::pair{lo, hi};
        return *this;
    }
    // The box shows the value truncated toward zero, not rounded.
    NumberBinding& Truncated(bool on = true)
        requires whole
    {
        truncated_ = on;
        return *this;
    }
    NumberBinding& Through(int (*position)(int count), int (*count)(int position))
        requires(!decimal)
    {
        through_ = {position, count};
        return *this;
    }
    // With Through: the display shows the control's position in the field's units, not
    // the stored count (a stored value the rule refuses shows the position the control
    // falls back to).
    NumberBinding& ShowPosition(TspSkinGEdit* d, bool asInt = true)
        requires(!decimal)
    {
        this->Show(d, asInt);
        showsPosition_ = true;
        return *this;
    }

private:
    void show(int count) const override;
    std::optional<int> taken(int stored) const override;
    std::optional<int> position() const override;
    std::optional<std::pair<int, int>> countRange(std::optional<int> off) const override;
    int displayed(int count) const override;
    // What a whole-number box shows for a stored count.
    int wholeShown(int count) const;

    PositionRule through_;
    std::optional<std::pair<double, double>> boxRange_;
    bool truncated_ = false;
    bool showsPosition_ = false;
};

// An item per stored value.
template <class C>
class ChoiceBinding final : public BindingOptions<ChoiceBinding<C>> {
public:
    ChoiceBinding(C* c, const fields::NamedField& f) : BindingOptions<ChoiceBinding>(c, f) {}

    const std::vector<int>* choices() const override { return &choices_; }

    ChoiceBinding& Choices(std::vector<int> values)
    {
        choices_ = std::move(values);
        return *this;
    }
    // An output chooser: item 0 none (stored 0), item k the k-th run offered, stored as
    // its first output + 1.  The runs offered change with the claims, so a form gives
    // them again whenever it fills the list.
    ChoiceBinding& Runs(const std::vector<TOutputSequence>& runs)
    {
        choices_.assign(1, 0);
        for (const TOutputSequence& r : runs)
            choices_.push_back(r.first + 1);
        return *this;
    }
    // The item shown (without writing) for a stored value none of the choices stands
    // for; -1 shows none.  An output chooser shows "none", item 0, for a stored output
    // its runs do not offer.
    ChoiceBinding& Unmatched(int item)
    {
        unmatchedItem_ = item;
        return *this;
    }
    ChoiceBinding& Through(int (*item)(int count), int (*count)(int item))
    {
        through_ = {item, count};
        return *this;
    }

private:
    void show(int count) const override;
    std::optional<int> taken(int stored) const override;
    std::optional<int> position() const override;

    std::vector<int> choices_;
    int unmatchedItem_ = -1;
    PositionRule through_;
};

// Shows whether the field holds its "on" value.
template <class C>
class SwitchBinding final : public BindingOptions<SwitchBinding<C>> {
public:
    SwitchBinding(C* c, const fields::NamedField& f) : BindingOptions<SwitchBinding>(c, f) {}

    SwitchBinding& OnOff(int on, int off = 0)
    {
        onValue_ = on;
        offValue_ = off;
        return *this;
    }
    // A check box that switches a setting held by a value of its own: it shows on while
    // the field holds more than `ceiling`; off writes the off value, on writes the
    // field's default unless the field already holds more than `ceiling`.
    SwitchBinding& Switch(int ceiling)
        requires std::is_same_v<C, ui::CheckBox>
    {
        ceiling_ = ceiling;
        return *this;
    }

private:
    void show(int count) const override;
    std::optional<int> taken(int stored) const override;
    std::optional<int> position() const override;

    int onValue_ = 1, offValue_ = 0;
    std::optional<int> ceiling_;
};

using SpinBinding = NumberBinding<ui::SpinEdit>;
using DecimalBinding = NumberBinding<ui::FloatSpinEdit>;
using SliderBinding = NumberBinding<ui::Slider>;
using ComboBinding = ChoiceBinding<ui::ComboBox>;
using RadioGroupBinding = ChoiceBinding<ui::RadioGroup>;
using CheckBinding = SwitchBinding<ui::CheckBox>;
using RadioButtonBinding = SwitchBinding<ui::RadioButton>;

extern template class NumberBinding<ui::SpinEdit>;
extern template class NumberBinding<ui::FloatSpinEdit>;
extern template class NumberBinding<ui::Slider>;
extern template class ChoiceBinding<ui::ComboBox>;
extern template class ChoiceBinding<ui::RadioGroup>;
extern template class SwitchBinding<ui::CheckBox>;
extern template class SwitchBinding<ui::RadioButton>;

} // namespace forms
