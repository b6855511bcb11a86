#pragma once
// The one simulated engine behind the engine unit and the throttle module: what they
// measure and drive, moved on in time.  The live words of both stations and the
// interface's datalog records are all derived from this state (sim/LiveWords.h,
// sim/DatalogWriter.h), so every reader sees the same engine.
//
// Not locked itself: the Simulator owns it and calls it under its own lock.

#include <array>
#include <cstdint>
#include <vector>

#include "sim/Calibration.h"
#include "sim/Station.h"

namespace sim {

// What the engine unit's stored configuration says about the engine it runs.
struct EngineSetup {
    int cylinders = 4;
    int injectorsRail1 = 4;
    int injectorsRail2 = 0;
    int coils = 4;
    bool probe1 = true;
    bool probe2 = true;
    bool closedLoop = true;
    bool loadByThrottle = false;  // the fuel map's load axis is the throttle, not the MAP
    std::array<int, 8> inputFunction{};  // the general inputs' functions (0 not connected)
    Calibration calibration;
    // The engine unit's first bank: cylinders in word 6, injectors per rail in the two low
    // nibbles of word 9, coils in the low byte of word 10, lambda probe types in words 17
    // and 18 (0 none; -1 too for the second), the load type in the low nibble of word 26,
    // the functions of general inputs 1-6 in bits 0-3 of words 61-66 (those of inputs 7
    // and 8 in a settings record), closed loop in word 58; the rest of the calibration from
    // both banks and the maps.
    static EngineSetup of(const Bank1& bank1, const Bank2& bank2, const std::vector<Map>& maps);
};

// The outputs of the engine unit's output test, by their bit in the test's mask.
enum OutputTestBit {
    kTestSupply, kTestFuelPump, kTestFan1, kTestFan2, kTestBoost, kTestRelief,
    kTestVvtIntake1, kTestVvtIntake2, kTestVvtExhaust1, kTestVvtExhaust2, kTestNitro,
};

struct EngineState {
    bool running = true;
    double timeS = 0;           // engine model time
    // driver and throttle
    double pedal = 0;           // %
    double throttle = 2.0;      // %, the throttle module's opening
    // engine
    double rpm = 850;
    double mapMbar = 420;       // absolute
    double advanceDeg = 12;
    double injectionMs = 2.5;   // applied, both rails
    double dutyPercent = 1.8;   // of the four-stroke cycle
    double coolantC = 85;
    double airC = 28;
    double batteryV = 13.8;
    double lambda1 = 1.0;
    double lambda2 = 1.0;
    bool closedLoopHolding = true;
    double correctionPercent = 0;
    double oilPressure = 25;    // PSI
    double fuelPressure = 3.0;  // bar
    double dwellMs = 3.0;
    double egtC = 450;
    double ecuTempC = 42;
    double mapRate = 0;         // mbar per 0.1 s, as the accelerator pump sees it
    double tpsRate = 0;         // % per 0.1 s
    int gear = 0;
    // engine unit's own reports
    int camSensor = 0;          // the cam input it analyses (0-3)
    bool railsExchanged = false;
    // throttle module
    int etcState = 1;           // 1 connected; 2-4 calibrating
    int etcError = 0;
    int etcProgress = 0;        // 0.1 %
    double etcStartedS = 0;     // when the engine last started, for the start condition
    double etcCalibrationStartS = -1;
    int etcCalibrations = 0;    // automatic calibrations finished
    // the calibration the engine unit runs
    double lambdaTarget = 1.0;
    double loopFactor = 1.0;    // the closed loop's correction of the fuel, 1 = none
    double startedS = -1e6;     // when the engine last started (long before the simulation)
    bool fixedAdvance = false;  // "Fijar Avance": the advance held above 1500 RPM
    double fixedAdvanceDeg = 0;
    std::array<double, 4> camDeg{};          // the VVT channels' cams, advance measured
    std::array<double, 4> vvtDutyPercent{};  // their actuators' PWM
    // actuator tests, until the engine time given
    uint16_t injectorTestMask = 0;
    double injectorTestMs = 0;
    double injectorTestUntilS = -1;
    bool injectorTestPump = false, injectorTestSupply = false;
    uint16_t coilTestMask = 0;
    double coilTestUntilS = -1;
    std::array<double, 11> outputTestUntilS{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    EngineSetup setup;

    // Derived quantities, shared by the live words and the datalog.
    double mapBarRelative() const { return mapMbar * 0.001 - 1.0; }
    double fuelMassMg() const;
    double airMassMg() const;
    double afr() const { return 14.7 * lambda1; }
    double volumetricEfficiency() const;
    // What the drive stages do now: injector n's open time (ms) and coil n firing (1-based),
    // the fuel pump and the injector and coil supply on; while the engine runs, or in a test.
    double injectorOpenMs(int n) const;
    bool coilFiring(int n) const;
    bool fuelPumpOn() const;
    bool supplyOn() const;
    bool testing(int outputBit) const { return timeS < outputTestUntilS[size_t(outputBit)]; }
    // The throttle module's two TPS tracks at a throttle opening (%), volts.
    static double tpsTrack1Volts(double throttle) { return 0.5 + 0.04 * throttle; }
    static double tpsTrack2Volts(double throttle) { return 4.5 - 0.04 * throttle; }
};

class Engine {
public:
    Engine();

    // Back to a warm engine idling at `nowMs`.
    void reset(int64_t nowMs);
    // Moves the state on to `nowMs` (earlier times change nothing).
    void advanceTo(int64_t nowMs);
    const EngineState& state() const { return s_; }

    void setRunning(bool running);
    // The configuration the unit runs from now on (shown at once, as a running unit would).
    void setSetup(const EngineSetup& setup);
    // The pedal held where it is put; ends a sweep.
    void setPedal(double percent);
    // The pedal pressed slowly to the floor and released again, over and over, with the
    // engine idling in between (the load changes of the program's simulation).
    void setPedalSweep(bool on);
    bool pedalSweep() const { return sweep_; }
    // The pedal position of the sweep `secondsIn` after it began.
    static double sweepPedal(double secondsIn);

    // Station commands that change what the engine unit or the throttle module report.
    void command(int station, const uint8_t* command);

    // Everything that follows from the state at once; the same state settles the same.
    void settle();

private:
    double pedalAt(double t) const;
    void testCommand(const uint8_t* command);
    // The closed loop and the cams move on over `dt` seconds from what was last applied.
    void follow(double dt);

    EngineState s_;
    // the slow parts of the state, before the small wobble of a real engine
    double rpmBase_ = 850;
    double mapBase_ = 420;
    double egtBase_ = 450;
    int64_t lastMs_ = -1;
    bool sweep_ = false;
    double sweepStartS_ = 0;
    double fixedPedal_ = 0;
    double openLambda_ = 1;  // what the probe would read without the closed loop
};

} // namespace sim
