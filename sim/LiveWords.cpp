/*
 * Turns the state of the simulated engine into the live values that the engine unit and the
 * throttle module report. A table built once pairs a value id with a function that reads or
 * derives the quantity from an EngineState, plus an index for repeated channels. Writing a
 * station's words walks that table, keeps the rows whose entry belongs to the station and passes
 * the computed values to the livewords layer. The functions keep no state of their own, so slow
 * changes, lags and tests must already be in the EngineState when the words are written.
 */
#include "sim/LiveWords.h"

#include <algorithm>
#include <cmath>

#include "protocol/Protocol.h"

namespace sim {

namespace {

using E = const EngineState&;
using livewords::Id;
using livewords::nth;

// A temperature sensor (NTC of 2.5 kOhm at 25 C on a 2.49 kOhm pull-up to 5 V), volts.
double ntcVolts(double celsius)
{
    // The sensor's resistance falls as it warms, and it is the lower leg of the divider, so the
    // voltage falls too. At 25 C r is 2500 and the result about 2.5 V; at 85 C r is about 350 and
    // the result about 0.62 V.
    const double r = 2500 * std::exp(3500 * (1 / (celsius + 273.15) - 1 / 298.15));
    return 5 * r / (r + 2490);
}
// A pressure sensor read 0.25 V at zero and 4.75 V at full range.
double sensorVolts(double value, double fullRange)
{
    // A fuel pressure of 3 bar on a 10 bar sensor gives 0.25 + 1.35 = 1.6 V. The clamp keeps
    // values beyond the range within the 5 V supply.
    return std::clamp(0.25 + 4.5 * value / fullRange, 0.0, 5.0);
}
// The same scale as loadFraction in sim/Engine.cpp: 2 % is the rest opening and counts as no load,
// 51 % as 0.5. The two must change together.
double load(E e) { return std::clamp((e.throttle - 2.0) / 98.0, 0.0, 1.0); }
double exhaustPressureBar(E e) { return e.running ? 0.05 + 0.3 * load(e) : 0; }
// Manifold pressure above the atmosphere. Idling at 420 mbar gives -0.58 bar, which reads as 0.
double wastegateBar(E e) { return std::max(0.0, e.mapBarRelative()); }
int injectors(E e) { return e.setup.injectorsRail1 + e.setup.injectorsRail2; }
// Degrees of crank turned in one millisecond.
double degreesPerMs(E e) { return e.rpm * 0.006; }
// Where cylinder n (1-based) stands in the 720 degree cycle.
double cylinderPhase(E e, int n) { return 720.0 * (n - 1) / std::max(1, e.setup.cylinders); }
// fmod keeps the sign of its first argument, so the added turn makes a negative angle positive and
// the outer fmod brings the others back below 720. For example -27.3 becomes 692.7.
double wrap720(double a) { return std::fmod(std::fmod(a, 720.0) + 720.0, 720.0); }

// A general input's count by its function (bits 0-3 of its input word); its entry reads
// the count in tenths.
double generalInputCount(E e, int n)
{
    // n counts from 1, while the array counts from 0. The counts have a different unit for each
    // function, so a new case must agree with its counterpart in generalInputVolts: 500 here is
    // 50.0 %, which is the 2.5 V given there. The pressures are absolute, so no boost gives 1000,
    // or 100.0 kPa.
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
double generalInput(E e, int n) { return generalInputCount(e, n) * 0.1; }
// A general input's volts, second block.
double generalInputVolts(E e, int n)
{
    // Takes the same function codes as generalInputCount. Exhaust temperature runs from 1.25 V at
    // 0 C, so 450 C gives 2.375 V.
    switch (e.setup.inputFunction[size_t(n - 1)]) {
    case 0: return 0;
    case 1: case 6: return 2.5;
    case 13: return sensorVolts(wastegateBar(e), 10);
    case 14: return sensorVolts(exhaustPressureBar(e), 10);
    case 15: return 1.25 + e.egtC / 400;
    default: return 4.9;  // a switch or pulse input held high by its pull-up
    }
}

std::vector<LiveValue> buildRows()
{
    std::vector<LiveValue> t;
    // The order of the arguments differs from the order of the fields in LiveValue. The value is a
    // plain function pointer, so the lambdas can't capture anything; a channel number has to
    // travel through n. Its base varies: inputs, coils, injectors and cylinder speeds count from
    // 1, exhaust temperatures and cams from 0. The bounds lo and hi are only stored here and don't
    // limit what is written.
    auto add = [&](Id id, double lo, double hi, double (*value)(E, int), int n = 0) {
        t.push_back({id, value, n, lo, hi});
    };

    // ---------------------------------------------------------------- engine unit, first block
    add(Id::Advance, 5, 25, [](E e, int) { return e.advanceDeg; });
    // The state holds one applied time for both rails, so the two rows read alike even when the
    // second rail has no injectors.
    add(Id::InjectionTime1, 1.5, 4, [](E e, int) { return e.injectionMs; });
    add(Id::InjectionTime2, 1.5, 4, [](E e, int) { return e.injectionMs; });
    add(Id::Rpm, 700, 1000, [](E e, int) { return e.rpm; });
    add(Id::ManifoldPressure, 300, 600, [](E e, int) { return e.mapMbar; });
    add(Id::AirTemperature, 10, 50, [](E e, int) { return e.airC; });
    add(Id::CoolantTemperature, 70, 100, [](E e, int) { return e.coolantC; });
    add(Id::InjectorDuty1, 0.5, 10, [](E e, int) { return e.dutyPercent; });
    add(Id::InjectorDuty2, 0.5, 10, [](E e, int) { return e.dutyPercent; });
    add(Id::ThrottlePosition, 1, 5, [](E e, int) { return e.throttle; });
    add(Id::OilPressure, 15, 40, [](E e, int) { return e.oilPressure; });
    add(Id::Lambda1, 0.85, 1.05, [](E e, int) { return e.lambda1; });
    add(Id::Lambda2, 0.85, 1.05, [](E e, int) { return e.lambda2; });
    for (int n : {1, 2, 3, 4, 6, 7, 8})
        add(nth(Id::GeneralInput1, n - 1), 0, 100, generalInput, n);
    // Input 5 is the fuel-pressure sensor's input.
    add(Id::FuelPressure, 2, 5, [](E e, int) { return e.fuelPressure; });
    add(Id::CalculatedAdvance, 5, 25, [](E e, int) { return e.advanceDeg; });
    add(Id::CalculatedInjectionTime, 1.5, 4, [](E e, int) { return e.injectionMs; });
    add(Id::FuelMass, 3, 20, [](E e, int) { return e.fuelMassMg(); });
    // Follows from the fuel mass: 2.5 ms of injection is 8.5 mg of fuel, and at lambda 1 that
    // takes 8.5 * 14.7, about 125 mg of air.
    add(Id::AirMass, 50, 300, [](E e, int) { return e.airMassMg(); });
    add(Id::VolumetricEfficiency, 30, 90, [](E e, int) { return e.volumetricEfficiency(); });
    add(Id::CalculatedAfr, 12.5, 16, [](E e, int) { return e.afr(); });
    // With the throttle as load axis the value is in tenths of a percent, so the rest opening of 2
    // % reads 20; otherwise it is the manifold pressure in mbar.
    add(Id::FuelMapLoad, 10, 600, [](E e, int) { return e.setup.loadByThrottle ? e.throttle * 10 : e.mapMbar; });
    add(Id::CrankingRpm, 700, 1000, [](E e, int) { return e.rpm; });
    add(Id::RailsExchanged, 0, 0, [](E e, int) { return e.railsExchanged ? 1.0 : 0.0; });
    add(Id::CamSynchronised, 1, 1, [](E e, int) { return e.running ? 1.0 : 0.0; });
    for (int n = 1; n <= 8; ++n) {
        add(nth(Id::CoilAngle1, n - 1), 0, 720,
            [](E e, int n) {
                // Coils that aren't fitted, and a stopped engine, read 0, also during a coil test,
                // which shows in the peak, duration and voltage rows instead.
                if (n > e.setup.coils || !e.running)
                    return 0.0;
                // The angle where the coil starts charging: the cylinder's place in the cycle,
                // less the advance, less the crank travel during the dwell. For cylinder 1 at 850
                // rpm with 12 degrees and 3 ms that is 0 - 12 - 15.3, wrapped to 692.7.
                return wrap720(cylinderPhase(e, n) - e.advanceDeg - e.dwellMs * degreesPerMs(e));
            },
            n);
        // One crank turn away from the cylinder's own phase. With four cylinders, injector 1 reads
        // 360 and injector 3 reaches 720, which wraps to 0.
        add(nth(Id::InjectorAngle1, n - 1), 0, 720,
            [](E e, int n) { return n > injectors(e) || !e.running ? 0.0 : wrap720(cylinderPhase(e, n) + 360); }, n);
        // Unlike the angle, this also shows the pulse of an injector test on a stopped engine,
        // because injectorOpenMs covers both.
        add(nth(Id::InjectorTime1, n - 1), 0, 4, [](E e, int n) { return e.injectorOpenMs(n); }, n);
    }
    add(Id::LambdaStatus1, 0, 0, [](E, int) { return 0.0; });
    add(Id::LambdaStatus2, 0, 0, [](E, int) { return 0.0; });
    add(Id::ExhaustPressure, 0, 0.2, [](E e, int) { return exhaustPressureBar(e); });
    add(Id::WastegatePressure, 0, 0, [](E e, int) { return wastegateBar(e); });

    // ---------------------------------------------------------------- engine unit, second block
    add(Id::ClosedLoopHolding, 0, 127, [](E e, int) { return e.closedLoopHolding ? 127.0 : 0.0; });
    add(Id::ClosedLoopCorrection, -3, 3, [](E e, int) { return e.correctionPercent; });
    // 420 mbar gives about 0.70 V. The four rows for the low and high of each turn further down
    // lie 0.05 V either side of this line, so a new scale has to be applied to them as well.
    add(Id::MapSensorVolts, 0.3, 1.5, [](E e, int) { return 0.2 + 4.5 * e.mapMbar / 3750; });
    add(Id::AirSensorVolts, 1, 4, [](E e, int) { return ntcVolts(e.airC); });
    add(Id::CoolantSensorVolts, 0.3, 1.5, [](E e, int) { return ntcVolts(e.coolantC); });
    add(Id::TpsSensorVolts, 0.4, 0.8, [](E e, int) { return 0.5 + 0.04 * e.throttle; });
    // Lambda 1 reads 2.5 V. The state holds lambda 0 while the engine is stopped, which would come
    // out as -2.5 V without the test for running.
    add(Id::LambdaVolts1, 2, 3, [](E e, int) { return e.running ? (e.lambda1 - 0.5) * 5 : 0; });
    add(Id::LambdaVolts2, 2, 3, [](E e, int) { return e.running ? (e.lambda2 - 0.5) * 5 : 0; });
    for (int n : {1, 2, 3, 4, 6})
        add(nth(Id::GeneralInputVolts1, n - 1), 0, 5, generalInputVolts, n);
    add(Id::FuelPressureVolts, 1, 2.5, [](E e, int) { return sensorVolts(e.fuelPressure, 10); });
    add(Id::OilPressureVolts, 0.6, 1.5, [](E e, int) { return sensorVolts(e.oilPressure, 150); });
    add(Id::EcuTemperature, 20, 70, [](E e, int) { return e.ecuTempC; });
    // The battery as the unit sees it, on both supplies.
    add(Id::Supply2Volts, 12, 15, [](E e, int) { return e.batteryV; });
    // supplyOn is also true while running, so that case is taken first; 1.2 A is then left for the
    // tests of a stopped engine. At 1.8 % duty a running engine draws 1.86 A.
    add(Id::Supply2Current, 0.5, 6,
        [](E e, int) { return e.running ? 1.5 + e.dutyPercent * 0.2 : e.supplyOn() ? 1.2 : 0.2; });
    add(Id::Supply1Volts, 12, 15, [](E e, int) { return e.batteryV; });
    add(Id::Supply1Current, 2, 8, [](E e, int) { return e.fuelPumpOn() ? 4.5 : 0; });
    for (int n = 1; n <= 8; ++n) {
        // Adding n to the sine's argument keeps the coils from all reading the same peak. A coil
        // test makes these rows live without the engine turning.
        add(nth(Id::CoilPeak1, n - 1), 0, 450,
            [](E e, int n) { return e.coilFiring(n) ? 350 + 5 * std::sin(e.timeS + n) : 0; }, n);
        add(nth(Id::SparkDuration1, n - 1), 0, 2,
            [](E e, int n) { return e.coilFiring(n) ? 1.4 : 0; }, n);
        add(nth(Id::SparkVolts1, n - 1), 0, 60,
            [](E e, int n) { return e.coilFiring(n) ? 38.0 : 0.0; }, n);
    }
    add(Id::IdleAirCranking, 0, 0, [](E, int) { return 0.0; });
    add(Id::IdleAirTemperature, 0, 255, [](E e, int) { return e.running ? 30.0 : 0.0; });
    add(Id::IdleAirRegulating, 0, 255, [](E e, int) { return e.running ? 12 + 3 * std::sin(e.timeS * 0.5) : 0; });
    // Equals the 30 of the temperature part plus the regulating part, swinging in step with it. A
    // change to either has to be repeated here.
    add(Id::IdleAirPosition, 0, 255, [](E e, int) { return e.running ? 42 + 3 * std::sin(e.timeS * 0.5) : 0; });
    // Input 8 is added apart from the loop above; input 7 gets no voltage row.
    add(Id::GeneralInputVolts8, 0, 5, generalInputVolts, 8);
    add(Id::ExhaustPressureVolts, 0.2, 0.6, [](E e, int) { return sensorVolts(exhaustPressureBar(e), 10); });
    add(Id::WastegatePressureVolts, 0.2, 0.3, [](E e, int) { return sensorVolts(wastegateBar(e), 10); });
    for (int k = 0; k < 3; ++k)
        add(nth(Id::SupervisionState1, k), 1, 1, [](E, int) { return 1.0; }, k);
    add(Id::MapRate, -5, 5, [](E e, int) { return e.mapRate; });
    add(Id::TpsRate, -5, 5, [](E e, int) { return e.tpsRate; });
    add(Id::Dwell, 2, 4, [](E e, int) { return e.dwellMs; });
    add(Id::Gear, 0, 0, [](E e, int) { return double(e.gear); });
    add(Id::CrankSyncErrors, 0, 0, [](E, int) { return 0.0; });
    add(Id::CrankNoise, 0, 0, [](E, int) { return 0.0; });
    add(Id::PresetInitialAdvance, 10, 10, [](E, int) { return 10.0; });
    add(Id::PresetMiddleAdvance, 20, 20, [](E, int) { return 20.0; });
    add(Id::PresetFinalAdvance, 30, 30, [](E, int) { return 30.0; });
    add(Id::PresetCutOff, 7000, 7000, [](E, int) { return 7000.0; });
    // b counts from 0. Even channels read 5 degrees below the state's temperature and odd ones 5
    // above, so 450 C shows as 445 and 455. There is no test for running, because the exhaust
    // cools slowly after a stop.
    for (int b = 0; b < 8; ++b)
        add(nth(Id::ExhaustTemperature1, b), 0, 600,
            [](E e, int b) { return b < e.setup.cylinders ? e.egtC + 10 * (b % 2) - 5 : 0; }, b);
    for (int n = 1; n <= 4; ++n)
        add(nth(Id::CylinderRpm1, n - 1), 0, 1000,
            [](E e, int n) { return n <= e.setup.cylinders && e.running ? e.rpm + 8 * std::sin(e.timeS * 3 + n) : 0; },
            n);
    add(Id::AccelerationX, -0.1, 0.1, [](E e, int) { return e.running ? 0.01 * std::sin(e.timeS * 7) : 0; });
    add(Id::AccelerationY, -0.1, 0.1, [](E e, int) { return e.running ? 0.01 * std::cos(e.timeS * 5) : 0; });
    // At rest the vertical axis still shows 1.0, while the other two show 0.
    add(Id::AccelerationZ, 0.9, 1.1, [](E e, int) { return 1.0 + (e.running ? 0.02 * std::sin(e.timeS * 9) : 0); });
    add(Id::MapVoltsLowFirstTurn, 0.3, 1.5, [](E e, int) { return 0.15 + 4.5 * e.mapMbar / 3750; });
    add(Id::MapVoltsHighFirstTurn, 0.3, 1.5, [](E e, int) { return 0.25 + 4.5 * e.mapMbar / 3750; });
    add(Id::MapVoltsLowSecondTurn, 0.3, 1.5, [](E e, int) { return 0.15 + 4.5 * e.mapMbar / 3750; });
    add(Id::MapVoltsHighSecondTurn, 0.3, 1.5, [](E e, int) { return 0.25 + 4.5 * e.mapMbar / 3750; });
    // Variable valve timing: intake 1 and 2, exhaust 1 and 2; a cam is measured where a
    // phase input reads it.
    for (int k = 0; k < 4; ++k) {
        // The offset 2 * k gives 0, 2, 4 and 6, the same steps as for the duty row. A cam that
        // moves without being measured reads 0, though its duty still shows.
        add(nth(Id::CamAngleIntake1, 2 * k), 0, 50,
            [](E e, int k) { return e.setup.calibration.vvt[size_t(k)].measured ? e.camDeg[size_t(k)] : 0; }, k);
        add(nth(Id::CamDutyIntake1, 2 * k), 0, 100, [](E e, int k) { return e.vvtDutyPercent[size_t(k)]; }, k);
    }
    add(Id::CamInputAnalysed, 0, 3, [](E e, int) { return double(e.camSensor); });
    add(Id::CamState, 1, 1, [](E e, int) { return e.running ? 1.0 : 0.0; });
    add(Id::CamLobes, 1, 1, [](E e, int) { return e.running ? 1.0 : 0.0; });
    add(Id::CamLobeAngle1, 100, 140, [](E e, int) { return e.running ? 120.0 : 0.0; });
    add(Id::CamLobeWidth1, 30, 50, [](E e, int) { return e.running ? 40.0 : 0.0; });

    // ---------------------------------------------------------------- throttle module, first block
    add(Id::EtcRpm, 700, 1000, [](E e, int) { return e.rpm; });
    add(Id::EtcCoolantTemperature, 70, 100, [](E e, int) { return e.coolantC; });
    add(Id::EtcRestPosition, 1, 5, [](E, int) { return 2.0; });
    // Falls in a straight line from 3 % at the start to 0 after 20 s; 5 s in it is 2.25. The max
    // stops it going negative later. It is a reported figure that doesn't move the throttle in the
    // engine model.
    add(Id::EtcRestFromStartTime, 0, 5,
        [](E e, int) { return std::max(0.0, 3.0 * (1 - (e.timeS - e.etcStartedS) / 20)); });
    add(Id::EtcRestFromTemperature, 0, 5, [](E, int) { return 1.5; });
    add(Id::EtcRestWithAirConditioning, 0, 0, [](E, int) { return 0.0; });
    add(Id::EtcAirConditioning, 0, 0, [](E, int) { return 0.0; });
    add(Id::EtcPedalPosition, 0, 1, [](E e, int) { return e.pedal; });
    add(Id::EtcThrottlePosition, 1, 5, [](E e, int) { return e.throttle; });
    add(Id::EtcCorrection, -5, 5, [](E e, int) { return 0.8 * std::sin(e.timeS * 1.3); });
    add(Id::EtcMotorForce, 0, 40, [](E e, int) { return 15 + 0.3 * e.throttle; });
    add(Id::EtcRestFromIdleControl, 0, 2, [](E e, int) { return e.running ? 0.2 + 0.1 * std::sin(e.timeS) : 0; });
    add(Id::EtcStartTime, 0, 240, [](E e, int) { return std::clamp(e.timeS - e.etcStartedS, 0.0, 240.0); });
    add(Id::EtcState, 1, 1, [](E e, int) { return double(e.etcState); });
    add(Id::EtcError, 0, 0, [](E e, int) { return double(e.etcError); });
    add(Id::EtcCalibrationProgress, 0, 100, [](E e, int) { return e.etcProgress * 0.1; });
    add(Id::EtcRestFromRpm, 0, 2, [](E e, int) { return e.running ? 0.3 : 0; });

    // ---------------------------------------------------------------- throttle module, second block
    add(Id::EtcCoolantSensorVolts, 0.3, 1.5, [](E e, int) { return ntcVolts(e.coolantC); });
    add(Id::EtcTpsVolts1, 0.4, 0.8, [](E e, int) { return EngineState::tpsTrack1Volts(e.throttle); });
    // The second track runs against the first, and the two add up to 5 V: at 2 % they read 0.58
    // and 4.42.
    add(Id::EtcTpsVolts2, 4.2, 4.6, [](E e, int) { return EngineState::tpsTrack2Volts(e.throttle); });
    add(Id::EtcPedalVolts1, 0.6, 0.8, [](E e, int) { return 0.7 + 0.036 * e.pedal; });
    // Half of the first pedal track at any position: 0.7 and 0.35 V released, 4.3 and 2.15 V on
    // the floor. Both sets of constants must keep that ratio.
    add(Id::EtcPedalVolts2, 0.3, 0.4, [](E e, int) { return 0.35 + 0.018 * e.pedal; });
    add(Id::EtcTemperature, 20, 70, [](E, int) { return 38.0; });
    add(Id::EtcMotorSupplyVolts, 12, 15, [](E e, int) { return e.batteryV; });
    add(Id::EtcMotorCurrent, 0.2, 3, [](E e, int) { return 0.5 + 0.02 * e.throttle; });
    return t;
}

} // namespace

const std::vector<LiveValue>& liveValues()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. C++ makes this initialisation happen once even when threads race to it.
    static const std::vector<LiveValue> rows = buildRows();
    return rows;
}

// Handles one station per call, so a full update takes a call for each. Nothing is cleared here:
// the contents of words without a row are up to the caller.
void writeLiveWords(const EngineState& engine, int station, int firmware, uint16_t* first, uint16_t* second)
{
    for (const LiveValue& r : liveValues())
        if (livewords::entry(r.id).station == station)
            livewords::write(r.id, r.value(engine, r.n), first, second, firmware);
}

} // namespace sim
