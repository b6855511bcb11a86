#pragma once
// The engine unit and the throttle module holding the demonstration configuration, as the
// program's simulation gives it to them: an engine that runs on a real calibration.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "config/Settings.h"
#include "sim/Simulator.h"

struct DemoUnits {
    sim::Bank1 engine1{}, throttle1{};
    sim::Bank2 engine2{};
    std::vector<sim::Map> maps = std::vector<sim::Map>(kEngineSlots);
};

inline DemoUnits demonstrationUnits()
{
    DemoUnits d;
    auto file = std::make_unique<DeviceSettingsContents>();
    EXPECT_EQ(readDeviceSettingsContents(VELKORAN_DEMO_SETTINGS, *file), kSettingsOk);
    std::copy(file->vcnf, file->vcnf + kBank1Words, d.engine1.begin());
    std::copy(file->vcnf2, file->vcnf2 + kBank2Words, d.engine2.begin());
    std::copy(file->ecnf, file->ecnf + kBank1Words, d.throttle1.begin());
    for (int slot = 0; slot < kEngineSlots; ++slot)
        std::copy(file->maps[slot], file->maps[slot] + kMapCells, d.maps[size_t(slot)].begin());
    return d;
}

inline void storeDemonstration(sim::Simulator& s)
{
    const DemoUnits d = demonstrationUnits();
    s.setConfiguration1(kStationEngine, d.engine1);
    s.setConfiguration2(kStationEngine, d.engine2);
    for (int slot = 0; slot < s.mapCount(kStationEngine) && slot < kEngineSlots; ++slot)
        s.setMap(kStationEngine, slot, d.maps[size_t(slot)]);
    s.setConfiguration1(kStationThrottle, d.throttle1);
}
