/*
 * Hands the form registry a name, a global pointer and a factory for each shell form, four of the
 * factories also tying their form to the main window.
 */
#include "shell/ShellForms.h"

#include "forms/common/Forms.h"
#include "forms/common/Uconfigkeyinput.h"
#include "link/upgrade/Uupgrade.h"
#include "shell/Uinternetupgrade.h"
#include "shell/Umain.h"
#include "shell/Upreferencias.h"
#include "shell/Upresentacion.h"
#include "shell/Uselectsettingsmode.h"

namespace {

// The window manager places a window over its parent.
template <typename T, typename Make>
void registerMainWindowDialog(const QString& name, T** global, Make make)
{
    registerForm(name, global, [make] {
        T* form = make();
        // FMain is read when the factory runs, not at registration; while it is null the form
        // stays parentless. Passing the flags again matters, since setParent with a parent alone
        // clears them and would embed the dialog inside the main window.
        if (FMain)
            form->setParent(FMain, form->windowFlags());
        return form;
    });
}

} // namespace

void registerShellForms()
{
    registerForm("FPresentacion", &FPresentacion, [] { return new TFPresentacion; });
    registerMainWindowDialog("FConfigKeyInput", &FConfigKeyInput, [] { return new TFConfigKeyInput; });
    registerMainWindowDialog("FPreferencias", &FPreferencias, [] { return new TFPreferencias; });
    registerForm("FSelectSettingsMode", &FSelectSettingsMode, [] { return new TFSelectSettingsMode; });
    registerMainWindowDialog("FUpgrade", &FUpgrade, [] { return new TFUpgrade; });
    registerMainWindowDialog("FInternetUpgrade", &FInternetUpgrade, [] { return new TFInternetUpgrade; });
}
