#pragma once
// Every stored setting the forms edit field by field, by name (config/Fields.h says
// how a field is declared).  Grouped by what they set up; a word's bits are listed
// from bit 0 up.  Words are the engine unit's VCNF and VCNF2 banks, the throttle
// module's ECNF and the gearbox controller's GCNF.

#include "config/Crc.h"
#include "config/Fields.h"

namespace fields {

// ---- records edited member by member

inline constexpr RecordAccess EgtSafetyRecord =
    recordAccess<egt_safety_config_t, &Configuration::GetEgtSafety, &Configuration::SetEgtSafety>();
inline constexpr RecordAccess BoostRecord =
    recordAccess<boost_config_t, &Configuration::GetBoostControl, &Configuration::SetBoostControl>();
inline constexpr RecordAccess InjectionAdvanceRecord =
    recordAccess<injection_advance_config_t, &Configuration::GetInjectionAdvance, &Configuration::SetInjectionAdvance>();
inline constexpr RecordAccess InjectorTrimRecord =
    recordAccess<injector_trim_config_t, &Configuration::GetInjectorTrims, &Configuration::SetInjectorTrims>();
inline constexpr RecordAccess AfrLearningRecord =
    recordAccess<afr_learning_config_t, &Configuration::GetAfrLearning, &Configuration::SetAfrLearning>();
inline constexpr RecordAccess AdvanceCorrectionsRecord =
    recordAccess<advance_corrections_config_t, &Configuration::GetAdvanceCorrections,
                 &Configuration::SetAdvanceCorrections>();
inline constexpr RecordAccess CylinderOffsetsRecord =
    recordAccess<cylinder_offsets_config_t, &Configuration::GetCylinderAdvanceOffsets,
                 &Configuration::SetCylinderAdvanceOffsets>();
inline constexpr RecordAccess InputFilterRecord =
    recordAccess<input_filter_config_t, &Configuration::GetInputFilters, &Configuration::SetInputFilters>();
inline constexpr RecordAccess CustomMapRecord =
    recordAccess<custom_map_sensor_config_t, &Configuration::GetCustomMapSensor, &Configuration::SetCustomMapSensor>();
inline constexpr RecordAccess IacRecord =
    recordAccess<iac_config_t, &Configuration::GetIacConfig, &Configuration::SetIacConfig>();

// ---- sensors
// The MAP sensor's full scale; negative (bit 15) a custom sensor.
inline constexpr NamedField MapSensorRange = vcnf(0).Unit("mbar");
// The throttle-position end stops in 20 mV steps, each one step inside its learned
// reading: released in the low byte, full in the high byte.
inline constexpr NamedField TpsEndStops = vcnf(4);
inline constexpr NamedField TpsReleased = vcnf(4).Bits(0, 8).Scale(20).Offset(-20).Unit("mV");
inline constexpr NamedField TpsFull = vcnf(4).Bits(8, 8).Scale(20).Offset(20).Unit("mV");
// The air and coolant temperature sensors: 127 none, 0-6 a built-in type, 125 a custom table.
constexpr int kTemperatureSensorNone = 127, kTemperatureSensorCustom = 125;
inline constexpr NamedField AirTemperatureSensor = vcnf(1);
inline constexpr NamedField CoolantTemperatureSensor = vcnf(2);
// The type of lambda probe 1 and 2: an index into the probe-type list, 0 not connected.
inline constexpr NamedField LambdaProbeType[2] = {vcnf(17), vcnf(18)};

// ---- map editing modes: a map shown as its table or, simple, as curves
constexpr int kMapModeTable = 1, kMapModeCurves = 3;
inline constexpr NamedField MapModeAdvance = vcnf(3).Bits(9, 2);
inline constexpr NamedField MapModeAfr = vcnf(3).Bits(11, 2);
inline constexpr NamedField MapModeFuel = vcnf(3).Bits(13, 2);

// ---- engine set-up
inline constexpr NamedField EngineDisplacement = vcnf(5).Range(0, 10000).Unit("cm3");
inline constexpr NamedField EngineCylinders = vcnf(6).Range(1, 8);
// Position k of the firing order (k 0-7): the cylinder fired, 1-based; 0 none.
// The order's three words, positions 0-3, 4-7 and 8-11.
inline constexpr NamedField FiringOrderWords[3] = {vcnf(12), vcnf(13), vcnf(14)};
inline constexpr NamedField FiringOrder[8] = {vcnf(12).Bits(0, 4), vcnf(12).Bits(4, 4), vcnf(12).Bits(8, 4),
                                              vcnf(12).Bits(12, 4), vcnf(13).Bits(0, 4), vcnf(13).Bits(4, 4),
                                              vcnf(13).Bits(8, 4), vcnf(13).Bits(12, 4)};
// 0-5: 3200, 5000, 6000, 8000, 10000 and 12000 RPM.
inline constexpr NamedField MapRpmRange = vcnf(23).Range(0, 5);
// The load type of the maps and tables, in every nibble of three words; the forms read
// the first and keep all twelve equal.
inline constexpr NamedField MapLoadType[12] = {
    vcnf(26).Bits(0, 4), vcnf(26).Bits(4, 4), vcnf(26).Bits(8, 4), vcnf(26).Bits(12, 4),
    vcnf(35).Bits(0, 4), vcnf(35).Bits(4, 4), vcnf(35).Bits(8, 4), vcnf(35).Bits(12, 4),
    vcnf(76).Bits(0, 4), vcnf(76).Bits(4, 4), vcnf(76).Bits(8, 4), vcnf(76).Bits(12, 4)};
inline constexpr NamedField DeviceModel = vcnf(34);
// Between the two cylinders of a twin: 0 360°, 1 180°, 2 270°.
inline constexpr NamedField TwinCrankAngle = vcnf(44).Bits(0, 3);

// ---- crank and cam trigger
// A wheel without teeth is a distributor.
inline constexpr NamedField TriggerTeeth = vcnf(11).Bits(0, 7);
// A wheel's phase signal: 0 none, 1 a camshaft signal, 31 the wheel turns with the
// camshaft or distributor; a distributor's: the number of cylinders.
inline constexpr NamedField TriggerPhase = vcnf(11).Bits(7, 5);
inline constexpr NamedField TriggerMissingTeeth = vcnf(11).Bits(12, 2);
// 1 positive.
inline constexpr NamedField TriggerWheelEdge = vcnf(11).Bits(14, 1);
// A wheel's: the camshaft signal comes in 360-720° (0: 0-360°); a distributor's: the
// counting edge, 1 positive.
inline constexpr NamedField TriggerCamHalf = vcnf(11).Bits(15, 1);
inline constexpr NamedField TriggerDistributorEdge = vcnf(11).Bits(15, 1);
// The top-dead-centre tooth; firmware before 7.00 keeps it in the whole word.
inline constexpr NamedField TriggerTdcTooth = vcnf(69).Bits(0, 8).Signed().Range(-30, 30);
inline constexpr NamedField TriggerTdcToothWhole = vcnf(69).Range(-30, 30);
// Turns before the first pulses: 1 none, 2-4 one to three.
inline constexpr NamedField TriggerValidation = vcnf(69).Bits(8, 3);
// Cleared with the validation turns.
inline constexpr NamedField TriggerValidationRest = vcnf(69).Bits(11, 5);
// The validation turns written with the rest cleared.
inline constexpr NamedField TriggerValidationTurns = vcnf(69).Bits(8, 8);

// ---- advanced ignition
// The default is what "Valores por Defecto" writes.
inline constexpr NamedField AdvanceReturnRate =
    RECORD_MEMBER(AdvanceCorrectionsRecord, advance_corrections_config_t, advance_return_to_nornal_angle_per_ms)
        .Scale(0.1)
        .Range(1, 50)
        .Unit("°/ms")
        .Default(10);
constexpr NamedField cylinderAdvanceOffset(int k)
{
    return RECORD_ELEMENT(CylinderOffsetsRecord, cylinder_offsets_config_t, offsets, k).Scale(0.1).Range(-50, 50).Unit("°");
}
// Per cylinder (k 0-7).
inline constexpr NamedField CylinderAdvanceOffset[8] = {
    cylinderAdvanceOffset(0), cylinderAdvanceOffset(1), cylinderAdvanceOffset(2), cylinderAdvanceOffset(3),
    cylinderAdvanceOffset(4), cylinderAdvanceOffset(5), cylinderAdvanceOffset(6), cylinderAdvanceOffset(7)};

// ---- ignition presets: eight bytes b0-b7, two to a word, the even one low
inline constexpr NamedField IgnitionPresetWords[4] = {vcnf(72), vcnf(73), vcnf(74), vcnf(75)};
inline constexpr NamedField IgnitionPresetBytes[8] = {vcnf(72).Bits(0, 8), vcnf(72).Bits(8, 8), vcnf(73).Bits(0, 8),
                                                      vcnf(73).Bits(8, 8), vcnf(74).Bits(0, 8), vcnf(74).Bits(8, 8),
                                                      vcnf(75).Bits(0, 8), vcnf(75).Bits(8, 8)};

// ---- ignition timing and coil dwell
inline constexpr NamedField IgnitionOffsetAngle = vcnf(71).Scale(1, 10).Unit("°");
inline constexpr NamedField CoilDwellTime = vcnf(70).Scale(0.001).Range(1000, 4000).Unit("ms");

// ---- ignition outputs
// 0 no ignition, 1 one distributor, 2 two, cylinders / 2 wasted spark, cylinders coil per
// cylinder.  A distributor wheel clears only the low byte.
inline constexpr NamedField IgnitionCoils = vcnf(10);
inline constexpr NamedField IgnitionCoilsLow = vcnf(10).Bits(0, 8);
// The first output of the run + 1; 0 none.
inline constexpr NamedField IgnitionOutputs = vcnf(20).Bits(0, 8);
inline constexpr NamedField IgnitionCoilDriver = vcnf(20).Bits(8, 4);

// ---- injector rails
inline constexpr NamedField Rail1InjectorFlow = vcnf(7).Range(0, 10000).Unit("cm3/min");
// 680, 789 or 792; the form puts back the first when it finds another.
inline constexpr NamedField Rail1FuelDensity = vcnf(8).Unit("kg/m3").Default(680);
// 0 no injection.
inline constexpr NamedField Rail1Injectors = vcnf(9).Bits(0, 4);
inline constexpr NamedField Rail2Injectors = vcnf(9).Bits(4, 4);
inline constexpr NamedField Rail2InjectorFlow = vcnf(15).Range(0, 10000).Unit("cm3/min");
inline constexpr NamedField Rail2FuelDensity = vcnf(16).Unit("kg/m3").Default(680);
// The first output of the run + 1; 0 none.
inline constexpr NamedField Rail1Outputs = vcnf(19).Bits(0, 8);
inline constexpr NamedField Rail2Outputs = vcnf(19).Bits(8, 8);
// The injection-time compensations while the rails are exchanged, in the datalogger
// and lock record (map slot 2 row 12, check byte 15).  The actuator test reads it cell
// by cell, all zero while the check fails, and writes it cell by cell without the copy
// the record keeps in the throttle module's map.
inline void readRailExchangeRecord(const Configuration& c, void* record)
{
    auto* bytes = static_cast<uint8_t*>(record);
    constexpr int n = int(sizeof(lock_datalogger_config_t)), check = int(offsetof(lock_datalogger_config_t, crc));
    for (int k = 0; k < n; ++k)
        bytes[k] = c.GetSpark3Cell(12, k);
    if (bytes[check] != crc8J1850(bytes, check))
        std::memset(bytes, 0, n);
}
inline void writeRailExchangeRecord(Configuration& c, const void* record)
{
    uint8_t bytes[sizeof(lock_datalogger_config_t)];
    std::memcpy(bytes, record, sizeof bytes);
    constexpr int check = int(offsetof(lock_datalogger_config_t, crc));
    bytes[check] = crc8J1850(bytes, check);
    for (int k = 0; k < int(sizeof bytes); ++k)
        c.SetSpark3Cell(12, k, bytes[k]);
}
inline constexpr RecordAccess RailExchangeRecord = {&readRailExchangeRecord, &writeRailExchangeRecord,
                                                    int(sizeof(lock_datalogger_config_t))};
inline constexpr NamedField RailOneAsTwoCompensation =
    RECORD_MEMBER(RailExchangeRecord, lock_datalogger_config_t, railOneAsTwoCompensation)
        .Scale(1, 10)
        .Range(-1000, 1000)
        .Unit("%");
inline constexpr NamedField RailTwoAsOneCompensation =
    RECORD_MEMBER(RailExchangeRecord, lock_datalogger_config_t, railTwoAsOneCompensation)
        .Scale(1, 10)
        .Range(-1000, 1000)
        .Unit("%");

// ---- cranking and idle injection
// Below 75 the cranking settings are off; switching them on writes the default.
inline constexpr NamedField CrankingRpmLimit = vcnf(60).Unit("RPM").Default(400);
// -125 and below (128 to 131 unsigned): no fixed advance while cranking; switching it on
// writes the default.
inline constexpr NamedField CrankingAdvance =
    RECORD_MEMBER(AdvanceCorrectionsRecord, advance_corrections_config_t, advance_at_cranking)
        .Scale(0.2)
        .Unit("°")
        .Default(0);
// 100 or less: no fixed idle injection time; switching it on writes the default.
inline constexpr NamedField IdleInjectionTime = vcnf2(8).Scale(1, 1000).Unit("ms").Default(2000);
inline constexpr NamedField IdleRpmLow = vcnf2(9).Unit("RPM");
inline constexpr NamedField IdleRpmHigh = vcnf2(10).Unit("RPM");
// Absolute pressure in hundredths of a bar; 100 shows as 0.0 BAR.
inline constexpr NamedField IdleMapLimitHigh = vcnf2(11).Bits(0, 8).Scale(1, 100).Offset(-1).Unit("BAR");
inline constexpr NamedField IdleTpsLimitHigh = vcnf2(11).Bits(8, 8).Unit("%");

// ---- fuel cut-off
// All four 0: off.  The defaults (2000-5000 RPM, -0.70 BAR, 2 %) are what switching it
// on writes.
inline constexpr NamedField CutoffRpmLow = vcnf(59).Bits(0, 8).Scale(100).Unit("RPM").Default(20);
inline constexpr NamedField CutoffRpmHigh = vcnf(59).Bits(8, 8).Scale(100).Unit("RPM").Default(50);
inline constexpr NamedField CutoffMapLimit = vcnf(77).Bits(0, 8).Scale(1, 100).Offset(-1).Unit("BAR").Default(30);
inline constexpr NamedField CutoffTpsLimit = vcnf(77).Bits(8, 8).Unit("%").Default(2);
inline constexpr NamedField CutoffInjectionReduction = vcnf(38).Bits(0, 8).Unit("%");

// ---- accelerator pump
// 0 off; switching it on writes the default.  Mode 0 reads the whole word, mode 1 its
// low byte (the most added time).
inline constexpr NamedField PumpIntensity = vcnf2(0).Scale(1, 10).Unit("%").Default(50);
inline constexpr NamedField PumpMaxAddedTime = vcnf2(0).Bits(0, 8).Scale(1, 10).Unit("ms");
inline constexpr NamedField PumpRateLimit = vcnf2(1).Bits(0, 8);
inline constexpr NamedField PumpDelta = vcnf2(2).Bits(0, 8).Scale(2, 10).Unit("%");
// 0 throttle position, 1 manifold pressure.
inline constexpr NamedField PumpDeltaReference = vcnf2(2).Bits(8, 1);
// 0 percent, 1 time; 2 and 3 are written by no form.
inline constexpr NamedField PumpMode = vcnf2(2).Bits(9, 2);
// 0: an extra pulse in full-group mode.
inline constexpr NamedField PumpNoExtraPulse = vcnf2(2).Bits(11, 1);
// Kept on for 500 minus this.
inline constexpr NamedField PumpPermanence = vcnf2(3);

// ---- advanced injection
// Per injector (k 0-7), the injection offset.
inline constexpr NamedField InjectionOffset[8] = {
    vcnf(45).Scale(1, 1000).Unit("ms"), vcnf(46).Scale(1, 1000).Unit("ms"), vcnf(47).Scale(1, 1000).Unit("ms"),
    vcnf(48).Scale(1, 1000).Unit("ms"), vcnf(49).Scale(1, 1000).Unit("ms"), vcnf(50).Scale(1, 1000).Unit("ms"),
    vcnf(51).Scale(1, 1000).Unit("ms"), vcnf(52).Scale(1, 1000).Unit("ms")};
constexpr NamedField injectorTrim(int k)
{
    return RECORD_ELEMENT(InjectorTrimRecord, injector_trim_config_t, trims, k).Scale(0.2).Range(-100, 100).Unit("%");
}
inline constexpr NamedField InjectorTrim[8] = {injectorTrim(0), injectorTrim(1), injectorTrim(2), injectorTrim(3),
                                               injectorTrim(4), injectorTrim(5), injectorTrim(6), injectorTrim(7)};
// Pulses per cylinder of each rail: 0-2.
inline constexpr NamedField RailInjectionPulses[2] = {vcnf(9).Bits(8, 2), vcnf(9).Bits(10, 2)};
// Peak and hold of each rail: the peak time and the off time after it, and the hold duty
// (0 in both words: no peak and hold).  The defaults are what switching it on writes.
inline constexpr NamedField RailPeakTime[2] = {vcnf2(4).Bits(0, 8).Scale(1, 10).Unit("ms").Default(15),
                                               vcnf2(6).Bits(0, 8).Scale(1, 10).Unit("ms").Default(15)};
inline constexpr NamedField RailPeakOffTime[2] = {vcnf2(4).Bits(8, 8).Scale(1, 10).Unit("ms").Default(1),
                                                  vcnf2(6).Bits(8, 8).Scale(1, 10).Unit("ms").Default(1)};
inline constexpr NamedField RailHoldDuty[2] = {vcnf2(5), vcnf2(7)};
inline constexpr NamedField FuelCompensationSlope = vcnf2(50).Bits(0, 8);
inline constexpr NamedField FuelCompensationAttenuation = vcnf2(50).Bits(8, 8);
inline constexpr NamedField InitialAdvanceRail1 =
    RECORD_MEMBER(InjectionAdvanceRecord, injection_advance_config_t, initial_advance_1).Scale(1, 10).Unit("°");
inline constexpr NamedField InitialAdvanceRail2 =
    RECORD_MEMBER(InjectionAdvanceRecord, injection_advance_config_t, initial_advance_2).Scale(1, 10).Unit("°");
// The bit-fields of the byte after the two advances.
constexpr size_t kInjectionAdvanceFlags = offsetof(injection_advance_config_t, initial_advance_2) + 2;
static_assert(offsetof(injection_advance_config_t, reserved5) == kInjectionAdvanceFlags + 1);
inline constexpr NamedField Rail1AdvanceInjectionTime = member(InjectionAdvanceRecord, kInjectionAdvanceFlags, 1).Bits(0, 1);
// The fuel-map calibration mode, 0-2.
inline constexpr NamedField InjectionMode = member(InjectionAdvanceRecord, kInjectionAdvanceFlags, 1).Bits(2, 4);
// The flags in the learning record's first byte.
static_assert(offsetof(afr_learning_config_t, iterations) == 1);
inline constexpr NamedField Rail1AdditionalCompensation = member(AfrLearningRecord, 0, 1).Bits(0, 1);
inline constexpr NamedField Rail2AdditionalCompensation = member(AfrLearningRecord, 0, 1).Bits(1, 1);
inline constexpr NamedField LearningEnabled = member(AfrLearningRecord, 0, 1).Bits(2, 1);
inline constexpr NamedField LearningEnabled2 = member(AfrLearningRecord, 0, 1).Bits(3, 1);

// ---- closed-loop learning
inline constexpr NamedField LearningIterations = RECORD_MEMBER(AfrLearningRecord, afr_learning_config_t, iterations);
inline constexpr NamedField LearningUpdateTime =
    RECORD_MEMBER(AfrLearningRecord, afr_learning_config_t, updateTime).Scale(10).Unit("ms");
inline constexpr NamedField LearningAllowedCorrection =
    RECORD_MEMBER(AfrLearningRecord, afr_learning_config_t, allowedCorrection).Scale(1, 10).Unit("%");
inline constexpr NamedField LearningLimit =
    RECORD_MEMBER(AfrLearningRecord, afr_learning_config_t, learningLimit).Scale(1, 2).Unit("%");

// ---- custom MAP sensor: two points of its line
inline constexpr NamedField CustomMapVoltageLow =
    RECORD_MEMBER(CustomMapRecord, custom_map_sensor_config_t, voltageLow).Unit("mV");
inline constexpr NamedField CustomMapPressureLow =
    RECORD_MEMBER(CustomMapRecord, custom_map_sensor_config_t, valueLow).Unit("mbar");
inline constexpr NamedField CustomMapVoltageHigh =
    RECORD_MEMBER(CustomMapRecord, custom_map_sensor_config_t, voltageHigh).Unit("mV");
inline constexpr NamedField CustomMapPressureHigh =
    RECORD_MEMBER(CustomMapRecord, custom_map_sensor_config_t, valueHigh).Unit("mbar");

// ---- pressure sensors: oil, fuel, wastegate and exhaust, a record each
inline constexpr RecordAccess PressureSensorRecord[4] = {
    recordAccess<pressure_sensor_config_t, &Configuration::GetOilPressureSensor, &Configuration::SetOilPressureSensor>(),
    recordAccess<pressure_sensor_config_t, &Configuration::GetFuelPressureSensor, &Configuration::SetFuelPressureSensor>(),
    recordAccess<pressure_sensor_config_t, &Configuration::GetWastegatePressureSensor,
                 &Configuration::SetWastegatePressureSensor>(),
    recordAccess<pressure_sensor_config_t, &Configuration::GetExhaustPressureSensor,
                 &Configuration::SetExhaustPressureSensor>()};
// In tenths of the unit, beside the unit in the first word.
constexpr NamedField pressureSensorRange(int k) { return member(PressureSensorRecord[k], 0, 2).Bits(3, 13).Scale(1, 10); }
constexpr NamedField pressureSensorZeroVoltage(int k)
{
    return RECORD_MEMBER(PressureSensorRecord[k], pressure_sensor_config_t, voltageAtZero).Unit("mV");
}
constexpr NamedField pressureSensorFullScaleVoltage(int k)
{
    return RECORD_MEMBER(PressureSensorRecord[k], pressure_sensor_config_t, voltageAtFullScale).Unit("mV");
}

// ---- general inputs: input k's word (inputs 1-6 in VCNF 61-66, 7 and 8 in a record),
// the function in bits 0-3 and two parameter fields
template <int Input>
constexpr RecordAccess generalInputRecord()
{
    return {[](const Configuration& c, void* r) {
                const uint16_t w = c.GetGeneralInput(Input);
                std::memcpy(r, &w, 2);
            },
            [](Configuration& c, const void* r) {
                uint16_t w;
                std::memcpy(&w, r, 2);
                c.SetGeneralInput(Input, w);
            },
            2};
}
inline constexpr RecordAccess GeneralInputRecord[8] = {
    generalInputRecord<0>(), generalInputRecord<1>(), generalInputRecord<2>(), generalInputRecord<3>(),
    generalInputRecord<4>(), generalInputRecord<5>(), generalInputRecord<6>(), generalInputRecord<7>()};
constexpr NamedField generalInputFunction(int k) { return member(GeneralInputRecord[k], 0, 2).Bits(0, 4); }
constexpr NamedField generalInputLow(int k) { return member(GeneralInputRecord[k], 0, 2).Bits(4, 6); }
constexpr NamedField generalInputHigh(int k) { return member(GeneralInputRecord[k], 0, 2).Bits(10, 6); }
// A count takes both fields as one 12-bit number.
constexpr NamedField generalInputCount(int k) { return member(GeneralInputRecord[k], 0, 2).Bits(4, 12); }

// ---- the lock record (slot 2 row 12): the datalogger's settings in its first two
// bytes, the access lock after them.  The setter stores the check byte into the record
// it is given, so it writes a copy.
inline constexpr RecordAccess LockRecord = {
    [](const Configuration& c, void* r) { c.GetLockDataloggerConfig(static_cast<lock_datalogger_config_t*>(r)); },
    [](Configuration& c, const void* r) {
        lock_datalogger_config_t copy;
        std::memcpy(&copy, r, sizeof copy);
        c.SetLockDataloggerConfig(&copy);
    },
    int(sizeof(lock_datalogger_config_t))};
// ---- datalogger
inline constexpr NamedField DataloggerRpmLimit =
    RECORD_MEMBER(LockRecord, lock_datalogger_config_t, dataloggerRpmLimitLow).Scale(100).Unit("RPM");
// 1: the launch-control button starts no recording.
inline constexpr NamedField DataloggerNoLaunchStart = member(LockRecord, 1, 1).Bits(0, 1);
// 1: a recording starts above the limit, and stops below it.
inline constexpr NamedField DataloggerStartOverRpm = member(LockRecord, 1, 1).Bits(1, 1);
inline constexpr NamedField DataloggerStopUnderRpm = member(LockRecord, 1, 1).Bits(2, 1);

// ---- input filters
// The MAP filter: 0 the minimum over a turn, 1 and 2 the mean of one or two turns, then
// 6 to 50 ms in steps of 2 ms.
inline constexpr NamedField FilterMap = RECORD_MEMBER(InputFilterRecord, input_filter_config_t, map);
inline constexpr NamedField FilterTps = RECORD_MEMBER(InputFilterRecord, input_filter_config_t, tps).Scale(2).Unit("ms");
inline constexpr NamedField FilterAir = RECORD_MEMBER(InputFilterRecord, input_filter_config_t, air).Scale(5).Unit("ms");
inline constexpr NamedField FilterCoolant =
    RECORD_MEMBER(InputFilterRecord, input_filter_config_t, coolant).Scale(5).Unit("ms");
inline constexpr NamedField FilterLambda =
    RECORD_MEMBER(InputFilterRecord, input_filter_config_t, lambda).Scale(2).Unit("ms");
inline constexpr NamedField FilterWastegatePressure =
    RECORD_MEMBER(InputFilterRecord, input_filter_config_t, wastegate_pressure).Scale(2).Unit("ms");
inline constexpr NamedField FilterExhaustPressure =
    RECORD_MEMBER(InputFilterRecord, input_filter_config_t, exhaust_pressure).Scale(2).Unit("ms");
inline constexpr NamedField FilterFuelPressure =
    RECORD_MEMBER(InputFilterRecord, input_filter_config_t, fuel_pressure).Scale(2).Unit("ms");
inline constexpr NamedField FilterOilPressure =
    RECORD_MEMBER(InputFilterRecord, input_filter_config_t, oil_pressure).Scale(2).Unit("ms");
inline constexpr NamedField FilterTractionSpeed1 =
    RECORD_MEMBER(InputFilterRecord, input_filter_config_t, traction_speed_sensor_1).Unit("pulses");
inline constexpr NamedField FilterTractionSpeed2 =
    RECORD_MEMBER(InputFilterRecord, input_filter_config_t, traction_speed_sensor_2).Unit("pulses");
inline constexpr NamedField FilterFreeSpeed =
    RECORD_MEMBER(InputFilterRecord, input_filter_config_t, free_speed_sensor).Unit("pulses");
inline constexpr NamedField FilterAdditionalRpm =
    RECORD_MEMBER(InputFilterRecord, input_filter_config_t, additional_rpm_sensor).Unit("pulses");
// 255: no filter (shown 0).
inline constexpr NamedField FilterCam = vcnf2(51).Bits(0, 8).Unit("ms");

// ---- closed-loop lambda
// The defaults are what switching the loop on for the first time writes.
inline constexpr NamedField ClosedLoopPidP = vcnf(53).Default(500);
inline constexpr NamedField ClosedLoopPidI = vcnf(54).Default(15);
inline constexpr NamedField ClosedLoopPidD = vcnf(55).Default(150);
inline constexpr NamedField ClosedLoopLimit = vcnf(56).Scale(1, 10).Unit("%").Default(300);
inline constexpr NamedField ClosedLoopSetting = vcnf(57).Default(1);
inline constexpr NamedField ClosedLoopOn = vcnf(58).Range(0, 1).Default(1);
// The probe that corrects injector k (k 0-7).
inline constexpr NamedField LambdaProbeOfInjector[8] = {vcnf(67).Bits(0, 4), vcnf(67).Bits(4, 4), vcnf(67).Bits(8, 4),
                                                        vcnf(67).Bits(12, 4), vcnf(68).Bits(0, 4), vcnf(68).Bits(4, 4),
                                                        vcnf(68).Bits(8, 4), vcnf(68).Bits(12, 4)};
// The loop's window; 10 shows as 0.0 BAR.
inline constexpr NamedField ClosedLoopFromMap = vcnf(39).Bits(0, 8).Scale(1, 10).Offset(-1).Unit("BAR");
inline constexpr NamedField ClosedLoopFromRpm = vcnf(39).Bits(8, 8).Scale(100).Unit("RPM");
inline constexpr NamedField ClosedLoopUpToMap = vcnf2(49).Bits(0, 8).Scale(1, 10).Offset(-1).Unit("BAR");
inline constexpr NamedField ClosedLoopUpToRpm = vcnf2(49).Bits(8, 8).Scale(100).Unit("RPM");
inline constexpr NamedField ClosedLoopMinTemperature = vcnf(78).Bits(0, 8).Signed().Unit("°C");
inline constexpr NamedField ClosedLoopMinTime = vcnf(78).Bits(8, 8).Unit("s");
inline constexpr NamedField LambdaErrorTimeout = vcnf(40).Bits(0, 8).Unit("s");
// Both 0: a lambda out of its limits does not switch the loop off.  The defaults are
// what switching that on writes.
inline constexpr NamedField LambdaErrorLow = vcnf(41).Bits(0, 8).Unit("%").Default(50);
inline constexpr NamedField LambdaErrorHigh = vcnf(41).Bits(8, 8).Unit("s").Default(10);

// ---- supervisions: supervision k in VCNF2 words 28 + 4k to 31 + 4k
template <int K>
constexpr RecordAccess supervisionRecord()
{
    return {[](const Configuration& c, void* r) { c.GetSupervision(K, static_cast<supervision_config_t*>(r)); },
            [](Configuration& c, const void* r) { c.SetSupervision(K, static_cast<const supervision_config_t*>(r)); },
            int(sizeof(supervision_config_t))};
}
inline constexpr RecordAccess SupervisionRecord[3] = {supervisionRecord<0>(), supervisionRecord<1>(),
                                                      supervisionRecord<2>()};
// The variable's code (0 not in use); the limits in steps of 25 raw units and the
// hysteresis in steps of 5, each 4095 off ("INF." for the hysteresis).
constexpr NamedField supervisionVarId(int k) { return member(SupervisionRecord[k], 0, 1); }
constexpr NamedField supervisionLowLimit(int k) { return member(SupervisionRecord[k], 1, 2).Bits(0, 12); }
constexpr NamedField supervisionHighLimit(int k) { return member(SupervisionRecord[k], 2, 2).Bits(4, 12); }
constexpr NamedField supervisionHysteresis(int k) { return member(SupervisionRecord[k], 4, 2).Bits(0, 12); }
// The times a state must hold before it is taken, in tenths of a second: bits 44-53 and
// 54-63 of the record.
constexpr NamedField supervisionDebounceOut(int k) { return member(SupervisionRecord[k], 5, 2).Bits(4, 10).Scale(1, 10).Unit("s"); }
constexpr NamedField supervisionDebounceIn(int k) { return member(SupervisionRecord[k], 6, 2).Bits(6, 10).Scale(1, 10).Unit("s"); }

// ---- actions: action k in VCNF2 words 52 + 3k to 54 + 3k
// How its supervisions combine: 0 at least one, 1 all.
constexpr NamedField actionOperation(int k) { return vcnf2(52 + 3 * k).Bits(0, 3); }
// Supervision r (0-2) it watches: 0 none, 1-3 the supervision.
constexpr NamedField actionSupervision(int k, int r) { return vcnf2(52 + 3 * k).Bits(3 + 4 * r, 4); }
// 0 none, 1 an output, 2 a panel LED, 3 limit, 4 reduce by, 5 fix.
constexpr NamedField actionType(int k) { return vcnf2(53 + 3 * k).Bits(0, 4); }
// The output, the LED or the quantity the type acts on.
constexpr NamedField actionTarget(int k) { return vcnf2(53 + 3 * k).Bits(4, 12); }
// In the target's raw units; an LED's mode 1-3; an output's 0 in range, 1 out of range.
constexpr NamedField actionValue(int k) { return vcnf2(54 + 3 * k).Bits(0, 16); }

// ---- fans
// Switch-on at 61 + t °C, switch-off at 60 + t - h °C.
inline constexpr NamedField FanOnTemperature[2] = {vcnf2(62).Bits(0, 6), vcnf2(63).Bits(0, 6)};
inline constexpr NamedField FanHysteresis[2] = {vcnf2(62).Bits(6, 5), vcnf2(63).Bits(6, 5)};
// Output index + 1; 0 none.
inline constexpr NamedField FanOutput[2] = {vcnf2(62).Bits(11, 5), vcnf2(63).Bits(11, 5)};

// ---- tachometer output and dash-panel lights
// Output index + 1; 0 none.
inline constexpr NamedField TachometerOutput = vcnf(79).Bits(0, 8);
// 0 automatic, n pulses per revolution.
inline constexpr NamedField TachometerPulses = vcnf(79).Bits(8, 8);
// Hundreds of RPM at which the first and the last light come on; both 0: bar off.
inline constexpr NamedField LightBar = vcnf(24);
inline constexpr NamedField LightBarFirst = vcnf(24).Bits(0, 8).Scale(100).Unit("RPM");
inline constexpr NamedField LightBarLast = vcnf(24).Bits(8, 8).Scale(100).Unit("RPM");
// In its newer form (bit 15) the shift light's RPM / 20 and two flags; the older form
// holds the RPM in bits 0-13 and no flags.
inline constexpr NamedField ShiftLight = vcnf(36);
inline constexpr NamedField ShiftLightNewForm = vcnf(36).Bits(15, 1);
inline constexpr NamedField ShiftLightRpm = vcnf(36).Bits(0, 10).Scale(20).Unit("RPM");
inline constexpr NamedField ShiftLightRpmOld = vcnf(36).Bits(0, 14).Unit("RPM");
// 1: the light bar lights fully (0 a single light).
inline constexpr NamedField ShiftLightBarFull = vcnf(36).Bits(13, 1);
// 1: the shift light is steady (0 blinks fast).
inline constexpr NamedField ShiftLightSteady = vcnf(36).Bits(14, 1);

// ---- starter
inline constexpr RecordAccess CrankingRecord =
    recordAccess<cranking_config_t, &Configuration::GetCrankingConfig, &Configuration::SetCrankingConfig>();
// Output index + 1; 0 none.
inline constexpr NamedField StarterOutput = RECORD_MEMBER(CrankingRecord, cranking_config_t, crank_output);
inline constexpr NamedField StarterReleaseRpm =
    RECORD_MEMBER(CrankingRecord, cranking_config_t, cranking_rpm_limit).Scale(10).Unit("RPM");
inline constexpr NamedField StarterMaxTime =
    RECORD_MEMBER(CrankingRecord, cranking_config_t, cranking_time_limit).Scale(1, 10).Unit("s");

// ---- fuel-pump relay and the relay feeding the injectors and coils
inline constexpr RecordAccess PowerOutputsRecord =
    recordAccess<power_outputs_config_t, &Configuration::GetPowerOutputs, &Configuration::SetPowerOutputs>();
// Output index + 1; 0 none.
inline constexpr NamedField FuelPumpOutput = RECORD_MEMBER(PowerOutputsRecord, power_outputs_config_t, fuelPumpOutput);
inline constexpr NamedField FuelPumpTimer =
    RECORD_MEMBER(PowerOutputsRecord, power_outputs_config_t, fuelPumpTimer).Scale(1, 10).Unit("s");
inline constexpr NamedField PowerOutput =
    RECORD_MEMBER(PowerOutputsRecord, power_outputs_config_t, injectorCoilPowerOutput);
inline constexpr NamedField PowerTimer =
    RECORD_MEMBER(PowerOutputsRecord, power_outputs_config_t, injectorCoilPowerTimer).Scale(1, 10).Unit("s");

// ---- launch, clutch release and traction
// The launch button's input: 0 none.
inline constexpr NamedField LaunchInput = vcnf2(20).Bits(0, 4);
// The launch limiter's record (speeds in 10 RPM steps, advance and fuel in halves).
inline constexpr RecordAccess LaunchRecord =
    recordAccess<launch_config_t, &Configuration::GetLaunchControl, &Configuration::SetLaunchControl>();
// 0 none, 2 sensor input 2.
inline constexpr NamedField LaunchInputControl = member(LaunchRecord, 0, 2).Bits(0, 4);
inline constexpr NamedField LaunchRpmLimit = member(LaunchRecord, 0, 2).Bits(4, 12).Signed().Scale(10).Unit("RPM");
inline constexpr NamedField LaunchRpmCut = member(LaunchRecord, 4, 2).Bits(0, 12).Signed().Scale(10).Unit("RPM");
// Used as the advance mode says.
inline constexpr NamedField LaunchAdvanceLimit =
    RECORD_MEMBER(LaunchRecord, launch_config_t, advanceLimit).Scale(1, 2).Unit("°");
inline constexpr NamedField LaunchFuelCompensation =
    RECORD_MEMBER(LaunchRecord, launch_config_t, fuelCompensation).Scale(1, 2).Unit("%");
// 0 fix, 1 compensate, 2 limit, 3 none.
inline constexpr NamedField LaunchAdvanceMode = member(LaunchRecord, 4, 2).Bits(12, 2);
inline constexpr NamedField LaunchPowerReduction = RECORD_MEMBER(LaunchRecord, launch_config_t, powerReduction).Unit("%");
// Output index + 1; 0 none.
inline constexpr NamedField ClutchReleaseOutput = vcnf2(44).Bits(0, 5);
// After the launch button is released.
inline constexpr NamedField ClutchReleaseTimeOff = vcnf2(44).Bits(5, 11).Scale(1, 100).Unit("s");
inline constexpr NamedField ClutchReleaseTimeOn = vcnf2(45).Bits(0, 11).Scale(1, 100).Unit("s");
// Gears with traction control: 0 first only, 1 first and second, 2 all, 3 none.
inline constexpr NamedField TractionTopGear = vcnf2(15).Bits(14, 2);

// ---- traction control per gear 0-4: a timing and a corrections record each (gear 0's
// timing assembled from VCNF2 words 12-15 by its getter)
template <int Gear>
constexpr RecordAccess tractionTimingRecord()
{
    return {[](const Configuration& c, void* r) { c.GetTractionTiming(Gear, static_cast<traction_timing_config_t*>(r)); },
            [](Configuration& c, const void* r) {
                c.SetTractionTiming(Gear, static_cast<const traction_timing_config_t*>(r));
            },
            int(sizeof(traction_timing_config_t))};
}
// The getter writes the block's defaults back when its check fails, so it takes the
// edit context as the forms hold it: never a const one.
template <int Gear>
constexpr RecordAccess tractionCorrectionRecord()
{
    return {[](const Configuration& c, void* r) {
                const_cast<Configuration&>(c).GetTractionCorrections(Gear,
                                                                     static_cast<traction_correction_config_t*>(r));
            },
            [](Configuration& c, const void* r) {
                c.SetTractionCorrections(Gear, static_cast<const traction_correction_config_t*>(r));
            },
            int(sizeof(traction_correction_config_t))};
}
inline constexpr RecordAccess TractionTimingRecord[5] = {tractionTimingRecord<0>(), tractionTimingRecord<1>(),
                                                         tractionTimingRecord<2>(), tractionTimingRecord<3>(),
                                                         tractionTimingRecord<4>()};
inline constexpr RecordAccess TractionCorrectionRecord[5] = {
    tractionCorrectionRecord<0>(), tractionCorrectionRecord<1>(), tractionCorrectionRecord<2>(),
    tractionCorrectionRecord<3>(), tractionCorrectionRecord<4>()};
// The ramp: its start and end speed in 10 RPM steps (bits 0-11 and 12-23 of the record),
// its length (gear 0 in 10 ms steps, the others in 20 ms) and the wait before it.
constexpr NamedField tractionRpmStart(int gear)
{
    return member(TractionTimingRecord[gear], 0, 2).Bits(0, 12).Scale(10).Unit("RPM");
}
constexpr NamedField tractionRpmEnd(int gear)
{
    return member(TractionTimingRecord[gear], 1, 2).Bits(4, 12).Scale(10).Unit("RPM");
}
constexpr NamedField tractionAccelerationTime(int gear)
{
    return member(TractionTimingRecord[gear], 3, 1).Scale(gear == 0 ? 1 : 2, 100).Unit("s");
}
constexpr NamedField tractionStartingTime(int gear)
{
    return member(TractionTimingRecord[gear], 4, 1).Bits(0, 6).Scale(2, 100).Unit("s");
}
// Used as the advance mode says.
constexpr NamedField tractionAdvanceLimit(int gear)
{
    return RECORD_MEMBER(TractionCorrectionRecord[gear], traction_correction_config_t, advanceLimit)
        .Scale(1, 2)
        .Unit("°");
}
constexpr NamedField tractionFuelCompensation(int gear)
{
    return RECORD_MEMBER(TractionCorrectionRecord[gear], traction_correction_config_t, fuelCompensation)
        .Scale(1, 2)
        .Unit("%");
}
// In 2 % steps.
constexpr NamedField tractionPowerReduction(int gear)
{
    return member(TractionCorrectionRecord[gear], 2, 1).Bits(0, 6).Scale(2).Unit("%");
}
// 0 fix, 1 compensate, 2 limit, 3 none.
constexpr NamedField tractionAdvanceMode(int gear) { return member(TractionCorrectionRecord[gear], 2, 1).Bits(6, 2); }
constexpr NamedField tractionBoostReduction(int gear)
{
    return RECORD_MEMBER(TractionCorrectionRecord[gear], traction_correction_config_t, boostReduction).Unit("%");
}

// ---- burnout mode: settings packed across consecutive words, the first word lowest
// `Count` VCNF2 words from `First` as one record of little-endian bytes, for a setting
// that straddles them; written back in their order (the setter skips an unchanged word).
template <int First, int Count>
constexpr RecordAccess vcnf2Words()
{
    return {[](const Configuration& c, void* record) {
                auto* bytes = static_cast<uint8_t*>(record);
                for (int i = 0; i < Count; ++i) {
                    const auto w = uint16_t(c.GetVcnf2(First + i));
                    bytes[2 * i] = uint8_t(w);
                    bytes[2 * i + 1] = uint8_t(w >> 8);
                }
            },
            [](Configuration& c, const void* record) {
                const auto* bytes = static_cast<const uint8_t*>(record);
                for (int i = 0; i < Count; ++i)
                    c.SetVcnf2(First + i, int16_t(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8)));
            },
            2 * Count};
}
inline constexpr NamedField BurnoutWords[4] = {vcnf2(16), vcnf2(17), vcnf2(18), vcnf2(19)};
// The launch limiter in burnout mode.
inline constexpr NamedField BurnoutLaunchWords[3] = {vcnf2(58), vcnf2(59), vcnf2(60)};
// The settings of those words that lie within one word (speeds in 10 RPM steps, advance
// and fuel in halves; the burnout advance straddles two words).
// 0 off, 4 sensor input 4, 11 the panel's middle key once, 12 that key latched.
inline constexpr NamedField BurnoutInput = vcnf2(16).Bits(0, 4);
// Output index + 1; 0 none.
inline constexpr NamedField BurnoutWarningLight = vcnf2(16).Bits(10, 6);
inline constexpr NamedField BurnoutRpmStart = vcnf2(17).Bits(0, 12).Signed().Scale(10).Unit("RPM");
inline constexpr NamedField BurnoutRpmEnd = vcnf2(18).Bits(0, 12).Signed().Scale(10).Unit("RPM");
inline constexpr NamedField BurnoutFuelCompensation = vcnf2(19).Bits(4, 8).Signed().Scale(1, 2).Unit("%");
inline constexpr NamedField BurnoutAdvanceMode = vcnf2(19).Bits(12, 2);
// The advance: its low nibble in word 18 bits 12-15, its high nibble in word 19 bits 0-3.
inline constexpr RecordAccess BurnoutAdvanceWords = vcnf2Words<18, 2>();
inline constexpr NamedField BurnoutAdvance = member(BurnoutAdvanceWords, 1, 2).Bits(4, 8).Signed().Scale(1, 2).Unit("°");
inline constexpr NamedField BurnoutLaunchRpmLimit = vcnf2(58).Bits(4, 12).Signed().Scale(10).Unit("RPM");
inline constexpr NamedField BurnoutLaunchAdvance = vcnf2(59).Bits(0, 8).Signed().Scale(1, 2).Unit("°");
inline constexpr NamedField BurnoutLaunchFuelCompensation = vcnf2(59).Bits(8, 8).Signed().Scale(1, 2).Unit("%");
inline constexpr NamedField BurnoutLaunchRpmCut = vcnf2(60).Bits(0, 12).Signed().Scale(10).Unit("RPM");
inline constexpr NamedField BurnoutLaunchAdvanceMode = vcnf2(60).Bits(12, 2);
// Engine speeds up to which the limiters intervene gradually, in RPM; 0 not set.
inline constexpr RecordAccess RpmGradualRecord =
    recordAccess<rpm_gradual_intervention_config_t, &Configuration::GetRpmGradualIntervention,
                 &Configuration::SetRpmGradualIntervention>();
inline constexpr NamedField LaunchInBurnoutGradualLimit =
    RECORD_MEMBER(RpmGradualRecord, rpm_gradual_intervention_config_t, launchInBurnoutControlRPMGradualInterventionLimit)
        .Unit("RPM");
inline constexpr NamedField BurnoutGradualLimit =
    RECORD_MEMBER(RpmGradualRecord, rpm_gradual_intervention_config_t, burnoutControlRPMGradualInterventionLimit)
        .Unit("RPM");
inline constexpr NamedField LaunchGradualLimit =
    RECORD_MEMBER(RpmGradualRecord, rpm_gradual_intervention_config_t, launchControlRPMGradualInterventionLimit)
        .Unit("RPM");

// ---- nitro
// 0 none, 7 the input A7 of the black connector.
inline constexpr NamedField NitroInput = vcnf2(26).Bits(0, 4);
// Used as the advance mode says.
inline constexpr NamedField NitroAdvance = vcnf2(26).Bits(4, 8).Signed().Scale(1, 2).Unit("°");
inline constexpr NamedField NitroFuelCompensation = vcnf2(27).Bits(0, 8).Signed().Scale(1, 2).Unit("%");
// 0 fix, 1 compensate, 2 limit, 3 none.
inline constexpr NamedField NitroAdvanceMode = vcnf2(27).Bits(8, 2);
// The solenoid's record: its output and the windows in which it may open.
inline constexpr RecordAccess NitroRecord =
    recordAccess<nitro_config_t, &Configuration::GetNitroConfig, &Configuration::SetNitroConfig>();
// 1-based output number, 0 none.
inline constexpr NamedField NitroOutput = RECORD_MEMBER(NitroRecord, nitro_config_t, nitro_output);
inline constexpr NamedField NitroRpmLow = RECORD_MEMBER(NitroRecord, nitro_config_t, nitro_rpm_lo).Scale(100).Unit("RPM");
inline constexpr NamedField NitroRpmHigh = RECORD_MEMBER(NitroRecord, nitro_config_t, nitro_rpm_hi).Scale(100).Unit("RPM");
inline constexpr NamedField NitroMapLow =
    RECORD_MEMBER(NitroRecord, nitro_config_t, nitro_map_lo).Scale(0.05).Offset(-1).Unit("bar");
inline constexpr NamedField NitroMapHigh =
    RECORD_MEMBER(NitroRecord, nitro_config_t, nitro_map_hi).Scale(0.05).Offset(-1).Unit("bar");
inline constexpr NamedField NitroTpsLow = RECORD_MEMBER(NitroRecord, nitro_config_t, nitro_tps_lo).Unit("%");
inline constexpr NamedField NitroTpsHigh = RECORD_MEMBER(NitroRecord, nitro_config_t, nitro_tps_hi).Unit("%");
// 0 opens at once.
inline constexpr NamedField NitroWait =
    RECORD_MEMBER(NitroRecord, nitro_config_t, time_to_wait_before_activation).Scale(0.02).Unit("s");
// 0 without limit.
inline constexpr NamedField NitroTimeout =
    RECORD_MEMBER(NitroRecord, nitro_config_t, time_out_once_activated).Scale(0.1).Unit("s");

// ---- power shift
// On, with general input 3 as its activation input.
inline constexpr NamedField PowerShiftOn = vcnf2(61).Bits(0, 1);
// 0 fix the advance, 1 compensate it, 2 limit it, 3 none (with the ignition cut).
inline constexpr NamedField PowerShiftAdvanceMode = vcnf2(61).Bits(1, 2);
inline constexpr NamedField PowerShiftFromRpm = vcnf2(61).Bits(3, 6).Scale(200).Range(0, 50).Unit("RPM");
// Every gear's default.
inline constexpr NamedField PowerShiftDuration = vcnf2(61).Bits(9, 5).Scale(10).Range(0, 30).Unit("ms");
inline constexpr NamedField PowerShiftIgnitionCut = vcnf2(61).Bits(14, 1);
// 1 injection cut, 0 fuel compensation.
inline constexpr NamedField PowerShiftInjectionCut = vcnf2(61).Bits(15, 1);
// The engine-speed drop beyond which power shift is off.
inline constexpr NamedField PowerShiftFreeRpmDrop = vcnf2(47).Bits(8, 8).Signed().Scale(40).Range(0, 100).Unit("RPM");
// Per gear position 0-6 (the setter's copies of the words above are left alone: they
// are written through their own fields).
inline constexpr RecordAccess PowerShiftDurationsRecord = {
    [](const Configuration& c, void* r) {
        c.GetPowerShiftDurations(nullptr, static_cast<powershift_duration_config_t*>(r));
    },
    [](Configuration& c, const void* r) {
        c.SetPowerShiftDurations(nullptr, static_cast<const powershift_duration_config_t*>(r));
    },
    int(sizeof(powershift_duration_config_t))};
inline constexpr RecordAccess PowerShiftReductionsRecord =
    recordAccess<powershift_reduction_config_t, &Configuration::GetPowerShiftReductions,
                 &Configuration::SetPowerShiftReductions>();
constexpr NamedField powerShiftGearDuration(int gear)
{
    return RECORD_ELEMENT(PowerShiftDurationsRecord, powershift_duration_config_t, duration, gear).Unit("ms");
}
// The shortest time in the gear before a shift counts.
constexpr NamedField powerShiftGearMinimumTime(int gear)
{
    return RECORD_ELEMENT(PowerShiftDurationsRecord, powershift_duration_config_t, filter_time, gear)
        .Scale(1, 10)
        .Unit("s");
}
constexpr NamedField powerShiftGearPowerReduction(int gear)
{
    return RECORD_ELEMENT(PowerShiftReductionsRecord, powershift_reduction_config_t, powerReduction, gear).Unit("%");
}
constexpr NamedField powerShiftGearFuelCompensation(int gear)
{
    return RECORD_ELEMENT(PowerShiftReductionsRecord, powershift_reduction_config_t, fuelCompensation, gear)
        .Scale(1, 2)
        .Unit("%");
}
// Used as the advance mode says.
constexpr NamedField powerShiftGearAdvance(int gear)
{
    return RECORD_ELEMENT(PowerShiftReductionsRecord, powershift_reduction_config_t, advanceLimit, gear)
        .Scale(1, 2)
        .Unit("°");
}

// ---- throttle module
// 127 none, 126 over CAN, 0-6 a sensor.
inline constexpr NamedField EtcTemperatureSource = ecnf(2);
// Pedal and throttle-sensor end stops, in the order the calibration shows them.
inline constexpr NamedField EtcPedalAReleased = ecnf(3).Scale(1, 1000).Unit("V");
inline constexpr NamedField EtcPedalAFull = ecnf(4).Scale(1, 1000).Unit("V");
inline constexpr NamedField EtcPedalBReleased = ecnf(5).Scale(1, 1000).Unit("V");
inline constexpr NamedField EtcPedalBFull = ecnf(6).Scale(1, 1000).Unit("V");
inline constexpr NamedField EtcTpsAClosed = ecnf(7).Scale(1, 1000).Unit("V");
inline constexpr NamedField EtcTpsAFull = ecnf(8).Scale(1, 1000).Unit("V");
inline constexpr NamedField EtcTpsBClosed = ecnf(9).Scale(1, 1000).Unit("V");
inline constexpr NamedField EtcTpsBFull = ecnf(10).Scale(1, 1000).Unit("V");
// The engine-speed reference: its source, count and mode (an RPM-reference option) and
// the counting edge (1 positive); bit 15 is kept.
inline constexpr NamedField EtcRpmReference = ecnf(11);
inline constexpr NamedField EtcRpmSource = ecnf(11).Bits(0, 7);
inline constexpr NamedField EtcRpmCount = ecnf(11).Bits(7, 5);
inline constexpr NamedField EtcRpmMode = ecnf(11).Bits(12, 2);
// Source, count and mode together: the option chosen as a whole.
inline constexpr NamedField EtcRpmOption = ecnf(11).Bits(0, 14);
inline constexpr NamedField EtcCkpEdge = ecnf(11).Bits(14, 1);
// 0 none.
inline constexpr NamedField EtcAccessoryInput = ecnf(12);
inline constexpr NamedField EtcMinPositionAccessory = ecnf(14).Scale(1, 10).Unit("%");
inline constexpr NamedField EtcMinPositionStartingTime = ecnf(16).Scale(1, 10).Unit("s");
inline constexpr NamedField EtcTargetIdle = ecnf(17).Unit("RPM");
inline constexpr NamedField EtcTargetIdleTpsMax = ecnf(18).Scale(1, 10).Unit("%");
inline constexpr NamedField EtcTargetIdleAccessory = ecnf(19).Unit("RPM");
inline constexpr NamedField EtcTargetIdleTpsMaxAccessory = ecnf(20).Scale(1, 10).Unit("%");
inline constexpr NamedField EtcRpmMaxInStartCondition = ecnf(21).Unit("RPM");
// The rest-position and idle switches.
inline constexpr NamedField EtcFlagStarter = ecnf(25).Bits(0, 1);
// Set by no form; the rest-position defaults clear it.
inline constexpr NamedField EtcFlag1 = ecnf(25).Bits(1, 1);
inline constexpr NamedField EtcFlagEngineTemperature = ecnf(25).Bits(2, 1);
inline constexpr NamedField EtcFlagIdling = ecnf(25).Bits(3, 1);
inline constexpr NamedField EtcFlagIdlingAccessory = ecnf(25).Bits(4, 1);
inline constexpr NamedField EtcFlagVsRpm = ecnf(25).Bits(5, 1);
inline constexpr NamedField EtcTpsVelocity = ecnf(63).Scale(1, 10).Unit("%/s");
// The throttle loop's and the idle loop's PID settings.
inline constexpr NamedField EtcPidP = ecnf(53);
inline constexpr NamedField EtcPidI = ecnf(54);
inline constexpr NamedField EtcPidD = ecnf(55);
inline constexpr NamedField EtcPidErrorLimit = ecnf(56);
inline constexpr NamedField EtcIdlePidP = ecnf(58);
inline constexpr NamedField EtcIdlePidI = ecnf(59);
inline constexpr NamedField EtcIdlePidD = ecnf(60);
// Shown by no form; the rest-position defaults write them.
inline constexpr NamedField EtcRestWord13 = ecnf(13);
inline constexpr NamedField EtcRestWord62 = ecnf(62);

// ---- gearbox controller
// The engine speeds below which the WK channel is released completely and above which it
// is engaged completely, forward and in reverse.
inline constexpr NamedField GbxWkReleaseRpm = gcnf(3).Unit("RPM");
inline constexpr NamedField GbxWkEngageRpm = gcnf(4).Unit("RPM");
inline constexpr NamedField GbxWkReleaseRpmReverse = gcnf(5).Unit("RPM");
inline constexpr NamedField GbxWkEngageRpmReverse = gcnf(6).Unit("RPM");
// Drive levels, in tenths of a per cent.
inline constexpr NamedField GbxWkPwmReleased = gcnf(7).Scale(0.1).Unit("%");
inline constexpr NamedField GbxWkPwmEngaged = gcnf(8).Scale(0.1).Unit("%");
inline constexpr NamedField GbxPrsPwmNeutral = gcnf(9).Scale(0.1).Unit("%");
inline constexpr NamedField GbxPrsPwmReleased = gcnf(10).Scale(0.1).Unit("%");
inline constexpr NamedField GbxPrsPwmEngaged = gcnf(11).Scale(0.1).Unit("%");
// The seven solenoid channels WK, PRS, FA, FB, EC, ED and EE: the PWM limits in tenths
// of a per cent and the ramps (ED's ramps sit past word 34).
inline constexpr NamedField GbxChannelPwmMax[7] = {
    gcnf(16).Scale(0.1).Unit("%"), gcnf(12).Scale(0.1).Unit("%"), gcnf(20).Scale(0.1).Unit("%"),
    gcnf(24).Scale(0.1).Unit("%"), gcnf(28).Scale(0.1).Unit("%"), gcnf(32).Scale(0.1).Unit("%"),
    gcnf(37).Scale(0.1).Unit("%")};
inline constexpr NamedField GbxChannelPwmMin[7] = {
    gcnf(17).Scale(0.1).Unit("%"), gcnf(13).Scale(0.1).Unit("%"), gcnf(21).Scale(0.1).Unit("%"),
    gcnf(25).Scale(0.1).Unit("%"), gcnf(29).Scale(0.1).Unit("%"), gcnf(33).Scale(0.1).Unit("%"),
    gcnf(38).Scale(0.1).Unit("%")};
inline constexpr NamedField GbxChannelRampOn[7] = {gcnf(18).Unit("ms"), gcnf(14).Unit("ms"), gcnf(22).Unit("ms"),
                                                   gcnf(26).Unit("ms"), gcnf(30).Unit("ms"), gcnf(35).Unit("ms"),
                                                   gcnf(39).Unit("ms")};
inline constexpr NamedField GbxChannelRampOff[7] = {gcnf(19).Unit("ms"), gcnf(15).Unit("ms"), gcnf(23).Unit("ms"),
                                                    gcnf(27).Unit("ms"), gcnf(31).Unit("ms"), gcnf(36).Unit("ms"),
                                                    gcnf(40).Unit("ms")};

// ---- protections
// The first word of every protection (the exhaust-temperature record holds it in its
// bytes 0-1): the engine-speed reaction (0-9 stop the engine, 10-98 limit the speed to
// code x 100 RPM, 99-127 nothing) and the output it switches (n = output channel n - 1,
// 0 none).  Bits 7-10 are kept.
constexpr NamedField rpmCutIn(NamedField firstWord) { return firstWord.Bits(0, 7).Range(0, 100).Unit("RPM / 100"); }
constexpr NamedField outputIn(NamedField firstWord) { return firstWord.Bits(11, 5); }

// Cut type of every protection: 0 ignition and injection, 1 injection only, 2 ignition only.
inline constexpr NamedField SafetyCutType = vcnf(25).Bits(0, 2);
inline constexpr NamedField SafetyMaxRpm = vcnf(25).Bits(2, 13).Scale(4).Unit("RPM");
// Set, with every bit of the speed: no maximum engine speed.
inline constexpr NamedField SafetyNoMaxRpm = vcnf(25).Bits(15, 1);
// The speed and its flag as one field, as the maximum-speed list writes them.
inline constexpr NamedField SafetyMaxRpmOrNone = vcnf(25).Bits(2, 14);
inline constexpr NamedField SafetyOilRpmCut = rpmCutIn(vcnf(27));
inline constexpr NamedField SafetyOilOutput = outputIn(vcnf(27));
// In whole units of the oil pressure sensor; 0 and 200-255 unsupervised.
inline constexpr NamedField SafetyOilMinimum = vcnf(28).Bits(0, 8).Range(0, 100).Unit("sensor unit");
// 0: always.
inline constexpr NamedField SafetyOilFromRpm = vcnf(28).Bits(8, 8).Scale(100).Range(0, 100).Unit("RPM");
inline constexpr NamedField SafetyTurboRpmCut = rpmCutIn(vcnf(29));
inline constexpr NamedField SafetyTurboOutput = outputIn(vcnf(29));
// The ranges are the sliders'.
// Absolute; 1000 mbar shows as 0.0 BAR.
inline constexpr NamedField SafetyTurboMaximum = vcnf(30).Scale(1, 1000).Offset(-1).Range(1000, 9000).Unit("BAR");
inline constexpr NamedField SafetyCoolantRpmCut = rpmCutIn(vcnf(31));
inline constexpr NamedField SafetyCoolantOutput = outputIn(vcnf(31));
inline constexpr NamedField SafetyCoolantMaximum = vcnf(32).Range(0, 125).Unit("°C");
// The same value in both bytes.
inline constexpr NamedField SafetyBatteryMaximum = vcnf(43).Bits(0, 8).Scale(1, 10).Range(142, 190).Unit("V");
inline constexpr NamedField SafetyBatteryMaximumCopy = vcnf(43).Bits(8, 8).Scale(1, 10).Unit("V");
// Both bytes at once, as the battery slider writes them.
inline constexpr NamedField SafetyBatteryMaximumBoth = vcnf(43).Bits(0, 16).Scale(1, 10).Unit("V");
inline constexpr NamedField SafetyLambdaRpmCut = rpmCutIn(vcnf2(23));
inline constexpr NamedField SafetyLambdaOutput = outputIn(vcnf2(23));
inline constexpr NamedField SafetyLambdaFromRpm = vcnf2(24).Bits(0, 8).Scale(100).Range(20, 100).Unit("RPM");
// 10 shows as 0.0 BAR.
inline constexpr NamedField SafetyLambdaFromMap = vcnf2(24).Bits(8, 8).Scale(1, 10).Offset(-1).Range(0, 80).Unit("BAR");
inline constexpr NamedField SafetyLambdaFromTps = vcnf2(25).Bits(0, 8).Range(10, 100).Unit("%");
inline constexpr NamedField SafetyLambdaMaximum = vcnf2(25).Bits(8, 8).Scale(1, 100).Range(70, 160).Unit("λ");
// The record's first word is two bit-fields.
inline constexpr NamedField SafetyEgtRpmCut = rpmCutIn(member(EgtSafetyRecord, 0, 2));
inline constexpr NamedField SafetyEgtOutput = outputIn(member(EgtSafetyRecord, 0, 2));
inline constexpr NamedField SafetyEgtMaximum =
    RECORD_MEMBER(EgtSafetyRecord, egt_safety_config_t, temperatureLimit).Range(95, 900).Unit("°C");

// ---- boost control
// The defaults of VCNF2 40-43 are what the first choice of a pressure-control output
// writes.
inline constexpr NamedField BoostFrequency = vcnf2(40).Bits(0, 10).Range(20, 400).Unit("Hz").Default(100);
// Output index + 1; 0 boost control off.
inline constexpr NamedField BoostPressureOutput = vcnf2(40).Bits(10, 6);
// Loop mode x 2 + time base (0 from the launch button, 1 by gear); loop 0 open, 1 closed
// on boost pressure, 2 closed on wastegate pressure.
inline constexpr NamedField BoostControlType = vcnf2(41).Bits(0, 8).Range(0, 5).Default(0);
// Duty bytes: 0.5 % per count, or 0.05 bar in closed loop.
inline constexpr NamedField BoostLaunchDuty = vcnf2(41).Bits(8, 8).Default(0);
inline constexpr NamedField BoostRunTime = vcnf2(42).Bits(0, 8).Range(5, 250).Unit("s").Default(5);
inline constexpr NamedField BoostTpsMinimum = vcnf2(42).Bits(8, 8).Range(0, 100).Unit("%").Default(0);
inline constexpr NamedField BoostRpmMinimum = vcnf2(43).Bits(0, 8).Scale(100).Range(0, 100).Unit("RPM").Default(20);
// Not shown.
inline constexpr NamedField BoostUnshown = vcnf2(43).Bits(8, 8).Default(110);
// While the launch button is held during tyre warming.
inline constexpr NamedField BoostBurnoutLaunchDuty = vcnf2(48).Bits(0, 8);
inline constexpr NamedField BoostPidP = RECORD_MEMBER(BoostRecord, boost_config_t, pidP).Default(50);
inline constexpr NamedField BoostPidI = RECORD_MEMBER(BoostRecord, boost_config_t, pidI).Default(2);
inline constexpr NamedField BoostPidD = RECORD_MEMBER(BoostRecord, boost_config_t, pidD).Default(0);
inline constexpr NamedField BoostPidLimit =
    RECORD_MEMBER(BoostRecord, boost_config_t, pidCorrectionLimit).Scale(1, 10).Unit("%").Default(200);
inline constexpr NamedField BoostBurnoutDuty = RECORD_MEMBER(BoostRecord, boost_config_t, burnoutDuty).Default(0);
inline constexpr NamedField BoostWastegateInitialPressure =
    RECORD_MEMBER(BoostRecord, boost_config_t, wastegateInitialPressure).Scale(5, 100).Unit("bar").Default(0);
inline constexpr NamedField BoostInitialPwm =
    RECORD_MEMBER(BoostRecord, boost_config_t, initialPwm).Scale(1, 2).Unit("%").Default(36);
// Output index + 1; 0 none.
inline constexpr NamedField BoostReliefOutput = RECORD_MEMBER(BoostRecord, boost_config_t, reliefOutput).Default(0);
inline constexpr const NamedField* BoostRecordFields[] = {
    &BoostPidP,        &BoostPidI,   &BoostPidD, &BoostPidLimit, &BoostBurnoutDuty, &BoostWastegateInitialPressure,
    &BoostInitialPwm,  &BoostReliefOutput};

// ---- valve timing: a record per channel (0 and 2 the first of the intake and exhaust
// pairs, which hold the mode, window and constants of both)
template <int Channel>
constexpr RecordAccess vvtRecord()
{
    return {[](const Configuration& c, void* r) { c.GetVvtConfig(Channel, static_cast<vvt_config_t*>(r)); },
            [](Configuration& c, const void* r) { c.SetVvtConfig(Channel, static_cast<const vvt_config_t*>(r)); },
            int(sizeof(vvt_config_t))};
}
inline constexpr RecordAccess VvtRecord[4] = {vvtRecord<0>(), vvtRecord<1>(), vvtRecord<2>(), vvtRecord<3>()};
// In steps of 2 %, bits 10-15 of the first word (after the output and the mode).
constexpr NamedField vvtPwm(int ch) { return member(VvtRecord[ch], 0, 2).Bits(10, 6).Scale(2).Unit("%"); }
// 1-based output number, 0 none; VVT_MODE_*; the phase input, 0 none, 1-4 GA1-GA4.
constexpr NamedField vvtOutput(int ch) { return member(VvtRecord[ch], 0, 2).Bits(0, 6); }
constexpr NamedField vvtMode(int ch) { return member(VvtRecord[ch], 0, 2).Bits(6, 4); }
constexpr NamedField vvtInput(int ch) { return member(VvtRecord[ch], 6, 1).Bits(0, 4); }
constexpr NamedField vvtRpmMin(int ch) { return RECORD_MEMBER(VvtRecord[ch], vvt_config_t, rpm_min).Scale(100).Unit("RPM"); }
constexpr NamedField vvtRpmMax(int ch) { return RECORD_MEMBER(VvtRecord[ch], vvt_config_t, rpm_max).Scale(100).Unit("RPM"); }
constexpr NamedField vvtPidP(int ch) { return RECORD_MEMBER(VvtRecord[ch], vvt_config_t, pid_p); }
constexpr NamedField vvtPidI(int ch) { return RECORD_MEMBER(VvtRecord[ch], vvt_config_t, pid_i); }
constexpr NamedField vvtPidD(int ch) { return RECORD_MEMBER(VvtRecord[ch], vvt_config_t, pid_d); }
constexpr NamedField vvtCorrectionLimit(int ch) { return RECORD_MEMBER(VvtRecord[ch], vvt_config_t, correction_limit); }
// Cleared by every edit of the closed-loop constants.
constexpr NamedField vvtReserved2(int ch) { return RECORD_MEMBER(VvtRecord[ch], vvt_config_t, reserved2); }
constexpr NamedField vvtReserved4(int ch) { return RECORD_MEMBER(VvtRecord[ch], vvt_config_t, reserved4); }

// ---- access lock (in the lock record)
// 0 no key.
inline constexpr NamedField LockSettingsKey = RECORD_MEMBER(LockRecord, lock_datalogger_config_t, settingsKey);
inline constexpr NamedField LockConfigurationAllowedOnStartup = member(LockRecord, 8, 1).Bits(0, 1);
inline constexpr NamedField LockAdvanceEditableWithEngineRunning = member(LockRecord, 8, 1).Bits(1, 1);
// 0 read/write, 1 write lock, 2 write and read lock.
inline constexpr NamedField LockKeyMode = member(LockRecord, 8, 1).Bits(2, 4);

// ---- idle-air control
// IAC_MODE_*.
inline constexpr NamedField IacMode = RECORD_MEMBER(IacRecord, iac_config_t, mode).Range(0, 2).Default(IAC_MODE_DISABLED);
inline constexpr NamedField IacFullTravelSteps =
    RECORD_MEMBER(IacRecord, iac_config_t, full_travel_steps).Range(0, 2000).Unit("steps").Default(320);
inline constexpr NamedField IacSpeed =
    RECORD_MEMBER(IacRecord, iac_config_t, speed).Range(100, 2000).Unit("steps/s").Default(250);
inline constexpr NamedField IacIdleRpm =
    RECORD_MEMBER(IacRecord, iac_config_t, idleRpm).Scale(10).Range(0, 200).Unit("RPM").Default(80);
inline constexpr NamedField IacIdleMaxAperture =
    RECORD_MEMBER(IacRecord, iac_config_t, idleMaxAperture).Range(0, 100).Unit("%").Default(100);
inline constexpr NamedField IacIdleMinAperture =
    RECORD_MEMBER(IacRecord, iac_config_t, idleMinAperture).Range(0, 100).Unit("%").Default(0);
inline constexpr NamedField IacAcIdleRpm =
    RECORD_MEMBER(IacRecord, iac_config_t, acIdleRpm).Scale(10).Range(0, 200).Unit("RPM").Default(100);
inline constexpr NamedField IacAcMaxAperture =
    RECORD_MEMBER(IacRecord, iac_config_t, acMaxAperture).Range(0, 100).Unit("%").Default(100);
inline constexpr NamedField IacAcMinAperture =
    RECORD_MEMBER(IacRecord, iac_config_t, acMinAperture).Range(0, 100).Unit("%").Default(0);
inline constexpr NamedField IacMinApertureNotIdling =
    RECORD_MEMBER(IacRecord, iac_config_t, minApertureNotIdling).Range(0, 100).Unit("%").Default(20);
inline constexpr NamedField IacPidP = RECORD_MEMBER(IacRecord, iac_config_t, pidP).Range(0, 250).Default(100);
inline constexpr NamedField IacPidI = RECORD_MEMBER(IacRecord, iac_config_t, pidI).Range(0, 100).Default(0);
inline constexpr NamedField IacPidD = RECORD_MEMBER(IacRecord, iac_config_t, pidD).Range(0, 250).Default(0);
inline constexpr const NamedField* IacRecordFields[] = {
    &IacMode,          &IacFullTravelSteps, &IacSpeed,           &IacIdleRpm,
    &IacIdleMaxAperture, &IacIdleMinAperture, &IacAcIdleRpm,       &IacAcMaxAperture,
    &IacAcMinAperture, &IacMinApertureNotIdling, &IacPidP, &IacPidI, &IacPidD};

} // namespace fields
