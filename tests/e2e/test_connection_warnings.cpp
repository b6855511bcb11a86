// The firmware warnings a connection raises, as the window shows them: each station's
// own, on the slow tick after it came on line.
#include <algorithm>

#include "E2eFixture.h"

namespace {

const QString kEcuCaption = QString::fromUtf8("Actualización de Firmware RAN200/300 Importante");
const QString kEtcCaption = QString::fromUtf8("Actualización de Firmware RAN180 Importante");

class ConnectionWarnings : public E2e {
protected:
    // Both stations come on line with these versions offered for update; then the
    // slow ticks after the connection have shown what they had to.
    void connectWith(int ecuOffered, int etcOffered)
    {
        sim->unplugStation(0);
        sim->unplugStation(2);
        start();
        ecuOfferedVersion = ecuOffered;
        etcOfferedVersion = etcOffered;
        sim->plugStation(0);
        sim->plugStation(2);
        ASSERT_TRUE(ecuOnLine());
        ASSERT_TRUE(etcOnLine());
        ASSERT_TRUE(runUntil([&] {
            return main->Sessions()->WarningCountdown() == 0 && !main->Sessions()->EngineRunningWarningDue();
        }));
        run(2500);
    }
    bool shown(const QString& caption) const
    {
        return std::any_of(dialogs->shown.begin(), dialogs->shown.end(),
                           [&](const auto& box) { return box.caption == caption; });
    }
};

// The simulated engine unit runs 8.20, the throttle module 1.25.
TEST_F(ConnectionWarnings, AThrottleModuleBelowItsOfferIsWarnedOfAsTheThrottleModule)
{
    connectWith(0x820, 0x126);
    EXPECT_TRUE(shown(kEtcCaption));
    EXPECT_FALSE(shown(kEcuCaption));
}

TEST_F(ConnectionWarnings, AnEngineUnitBelowItsOfferIsWarnedOfAsTheEngineUnit)
{
    connectWith(0x821, 0x125);
    EXPECT_TRUE(shown(kEcuCaption));
    EXPECT_FALSE(shown(kEtcCaption));
}

} // namespace
