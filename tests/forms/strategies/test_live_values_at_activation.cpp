// The action and supervision forms blank their live values at every activation: a value
// shown at an earlier opening stays off the screen until an on-line tick brings a new
// one, also while the host holds the live values back to identify a device.

#include <functional>

#include "tests/common/FormFixture.h"
#include "components/GEdit.h"
#include "forms/strategies/Uconfiguracionaccion.h"
#include "forms/strategies/Uconfiguracionsupervision.h"

namespace {

class LiveValuesAtActivation : public FormFixture {};

TEST_F(LiveValuesAtActivation, AnActivationBlanksThemUntilTheNextOnLineTick)
{
    // Supervision 1 watches the engine speed (live word 8); action 1's first range
    // watches supervision 1.
    supervision_config_t rpm{};
    rpm.varId = 9;
    rpm.loLimit = rpm.hiLimit = 4095;
    main->Config->SetSupervision(0, &rpm);
    action_config_t action{};
    action.supervisionA = 1;
    main->Config->SetAction(0, &action);
    setLive(0, 8, 4321);
    ASSERT_TRUE(runUntil([this] { return main->Comm->GetSystemVar(8) == 4321; }));

    const struct {
        const char* form;
        std::function<void()> open;
        std::function<TspSkinGEdit*()> display;
    } cases[] = {
        {"FConfiguracionAccion", [this] { clickMenu("ConfigurarAcciones1"); },
         [] { return FConfiguracionAccion->actions[0].ranges[0].display; }},
        {"FConfiguracionSupervision", [this] { clickMenu("ConfigurarSupervisionesyAlarmas1"); },
         [] { return FConfiguracionSupervision->settings[0].GE_Sensor; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        c.open();
        auto* f = dynamic_cast<forms::ConfigForm*>(formInstance(c.form));
        ASSERT_NE(f, nullptr);
        TspSkinGEdit* shown = c.display();
        ASSERT_TRUE(runUntil([shown] { return shown->Text() == "4321.0"; })) << shown->Text().toStdString();

        // Closed, and opened again while the host identifies a device.
        f->SBAceptar->Click();
        ASSERT_FALSE(f->isVisible());
        main->Handshaking = 1;
        const int activations = f->HooksRun().activations;
        c.open();
        ASSERT_GT(f->HooksRun().activations, activations);
        EXPECT_EQ(shown->Text(), "") << "at the activation";
        run(200);
        EXPECT_EQ(shown->Text(), "") << "while the host identifies a device";

        main->Handshaking = 0;
        EXPECT_TRUE(runUntil([shown] { return shown->Text() == "4321.0"; })) << shown->Text().toStdString();
        f->SBAceptar->Click();
    }
}

} // namespace
