// The frame's hooks reach every registered form on the frame: a form overrides them and
// never binds the frame's events past them, and its edits ask the frame's one guard.

#include <functional>
#include <set>
#include <string>

#include "tests/forms/common/KeyEdits.h"

namespace {

class FrameHooks : public LockedUnits {
protected:
    // A key on the form's first control a person edits with one, as the form shows it
    // after its activation.
    bool keyOnFirstEdit(forms::ConfigForm& f)
    {
        f.Show();
        bool pressed = false;
        if (activate(&f))
            for (int attempt = 0; attempt < 3 && !pressed; ++attempt) {
                // The value box of a curve or a table takes keys once a point or cell is
                // chosen; a control the form's state keeps disabled is switched on with its
                // ancestors, as the edit must hold in every state the form can put it in.
                if (attempt == 1)
                    keyedits::chooseWhatToEdit(f);
                for (QWidget* w : keyedits::keyEditable(f, keyedits::notRefusable())) {
                    if (attempt == 2 && w->isVisible())
                        for (QWidget* p = w; p && p != &f; p = p->parentWidget())
                            p->setEnabled(true);
                    if (keyedits::reachable(w)) {
                        pressed = keyedits::pressKey(w, keyedits::changingKey(w));
                        break;
                    }
                }
            }
        f.Config->RevertChanges();
        f.LoadControls();
        f.hide();
        return pressed;
    }
};

// Forms without a control a person edits with one key, and why.
const std::set<std::string> kNoKeyEdit = {
    "FDiagnosis",                        // live values and the choice of a compared word
    "FETCDiagnosis",                     // live values only
    "FGBXDiagnosis",                     // test commands only
    "FTestActuadores",                   // actuator tests only
    "FETCCalibracion",                   // its edits are the capture buttons
    "FConfiguracionTPS",                 // its edits are the learning buttons
    "FConfiguracionSensorTemperaturaA",  // its table takes typed cells
    "FConfiguracionSensorTemperaturaG",  // its table takes typed cells
};

TEST_F(FrameHooks, ActivationAndTickReachEveryRegisteredForm)
{
    using Runs = forms::ConfigForm::HookRuns;
    const struct {
        const char* hook;
        // What the program does to a form that raises the hook.
        std::function<void(forms::ConfigForm&)> raise;
        int Runs::*count;
        bool edits = false; // raised on the forms that edit something, both units locked
    } hooks[] = {
        // The window system's activation, as ui::Form hands it on.
        {"activation", [](forms::ConfigForm& f) { f.OnActivate(&f); }, &Runs::activations},
        // The form's own timer running on the main loop.
        {"tick",
         [this](forms::ConfigForm& f) {
             const int before = f.HooksRun().ticks;
             f.Timer1.SetEnabled(true);
             runUntil([&] { return f.HooksRun().ticks != before; }, 10 * f.Timer1.Interval());
             f.Timer1.SetEnabled(false);
         },
         &Runs::ticks},
        // A person's edit while both units refuse edits.
        {"refusal", [this](forms::ConfigForm& f) { EXPECT_TRUE(keyOnFirstEdit(f)) << "no control to edit"; },
         &Runs::refusals, true},
    };
    // The forms that once bound these events themselves must be among those checked.
    const std::set<std::string> mustBeChecked = {"FDiagnosis",      "FETCDiagnosis",
                                                 "FETCCalibracion", "FGBXDiagnosis",
                                                 "FTestActuadores", "FMapeo",
                                                 "FConfiguracionAdicional", "FConfiguracionSensoresDePresion",
                                                 "FConfiguracionTPS"};
    std::set<std::string> checked;
    for (const auto& h : hooks) {
        if (h.edits)
            lockBoth();
        std::string missed;
        for (const QString& name : registeredFormNames()) {
            auto* f = dynamic_cast<forms::ConfigForm*>(formInstance(name));
            if (!f || (h.edits && kNoKeyEdit.count(name.toStdString())))
                continue;
            SCOPED_TRACE(name.toStdString());
            checked.insert(name.toStdString());
            const int before = f->HooksRun().*h.count;
            h.raise(*f);
            if (f->HooksRun().*h.count == before)
                missed += name.toStdString() + " ";
        }
        EXPECT_EQ(missed, "") << "the " << h.hook << " does not reach these forms' frame";
    }
    for (const std::string& name : mustBeChecked)
        EXPECT_TRUE(checked.count(name)) << name << " is not a registered form on the frame";
}

} // namespace
