#pragma once
// What the engine unit reads of the configuration it holds while it runs the engine: its
// advance, fuel and lambda maps on their axes, the correction and dwell curves, where the
// closed loop works, the valve timing, the boost control and the functions of general
// inputs 7 and 8.  Taken from the station's register banks and map slots as the host last
// wrote them, so a tuner's edit is what the engine runs next.

#include <array>
#include <vector>

#include "protocol/MapLayout.h"
#include "sim/Station.h"

namespace sim {

// A 16 x 16 map on its RPM and load axes, between its four neighbouring cells.
struct MapTable {
    std::array<double, 256> cells{};  // counts, row (load) * 16 + column (RPM)
    maplayout::Breakpoints rpm{}, load{};
    double at(double rpm, double load) const;
};

// A 16-point curve, straight between its points and held beyond the ends.
struct Curve {
    std::array<double, 16> x{}, y{};
    double at(double v) const;
};

struct VvtChannel {
    bool used = false;       // it has an output
    int mode = 0;            // 0 fixed PWM, 1 open loop from the curves, 2-3 closed loop on the cam angle
    double pwmPercent = 0;   // the fixed PWM, or the closed loop's initial one
    double rpmMin = 1500, rpmMax = 6000;
    bool measured = false;   // a phase input reads the cam
    double correctionLimit = 25;  // the closed loop's reach around its initial PWM, %
};

struct Calibration {
    bool loadByThrottle = false;  // the maps' load is the throttle (0.1 %), not the MAP (mbar)
    MapTable advance;             // 0.2 degree per count
    MapTable fuel;                // by fuelMode
    MapTable lambda;              // the closed loop's target, 1/150 lambda per count
    int fuelMode = 0;             // 0 volumetric efficiency in 0.5 %, 1 time in 0.05 ms, 2 in 0.1 ms
    double injectorFlow = 440;    // cm3/min
    Curve fuelCoolant, fuelAir, fuelBattery;  // %, over degC and mV
    Curve advanceCoolant, advanceAir;         // degrees, over degC
    double dwellBaseMs = 2.5;
    Curve dwellBattery, dwellRpm, dwellLoad;  // ms, over mV, RPM and mbar

    // The closed loop: how fast it corrects (1/s, 0 without PID terms), how far (a
    // fraction), and where it works.
    double loopRate = 0, loopLimit = 0;
    double loopRpmMin = 0, loopRpmMax = 0, loopMapMin = 0, loopMapMax = 0;  // RPM, mbar absolute
    double loopCoolantMin = 0, loopAfterStartS = 0;

    std::array<VvtChannel, 4> vvt;  // intake 1 and 2, exhaust 1 and 2
    bool vvtLoadByThrottle = false;
    Curve vvtRpm[2], vvtLoad[2];    // intake, exhaust: percent, or half degrees in closed loop

    bool boost = false;             // a boost-pressure output is set up
    double boostRpmMin = 0, boostThrottleMin = 0;

    std::array<int, 2> extraInputFunction{3, 1};  // general inputs 7 and 8

    static Calibration of(const Bank1& bank1, const Bank2& bank2, const std::vector<Map>& maps);
};

} // namespace sim
