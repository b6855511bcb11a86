// The frame's hooks reach every registered form on the frame: a form overrides them and
// never binds the frame's events past them.

#include <functional>
#include <set>
#include <string>

#include "tests/common/FormFixture.h"

namespace {

class FrameHooks : public FormFixture {};

TEST_F(FrameHooks, ActivationAndTickReachEveryRegisteredForm)
{
    using Runs = forms::ConfigForm::HookRuns;
    const struct {
        const char* hook;
        // What the program does to a form that raises the hook.
        std::function<void(forms::ConfigForm&)> raise;
        int Runs::*count;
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
    };
    // The forms that once bound these events themselves must be among those checked.
    const std::set<std::string> mustBeChecked = {"FDiagnosis",      "FETCDiagnosis",
                                                 "FETCCalibracion", "FGBXDiagnosis",
                                                 "FTestActuadores", "FMapeo",
                                                 "FConfiguracionAdicional", "FConfiguracionSensoresDePresion",
                                                 "FConfiguracionTPS"};
    std::set<std::string> checked;
    for (const auto& h : hooks) {
        std::string missed;
        for (const QString& name : registeredFormNames()) {
            auto* f = dynamic_cast<forms::ConfigForm*>(formInstance(name));
            if (!f)
                continue;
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
