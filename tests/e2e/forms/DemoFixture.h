#pragma once
// The form fixture's world on what the program's simulation starts: the demonstration
// configuration in the engine unit and the throttle module, the engine idling, the
// gearbox controller on line.

#include "tests/common/FormFixture.h"

#include "shell/UmainSimulation.h"

inline const bool demonstrationWorld = [] {
    formtest::worldSeed() = [](const std::shared_ptr<sim::Simulator>& s) {
        startSimulation(s, SimulatedDevices{}, VELKORAN_DEMO_SETTINGS);
    };
    return true;
}();

class DemoFixture : public FormFixture {};
