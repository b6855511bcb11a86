#pragma once
// A refused edit on some engine forms reloads the form at once: those forms skip
// refreshes while they are active, so waiting for the refresh would leave a value
// shown that the image does not hold.

#include <type_traits>

#include "forms/common/ConfigForm.h"

namespace forms {

// The edit guard of such a form: false while loading, and false after reloading the
// form when the device refuses edits.
inline bool editAllowedOrReload(ConfigForm& form)
{
    if (form.Loading)
        return false;
    if (form.Config->EditRefused()) {
        form.LoadControls();
        return false;
    }
    return true;
}

// A bound control's change goes through that guard before the binding writes it.
template <class C>
void writeOrReload(ConfigForm& form, C* control, const Binding& b)
{
    const Binding* bp = &b;
    auto handler = [&form, bp](QObject*) {
        if (editAllowedOrReload(form))
            form.WriteBinding(*bp);
    };
    if constexpr (std::is_same_v<C, ui::CheckBox> || std::is_same_v<C, ui::RadioButton> ||
                  std::is_same_v<C, ui::RadioGroup>)
        control->OnClick = handler;
    else
        control->OnChange = handler;
}

} // namespace forms
