#include "sim/Engine.h"

#include <algorithm>
#include <cmath>

#include "protocol/Protocol.h"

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

constexpr double kFixedAdvanceAboveRpm = 1500;
// The fuel for lambda 1 at full volumetric efficiency and atmospheric pressure with
// 440 cm3/min injectors, ms.
constexpr double kFullChargeMs = 16;

// How well the simulated engine breathes, %: what its fuel map should hold in volumetric
// efficiency (the demonstration's map is close to it, not equal).
double engineVe(double rpm, double mapMbar)
{
    const double x = (rpm - 2200) / (rpm < 2200 ? 1400 : 3000);
    return 25 + 0.0222 * (std::min(mapMbar, kAtmosphere) - 100) + 5 * std::exp(-x * x);
}

// What the turbo builds over the atmosphere with the throttle open, where boost control is
// set up and allowed; mbar.
double boostMbar(const Calibration& c, double rpm, double throttle)
{
    if (!c.boost || rpm < c.boostRpmMin || throttle < c.boostThrottleMin)
        return 0;
    return 700 * std::clamp((rpm - 2000) / 2500, 0.0, 1.0);
}

// A VVT actuator moves its cam from 20 % PWM and has it fully advanced (50 degrees) at 80 %.
double camAtPwm(double pwm) { return 50 * std::clamp((pwm - 20) / 60, 0.0, 1.0); }
double pwmForCam(double degrees) { return 20 + 60 * std::clamp(degrees, 0.0, 50.0) / 50; }

// The PWM a VVT channel drives, `curves` the sum of its two curves at the operating point.
double vvtPwm(const EngineState& s, int k, double curves)
{
    const VvtChannel& ch = s.setup.calibration.vvt[size_t(k)];
    if (s.testing(kTestVvtIntake1 + k))
        return 50;
    if (!s.running || !ch.used || s.rpm < ch.rpmMin || s.rpm > ch.rpmMax)
        return 0;
    switch (ch.mode) {
    case 0:
        return ch.pwmPercent;
    case 1:
        return std::clamp(curves, 0.0, 100.0);
    case 2:
    case 3: {
        // Closed on the cam angle: the PWM that holds the target, within the loop's reach.
        const double lo = std::max(0.0, ch.pwmPercent - ch.correctionLimit);
        const double hi = std::min(100.0, ch.pwmPercent + ch.correctionLimit);
        return std::clamp(pwmForCam(curves * 0.5), lo, hi);
    }
    default:
        return 0;
    }
}

} // namespace

EngineSetup EngineSetup::of(const Bank1& bank, const Bank2& bank2, const std::vector<Map>& maps)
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
    e.calibration = Calibration::of(bank, bank2, maps);
    e.inputFunction[6] = e.calibration.extraInputFunction[0];
    e.inputFunction[7] = e.calibration.extraInputFunction[1];
    return e;
}

double EngineState::fuelMassMg() const { return injectionMs * 3.4; }  // injector flow, mg per ms
double EngineState::airMassMg() const { return fuelMassMg() * afr(); }
double EngineState::volumetricEfficiency() const { return running ? 40 + 45 * mapMbar / kAtmosphere : 0; }

double EngineState::injectorOpenMs(int n) const
{
    if (n < 1 || n > setup.injectorsRail1 + setup.injectorsRail2)
        return 0;
    if (running)
        return injectionMs;
    return timeS < injectorTestUntilS && (injectorTestMask >> (n - 1) & 1) ? injectorTestMs : 0;
}

bool EngineState::coilFiring(int n) const
{
    if (n < 1 || n > setup.coils)
        return false;
    return running || (timeS < coilTestUntilS && (coilTestMask >> (n - 1) & 1));
}

bool EngineState::fuelPumpOn() const
{
    return running || testing(kTestFuelPump) || (timeS < injectorTestUntilS && injectorTestPump);
}

bool EngineState::supplyOn() const
{
    return running || testing(kTestSupply) || (timeS < injectorTestUntilS && injectorTestSupply) ||
           timeS < coilTestUntilS;
}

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
        s_.etcStartedS = s_.startedS = s_.timeS;
    s_.loopFactor = 1;
    settle();
}

void Engine::setSetup(const EngineSetup& setup)
{
    s_.setup = setup;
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
        else if (c[0] == NFH_FIXED_ADVANCE) {
            s_.fixedAdvance = c[1] != kFixedAdvanceRelease;
            s_.fixedAdvanceDeg = int8_t(c[1]);
        } else if (c[0] == NFH_INJECTOR_TEST || c[0] == NFH_COIL_TEST || c[0] == NFH_OUTPUT_TEST)
            testCommand(c);
    } else if (station == kStationThrottle && c[0] == NFH_ETC_CALIBRATE && c[1] == 1) {
        s_.etcCalibrationStartS = s_.timeS;
    }
    settle();
}

// The drive-stage tests a tuner runs with the engine stopped; the valve timing, boost and
// nitro outputs can be tried while it runs too.
void Engine::testCommand(const uint8_t* c)
{
    EngineState& s = s_;
    const int pulses = c[4] | c[5] << 8;
    const double offMs = int8_t(c[7]);
    if (c[0] == NFH_OUTPUT_TEST) {
        const int mask = c[1] | c[4] << 8;
        const double ms = c[2] | c[3] << 8;
        for (int bit = 0; bit < int(s.outputTestUntilS.size()); ++bit)
            if ((mask >> bit & 1) && (!s.running || bit >= kTestBoost))
                s.outputTestUntilS[size_t(bit)] = s.timeS + ms / 1000;
        return;
    }
    if (s.running)
        return;
    if (c[0] == NFH_INJECTOR_TEST) {
        s.injectorTestMask = uint16_t(c[2] | c[3] << 8);
        s.injectorTestMs = c[6] * 0.1;
        s.injectorTestSupply = c[1] & 1;
        s.injectorTestPump = c[1] & 2;
        s.injectorTestUntilS = s.timeS + pulses * std::max(1.0, s.injectorTestMs + offMs) / 1000;
    } else {
        s.coilTestMask = uint16_t(c[2] | c[3] << 8);
        s.coilTestUntilS = s.timeS + pulses * std::max(1.0, s.dwellMs + offMs) / 1000;
    }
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
        const double boost = boostMbar(s_.setup.calibration, rpmBase_, s_.throttle);
        mapBase_ = lag(mapBase_,
                       kIdleMap + (kAtmosphere - 20 - kIdleMap) * (1 - std::exp(-load * 6)) + boost * load * load, dt,
                       0.15);
        egtBase_ = lag(egtBase_, 450 + 400 * (rpmBase_ - kIdleRpm) / (kFreeRevRpm - kIdleRpm), dt, 2.0);
    } else {
        egtBase_ = lag(egtBase_, 30, dt, 60);
    }
    settle();
    follow(dt);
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
            ++s_.etcCalibrations;
        } else {
            s_.etcState = 2 + std::min(2, int(e / (kEtcCalibrationSeconds / 3)));
            s_.etcProgress = int(e / kEtcCalibrationSeconds * 1000);
        }
    }
}

void Engine::follow(double dt)
{
    EngineState& s = s_;
    const Calibration& cal = s.setup.calibration;
    // The loop settles the fuel where the probe reads its target, as far as its limit lets it.
    if (s.closedLoopHolding) {
        const double wanted = std::clamp(openLambda_ / s.lambdaTarget, 1 - cal.loopLimit, 1 + cal.loopLimit);
        s.loopFactor = lag(s.loopFactor, wanted, dt, 1 / cal.loopRate);
    } else {
        s.loopFactor = lag(s.loopFactor, 1.0, dt, 1.0);
    }
    for (size_t k = 0; k < s.camDeg.size(); ++k) {
        const double held = s.running && cal.vvt[k].used ? camAtPwm(s.vvtDutyPercent[k]) : 0;
        s.camDeg[k] = lag(s.camDeg[k], held, dt, 0.15);
    }
}

// Everything that follows from the slow state, the calibration and the time at once.
void Engine::settle()
{
    EngineState& s = s_;
    const Calibration& cal = s.setup.calibration;
    const double t = s.timeS;
    const double wobble = std::sin(t * 1.7);
    const bool on = s.running;
    const double load = loadFraction(s.throttle);
    s.rpm = on ? rpmBase_ + 20 * wobble : 0;
    s.mapMbar = on ? mapBase_ + 8 * wobble : kAtmosphere;
    s.coolantC = 85 + 0.5 * std::sin(t / 30);
    s.airC = 28 + 4 * load;
    s.batteryV = on ? 13.8 + 0.05 * wobble : 12.5;
    const double mv = s.batteryV * 1000;
    // Below 7 V the unit takes no battery correction.
    auto battery = [mv](const Curve& c) { return mv < 7000 ? 0 : c.at(mv); };
    const double where = cal.loadByThrottle ? s.throttle * 10 : s.mapMbar;

    double advance = cal.advance.at(s.rpm, where) * 0.2 + cal.advanceCoolant.at(s.coolantC) + cal.advanceAir.at(s.airC);
    if (s.fixedAdvance && s.rpm > kFixedAdvanceAboveRpm)
        advance = s.fixedAdvanceDeg;
    s.advanceDeg = on ? advance : 0;

    s.lambdaTarget = std::clamp(cal.lambda.at(s.rpm, where) / 150, 0.6, 1.6);
    const double charge = kFullChargeMs * 440 / cal.injectorFlow * s.mapMbar / kAtmosphere;
    const double cell = cal.fuel.at(s.rpm, where);
    const double base = cal.fuelMode == 1   ? cell * 0.05
                        : cal.fuelMode == 2 ? cell * 0.1
                                            : charge * cell * 0.005 / s.lambdaTarget;
    const double corrections = (1 + cal.fuelCoolant.at(s.coolantC) / 100) * (1 + cal.fuelAir.at(s.airC) / 100) *
                               (1 + battery(cal.fuelBattery) / 100);
    // A tip-in runs rich for a moment.
    const double enrichment = std::clamp(s.tpsRate / 400, 0.0, 0.08);
    const double open = std::max(base * corrections * (1 + enrichment), 0.01);
    s.injectionMs = on ? open * s.loopFactor : 0;
    // Open time over the four-stroke cycle of 120000 / rpm ms.
    s.dutyPercent = on ? s.injectionMs * s.rpm / 1200 : 0;
    openLambda_ = std::clamp(charge * engineVe(s.rpm, s.mapMbar) / 100 / open, 0.5, 1.99);
    const double lambda = std::clamp(openLambda_ / s.loopFactor, 0.5, 1.99);
    s.lambda1 = on ? lambda + 0.008 * std::sin(t * 2.3) : 0;
    s.lambda2 = on ? lambda + 0.008 * std::cos(t * 2.1) : 0;
    s.closedLoopHolding = on && s.setup.closedLoop && cal.loopRate > 0 && std::abs(s.tpsRate) < 5 &&
                          s.rpm >= cal.loopRpmMin && s.rpm <= cal.loopRpmMax && s.mapMbar >= cal.loopMapMin &&
                          s.mapMbar <= cal.loopMapMax && s.coolantC >= cal.loopCoolantMin &&
                          t - s.startedS >= cal.loopAfterStartS;
    s.correctionPercent = (s.loopFactor - 1) * 100;

    s.dwellMs = std::max(0.0, cal.dwellBaseMs + battery(cal.dwellBattery) + cal.dwellRpm.at(s.rpm) +
                                  cal.dwellLoad.at(s.mapMbar));
    const double vvtWhere = cal.vvtLoadByThrottle ? s.throttle * 10 : s.mapMbar;
    for (size_t k = 0; k < s.vvtDutyPercent.size(); ++k)
        s.vvtDutyPercent[k] = vvtPwm(s, int(k), cal.vvtRpm[k / 2].at(s.rpm) + cal.vvtLoad[k / 2].at(vvtWhere));

    s.oilPressure = on ? 25 + 35 * (s.rpm - kIdleRpm) / (kFreeRevRpm - kIdleRpm) : 0;
    s.fuelPressure = on ? 3.0 + 0.02 * wobble : 0;
    s.egtC = egtBase_ + (on ? 5 * wobble : 0);
    s.ecuTempC = 42;
}

} // namespace sim
