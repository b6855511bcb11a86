#pragma once
// Byte layouts of the checksummed settings records and of the register groups that the
// forms read and write as structures.  Each struct is the stored bytes exactly
// (little-endian, bit fields packed from bit 0 up, as GCC and Clang lay them out on
// little-endian targets), so a record is copied in and out with memcpy.
//
// A struct covers the bytes a getter hands out; the bytes up to the check byte are
// written by the record setters themselves.

#include <cstddef>
#include <cstdint>

// ---- map slot 2 -----------------------------------------------------------------

// Slot 2 row 12, mirrored into row 5 of the throttle module's map.  The whole row,
// check byte included: the setter stores the new check byte into `crc`.
struct lock_datalogger_config_t {
    uint8_t dataloggerRpmLimitLow; // / 100 RPM
    uint8_t dataloggerDisableStartInLaunchMode : 1;
    uint8_t dataloggerStartAlwaysOverRpmLimitLow : 1;
    uint8_t dataloggerLogUntilUnderRpmLimitLow : 1;
    uint8_t dataloggerReserved : 5;
    int16_t railOneAsTwoCompensation; // 0.1 %
    int16_t railTwoAsOneCompensation; // 0.1 %
    uint16_t settingsKey;             // 0 = no key
    uint8_t configurationAllowedOnStartup : 1;
    uint8_t advanceEditableWithEngineRunning : 1;
    uint8_t keyMode : 4; // 0 read/write, 1 write lock, 2 write and read lock
    uint8_t lockReserved : 2;
    uint8_t reserved[6];
    uint8_t crc;
};
static_assert(sizeof(lock_datalogger_config_t) == 16);
static_assert(offsetof(lock_datalogger_config_t, railOneAsTwoCompensation) == 2);
static_assert(offsetof(lock_datalogger_config_t, railTwoAsOneCompensation) == 4);
static_assert(offsetof(lock_datalogger_config_t, settingsKey) == 6);
static_assert(offsetof(lock_datalogger_config_t, reserved) == 9);
static_assert(offsetof(lock_datalogger_config_t, crc) == 15);

// Slot 2 row 11.
struct boost_config_t {
    int16_t pidP;
    int16_t pidI;
    int16_t pidD;
    int16_t pidCorrectionLimit; // 0.1 %
    uint8_t burnoutDuty;
    uint8_t wastegateInitialPressure;
    uint8_t initialPwm;
    uint8_t reliefOutput; // 1-based output number, 0 none
};
static_assert(sizeof(boost_config_t) == 12);
static_assert(offsetof(boost_config_t, pidCorrectionLimit) == 6);
static_assert(offsetof(boost_config_t, burnoutDuty) == 8);
static_assert(offsetof(boost_config_t, reliefOutput) == 11);

// One pressure sensor; two share a row (slot 2 row 13 fuel + oil, slot 12 row 8
// wastegate + exhaust).
struct pressure_sensor_config_t {
    uint16_t unit : 3;   // 0 percent, 1 PSI, 2 BAR
    uint16_t range : 13; // full scale in tenths of the unit
    int16_t voltageAtZero;      // mV
    int16_t voltageAtFullScale; // mV
};
static_assert(sizeof(pressure_sensor_config_t) == 6);
static_assert(offsetof(pressure_sensor_config_t, voltageAtZero) == 2);
static_assert(offsetof(pressure_sensor_config_t, voltageAtFullScale) == 4);

constexpr int VVT_MODE_FIXED = 0;
constexpr int VVT_MODE_RPM = 1;
constexpr int VVT_MODE_CLOSED_LOOP_INTAKE = 2;
constexpr int VVT_MODE_CLOSED_LOOP_EXHAUST = 3;

// Channel 0 slot 2 row 14; channels 1-3 slot 5 rows 11-13.
struct vvt_config_t {
    uint16_t output : 6; // 1-based output number, 0 none
    uint16_t mode : 4;   // VVT_MODE_*
    uint16_t pwm : 6;    // steps of 2 %
    uint8_t reserved2;
    uint8_t rpm_min; // / 100 RPM
    uint8_t reserved4;
    uint8_t rpm_max; // / 100 RPM
    uint8_t input : 4; // 0 none, 1-4 GA1-GA4
    uint8_t inputReserved : 4;
    uint8_t pid_p;
    uint8_t pid_i;
    uint8_t pid_d;
    uint8_t correction_limit;
    uint8_t reserved11;
};
static_assert(sizeof(vvt_config_t) == 12);
static_assert(offsetof(vvt_config_t, reserved2) == 2);
static_assert(offsetof(vvt_config_t, rpm_max) == 5);
static_assert(offsetof(vvt_config_t, pid_p) == 7);
static_assert(offsetof(vvt_config_t, reserved11) == 11);

// ---- map slot 5 -----------------------------------------------------------------

// Copies of VCNF2 words 61, 46 and 47 that travel with the power-shift durations.
struct powershift_registers_t {
    int16_t vcnf2Word61;
    int16_t vcnf2Word46;
    int16_t vcnf2Word47;
};
static_assert(sizeof(powershift_registers_t) == 6);

// Slot 5 rows 0-1.
struct powershift_duration_config_t {
    uint8_t duration[7]; // ms, gear positions 0-6
    uint8_t reserved[7];
    uint8_t filter_time[7]; // 0.1 s
};
static_assert(sizeof(powershift_duration_config_t) == 21);
static_assert(offsetof(powershift_duration_config_t, filter_time) == 14);

// Slot 5 rows 2-3.
struct injection_advance_config_t {
    int16_t initial_advance_1; // tenths of a degree, rail 1
    int16_t initial_advance_2; // rail 2
    uint8_t rail_1_advance_injection_time : 1;
    uint8_t reserved1 : 1;
    uint8_t injectionMode : 4; // fuel-map calibration mode 0-2
    uint8_t reserved6 : 2;
    uint8_t reserved5;
};
static_assert(sizeof(injection_advance_config_t) == 6);
static_assert(offsetof(injection_advance_config_t, reserved5) == 5);

// Slot 5 row 4.
struct egt_safety_config_t {
    uint16_t rpmCut : 7;
    uint16_t reserved : 4;
    uint16_t output : 5; // 1-based output number of the protection output
    int16_t temperatureLimit; // upper exhaust temperature, degrees C
};
static_assert(sizeof(egt_safety_config_t) == 4);
static_assert(offsetof(egt_safety_config_t, temperatureLimit) == 2);

// Slot 5 row 5: filter constants.
struct input_filter_config_t {
    uint8_t map; // MAP filter mode (list index)
    uint8_t tps;
    uint8_t air;
    uint8_t coolant;
    uint8_t lambda;
    uint8_t wastegate_pressure;
    uint8_t exhaust_pressure;
    uint8_t reserved7;
    uint8_t fuel_pressure;
    uint8_t oil_pressure;
    uint8_t traction_speed_sensor_1;
    uint8_t traction_speed_sensor_2;
    uint8_t free_speed_sensor;
    uint8_t additional_rpm_sensor;
};
static_assert(sizeof(input_filter_config_t) == 14);

// Slot 5 row 6.
struct cranking_config_t {
    uint8_t crank_output;        // 1-based output number of the starter, 0 none
    uint8_t cranking_rpm_limit;  // / 10 RPM
    uint8_t cranking_time_limit; // 0.1 s
};
static_assert(sizeof(cranking_config_t) == 3);

// The check byte of the nitro timers: (byte 7 + byte 8) mod 256 XOR this mask.
constexpr uint8_t kNitroTimersCheckMask = 0xAA;

// Slot 5 row 7.
struct nitro_config_t {
    uint8_t nitro_output; // 1-based output number, 0 none
    uint8_t nitro_rpm_lo; // / 100 RPM
    uint8_t nitro_rpm_hi;
    uint8_t nitro_map_lo; // (bar + 1) x 20
    uint8_t nitro_map_hi;
    uint8_t nitro_tps_lo; // %
    uint8_t nitro_tps_hi;
    uint8_t time_to_wait_before_activation; // 20 ms
    uint8_t time_out_once_activated;        // 0.1 s
    uint8_t timersCheck;
};
static_assert(sizeof(nitro_config_t) == 10);
static_assert(offsetof(nitro_config_t, timersCheck) == 9);

// One gear of traction timing.  Gear 0 lives in VCNF2 words 12, 13 and 15, gears 1-4
// in the block of slot 5 rows 14-15.
struct traction_timing_config_t {
    uint32_t rpmStart : 12; // 10 RPM
    uint32_t rpmEnd : 12;   // 10 RPM
    uint32_t accelerationTime : 8;
    uint8_t startingTime : 6;
    uint8_t reserved4 : 2;
    uint8_t reserved[3];
};
static_assert(sizeof(traction_timing_config_t) == 8);
static_assert(offsetof(traction_timing_config_t, reserved) == 5);

// Slot 5 rows 14-15: gears 1-4; byte 31 (the last byte of gear 4) is the check byte.
struct traction_timing_block_t {
    traction_timing_config_t gears[4];
};
static_assert(sizeof(traction_timing_block_t) == 32);

// ---- map slot 7 -----------------------------------------------------------------

struct temperature_point_t {
    int16_t temperature; // degrees C
    uint16_t voltage;    // mV
};

// Slot 7 rows 0-1 (coolant) and 2-3 (air).
struct temperature_table_t {
    temperature_point_t points[7];
};
static_assert(sizeof(temperature_table_t) == 28);

// Slot 7 rows 4-6.
struct advance_corrections_config_t {
    int8_t coolantCorrection[16]; // degrees x 5
    int8_t airCorrection[16];     // degrees x 5
    int8_t advance_at_cranking;   // 129 (-127) = not used
    uint8_t advance_return_to_nornal_angle_per_ms;
};
static_assert(sizeof(advance_corrections_config_t) == 34);
static_assert(offsetof(advance_corrections_config_t, advance_at_cranking) == 32);

// Slot 7 row 7.
struct afr_learning_config_t {
    uint8_t additional_compensation_for_rail_1_enabled : 1;
    uint8_t additional_compensation_for_rail_2_enabled : 1;
    uint8_t learningEnabled : 1;
    uint8_t learningEnabled2 : 1;
    uint8_t reserved : 4;
    uint8_t iterations;       // per cell
    uint8_t updateTime;       // shown / 10
    uint8_t allowedCorrection; // % x 10
    uint8_t learningLimit;    // % x 2
};
static_assert(sizeof(afr_learning_config_t) == 5);

// Slot 7 rows 8-9.
struct powershift_reduction_config_t {
    int8_t advanceLimit[7];     // degrees x 2
    int8_t fuelCompensation[7]; // % x 2
    int8_t powerReduction[7];   // %
};
static_assert(sizeof(powershift_reduction_config_t) == 21);
static_assert(offsetof(powershift_reduction_config_t, powerReduction) == 14);

// Slot 7 row 10.
struct custom_map_sensor_config_t {
    uint16_t voltageLow;  // mV
    uint16_t valueLow;    // x 1000
    uint16_t voltageHigh; // mV
    uint16_t valueHigh;   // x 1000
};
static_assert(sizeof(custom_map_sensor_config_t) == 8);

// Slot 7 row 11.
struct injector_trim_config_t {
    int8_t trims[8]; // 0.2 % per count, injectors 1-8
    uint8_t reserved[4];
};
static_assert(sizeof(injector_trim_config_t) == 12);

// Slot 7 row 12.
struct power_outputs_config_t {
    uint8_t fuelPumpOutput; // 1-based output number, 0 none
    uint8_t fuelPumpTimer;  // 0.1 s
    uint8_t injectorCoilPowerOutput;
    uint8_t injectorCoilPowerTimer;
};
static_assert(sizeof(power_outputs_config_t) == 4);

// Slot 7 rows 13-14.
struct after_start_config_t {
    int8_t enrichment[4][4]; // row r (temperature), column c (time)
    uint8_t gridStoredFlag;
    uint8_t reserved[14];
};
static_assert(sizeof(after_start_config_t) == 31);
static_assert(offsetof(after_start_config_t, gridStoredFlag) == 16);

// ---- map slots 12, 13, 14 -------------------------------------------------------

// Slot 12 rows 0-7: 50 UTF-16 characters, zero-padded.
struct configuration_name_t {
    char16_t name[50];
};
static_assert(sizeof(configuration_name_t) == 100);

// One gear of traction corrections; all five gears are in the block of slot 12 rows
// 9-11, gear 0 mirrored into VCNF2 words 14 and 15.
struct traction_correction_config_t {
    int8_t advanceLimit;
    int8_t fuelCompensation;
    uint8_t powerReduction : 6;
    uint8_t advanceMode : 2; // 0 fix, 1 compensate, 2 limit, 3 none
    uint8_t boostReduction;
    uint8_t reserved[4];
};
static_assert(sizeof(traction_correction_config_t) == 8);
static_assert(offsetof(traction_correction_config_t, boostReduction) == 3);

struct traction_correction_block_t {
    traction_correction_config_t gears[5];
};
static_assert(sizeof(traction_correction_block_t) == 40);

// General-input word: function code and two parameters whose meaning depends on it.
struct general_input_word_t {
    uint16_t function : 4;
    uint16_t low : 6;
    uint16_t high : 6;
};
static_assert(sizeof(general_input_word_t) == 2);

// Slot 12 row 12: general inputs 7 and 8.
struct extra_inputs_config_t {
    uint16_t input7;
    uint16_t input8;
};
static_assert(sizeof(extra_inputs_config_t) == 4);

// Slot 12 row 13.
struct cylinder_offsets_config_t {
    int8_t offsets[8]; // 0.1 degree, cylinders 1-8
    uint8_t reserved[7];
};
static_assert(sizeof(cylinder_offsets_config_t) == 15);

// Slot 12 row 14.
struct rpm_gradual_intervention_config_t {
    uint16_t launchInBurnoutControlRPMGradualInterventionLimit;
    uint16_t burnoutControlRPMGradualInterventionLimit;
    uint16_t launchControlRPMGradualInterventionLimit;
};
static_assert(sizeof(rpm_gradual_intervention_config_t) == 6);

// Slot 13, whole: ten 16-point curves, shown value x 2.
struct boost_curves_config_t {
    uint8_t initialDutyTable[10][16];
};
static_assert(sizeof(boost_curves_config_t) == 160);

constexpr int IAC_MODE_DISABLED = 0;
constexpr int IAC_MODE_STEPPER = 1;
constexpr int IAC_MODE_SOLENOID = 2;

// Slot 14 rows 0-5.
struct iac_config_t {
    uint8_t mode; // IAC_MODE_*
    uint8_t reserved1;
    uint16_t full_travel_steps;
    uint16_t speed; // stepping speed
    uint8_t idleRpm;     // / 10
    uint8_t idleMaxAperture;
    uint8_t idleMinAperture;
    uint8_t acIdleRpm;   // / 10
    uint8_t acMaxAperture;
    uint8_t acMinAperture;
    uint8_t reserved12;
    uint8_t minApertureNotIdling;
    uint8_t pidP;
    uint8_t pidI;
    uint8_t pidD;
    uint8_t crankingCurve[16]; // first curve, over engine temperature
    uint8_t runningCurve[16];  // second curve
    uint8_t reserved49;
};
static_assert(sizeof(iac_config_t) == 50);
static_assert(offsetof(iac_config_t, idleRpm) == 6);
static_assert(offsetof(iac_config_t, reserved12) == 12);
static_assert(offsetof(iac_config_t, crankingCurve) == 17);
static_assert(offsetof(iac_config_t, runningCurve) == 33);
static_assert(offsetof(iac_config_t, reserved49) == 49);

// ---- registers ------------------------------------------------------------------

// VCNF2 words 20-22 and VCNF word 37; byte 7 is the check byte of bytes 0-6.
struct launch_config_t {
    uint16_t inputControl : 4; // 0 none, 2 sensor input 2
    int16_t rpmLimit : 12;     // 10 RPM, signed
    int8_t advanceLimit;
    int8_t fuelCompensation;
    int16_t rpmCut : 12; // 10 RPM, signed
    uint16_t advanceMode : 2;
    uint16_t reserved : 2;
    uint8_t powerReduction;
    uint8_t crc;
};
static_assert(sizeof(launch_config_t) == 8);
static_assert(offsetof(launch_config_t, advanceLimit) == 2);
static_assert(offsetof(launch_config_t, powerReduction) == 6);
static_assert(offsetof(launch_config_t, crc) == 7);

// Supervision k: VCNF2 words 28 + 4k .. 31 + 4k as one 64-bit value.
struct supervision_config_t {
    uint64_t varId : 8; // live index + 1, 0 unused
    uint64_t loLimit : 12; // 0xFFF = no limit
    uint64_t hiLimit : 12; // 0xFFF = no limit
    uint64_t hysteresis : 12;
    uint64_t timeDebounceOut : 10;
    uint64_t timeDebounceIn : 10;
};
static_assert(sizeof(supervision_config_t) == 8);

// Action k: VCNF2 words 52 + 3k .. 54 + 3k.
struct action_config_t {
    uint16_t operation : 3; // combination of the conditions
    uint16_t supervisionA : 4; // 0 none, 1-3 supervision
    uint16_t supervisionB : 4;
    uint16_t supervisionC : 4;
    uint16_t reserved : 1;
    uint16_t type : 4;   // 1 switches an output
    uint16_t target : 12; // output index, or live index of a supervision variable
    uint16_t value;
};
static_assert(sizeof(action_config_t) == 6);
static_assert(offsetof(action_config_t, value) == 4);
