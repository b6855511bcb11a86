/*
 * Turns stored counts into control states and back, for number, choice and switch controls.
 * ConfigForm loads a field by handing its count to show, and on an edit asks taken for the count
 * to store, where an empty result means no write. A rule that rewrites a whole record gets
 * position instead, which skips the choice list and the Through rule. Nothing here writes the
 * image, and the only state touched is the control itself.
 */
#include "forms/common/Binding.h"

#include <algorithm>
#include <cmath>

namespace forms {

// ---- numbers

template <class C>
int NumberBinding<C>::wholeShown(int count) const
{
    const double shown = this->toDisplay(count);
    return truncated_ ? fields::toStoredCount(shown) : int(std::lround(shown));
}

template <class C>
void NumberBinding<C>::show(int count) const
{
    C* const c = controlOf(*this);
    const fields::NamedField& f = this->field;
    if constexpr (box) {
        using Value = std::conditional_t<whole, int, double>;
        auto inBox = [](double v) { return whole ? Value(std::lround(v)) : Value(v); };
        // An explicit box range wins over the field's limits; store still clamps the count to
        // those limits. Either range is set before the value, so the value meets the new bounds.
        if (boxRange_) {
            c->SetMinValue(inBox(boxRange_->first));
            c->SetMaxValue(inBox(boxRange_->second));
        } else if (f.limited) {
            // A negative scale swaps the ends: stored 0 to 100 with mul -1 shows as 0 to -100, so
            // the lower one has to be picked after conversion.
            c->SetMinValue(inBox(std::min(this->toDisplay(f.min), this->toDisplay(f.max))));
            c->SetMaxValue(inBox(std::max(this->toDisplay(f.min), this->toDisplay(f.max))));
        }
        if constexpr (whole)
            c->SetValue(through_.positionOf ? through_.positionOf(count) : wholeShown(count));
        else
            c->SetValue(this->toDisplay(count));
    } else {
        if (f.limited) {
            c->SetMinValue(f.min);
            c->SetMaxValue(f.max);
        }
        c->SetValue(through_.positionOf ? through_.positionOf(count) : count);
    }
}

template <class C>
std::optional<int> NumberBinding<C>::taken(int stored) const
{
    C* const c = controlOf(*this);
    // Enter applies a box's text even when nobody changed it: a box that still shows
    // what the image holds writes nothing, or a value shown rounded would be stored so.
    if constexpr (whole) {
        const int shown = through_.positionOf ? through_.positionOf(stored) : wholeShown(stored);
        // The stored value is clamped as the box would hold it. With a box range of 0 to 250, a
        // stored 300 shows as 250, and leaving 250 there keeps the 300.
        if (c->Value() == std::clamp(shown, c->MinValue(), c->MaxValue()))
            return std::nullopt;
        return through_.countOf ? through_.countOf(c->Value()) : this->toCount(double(c->Value()));
    } else if constexpr (decimal) {
        const double shown = std::clamp(this->toDisplay(stored), c->MinValue(), c->MaxValue());
        // Comparing texts ignores digits the box doesn't show: 1.234 and 1.23 are equal at two
        // decimals.
        if (c->textFromValue(c->Value()) == c->textFromValue(shown))
            return std::nullopt;
        return this->toCount(c->Value());
    } else {
        return through_.countOf ? through_.countOf(c->Value()) : c->Value();
    }
}

template <class C>
std::optional<int> NumberBinding<C>::position() const
{
    C* const c = controlOf(*this);
    if constexpr (decimal)
        return this->toCount(c->Value());
    else
        return c->Value();
}

template <class C>
std::optional<std::pair<int, int>> NumberBinding<C>::countRange(std::optional<int> off) const
{
    C* const c = controlOf(*this);
    // A position rule may give positions that stand for no count of their own (a slider's
    // lowest position meaning "off"): only the counts a position shows as themselves count.
    auto scan = [this, off](int lo, int hi) -> std::optional<std::pair<int, int>> {
        if (!through_.countOf || !through_.positionOf)
            return std::pair{std::min(lo, hi), std::max(lo, hi)};
        std::optional<std::pair<int, int>> r;
        for (int p = lo; p <= hi; ++p) {
            const int n = through_.countOf(p);
            // Keeps a position only if its count maps back to it. If positions 0 to 3 stand for 0,
            // 30, 20, 10 and off is 0, the result is 10 to 30.
            if (through_.positionOf(n) != p || (off && n == *off))
                continue;
            r = r ? std::pair{std::min(r->first, n), std::max(r->second, n)} : std::pair{n, n};
        }
        // Empty when no position qualified; otherOfPair then doesn't clamp the moved field.
        return r;
    };
    if constexpr (!box)
        return scan(c->MinValue(), c->MaxValue());
    if (whole && through_.positionOf)
        return scan(int(c->MinValue()), int(c->MaxValue()));
    const int lo = this->toCount(c->MinValue()), hi = this->toCount(c->MaxValue());
    return std::pair{std::min(lo, hi), std::max(lo, hi)};
}

template <class C>
int NumberBinding<C>::displayed(int count) const
{
    // The position is returned as if it were a count, since showOnDisplay scales the result.
    // LoadBinding calls show first, so the control already stands at its new position.
    if constexpr (!decimal)
        if (showsPosition_)
            return controlOf(*this)->Value();
    return count;
}

// ---- choices

template <class C>
void ChoiceBinding<C>::show(int count) const
{
    C* const c = controlOf(*this);
    int index = count;
    if (through_.positionOf) {
        index = through_.positionOf(count);
    } else if (!choices_.empty()) {
        auto it = std::find(choices_.begin(), choices_.end(), count);
        // With choices 0, 3, 5 a stored 5 gives item 2, and a stored 4 gives the unmatched item.
        index = it == choices_.end() ? unmatchedItem_ : int(it - choices_.begin());
    }
    c->SetItemIndex(index);
}

template <class C>
std::optional<int> ChoiceBinding<C>::taken(int) const
{
    const int index = controlOf(*this)->ItemIndex();
    if (index < 0 || (!choices_.empty() && index >= int(choices_.size())))
        return std::nullopt;
    if (through_.countOf)
        return through_.countOf(index);
    return choices_.empty() ? index : choices_[size_t(index)];
}

template <class C>
std::optional<int> ChoiceBinding<C>::position() const
{
    const int index = controlOf(*this)->ItemIndex();
    if (index < 0)
        return std::nullopt;
    return index;
}

// ---- switches

template <class C>
void SwitchBinding<C>::show(int count) const
{
    controlOf(*this)->SetChecked(ceiling_ ? count > *ceiling_ : count == onValue_);
}

template <class C>
std::optional<int> SwitchBinding<C>::taken(int stored) const
{
    if (!controlOf(*this)->Checked())
        return offValue_;
    // Switching on keeps a value already above the ceiling: with ceiling 0, a stored 40 stays 40,
    // while a stored 0 becomes the field's default.
    if (ceiling_)
        return stored > *ceiling_ ? stored : this->field.defaultValue;
    return onValue_;
}

template <class C>
std::optional<int> SwitchBinding<C>::position() const
{
    return controlOf(*this)->Checked() ? 1 : 0;
}

// The member bodies are visible only here and the header declares these instantiations extern, so
// a new control type needs a line in both places to link.
template class NumberBinding<ui::SpinEdit>;
template class NumberBinding<ui::FloatSpinEdit>;
template class NumberBinding<ui::Slider>;
template class ChoiceBinding<ui::ComboBox>;
template class ChoiceBinding<ui::RadioGroup>;
template class SwitchBinding<ui::CheckBox>;
template class SwitchBinding<ui::RadioButton>;

} // namespace forms
