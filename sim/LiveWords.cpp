#include "sim/LiveWords.h"

#include <algorithm>
#include <cmath>

#include "link/Protocol.h"

namespace sim {

namespace {

using E = const EngineState&;
constexpr auto F = LiveBlock::First;
constexpr auto S = LiveBlock::Second;
constexpr int kEcu = kStationEngine;
constexpr int kEtc = kStationThrottle;

// A temperature sensor (NTC of 2.5 kOhm at 25 C on a 2.49 kOhm pull-up to 5 V), volts.
double ntcVolts(double celsius)
{
    const double r = 2500 * std::exp(3500 * (1 / (celsius + 273.15) - 1 / 298.15));
    return 5 * r / (r + 2490);
}
// A pressure sensor read 0.25 V at zero and 4.75 V at full range.
double sensorVolts(double value, double fullRange)
{
    return std::clamp(0.25 + 4.5 * value / fullRange, 0.0, 5.0);
}
double load(E e) { return std::clamp((e.throttle - 2.0) / 98.0, 0.0, 1.0); }
double exhaustPressureBar(E e) { return e.running ? 0.05 + 0.3 * load(e) : 0; }
double wastegateBar(E e) { return std::max(0.0, e.mapBarRelative()); }
int injectors(E e) { return e.setup.injectorsRail1 + e.setup.injectorsRail2; }
// Degrees of crank turned in one millisecond.
double degreesPerMs(E e) { return e.rpm * 0.006; }
// Where cylinder n (1-based) stands in the 720 degree cycle.
double cylinderPhase(E e, int n) { return 720.0 * (n - 1) / std::max(1, e.setup.cylinders); }
double wrap720(double a) { return std::fmod(std::fmod(a, 720.0) + 720.0, 720.0); }

// A general input's first-block word by its function (bits 0-3 of its input word).
double generalInput(E e, int n)
{
    switch (e.setup.inputFunction[size_t(n - 1)]) {
    case 1: return 500;                                   // analog, 0.1 % of 5 V
    case 6: return 250;                                   // analog power shift, 0.01 V
    case 9: return e.rpm;                                 // additional RPM sensor
    case 13: return 10 * (100 + wastegateBar(e) * 100);   // wastegate, 0.1 kPa
    case 14: return 10 * (100 + exhaustPressureBar(e) * 100);
    case 15: return e.egtC;
    default: return 0;                                    // switches at rest, speed sensors still
    }
}
// A general input's volts, second block.
double generalInputVolts(E e, int n)
{
    switch (e.setup.inputFunction[size_t(n - 1)]) {
    case 0: return 0;
    case 1: case 6: return 2.5;
    case 13: return sensorVolts(wastegateBar(e), 10);
    case 14: return sensorVolts(exhaustPressureBar(e), 10);
    case 15: return 1.25 + e.egtC / 400;
    default: return 4.9;  // a switch or pulse input held high by its pull-up
    }
}

std::vector<LiveField> buildTable()
{
    std::vector<LiveField> t;
    auto add = [&](int station, LiveBlock block, int word, double scale, const char* meaning,
                   const char* readers, double lo, double hi, double (*value)(E, int), int n = 0,
                   bool isSigned = true, int shift = 0, int bits = 16) {
        t.push_back({station, block, word, shift, bits, isSigned, scale, meaning, readers, lo, hi, value, n});
    };
    auto u = [&](int station, LiveBlock block, int word, int shift, int bits, double scale, const char* meaning,
                 const char* readers, double lo, double hi, double (*value)(E, int), int n = 0) {
        add(station, block, word, scale, meaning, readers, lo, hi, value, n, false, shift, bits);
    };

    // ---------------------------------------------------------------- engine unit, first block
    add(kEcu, F, 0, 0.1, "ignition advance, degrees", "dashboard, timing set-up, oscilloscope", 5, 25,
        [](E e, int) { return e.advanceDeg; });
    add(kEcu, F, 1, 0.001, "injection time rail 1, ms", "dashboard, oscilloscope", 1.5, 4,
        [](E e, int) { return e.injectionMs; }, 0, false);
    add(kEcu, F, 7, 0.001, "injection time rail 2, ms", "dashboard, oscilloscope", 1.5, 4,
        [](E e, int) { return e.injectionMs; }, 0, false);
    add(kEcu, F, 8, 1, "engine speed, RPM",
        "dashboard, map editors and cursors, dwell, timing, boost, VVT, supervisions, actuator tests, oscilloscope",
        700, 1000, [](E e, int) { return e.rpm; });
    add(kEcu, F, 9, 1, "manifold pressure, mbar absolute",
        "dashboard, map editors and cursors, dwell, complementary fuel, custom MAP sensor, boost, VVT, oscilloscope",
        300, 600, [](E e, int) { return e.mapMbar; });
    add(kEcu, F, 10, 1, "intake-air temperature, C", "dashboard, correction curves, air sensor table, oscilloscope",
        10, 50, [](E e, int) { return e.airC; });
    add(kEcu, F, 11, 1, "coolant temperature, C",
        "dashboard, correction curves, cranking, idle air, coolant sensor table, oscilloscope", 70, 100,
        [](E e, int) { return e.coolantC; });
    add(kEcu, F, 12, 0.1, "injector duty rail 1, %", "dashboard, supervisions, oscilloscope", 0.5, 10,
        [](E e, int) { return e.dutyPercent; }, 0, false);
    add(kEcu, F, 13, 0.1, "injector duty rail 2, %", "dashboard, supervisions, oscilloscope", 0.5, 10,
        [](E e, int) { return e.dutyPercent; }, 0, false);
    add(kEcu, F, 14, 0.1, "throttle position, %",
        "dashboard, map cursors, complementary fuel, VVT, supervisions, oscilloscope", 1, 5,
        [](E e, int) { return e.throttle; });
    add(kEcu, F, 15, 0.1, "oil pressure, sensor units", "dashboard, pressure sensors, oscilloscope", 15, 40,
        [](E e, int) { return e.oilPressure; });
    add(kEcu, F, 16, 0.001, "lambda probe 1", "dashboard, map editor colours, oscilloscope", 0.85, 1.05,
        [](E e, int) { return e.lambda1; });
    add(kEcu, F, 17, 0.001, "lambda probe 2", "dashboard, oscilloscope", 0.85, 1.05,
        [](E e, int) { return e.lambda2; });
    for (int n : {1, 2, 3, 4, 6, 7, 8})
        add(kEcu, F, 17 + n, 1, "general input n as its function reports it", "engine diagnosis, general inputs, oscilloscope",
            0, 1000, generalInput, n);
    // Input 5 is the fuel-pressure sensor's input.
    add(kEcu, F, 22, 0.1, "fuel pressure, sensor units (general input 5)", "dashboard, pressure sensors, oscilloscope",
        2, 5, [](E e, int) { return e.fuelPressure; });
    add(kEcu, F, 28, 0.1, "calculated advance, degrees", "supervisions", 5, 25, [](E e, int) { return e.advanceDeg; });
    add(kEcu, F, 29, 0.001, "calculated injection time, ms", "supervisions", 1.5, 4,
        [](E e, int) { return e.injectionMs; });
    add(kEcu, F, 30, 0.1, "estimated fuel mass, mg", "supervisions", 3, 20, [](E e, int) { return e.fuelMassMg(); });
    add(kEcu, F, 31, 0.1, "estimated air mass, mg", "supervisions", 50, 300, [](E e, int) { return e.airMassMg(); });
    add(kEcu, F, 32, 0.1, "estimated volumetric efficiency, %", "supervisions", 30, 90,
        [](E e, int) { return e.volumetricEfficiency(); });
    add(kEcu, F, 33, 0.001, "calculated air-fuel ratio", "supervisions", 12.5, 16, [](E e, int) { return e.afr(); });
    add(kEcu, F, 34, 1, "load as the fuel map takes it (mbar, or throttle 0.1 %)", "supervisions", 10, 600,
        [](E e, int) { return e.setup.loadByThrottle ? e.throttle * 10 : e.mapMbar; });
    add(kEcu, F, 36, 1, "engine speed while cranking, RPM", "dashboard (below 400 RPM)", 700, 1000,
        [](E e, int) { return e.rpm; });
    u(kEcu, F, 38, 14, 1, 1, "rails exchanged", "actuator tests", 0, 0,
      [](E e, int) { return e.railsExchanged ? 1.0 : 0.0; });
    u(kEcu, F, 38, 15, 1, 1, "cam sensor synchronised", "engine diagnosis", 1, 1,
      [](E e, int) { return e.running ? 1.0 : 0.0; });
    for (int n = 1; n <= 8; ++n) {
        u(kEcu, F, 40 + 4 * (n - 1), 0, 16, 0.1, "coil n activation angle, degrees", "engine diagnosis", 0, 720,
          [](E e, int n) {
              if (n > e.setup.coils || !e.running)
                  return 0.0;
              return wrap720(cylinderPhase(e, n) - e.advanceDeg - e.dwellMs * degreesPerMs(e));
          },
          n);
        u(kEcu, F, 41 + 4 * (n - 1), 0, 16, 0.1, "injector n activation angle, degrees", "engine diagnosis", 0, 720,
          [](E e, int n) { return n > injectors(e) || !e.running ? 0.0 : wrap720(cylinderPhase(e, n) + 360); }, n);
        u(kEcu, F, 42 + 4 * (n - 1), 0, 16, 0.001, "injector n injection time, ms", "engine diagnosis", 0, 4,
          [](E e, int n) { return e.injectorOpenMs(n); }, n);
    }
    u(kEcu, F, 55, 0, 4, 1, "lambda controller 1 status (0 no fault)", "dashboard", 0, 0, [](E, int) { return 0.0; });
    u(kEcu, F, 55, 4, 4, 1, "lambda controller 2 status (0 no fault)", "dashboard", 0, 0, [](E, int) { return 0.0; });
    add(kEcu, F, 63, 0.001, "exhaust pressure, bar", "dashboard, pressure sensors", 0, 0.2,
        [](E e, int) { return exhaustPressureBar(e); });
    add(kEcu, F, 67, 0.001, "wastegate pressure, bar", "dashboard, pressure sensors", 0, 0,
        [](E e, int) { return wastegateBar(e); });

    // ---------------------------------------------------------------- engine unit, second block
    u(kEcu, S, 2, 9, 7, 1, "closed loop holding (all bits set)", "dashboard", 0, 127,
      [](E e, int) { return e.closedLoopHolding ? 127.0 : 0.0; });
    add(kEcu, S, 3, 0.1, "closed-loop correction, %", "dashboard", -3, 3, [](E e, int) { return e.correctionPercent; });
    add(kEcu, S, 12, 0.001, "MAP sensor, V", "engine diagnosis, custom MAP sensor", 0.3, 1.5,
        [](E e, int) { return 0.2 + 4.5 * e.mapMbar / 3750; });
    add(kEcu, S, 13, 0.001, "intake-air sensor, V", "engine diagnosis, air sensor table", 1, 4,
        [](E e, int) { return ntcVolts(e.airC); });
    add(kEcu, S, 14, 0.001, "coolant sensor, V", "engine diagnosis, coolant sensor table", 0.3, 1.5,
        [](E e, int) { return ntcVolts(e.coolantC); });
    add(kEcu, S, 15, 0.001, "throttle position sensor, V", "engine diagnosis, TPS end-stop learning", 0.4, 0.8,
        [](E e, int) { return 0.5 + 0.04 * e.throttle; });
    add(kEcu, S, 16, 0.001, "lambda probe 1, V", "engine diagnosis", 2, 3,
        [](E e, int) { return e.running ? (e.lambda1 - 0.5) * 5 : 0; });
    add(kEcu, S, 17, 0.001, "lambda probe 2, V", "engine diagnosis", 2, 3,
        [](E e, int) { return e.running ? (e.lambda2 - 0.5) * 5 : 0; });
    for (int n : {1, 2, 3, 4, 6})
        add(kEcu, S, 17 + n, 0.001, "general input n, V", "engine diagnosis", 0, 5, generalInputVolts, n);
    add(kEcu, S, 22, 0.001, "fuel-pressure sensor (general input 5), V", "engine diagnosis, pressure sensors", 1, 2.5,
        [](E e, int) { return sensorVolts(e.fuelPressure, 10); });
    add(kEcu, S, 24, 0.001, "oil-pressure sensor, V", "engine diagnosis, pressure sensors", 0.6, 1.5,
        [](E e, int) { return sensorVolts(e.oilPressure, 150); });
    add(kEcu, S, 26, 1, "engine unit's own temperature, C", "engine diagnosis", 20, 70,
        [](E e, int) { return e.ecuTempC; });
    add(kEcu, S, 28, 0.001, "supply 2 (coils and injectors), V: the battery as the unit sees it",
        "engine diagnosis, dwell, fuel correction curves", 12, 15, [](E e, int) { return e.batteryV; });
    add(kEcu, S, 29, 0.001, "supply 2 current, A", "engine diagnosis", 0.5, 6,
        [](E e, int) { return e.running ? 1.5 + e.dutyPercent * 0.2 : e.supplyOn() ? 1.2 : 0.2; });
    add(kEcu, S, 30, 0.001, "supply 1 (fuel pump), V: the battery", "dashboard, engine diagnosis", 12, 15,
        [](E e, int) { return e.batteryV; });
    add(kEcu, S, 31, 0.001, "supply 1 current, A", "engine diagnosis", 2, 8,
        [](E e, int) { return e.fuelPumpOn() ? 4.5 : 0; });
    for (int n = 1; n <= 8; ++n) {
        add(kEcu, S, 32 + 4 * (n - 1), 1, "coil n peak, V", "engine diagnosis", 0, 450,
            [](E e, int n) { return e.coilFiring(n) ? 350 + 5 * std::sin(e.timeS + n) : 0; }, n);
        add(kEcu, S, 33 + 4 * (n - 1), 0.001, "coil n spark duration, ms", "engine diagnosis", 0, 2,
            [](E e, int n) { return e.coilFiring(n) ? 1.4 : 0; }, n);
        add(kEcu, S, 34 + 4 * (n - 1), 0.001, "coil n mean spark voltage, V", "engine diagnosis", 0, 60,
            [](E e, int n) { return e.coilFiring(n) ? 38.0 : 0.0; }, n, false);
    }
    add(kEcu, S, 35, 1, "idle air position at cranking, steps", "engine diagnosis", 0, 0, [](E, int) { return 0.0; });
    add(kEcu, S, 39, 1, "idle air position for temperature, steps", "engine diagnosis", 0, 255,
        [](E e, int) { return e.running ? 30.0 : 0.0; });
    add(kEcu, S, 43, 1, "idle air position regulating, steps", "engine diagnosis", 0, 255,
        [](E e, int) { return e.running ? 12 + 3 * std::sin(e.timeS * 0.5) : 0; });
    add(kEcu, S, 47, 1, "idle air position, steps", "engine diagnosis", 0, 255,
        [](E e, int) { return e.running ? 42 + 3 * std::sin(e.timeS * 0.5) : 0; });
    add(kEcu, S, 55, 0.001, "general input 8, V", "engine diagnosis", 0, 5, generalInputVolts, 8);
    add(kEcu, S, 59, 0.001, "exhaust-pressure sensor, V", "pressure sensors", 0.2, 0.6,
        [](E e, int) { return sensorVolts(exhaustPressureBar(e), 10); });
    add(kEcu, S, 63, 0.001, "wastegate-pressure sensor, V", "pressure sensors", 0.2, 0.3,
        [](E e, int) { return sensorVolts(wastegateBar(e), 10); });
    for (int k = 0; k < 3; ++k)
        u(kEcu, S, kVar2Supervision, 4 * k, 4, 1, "supervision k state (1 within its limits)", "supervisions, actions",
          1, 1, [](E, int) { return 1.0; }, k);
    add(kEcu, S, 66, 0.1, "MAP rate of change, kPa/s", "oscilloscope", -5, 5, [](E e, int) { return e.mapRate; });
    add(kEcu, S, 67, 0.1, "throttle rate of change, %/s", "oscilloscope", -5, 5, [](E e, int) { return e.tpsRate; });
    add(kEcu, S, 68, 0.001, "dwell applied now, ms", "dwell", 2, 4, [](E e, int) { return e.dwellMs; });
    add(kEcu, S, 69, 1, "gear", "dashboard", 0, 0, [](E e, int) { return double(e.gear); });
    u(kEcu, S, 70, 0, 5, 1, "crank sensor synchronisation errors", "engine diagnosis", 0, 0, [](E, int) { return 0.0; });
    u(kEcu, S, 70, 5, 5, 1, "crank sensor noise", "engine diagnosis", 0, 0, [](E, int) { return 0.0; });
    add(kEcu, S, 71, 0.1, "initial advance of the preset, degrees", "ignition presets", 10, 10, [](E, int) { return 10.0; });
    add(kEcu, S, 72, 0.1, "middle advance of the preset, degrees", "ignition presets", 20, 20, [](E, int) { return 20.0; });
    add(kEcu, S, 73, 0.1, "final advance of the preset, degrees", "ignition presets", 30, 30, [](E, int) { return 30.0; });
    add(kEcu, S, 74, 1, "cut-off speed of the preset, RPM", "ignition presets", 7000, 7000, [](E, int) { return 7000.0; });
    for (int b = 0; b < 8; ++b)
        u(kEcu, S, kVar2ExhaustFirst + b / 2, 8 * (b % 2), 8, 5, "exhaust temperature of cylinder n+1, C",
          "dashboard", 0, 600,
          [](E e, int b) { return b < e.setup.cylinders ? e.egtC + 10 * (b % 2) - 5 : 0; }, b);
    for (int n = 1; n <= 4; ++n)
        add(kEcu, S, 90 + n, 1, "speed of cylinder n, RPM", "engine diagnosis", 0, 1000,
            [](E e, int n) { return n <= e.setup.cylinders && e.running ? e.rpm + 8 * std::sin(e.timeS * 3 + n) : 0; }, n);
    add(kEcu, S, 96, 0.001, "acceleration X, g", "engine diagnosis", -0.1, 0.1,
        [](E e, int) { return e.running ? 0.01 * std::sin(e.timeS * 7) : 0; });
    add(kEcu, S, 97, 0.001, "acceleration Y, g", "engine diagnosis", -0.1, 0.1,
        [](E e, int) { return e.running ? 0.01 * std::cos(e.timeS * 5) : 0; });
    add(kEcu, S, 98, 0.001, "acceleration Z, g", "engine diagnosis", 0.9, 1.1,
        [](E e, int) { return 1.0 + (e.running ? 0.02 * std::sin(e.timeS * 9) : 0); });
    u(kEcu, S, 99, 0, 8, 0.02, "lowest MAP sensor volts, 0-360 degrees", "engine diagnosis", 0.3, 1.5,
      [](E e, int) { return 0.15 + 4.5 * e.mapMbar / 3750; });
    u(kEcu, S, 99, 8, 8, 0.02, "highest MAP sensor volts, 0-360 degrees", "engine diagnosis", 0.3, 1.5,
      [](E e, int) { return 0.25 + 4.5 * e.mapMbar / 3750; });
    u(kEcu, S, 100, 0, 8, 0.02, "lowest MAP sensor volts, 360-720 degrees", "engine diagnosis", 0.3, 1.5,
      [](E e, int) { return 0.15 + 4.5 * e.mapMbar / 3750; });
    u(kEcu, S, 100, 8, 8, 0.02, "highest MAP sensor volts, 360-720 degrees", "engine diagnosis", 0.3, 1.5,
      [](E e, int) { return 0.25 + 4.5 * e.mapMbar / 3750; });
    // Variable valve timing: intake 1 and 2, exhaust 1 and 2; a cam is measured where a
    // phase input reads it.
    for (int w = 102; w <= 108; w += 2) {
        u(kEcu, S, w, 4, 8, 0.3, "cam advance of this VVT channel, degrees", "VVT, oscilloscope", 0, 50,
          [](E e, int k) { return e.setup.calibration.vvt[size_t(k)].measured ? e.camDeg[size_t(k)] : 0; },
          (w - 102) / 2);
        u(kEcu, S, w + 1, 8, 8, 0.4, "actuator duty of this VVT channel, %", "VVT, oscilloscope", 0, 100,
          [](E e, int k) { return e.vvtDutyPercent[size_t(k)]; }, (w - 102) / 2);
    }
    u(kEcu, S, 110, 0, 4, 1, "cam input analysed (0-3)", "engine diagnosis", 0, 3,
      [](E e, int) { return double(e.camSensor); });
    u(kEcu, S, 110, 4, 4, 1, "cam sensor state", "engine diagnosis", 1, 1,
      [](E e, int) { return e.running ? 1.0 : 0.0; });
    u(kEcu, S, 110, 8, 4, 1, "cam lobes seen", "engine diagnosis", 1, 1, [](E e, int) { return e.running ? 1.0 : 0.0; });
    u(kEcu, S, 111, 0, 8, 4, "cam lobe 1 angle, degrees", "engine diagnosis", 100, 140,
      [](E e, int) { return e.running ? 120.0 : 0.0; });
    u(kEcu, S, 113, 8, 8, 4, "cam lobe 1 width, degrees", "engine diagnosis", 30, 50,
      [](E e, int) { return e.running ? 40.0 : 0.0; });

    // ---------------------------------------------------------------- throttle module, first block
    add(kEtc, F, 8, 1, "engine speed, RPM", "throttle diagnosis, throttle idle", 700, 1000, [](E e, int) { return e.rpm; });
    add(kEtc, F, 11, 1, "coolant temperature, C", "throttle diagnosis, rest positions", 70, 100,
        [](E e, int) { return e.coolantC; });
    add(kEtc, F, 13, 0.1, "throttle rest position, %", "throttle diagnosis", 1, 5, [](E, int) { return 2.0; });
    add(kEtc, F, 14, 0.1, "rest position from the time since start, %", "throttle diagnosis", 0, 5,
        [](E e, int) { return std::max(0.0, 3.0 * (1 - (e.timeS - e.etcStartedS) / 20)); });
    add(kEtc, F, 15, 0.1, "rest position from the engine temperature, %", "throttle diagnosis", 0, 5,
        [](E, int) { return 1.5; });
    add(kEtc, F, 16, 0.1, "rest position with air conditioning, %", "throttle diagnosis", 0, 0, [](E, int) { return 0.0; });
    add(kEtc, F, 17, 0.1, "air conditioning on", "throttle diagnosis", 0, 0, [](E, int) { return 0.0; });
    add(kEtc, F, 22, 0.1, "pedal position, %", "throttle diagnosis, throttle settings", 0, 1, [](E e, int) { return e.pedal; });
    add(kEtc, F, 23, 0.1, "throttle position, %", "throttle diagnosis, throttle settings", 1, 5,
        [](E e, int) { return e.throttle; });
    add(kEtc, F, 24, 0.1, "position correction, %", "throttle diagnosis", -5, 5,
        [](E e, int) { return 0.8 * std::sin(e.timeS * 1.3); });
    add(kEtc, F, 25, 0.1, "motor force applied, %", "throttle diagnosis", 0, 40,
        [](E e, int) { return 15 + 0.3 * e.throttle; });
    add(kEtc, F, 27, 0.1, "rest position from the idle control, %", "throttle diagnosis", 0, 2,
        [](E e, int) { return e.running ? 0.2 + 0.1 * std::sin(e.timeS) : 0; });
    add(kEtc, F, 28, 0.1, "time since start, s", "throttle diagnosis", 0, 240,
        [](E e, int) { return std::clamp(e.timeS - e.etcStartedS, 0.0, 240.0); });
    add(kEtc, F, 29, 1, "module state (1 connected, 2-4 calibrating)", "throttle diagnosis, throttle calibration", 1, 1,
        [](E e, int) { return double(e.etcState); });
    add(kEtc, F, 31, 1, "module error (0 none)", "throttle diagnosis, throttle calibration", 0, 0,
        [](E e, int) { return double(e.etcError); });
    add(kEtc, F, 32, 0.1, "calibration progress, %", "throttle calibration", 0, 100,
        [](E e, int) { return e.etcProgress * 0.1; });
    add(kEtc, F, 33, 0.1, "rest position from the engine speed, %", "throttle diagnosis", 0, 2,
        [](E e, int) { return e.running ? 0.3 : 0; });

    // ---------------------------------------------------------------- throttle module, second block
    add(kEtc, S, 14, 0.001, "coolant sensor, V", "throttle diagnosis", 0.3, 1.5, [](E e, int) { return ntcVolts(e.coolantC); });
    add(kEtc, S, 16, 0.001, "throttle track 1, V", "throttle diagnosis, throttle calibration", 0.4, 0.8,
        [](E e, int) { return EngineState::tpsTrack1Volts(e.throttle); });
    add(kEtc, S, 17, 0.001, "throttle track 2, V", "throttle diagnosis, throttle calibration", 4.2, 4.6,
        [](E e, int) { return EngineState::tpsTrack2Volts(e.throttle); });
    add(kEtc, S, 18, 0.001, "pedal track 1, V", "throttle diagnosis, throttle calibration", 0.6, 0.8,
        [](E e, int) { return 0.7 + 0.036 * e.pedal; });
    add(kEtc, S, 19, 0.001, "pedal track 2, V", "throttle diagnosis, throttle calibration", 0.3, 0.4,
        [](E e, int) { return 0.35 + 0.018 * e.pedal; });
    add(kEtc, S, 26, 1, "module's own temperature, C", "throttle diagnosis", 20, 70, [](E, int) { return 38.0; });
    add(kEtc, S, 28, 0.001, "motor supply, V", "throttle diagnosis", 12, 15, [](E e, int) { return e.batteryV; });
    add(kEtc, S, 29, 0.001, "motor current, A", "throttle diagnosis", 0.2, 3,
        [](E e, int) { return 0.5 + 0.02 * e.throttle; });
    return t;
}

} // namespace

double LiveField::decode(uint16_t word) const
{
    int raw = int((word & mask()) >> shift);
    if (isSigned && bits < 32 && (raw & (1 << (bits - 1))))
        raw -= 1 << bits;
    return raw * scale;
}

uint16_t LiveField::encode(double shown) const
{
    const double lo = isSigned ? -double(1 << (bits - 1)) : 0;
    const double hi = isSigned ? double((1 << (bits - 1)) - 1) : double((1 << bits) - 1);
    const double r = std::clamp(std::round(shown / scale), lo, hi);
    return uint16_t((uint32_t(int32_t(r)) << shift) & mask());
}

const std::vector<LiveField>& liveFields()
{
    static const std::vector<LiveField> table = buildTable();
    return table;
}

const LiveField* findLiveField(int station, LiveBlock block, int word, int shift)
{
    for (const LiveField& f : liveFields())
        if (f.station == station && f.block == block && f.word == word && f.shift == shift)
            return &f;
    return nullptr;
}

void writeLiveWords(const EngineState& engine, int station, uint16_t* first, uint16_t* second)
{
    for (const LiveField& f : liveFields()) {
        if (f.station != station)
            continue;
        uint16_t& w = f.block == LiveBlock::First ? first[f.word] : second[f.word];
        w = uint16_t((w & ~f.mask()) | f.encode(f.value(engine, f.n)));
    }
}

double readLiveField(const LiveField& f, const uint16_t* first, const uint16_t* second)
{
    return f.decode(f.block == LiveBlock::First ? first[f.word] : second[f.word]);
}

} // namespace sim
