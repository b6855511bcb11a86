/*
 * Builds, at compile time, a table saying where live values sit in a station's two blocks of
 * 16-bit words and how their bits become physical values. The row helpers fill it by Id, and a
 * static assertion checks the result. A reader goes from an Id to its row, takes the word from the
 * row's block and lets the row decode it; a writer goes the same way back and replaces that field
 * alone. Both sides must give the same firmware version, because some scales depend on it.
 */
#include "livewords/LiveWords.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "protocol/Protocol.h"

namespace livewords {

namespace {

constexpr auto F = Block::First;
constexpr auto S = Block::Second;
constexpr int kEcu = kStationEngine;
constexpr int kEtc = kStationThrottle;
constexpr int kGbx = kStationGearbox;

using Table = std::array<Word, kEntries>;

// A whole signed word.
constexpr Word s16(Id id, int station, Block block, int index, double scale, const char* unit, const char* name)
{
    Word w;
    w.id = id;
    w.station = station;
    w.block = block;
    w.index = index;
    w.scale = scale;
    w.unit = unit;
    w.name = name;
    return w;
}
// A whole unsigned word.
constexpr Word u16(Id id, int station, Block block, int index, double scale, const char* unit, const char* name)
{
    Word w = s16(id, station, block, index, scale, unit, name);
    // Signed, a count of 40000 at 0.001 ms would read as -25.536 ms instead of 40 ms.
    w.isSigned = false;
    return w;
}
// Unsigned bits of a word.
constexpr Word bits(Id id, int station, Block block, int index, int shift, int count, double scale, const char* unit,
                    const char* name)
{
    // Starts from an unsigned row because raw() sign-extends a signed field from its own top bit:
    // a 4-bit status of 9 would come out as -7.
    Word w = u16(id, station, block, index, scale, unit, name);
    w.shift = shift;
    w.bits = count;
    return w;
}
// Another reading of `of`'s field.
constexpr Word alias(Id id, const Word& of, double scale, double offset, const char* unit, const char* name)
{
    // Copies the row as it stands at this moment, including its bits, sign and any firmware rule.
    // Setting sameAs makes find() pass over the new row, so the field keeps one owner.
    Word w = of;
    w.id = id;
    w.sameAs = of.id;
    w.scale = scale;
    w.offset = offset;
    w.unit = unit;
    w.name = name;
    return w;
}

// Order matters here: at() reads a row back from the table, so an alias must come after the entry
// it copies. Taken earlier it would copy a default row, word 0 of the first block, and complete()
// would still accept it. A second put() for the same Id silently replaces the first.
constexpr Table build()
{
    Table t{};
    auto put = [&t](const Word& w) { t[size_t(w.id)] = w; };
    auto at = [&t](Id id) -> const Word& { return t[size_t(id)]; };

    // ---------------------------------------------------------------- engine unit, first block
    put(s16(Id::Advance, kEcu, F, 0, 0.1, "°", "ignition advance"));
    put(u16(Id::InjectionTime1, kEcu, F, 1, 0.001, "ms", "injection time, rail 1"));
    put(u16(Id::InjectionTime2, kEcu, F, 7, 0.001, "ms", "injection time, rail 2"));
    put(s16(Id::Rpm, kEcu, F, 8, 1, "RPM", "engine speed"));
    put(s16(Id::ManifoldPressure, kEcu, F, 9, 1, "mbar", "manifold pressure, absolute"));
    put(alias(Id::ManifoldPressureBar, at(Id::ManifoldPressure), 0.001, 0, "bar", "manifold pressure, absolute"));
    // An absolute 1500 mbar gives 1500 x 0.001 - 1.0 = 0.5 bar; the atmosphere is taken as a fixed
    // 1 bar.
    put(alias(Id::ManifoldPressureRelative, at(Id::ManifoldPressure), 0.001, -1.0, "bar",
              "manifold pressure above the atmosphere"));
    put(s16(Id::AirTemperature, kEcu, F, 10, 1, "°C", "intake-air temperature"));
    put(s16(Id::CoolantTemperature, kEcu, F, 11, 1, "°C", "coolant temperature"));
    put(u16(Id::InjectorDuty1, kEcu, F, 12, 0.1, "%", "injector duty, rail 1"));
    put(u16(Id::InjectorDuty2, kEcu, F, 13, 0.1, "%", "injector duty, rail 2"));
    put(s16(Id::ThrottlePosition, kEcu, F, 14, 0.1, "%", "throttle position"));
    put(s16(Id::OilPressure, kEcu, F, 15, 0.1, "sensor unit", "oil pressure"));
    put(s16(Id::Lambda1, kEcu, F, 16, 0.001, "lambda", "lambda probe 1"));
    put(s16(Id::Lambda2, kEcu, F, 17, 0.001, "lambda", "lambda probe 2"));
    // General input n reports what its function measures, in 0.1 % of 5 V for an analog
    // one; input 5 is the fuel-pressure sensor's.
    put(s16(Id::FuelPressure, kEcu, F, 22, 0.1, "sensor unit", "fuel pressure"));
    // From 8.39 on a unit with a sensor read in bar reports hundredths.
    Word bar = alias(Id::FuelPressureBar, at(Id::FuelPressure), 0.01, 0, "bar", "fuel pressure of a sensor in bar");
    // Versions are written as hexadecimal digits, 8.39 as 0x839, so they compare as plain
    // integers. A raw 350 from 8.39 on reads 3.5 bar; older firmware sends 35 for the same
    // pressure, read at 0.1.
    bar.since = 0x839;
    bar.olderScale = 0.1;
    put(bar);
    // Input n is word 17 + n, so the inputs take words 18 to 25. Input 5 falls on word 22, which
    // FuelPressure already owns, and becomes an alias so that find() has one answer there.
    for (int n = 1; n <= 8; ++n) {
        const Id id = nth(Id::GeneralInput1, n - 1);
        if (n == 5)
            put(alias(id, at(Id::FuelPressure), 0.1, 0, "%", "general input 5"));
        else
            put(s16(id, kEcu, F, 17 + n, 0.1, "%", "general input"));
    }
    put(s16(Id::CalculatedAdvance, kEcu, F, 28, 0.1, "°", "calculated advance"));
    put(s16(Id::CalculatedInjectionTime, kEcu, F, 29, 0.001, "ms", "calculated injection time"));
    put(s16(Id::FuelMass, kEcu, F, 30, 0.1, "mg", "estimated fuel mass"));
    put(s16(Id::AirMass, kEcu, F, 31, 0.1, "mg", "estimated air mass"));
    put(s16(Id::VolumetricEfficiency, kEcu, F, 32, 0.1, "%", "estimated volumetric efficiency"));
    put(s16(Id::CalculatedAfr, kEcu, F, 33, 0.001, "", "calculated air-fuel ratio"));
    put(s16(Id::FuelMapLoad, kEcu, F, 34, 1, "mbar or 0.1 %", "load as the fuel map takes it"));
    put(s16(Id::CrankingRpm, kEcu, F, 36, 1, "RPM", "engine speed while cranking"));
    put(bits(Id::RailsExchanged, kEcu, F, 38, 14, 1, 1, "", "injector rails exchanged"));
    put(bits(Id::CamSynchronised, kEcu, F, 38, 15, 1, 1, "", "cam sensor synchronised"));
    // Words run in groups of four, and these families use the first three: n = 7 gives words 68,
    // 69 and 70. Some of the fourth words carry unrelated values, put below: 55 (n = 3), 63 (n =
    // 5) and 67 (n = 6).
    for (int n = 0; n < 8; ++n) {
        put(u16(nth(Id::CoilAngle1, n), kEcu, F, 40 + 4 * n, 0.1, "°", "coil activation angle"));
        put(u16(nth(Id::InjectorAngle1, n), kEcu, F, 41 + 4 * n, 0.1, "°", "injector activation angle"));
        put(u16(nth(Id::InjectorTime1, n), kEcu, F, 42 + 4 * n, 0.001, "ms", "injector injection time"));
    }
    put(bits(Id::LambdaStatus1, kEcu, F, 55, 0, 4, 1, "", "lambda controller 1 status"));
    put(bits(Id::LambdaStatus2, kEcu, F, 55, 4, 4, 1, "", "lambda controller 2 status"));
    put(s16(Id::ExhaustPressure, kEcu, F, 63, 0.001, "bar", "exhaust pressure"));
    put(s16(Id::WastegatePressure, kEcu, F, 67, 0.001, "bar", "wastegate pressure"));

    // ---------------------------------------------------------------- engine unit, second block
    put(bits(Id::ClosedLoopHolding, kEcu, S, 2, 9, 7, 1, "", "closed loop holding (all bits set)"));
    put(s16(Id::ClosedLoopCorrection, kEcu, S, 3, 0.1, "%", "closed-loop correction"));
    put(s16(Id::MapSensorVolts, kEcu, S, 12, 0.001, "V", "MAP sensor"));
    put(s16(Id::AirSensorVolts, kEcu, S, 13, 0.001, "V", "intake-air sensor"));
    put(s16(Id::CoolantSensorVolts, kEcu, S, 14, 0.001, "V", "coolant sensor"));
    put(s16(Id::TpsSensorVolts, kEcu, S, 15, 0.001, "V", "throttle position sensor"));
    put(s16(Id::LambdaVolts1, kEcu, S, 16, 0.001, "V", "lambda probe 1"));
    put(s16(Id::LambdaVolts2, kEcu, S, 17, 0.001, "V", "lambda probe 2"));
    put(s16(Id::FuelPressureVolts, kEcu, S, 22, 0.001, "V", "fuel-pressure sensor"));
    // Word 17 + n again, but the run must stop at input 6. Input 7 has no Id for its volts, so
    // nth() with offset 6 would land on GeneralInputVolts8, whose word is 55.
    for (int n = 1; n <= 6; ++n) {
        const Id id = nth(Id::GeneralInputVolts1, n - 1);
        if (n == 5)
            put(alias(id, at(Id::FuelPressureVolts), 0.001, 0, "V", "general input 5"));
        else
            put(s16(id, kEcu, S, 17 + n, 0.001, "V", "general input"));
    }
    put(s16(Id::GeneralInputVolts8, kEcu, S, 55, 0.001, "V", "general input 8"));
    put(s16(Id::OilPressureVolts, kEcu, S, 24, 0.001, "V", "oil-pressure sensor"));
    put(s16(Id::EcuTemperature, kEcu, S, 26, 1, "°C", "engine unit's own temperature"));
    put(s16(Id::Supply2Volts, kEcu, S, 28, 0.001, "V", "supply 2 (coils and injectors)"));
    put(s16(Id::Supply2Current, kEcu, S, 29, 0.001, "A", "supply 2 current"));
    put(s16(Id::Supply1Volts, kEcu, S, 30, 0.001, "V", "supply 1 (fuel pump), the battery"));
    put(s16(Id::Supply1Current, kEcu, S, 31, 0.001, "A", "supply 1 current"));
    // Grouped by four as in the first block, from word 32. Fourth words hold the idle-air steps
    // (35 to 47), general input 8 (55) and the exhaust and wastegate sensors (59 and 63).
    for (int n = 0; n < 8; ++n) {
        put(s16(nth(Id::CoilPeak1, n), kEcu, S, 32 + 4 * n, 1, "V", "coil peak voltage"));
        put(s16(nth(Id::SparkDuration1, n), kEcu, S, 33 + 4 * n, 0.001, "ms", "spark duration"));
        put(u16(nth(Id::SparkVolts1, n), kEcu, S, 34 + 4 * n, 0.001, "V", "mean spark voltage"));
    }
    put(s16(Id::IdleAirCranking, kEcu, S, 35, 1, "steps", "idle air position at cranking"));
    put(s16(Id::IdleAirTemperature, kEcu, S, 39, 1, "steps", "idle air position for the temperature"));
    put(s16(Id::IdleAirRegulating, kEcu, S, 43, 1, "steps", "idle air position regulating"));
    put(s16(Id::IdleAirPosition, kEcu, S, 47, 1, "steps", "idle air position"));
    put(s16(Id::ExhaustPressureVolts, kEcu, S, 59, 0.001, "V", "exhaust-pressure sensor"));
    put(s16(Id::WastegatePressureVolts, kEcu, S, 63, 0.001, "V", "wastegate-pressure sensor"));
    for (int k = 0; k < 3; ++k)
        put(bits(nth(Id::SupervisionState1, k), kEcu, S, kVar2Supervision, 4 * k, 4, 1, "",
                 "supervision state (1 within its limits)"));
    put(s16(Id::MapRate, kEcu, S, 66, 0.1, "kPa/s", "MAP rate of change"));
    put(s16(Id::TpsRate, kEcu, S, 67, 0.1, "%/s", "throttle rate of change"));
    put(s16(Id::Dwell, kEcu, S, 68, 0.001, "ms", "dwell applied"));
    put(s16(Id::Gear, kEcu, S, 69, 1, "", "gear"));
    put(bits(Id::CrankSyncErrors, kEcu, S, 70, 0, 5, 1, "", "crank sensor synchronisation errors"));
    put(bits(Id::CrankNoise, kEcu, S, 70, 5, 5, 1, "", "crank sensor noise"));
    put(s16(Id::PresetInitialAdvance, kEcu, S, 71, 0.1, "°", "initial advance of the preset"));
    put(s16(Id::PresetMiddleAdvance, kEcu, S, 72, 0.1, "°", "middle advance of the preset"));
    put(s16(Id::PresetFinalAdvance, kEcu, S, 73, 0.1, "°", "final advance of the preset"));
    put(s16(Id::PresetCutOff, kEcu, S, 74, 1, "RPM", "cut-off speed of the preset"));
    // Two cylinders share a word, even b in the low byte, so b = 3 is the high byte of the second
    // word. A byte of 160 reads 160 x 5 = 800 °C; 1275 °C is the most that fits.
    for (int b = 0; b < 8; ++b)
        put(bits(nth(Id::ExhaustTemperature1, b), kEcu, S, kVar2ExhaustFirst + b / 2, 8 * (b % 2), 8, 5, "°C",
                 "exhaust temperature of a cylinder"));
    for (int n = 0; n < 4; ++n)
        put(s16(nth(Id::CylinderRpm1, n), kEcu, S, 91 + n, 1, "RPM", "speed of a cylinder"));
    put(s16(Id::AccelerationX, kEcu, S, 96, 0.001, "g", "acceleration X"));
    put(s16(Id::AccelerationY, kEcu, S, 97, 0.001, "g", "acceleration Y"));
    put(s16(Id::AccelerationZ, kEcu, S, 98, 0.001, "g", "acceleration Z"));
    put(bits(Id::MapVoltsLowFirstTurn, kEcu, S, 99, 0, 8, 0.02, "V", "lowest MAP sensor volts, 0-360°"));
    put(bits(Id::MapVoltsHighFirstTurn, kEcu, S, 99, 8, 8, 0.02, "V", "highest MAP sensor volts, 0-360°"));
    put(bits(Id::MapVoltsLowSecondTurn, kEcu, S, 100, 0, 8, 0.02, "V", "lowest MAP sensor volts, 360-720°"));
    put(bits(Id::MapVoltsHighSecondTurn, kEcu, S, 100, 8, 8, 0.02, "V", "highest MAP sensor volts, 360-720°"));
    // Firmware before 8.84 reports the cam angle in steps of 0.2°; 255 is no reading.
    for (int k = 0; k < 4; ++k) {
        // Angle and duty alternate both in Id and in the words, hence 2 * k on both sides: k = 2
        // is CamAngleExhaust1 at word 106 and CamDutyExhaust1 at word 107. The angle is the middle
        // byte, bits 4 to 11.
        Word angle = bits(nth(Id::CamAngleIntake1, 2 * k), kEcu, S, 102 + 2 * k, 4, 8, 0.3, "°", "cam advance");
        angle.since = 0x884;
        angle.olderScale = 0.2;
        // raw() turns 255 into 0, which looks like a true 0°. A caller that must tell them apart
        // has to look at the whole word from liveWord().
        angle.noReading = 0xFF;
        put(angle);
        put(bits(nth(Id::CamDutyIntake1, 2 * k), kEcu, S, 103 + 2 * k, 8, 8, 0.4, "%", "cam actuator PWM"));
    }
    put(bits(Id::CamInputAnalysed, kEcu, S, 110, 0, 4, 1, "", "cam input analysed (0-3)"));
    put(bits(Id::CamState, kEcu, S, 110, 4, 4, 1, "", "cam sensor state"));
    put(bits(Id::CamLobes, kEcu, S, 110, 8, 4, 1, "", "cam lobes seen"));
    // Words 110-115 as twelve bytes, low byte first: bytes 2-6 the lobes' angles, 7-11 their widths.
    for (int i = 0; i < 5; ++i) {
        const int angle = 2 + i, width = 7 + i;
        // Byte b is in word 110 + b / 2, in the high half when b is odd. For i = 1 the angle is
        // byte 3, the high half of word 111, and the width is byte 8, the low half of word 114.
        put(bits(nth(Id::CamLobeAngle1, i), kEcu, S, 110 + angle / 2, 8 * (angle % 2), 8, 4, "°", "cam lobe angle"));
        put(bits(nth(Id::CamLobeWidth1, i), kEcu, S, 110 + width / 2, 8 * (width % 2), 8, 4, "°", "cam lobe width"));
    }

    // ---------------------------------------------------------------- throttle module, first block
    put(s16(Id::EtcRpm, kEtc, F, 8, 1, "RPM", "engine speed"));
    put(s16(Id::EtcCoolantTemperature, kEtc, F, 11, 1, "°C", "coolant temperature"));
    put(s16(Id::EtcRestPosition, kEtc, F, 13, 0.1, "%", "throttle rest position"));
    put(s16(Id::EtcRestFromStartTime, kEtc, F, 14, 0.1, "%", "rest position from the time since start"));
    put(s16(Id::EtcRestFromTemperature, kEtc, F, 15, 0.1, "%", "rest position from the engine temperature"));
    put(s16(Id::EtcRestWithAirConditioning, kEtc, F, 16, 0.1, "%", "rest position with air conditioning"));
    put(s16(Id::EtcAirConditioning, kEtc, F, 17, 0.1, "%", "air conditioning on"));
    put(s16(Id::EtcPedalPosition, kEtc, F, 22, 0.1, "%", "pedal position"));
    put(s16(Id::EtcThrottlePosition, kEtc, F, 23, 0.1, "%", "throttle position"));
    put(s16(Id::EtcCorrection, kEtc, F, 24, 0.1, "%", "position correction"));
    put(s16(Id::EtcMotorForce, kEtc, F, 25, 0.1, "%", "motor force applied"));
    put(s16(Id::EtcRestFromIdleControl, kEtc, F, 27, 0.1, "%", "rest position from the idle control"));
    put(s16(Id::EtcStartTime, kEtc, F, 28, 0.1, "s", "time since start"));
    put(s16(Id::EtcState, kEtc, F, 29, 1, "", "module state (1 connected, 2-4 calibrating)"));
    put(s16(Id::EtcError, kEtc, F, 31, 1, "", "module error (0 none)"));
    put(s16(Id::EtcCalibrationProgress, kEtc, F, 32, 0.1, "%", "calibration progress"));
    put(s16(Id::EtcRestFromRpm, kEtc, F, 33, 0.1, "%", "rest position from the engine speed"));
    // ---------------------------------------------------------------- throttle module, second block
    put(s16(Id::EtcCoolantSensorVolts, kEtc, S, 14, 0.001, "V", "coolant sensor"));
    put(s16(Id::EtcTpsVolts1, kEtc, S, 16, 0.001, "V", "throttle track 1"));
    put(s16(Id::EtcTpsVolts2, kEtc, S, 17, 0.001, "V", "throttle track 2"));
    put(s16(Id::EtcPedalVolts1, kEtc, S, 18, 0.001, "V", "pedal track 1"));
    put(s16(Id::EtcPedalVolts2, kEtc, S, 19, 0.001, "V", "pedal track 2"));
    put(s16(Id::EtcTemperature, kEtc, S, 26, 1, "°C", "module's own temperature"));
    put(s16(Id::EtcMotorSupplyVolts, kEtc, S, 28, 0.001, "V", "motor supply"));
    put(s16(Id::EtcMotorCurrent, kEtc, S, 29, 0.001, "A", "motor current"));

    // ---------------------------------------------------------------- gearbox controller, first block
    put(s16(Id::GbxSelector, kGbx, F, 0, 1, "", "selector state"));
    put(s16(Id::GbxSelectorPosition, kGbx, F, 1, 1, "", "selector position"));
    put(s16(Id::GbxGear, kGbx, F, 2, 1, "", "gear"));
    put(s16(Id::GbxOutputs, kGbx, F, 3, 1, "", "solenoid outputs driven (bit mask)"));
    put(s16(Id::GbxInputRpm, kGbx, F, 4, 1, "RPM", "input speed (GA1)"));
    put(s16(Id::GbxOutputRpm, kGbx, F, 5, 1, "RPM", "output speed (GA2)"));
    put(s16(Id::GbxSpeedRatio, kGbx, F, 6, 1, "", "input to output speed ratio"));
    put(s16(Id::GbxRatioRpm, kGbx, F, 7, 1, "RPM", "output speed times the gear's ratio"));
    // Output k is word 8 + k, so the GbxOutputPwm Ids must stay consecutive and in the
    // controller's order.
    for (int k = 0; k < 8; ++k)
        put(s16(nth(Id::GbxOutputPwm1, k), kGbx, F, 8 + k, 0.1, "%", "solenoid output PWM"));
    put(s16(Id::GbxGa6Volts, kGbx, F, 22, 0.001, "V", "sensor GA6"));
    put(s16(Id::GbxNa7Volts, kGbx, F, 24, 0.001, "V", "sensor NA7"));
    put(s16(Id::GbxTemperature, kGbx, F, 26, 1, "", "temperature"));
    put(s16(Id::GbxBrake, kGbx, F, 27, 1, "", "brake"));
    put(s16(Id::GbxVehicleSpeed, kGbx, F, 28, 1, "", "vehicle speed"));
    put(s16(Id::GbxTps, kGbx, F, 29, 1, "", "throttle position"));
    put(s16(Id::GbxTorque, kGbx, F, 30, 1, "", "torque"));
    put(s16(Id::GbxShiftState, kGbx, F, 31, 1, "", "shift state"));
    // ---------------------------------------------------------------- gearbox controller, second block
    put(s16(Id::GbxNb2Volts, kGbx, S, 14, 0.001, "V", "sensor NB2 (engine temperature)"));
    put(s16(Id::GbxNb3Volts, kGbx, S, 15, 0.001, "V", "sensor NB3 (TPS)"));
    put(s16(Id::GbxNc3Volts, kGbx, S, 16, 0.001, "V", "sensor NC3 (lambda)"));
    put(s16(Id::GbxGa3Volts, kGbx, S, 20, 0.001, "V", "sensor GA3"));
    put(s16(Id::GbxGa4Volts, kGbx, S, 21, 0.001, "V", "sensor GA4"));
    put(s16(Id::GbxNb4Volts, kGbx, S, 24, 0.001, "V", "sensor NB4 (oil pressure)"));
    put(s16(Id::GbxOwnTemperature, kGbx, S, 26, 1, "°C", "controller's own temperature"));
    put(s16(Id::GbxSupplyVolts, kGbx, S, 28, 0.001, "V", "solenoid supply"));
    put(s16(Id::GbxSupplyCurrent, kGbx, S, 29, 0.001, "A", "solenoid supply current"));
    return t;
}

constexpr Table kTable = build();

// Every Id has its row, and every row lies in its block.
constexpr bool complete()
{
    for (size_t i = 0; i < kTable.size(); ++i) {
        const Word& w = kTable[i];
        // A row that was never put still has the id Id::Count and fails the first test. A field
        // may end at bit 15 at the latest: 7 bits from bit 9 just fit.
        if (size_t(w.id) != i || w.bits < 1 || w.shift + w.bits > 16 || w.index < 0)
            return false;
        // This bound lets read() and write() index a block without a check of their own.
        if (w.index >= (w.block == Block::First ? kSystemVarsWords : kSystemVars2Words))
            return false;
    }
    return true;
}
static_assert(complete(), "an Id without its row, or a row outside its block");

} // namespace

// Inverse of value(): removes the offset, divides by the firmware's scale, rounds to the nearest
// count and limits it to the field. An advance of -2.5° at 0.1 becomes -25, stored as 0xFFE7.
uint16_t Word::encode(double v, uint16_t word, int firmware) const
{
    const double lo = isSigned ? -double(1 << (bits - 1)) : 0;
    double hi = isSigned ? double((1 << (bits - 1)) - 1) : double((1 << bits) - 1);
    // A value beyond the field stops at its largest reading, not at "no reading".
    if (noReading == int(hi))
        --hi;
    // For a cam angle hi is 254 here, so 80° at 0.3, about 267 counts, is stored as 254 and reads
    // back as 76.2°.
    const double r = std::clamp(std::round((v - offset) / scaleAt(firmware)), lo, hi);
    // Going through int32_t keeps the two's complement bits of a negative count, and the mask cuts
    // them to the field. Bits outside the mask pass through, so fields sharing a word can be
    // written one after another.
    return uint16_t((word & ~mask()) | ((uint32_t(int32_t(r)) << shift) & mask()));
}

std::span<const Word> table() { return kTable; }

// at() throws std::out_of_range for Id::Count or beyond, so a bad Id stops here before a block is
// touched.
const Word& entry(Id id) { return kTable.at(size_t(id)); }

// The shift must be the field's first bit. On word 70 of the engine unit's second block, 0 gives
// CrankSyncErrors, 5 gives CrankNoise and 3 gives null. Word 22 of its first block gives
// FuelPressure, not its aliases.
const Word* find(int station, Block block, int index, int shift)
{
    for (const Word& w : kTable)
        if (w.sameAs == Id::Count && w.station == station && w.block == block && w.index == index && w.shift == shift)
            return &w;
    return nullptr;
}

// Follows just the pointer for the entry's own block. The caller must pass the blocks of the
// entry's station, since the station is not checked here.
double read(Id id, const uint16_t* first, const uint16_t* second, int firmware)
{
    const Word& w = entry(id);
    return w.value(w.block == Block::First ? first[w.index] : second[w.index], firmware);
}

// Takes the old word along so that neighbouring fields survive. An alias writes its entry's bits:
// 1.5 to ManifoldPressureBar stores 1500. A cam angle of 30° is stored as 100 for firmware 8.84;
// read at the older 0.2 it would be 20°.
void write(Id id, double value, uint16_t* first, uint16_t* second, int firmware)
{
    const Word& w = entry(id);
    uint16_t& word = w.block == Block::First ? first[w.index] : second[w.index];
    word = w.encode(value, word, firmware);
}

uint16_t Source::liveWord(Id id)
{
    const Word& w = entry(id);
    return BlockWord(w.station, w.block, w.index);
}

int Source::liveRaw(Id id) { return entry(id).raw(liveWord(id)); }

// A missing station delivers word 0, which is still scaled and offset: ManifoldPressureRelative
// then reads -1.0 bar, not 0.
double Source::liveValue(Id id, int firmware) { return entry(id).value(liveWord(id), firmware); }

} // namespace livewords
