// The throttle module's PID gains against the simulated module: defaults, range
// clamping without touching the image, and the edits' enabled state over a loss.
#include "tests/common/FormFixture.h"

#include <QTimer>

#include "config/Image.h"
#include "forms/common/Uconfigkeyinput.h"
#include "forms/diagnosis/Uetcconfiguracionavanzada.h"

namespace {

// Checks the gain edits against the module's registers in both directions: stored values appear in
// the edits, and edits reach the image, the pending marks and, after settle, the device. The same
// window is also driven with the module locked and with it unplugged. Registers are seeded before
// openForm, since the form reads them while opening.
class EtcAdvanced : public FormFixture {
protected:
    TFETCConfiguracionAvanzada* openForm()
    {
        clickMenu("MConfiguracinAvanzada1");
        auto* f = dynamic_cast<TFETCConfiguracionAvanzada*>(formInstance("FETCConfiguracionAvanzada"));
        if (f)
            f->Activate();
        return f;
    }
};

TEST_F(EtcAdvanced, DefaultsRestoreTheSevenGainsAndKeepRegister57)
{
    const int regs[] = {53, 54, 55, 56, 58, 59, 60};
    // Each register is seeded with its own number, so the 56 read from the error limit edit shows
    // which register feeds it.
    for (int r : regs)
        storeEcnf(r, int16_t(r));
    storeEcnf(57, 9);
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->SE_ECNF_PID_ERROR_LIMIT->Value(), 56);
    f->SBResetMapa->Click();
    ASSERT_TRUE(settle());
    // Runs parallel to regs, so both must keep the same order: 58 is fifth and expects 500, the
    // value its edit shows below.
    const int expected[] = {4000, 5, 0, 600, 500, 5, 0};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(deviceEcnf(regs[k]), expected[k]) << regs[k];
    EXPECT_EQ(deviceEcnf(57), 9);
    EXPECT_EQ(f->SE_ECNF_IDLE_PID_P->Value(), 500);
    screenshot(*f, "etc_configuracion_avanzada");
    f->SBAceptar->Click();
}

TEST_F(EtcAdvanced, EditsReachTheModuleWithinTheirRanges)
{
    storeEcnf(53, 4000);
    storeEcnf(55, 30000);
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    // Shown at the edge of the range; the register keeps its value until edited.
    EXPECT_EQ(f->SE_ECNF_PID_D->Value(), 20000);
    EXPECT_EQ(imageEcnf[55], 30000);
    EXPECT_EQ(pendingEcnf[55], 0);

    // One step is worth 20, taking 4000 to 4020.
    f->SE_ECNF_PID_P->stepBy(1);
    // The edit already shows 20000, so 25000 clamped straight away would change nothing visible.
    // Passing through 19990 makes the clamped 20000 a real change that replaces the stored 30000.
    f->SE_ECNF_PID_D->SetValue(19990);
    f->SE_ECNF_PID_D->SetValue(25000);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceEcnf(53), 4020);
    EXPECT_EQ(deviceEcnf(55), 20000);

    // Locked: the edit writes nothing, and the form shows the image again on reload.
    TFConfigKeyInput* dlg = FConfigKeyInput;
    ASSERT_NE(dlg, nullptr);
    dlg->OnShow = [dlg](QObject*) { QTimer::singleShot(0, dlg, [dlg] { dlg->SBCancelar->Click(); }); };
    sim->lock(2, 1234, 0);
    ASSERT_TRUE(runUntil([] { return !editAllowedStation2; }, 5000));
    f->SE_ECNF_PID_I->SetValue(77);
    EXPECT_EQ(pendingEcnf[54], 0);
    EXPECT_NE(imageEcnf[54], 77);
    // The refused 77 never reached the image, so reloading puts the image's value back in the
    // edit.
    f->LoadControls();
    EXPECT_EQ(f->SE_ECNF_PID_I->Value(), imageEcnf[54]);
    sim->unlock(2);
    ASSERT_TRUE(runUntil([] { return editAllowedStation2; }, 5000));
    dlg->OnShow = nullptr;
    f->SBAceptar->Click();
}

TEST_F(EtcAdvanced, EditsDisabledOnceTheModuleIsLost)
{
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    // Waits until the form itself has seen the module; the edits' enabled state follows that, not
    // the plug directly.
    ASSERT_TRUE(runUntil([&] { return f->StationOnLine; }));
    EXPECT_TRUE(f->SE_ECNF_IDLE_PID_D->isEnabled());
    ASSERT_TRUE(unplugStation(2));
    ASSERT_TRUE(runUntil([&] { return !f->SE_ECNF_PID_P->isEnabled(); }, 10000));
    EXPECT_FALSE(f->SE_ECNF_IDLE_PID_D->isEnabled());
    ASSERT_TRUE(plugStation(2));
    ASSERT_TRUE(runUntil([&] { return f->SE_ECNF_PID_P->isEnabled(); }));
    EXPECT_TRUE(f->SE_ECNF_IDLE_PID_D->isEnabled());
    f->SBAceptar->Click();
}

} // namespace
