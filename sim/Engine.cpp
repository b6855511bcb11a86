#include "sim/Engine.h"

#include <algorithm>
#include <cmath>

#include "link/Protocol.h"

namespace sim {

namespace {

constexpr double kIdleRpm = 850;
constexpr double kFreeRevRpm = 6000;  // the engine with the pedal on the floor, unloaded
constexpr double kIdleMap = 420;      // mbar absolute
constexpr double kAtmosphere = 1000;
constexpr double kRestThrottle = 2.0;  // % the throttle module holds at idle

// The pedal sweep: idle, press slowly to the floor, hold, release slowly; seconds.
constexpr double kSweepIdle = 5, kSweepPress = 3, kSweepHold = 1, kSweepRelease = 3;
constexpr double kSweepPeriod = kSweepIdle + kSweepPress + kSweepHold + kSweepRelease;

constexpr double kEtcCalibrationSeconds = 6;

// First-order lag over `dt` seconds with time constant `tau`.
double lag(double value, double target, double dt, double tau)
{
    return target + (value - target) * std::exp(-dt / tau);
}

double loadFraction(double throttle) { return std::clamp((throttle - kRestThrottle) / (100 - kRestThrottle), 0.0, 1.0); }

} // namespace

EngineSetup EngineSetup::fromBank(const Bank1& bank)
{
    EngineSetup e;
    e.cylinders = std::clamp(int(bank[6]), 1, 8);
    e.injectorsRail1 = std::min(bank[9] & 0xF, 8);
    e.injectorsRail2 = std::min((bank[9] >> 4) & 0xF, 8);
    e.coils = std::min(bank[10] & 0xFF, 8);
    e.probe1 = bank[17] != 0;
    e.probe2 = bank[18] != 0 && bank[18] != -1;
    e.closedLoop = bank[58] != 0;
    const int loadType = bank[26] & 0xF;
    e.loadByThrottle = loadType == 0 || loadType == 8;
    for (int i = 0; i < 6; ++i)
        e.inputFunction[size_t(i)] = bank[61 + i] & 0xF;
    return e;
}

double EngineState::fuelMassMg() const { return injectionMs * 3.4; }  // injector flow, mg per ms
double EngineState::airMassMg() const { return fuelMassMg() * afr(); }
double EngineState::volumetricEfficiency() const { return running ? 40 + 45 * mapMbar / kAtmosphere : 0; }

Engine::Engine() { settle(); }

void Engine::reset(int64_t nowMs)
{
    const EngineSetup setup = s_.setup;
    const bool running = s_.running;
    s_ = EngineState{};
    s_.setup = setup;
    s_.running = running;
    rpmBase_ = kIdleRpm;
    mapBase_ = kIdleMap;
    egtBase_ = 450;
    lastMs_ = nowMs;
    sweepStartS_ = 0;
    settle();
}

void Engine::setRunning(bool running)
{
    if (running == s_.running)
        return;
    s_.running = running;
    // A start or a stop shows at once: the unit reports a running engine from its first
    // revolutions, a stopped one as soon as the crank stops.
    rpmBase_ = running ? kIdleRpm : 0;
    mapBase_ = running ? kIdleMap : kAtmosphere;
    if (running)
        s_.etcStartedS = s_.timeS;
    settle();
}

void Engine::setPedal(double percent)
{
    sweep_ = false;
    fixedPedal_ = std::clamp(percent, 0.0, 100.0);
}

void Engine::setPedalSweep(bool on)
{
    if (on && !sweep_)
        sweepStartS_ = s_.timeS;
    sweep_ = on;
    if (!on)
        fixedPedal_ = 0;
}

double Engine::sweepPedal(double secondsIn)
{
    const double p = std::fmod(std::max(secondsIn, 0.0), kSweepPeriod);
    if (p < kSweepIdle)
        return 0;
    if (p < kSweepIdle + kSweepPress)
        return (p - kSweepIdle) / kSweepPress * 100;
    if (p < kSweepIdle + kSweepPress + kSweepHold)
        return 100;
    return std::max(0.0, (kSweepPeriod - p) / kSweepRelease * 100);
}

double Engine::pedalAt(double t) const { return sweep_ ? sweepPedal(t - sweepStartS_) : fixedPedal_; }

void Engine::command(int station, const uint8_t* c)
{
    if (station == kStationEngine) {
        if (c[0] == NFH_CMP_SELECT && c[1] < 4)
            s_.camSensor = c[1];
        else if (c[0] == NFH_RAIL_EXCHANGE)
            s_.railsExchanged = c[1] == 1;
    } else if (station == kStationThrottle && c[0] == NFH_ETC_CALIBRATE && c[1] == 1) {
        s_.etcCalibrationStartS = s_.timeS;
    }
    settle();
}

void Engine::advanceTo(int64_t nowMs)
{
    if (lastMs_ < 0)
        lastMs_ = nowMs;
    if (nowMs <= lastMs_)
        return;
    const double dt = double(nowMs - lastMs_) / 1000.0;
    lastMs_ = nowMs;
    s_.timeS += dt;

    const double throttleBefore = s_.throttle, mapBefore = s_.mapMbar;
    s_.pedal = pedalAt(s_.timeS);
    // The throttle module follows the pedal from its rest opening.
    s_.throttle = lag(s_.throttle, kRestThrottle + s_.pedal * (100 - kRestThrottle) / 100, dt, 0.08);
    const double load = loadFraction(s_.throttle);
    if (s_.running) {
        const double rpmTarget = kIdleRpm + load * (kFreeRevRpm - kIdleRpm);
        rpmBase_ = lag(rpmBase_, rpmTarget, dt, rpmTarget > rpmBase_ ? 0.5 : 0.8);
        mapBase_ = lag(mapBase_, kIdleMap + (kAtmosphere - 20 - kIdleMap) * (1 - std::exp(-load * 6)), dt, 0.15);
        egtBase_ = lag(egtBase_, 450 + 400 * (rpmBase_ - kIdleRpm) / (kFreeRevRpm - kIdleRpm), dt, 2.0);
    } else {
        egtBase_ = lag(egtBase_, 30, dt, 60);
    }
    settle();
    // Rates as the accelerator pump sees them, smoothed over the polls.
    s_.tpsRate = lag(s_.tpsRate, (s_.throttle - throttleBefore) / dt, dt, 0.1);
    s_.mapRate = lag(s_.mapRate, (s_.mapMbar - mapBefore) / dt / 10, dt, 0.1);

    if (s_.etcCalibrationStartS >= 0) {
        const double e = s_.timeS - s_.etcCalibrationStartS;
        if (e >= kEtcCalibrationSeconds) {
            s_.etcCalibrationStartS = -1;
            s_.etcState = 1;
            s_.etcProgress = 1000;
        } else {
            s_.etcState = 2 + std::min(2, int(e / (kEtcCalibrationSeconds / 3)));
            s_.etcProgress = int(e / kEtcCalibrationSeconds * 1000);
        }
    }
}

// Everything that follows from the slow state and the time at once.
void Engine::settle()
{
    EngineState& s = s_;
    const double t = s.timeS;
    const double wobble = std::sin(t * 1.7);
    const bool on = s.running;
    const double load = loadFraction(s.throttle);
    s.rpm = on ? rpmBase_ + 20 * wobble : 0;
    s.mapMbar = on ? mapBase_ + 8 * wobble : kAtmosphere;
    s.injectionMs = on ? 0.6 + 4.5 * s.mapMbar / kAtmosphere + 0.04 * std::sin(t * 0.9) : 0;
    // Open time over the four-stroke cycle of 120000 / rpm ms.
    s.dutyPercent = on ? s.injectionMs * s.rpm / 1200 : 0;
    s.advanceDeg = on ? 12 + 18 * (s.rpm - kIdleRpm) / (kFreeRevRpm - kIdleRpm) - 6 * load + 0.5 * wobble : 0;
    s.coolantC = 85 + 0.5 * std::sin(t / 30);
    s.airC = 28 + 4 * load;
    s.batteryV = on ? 13.8 + 0.05 * wobble : 12.5;
    s.closedLoopHolding = on && s.setup.closedLoop && std::abs(s.tpsRate) < 5;
    s.correctionPercent = s.closedLoopHolding ? 1.5 * std::sin(t * 0.7) : 0;
    // A tip-in runs rich for a moment.
    const double enrichment = std::clamp(s.tpsRate / 400, 0.0, 0.08);
    s.lambda1 = on ? 1.0 + 0.015 * std::sin(t * 2.3) - enrichment : 0;
    s.lambda2 = on ? 1.0 + 0.015 * std::cos(t * 2.1) - enrichment : 0;
    s.oilPressure = on ? 25 + 35 * (s.rpm - kIdleRpm) / (kFreeRevRpm - kIdleRpm) : 0;
    s.fuelPressure = on ? 3.0 + 0.02 * wobble : 0;
    s.dwellMs = 3.0 * 13.8 / s.batteryV;
    s.egtC = egtBase_ + (on ? 5 * wobble : 0);
    s.ecuTempC = 42;
}

} // namespace sim
