#pragma once
// Rules across fields that a form registers beside its bindings (ConfigForm::Vet, Ask,
// OnFirstChoice, KeepApart, Rewrites, Follows).  A write through a binding takes the
// control's count and then goes, in this order, through the binding's
//   1. vet, 2. question, 3. first choice, 4. kept-apart pair, 5. plain write,
// where a first choice or a pair ends the write with its own store; a rewrite stands
// instead of all five.  A form that combines rules that cannot meet is refused when it
// is built (ConfigForm::FormCreate throws std::logic_error).

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include <QString>

#include "config/Fields.h"

namespace forms {

struct Binding;

// Step 1: given the count about to be written (before any question), returns the count
// to store instead, or the same count; a refusing rule tells the user why itself.  What
// it returns is written and shown like any edit.
struct VetRule {
    const Binding* binding;
    std::function<int(int count)> vet;
};

// Step 2: a change is written only when the user answers Yes (No puts the control back);
// with `when`, asked only when it holds for the count about to be written (it may change
// the form's state, e.g. ask once).  The count is taken before asking: a reload while
// the question is open does not change it.
struct AskRule {
    const Binding* binding;
    QString text, caption;
    std::function<bool(int count)> when;
};

// Step 3: a write that takes the field from 0 to another value goes to `start` (with the
// count about to be written), which stores the field together with the settings a first
// choice starts; any other write goes on to step 4.
struct FirstChoiceRule {
    const Binding* binding;
    std::function<void(int count)> start;
};

// Step 4: two number fields kept at least `gap` apart, `high` above `low`: a write of
// either that comes closer moves the other to `gap` away in the same write (one record
// write where both lie in one record).  The other stops at its control's range; a write
// the gap then cannot follow is refused (the control shows the image again).  With
// `off`, the pair is switched as one: either written `off` switches both off, and one
// switched on while the other is off brings the other on at `off + gap`, then `gap`
// away as above.
struct KeepApartRule {
    const Binding* low;
    const Binding* high;
    int gap;
    std::optional<int> off;
};

// Instead of steps 1-5: a rule across the fields of one record (a function that brings
// its parameters' defaults, a limit that moves the other).  A write hands the control's
// position (Binding::position) to the rule with the record the field lives in (a
// register field: its word, low byte first), read once; the record is stored once.
// Loads show the field as without it.
struct RewriteRule {
    const Binding* binding;
    std::function<void(uint8_t* bytes, int position)> rewrite;
};

// Before every load and write: one field of several alike records (a gear's of five),
// the one a selection of the form's own picks, taken whole, its scale included, so the
// binding sets no scale or limits of its own.
struct FollowRule {
    const Binding* binding;
    std::function<int()> selected;
    fields::NamedField (*at)(int record);
};

using BindingRule = std::variant<VetRule, AskRule, FirstChoiceRule, KeepApartRule, RewriteRule, FollowRule>;

} // namespace forms
