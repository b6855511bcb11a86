// The simulation's own menu pulls and plugs each simulated device's cable, as a person
// would, and the main window lets the device go and downloads it again.

#include <algorithm>

#include "DemoFixture.h"

#include "components/GEdit.h"
#include "shell/Dashboard.h"

namespace {

class SimulationCables : public DemoFixture {};

TEST_F(SimulationCables, EachCablePulledAndPluggedThroughTheMenuReconnectsItsDevice)
{
    ASSERT_TRUE(main->Named<ui::MenuButton>("MB_SIM")->isVisibleTo(main)) << "the simulation's menu";
    struct Case {
        const char* name;
        ui::MenuItem* item;
        std::vector<int> stations;  // the stations that go off line with it
    };
    const Case cases[] = {
        {"interface", main->Named("MSIM_Interface"), {0, 2, 3}},
        {"engine unit", main->Named("MSIM_Ecu"), {0}},
        {"throttle module", main->Named("MSIM_Etc"), {2}},
        {"gearbox controller", main->Named("MSIM_Gbx"), {3}},
    };
    // The main window follows the engine unit and the throttle module and downloads them;
    // the gearbox controller only its forms follow, through the link.
    auto linkState = [this](int station) {
        return station == 3 ? main->Comm->GetLinkState(3) : main->Sessions()->StationLinkState(station);
    };
    auto backOnLine = [&](int station) {
        if (station == 3)
            return linkState(3) == 2;
        return linkState(station) == 2 && !main->Handshaking &&
               (station == 0 ? stationImageValid0 : stationImageValid2);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main->ShowSimulatedCables();
        ASSERT_TRUE(c.item->Checked()) << "plugged at the start";
        clickMenu(c.item);
        EXPECT_FALSE(c.item->Checked());
        for (int station : c.stations)
            EXPECT_TRUE(runUntil([&] { return linkState(station) < 2; }, 10000)) << station;
        // The others stay on line.
        for (int station : {0, 2, 3}) {
            if (std::find(c.stations.begin(), c.stations.end(), station) == c.stations.end()) {
                EXPECT_EQ(linkState(station), 2) << station;
            }
        }
        clickMenu(c.item);
        EXPECT_TRUE(c.item->Checked());
        for (int station : c.stations)
            EXPECT_TRUE(runUntil([&] { return backOnLine(station); }, 30000)) << station << " is not back on line";
        ASSERT_TRUE(settle());
    }
}

// From the pulled cable until the plugged unit's first live words after its download,
// the dashboard shows no value: a display still holding the last unit's reading would
// read as the new unit's.
TEST_F(SimulationCables, TheDashboardShowsNoValueUntilThePluggedUnitsLiveWords)
{
    main->show();
    TDashboard* d = dashboardOf(*main);
    ASSERT_NE(d, nullptr);
    auto* lambda2 = d->findChild<TGEditBase*>("GELAMBDA2");
    ASSERT_NE(lambda2, nullptr);
    ASSERT_TRUE(runUntil([&] { return !lambda2->isHidden() && !lambda2->Text().trimmed().isEmpty(); }, 5000))
        << "the demonstration's second probe shows its reading";
    auto shownValues = [d] {
        std::string shown;
        for (TGEditBase* e : d->findChildren<TGEditBase*>())
            if (!e->isHidden() && !e->Text().trimmed().isEmpty())
                shown += e->objectName().toStdString() + " '" + e->Text().toStdString() + "'; ";
        return shown;
    };
    ASSERT_TRUE(unplugStation(0));
    mainTicks(3);
    EXPECT_EQ(shownValues(), "") << "off line";
    sim->plugStation(0);
    std::string early;
    const bool back = runUntil(
        [&] {
            if (main->Sessions()->StationLinkState(0) == 2 && !main->Handshaking && stationImageValid0)
                return true;
            if (early.empty())
                early = shownValues();
            return false;
        },
        30000);
    ASSERT_TRUE(back);
    EXPECT_EQ(early, "") << "during the connection and its download";
    EXPECT_TRUE(runUntil([&] { return !lambda2->Text().trimmed().isEmpty(); }, 5000)) << "the live words come back";
    ASSERT_TRUE(runUntil(
        [this] { return main->Sessions()->WarningCountdown() == 0 && !main->Sessions()->EngineRunningWarningDue(); },
        30000));
}

} // namespace
