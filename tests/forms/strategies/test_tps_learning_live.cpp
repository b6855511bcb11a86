// The TPS end-stop learning against the simulated engine: the pedal moves the throttle,
// the engine unit's TPS voltage follows, and the learning can finish.
#include "tests/common/FormFixture.h"

#include "components/GEdit.h"
#include "config/Image.h"
#include "forms/strategies/Uconfiguraciontps.h"

namespace {

class TpsLearningLive : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        if (HasFatalFailure())
            return;
        f = FConfiguracionTPS;
        ASSERT_NE(f, nullptr);
        f->BlockingWait = [](int) {};
        sim->setLiveEngine(true);
    }
    void TearDown() override
    {
        if (f && f->isVisible())
            f->SBCancelar->Click();
        sim->setPedal(0);
        sim->setLiveEngine(false);
        sim->resetLiveWords();
        FormFixture::TearDown();
    }
    int16_t tpsMv() const { return int16_t(main->Comm->GetSystemVar2(15)); }
    // The pedal where the tuner puts it, until the link reads the TPS between `low` and
    // `high` mV; then one tick of the dialog.
    void pedal(double percent, int16_t low, int16_t high)
    {
        sim->setPedal(percent);
        ASSERT_TRUE(runUntil([&] { return tpsMv() > low && tpsMv() < high; })) << tpsMv();
        f->Timer1Timer(nullptr);
    }
    TFConfiguracionTPS* f = nullptr;
};

TEST_F(TpsLearningLive, PressingAndReleasingThePedalLetsOkStoreTheEndStops)
{
    f->Show();
    f->Activate();
    f->Timer1.SetEnabled(false);
    pedal(0, 400, 700);
    EXPECT_FALSE(f->SBAceptar->Enabled()) << "one end stop is not a span";
    pedal(100, 4450, 5000);
    pedal(0, 400, 700);
    EXPECT_TRUE(f->SBAceptar->Enabled());
    const double released = f->GE_VCNF_TPS_RANGES_LOWER_LIMIT->Text().toDouble();
    const double full = f->GE_VCNF_TPS_RANGES_UPPER_LIMIT->Text().toDouble();
    EXPECT_NEAR(released, 0.58, 0.05);
    EXPECT_NEAR(full, 4.5, 0.1);
    f->SBAceptar->Click();
    ASSERT_TRUE(settle());
    const uint16_t word = uint16_t(deviceVcnf(4));
    EXPECT_NEAR(word & 0xFF, 580 / 20 + 1, 3);
    EXPECT_NEAR(word >> 8, 4500 / 20 - 1, 5);
}

} // namespace
