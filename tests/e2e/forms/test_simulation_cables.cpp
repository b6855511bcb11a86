// The simulation's own menu pulls and plugs each simulated device's cable, as a person
// would, and the main window lets the device go and downloads it again.

#include <algorithm>

#include "DemoFixture.h"

namespace {

class SimulationCables : public DemoFixture {};

TEST_F(SimulationCables, EachCablePulledAndPluggedThroughTheMenuReconnectsItsDevice)
{
    ASSERT_TRUE(main->MB_SIM->isVisibleTo(main)) << "the simulation's menu";
    struct Case {
        const char* name;
        ui::MenuItem* item;
        std::vector<int> stations;  // the stations that go off line with it
    };
    const Case cases[] = {
        {"interface", main->MSIM_Interface, {0, 2, 3}},
        {"engine unit", main->MSIM_Ecu, {0}},
        {"throttle module", main->MSIM_Etc, {2}},
        {"gearbox controller", main->MSIM_Gbx, {3}},
    };
    // The main window follows the engine unit and the throttle module and downloads them;
    // the gearbox controller only its forms follow, through the link.
    auto linkState = [this](int station) {
        return station == 3 ? main->Comm->GetLinkState(3) : main->StationLinkState[station];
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

} // namespace
