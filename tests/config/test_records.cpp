/*
 * Checks how configuration records are packed into the image's map slots and register words, and
 * what reading and writing them does. Static tables drive the broad tests: one pins the bit
 * position of record members, one pins slot, row and length, and one pins the values returned when
 * a check byte is wrong. The later tests cover single rules such as register mirroring, refused
 * writes and curve repair. They all work on the global image, pending and countdown arrays, so the
 * fixture or an explicit reset must clear these before a Configuration is used. Raw helpers write
 * the image directly, which leaves pending marks to the setters under test.
 */
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConfigFixture.h"
#include "config/Crc.h"
#include "config/Records.h"
#include "config/Rpmconfig.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Turns a slot number into the address of its storage in imageMaps. A slot without storage gives a
// negative index, and the abort stops the run there instead of letting a test write in front of
// the array.
uint8_t* rawSlot(int slot)
{
    int i = slotStorageIndex(slot);
    if (i < 0)
        std::abort();
    return imageMaps[i];
}

// Writes bytes straight into the image (as a download would), with a valid or a broken
// check byte in the last position.
void storeRaw(int slot, int row, const Bytes& bytes, bool valid)
{
    // The caller passes the full record length including a place for the check byte. Whatever
    // stands in that last place is overwritten, so bytes must not be empty.
    Bytes b = bytes;
    // The check covers all bytes but the last, the same span the setters are expected to use.
    uint8_t crc = crc8J1850(b.data(), b.size() - 1);
    // Flipping one bit of the correct check guarantees a mismatch for any content, so a broken
    // record never turns out valid by chance.
    b.back() = valid ? crc : static_cast<uint8_t>(crc ^ 0x01);
    std::memcpy(rawSlot(slot) + row * kMapSide, b.data(), b.size());
}

// Returns a copy and not a view, so a result taken before an action can be compared with the image
// after it.
Bytes rawBytes(int slot, int row, int length)
{
    const uint8_t* p = rawSlot(slot) + row * kMapSide;
    return Bytes(p, p + length);
}

// The throttle module's map has its own pending array, so a write to either station counts. The
// lock record is one that goes to both.
bool anyMapPending()
{
    return anyPending(&pendingMaps[0][0], kEngineMapCount * kMapCells) || anyPending(pendingEtcMap, kMapCells);
}

// Gives each test a fresh Configuration on top of the image state prepared by ConfigTest.
class RecordTest : public ConfigTest {
protected:
    void SetUp() override
    {
        // The base must prepare the global image before the Configuration is built on it.
        ConfigTest::SetUp();
        cfg = std::make_unique<Configuration>();
        // Taking the flag clears it, so a refresh request left from construction cannot be
        // mistaken for one caused by the test.
        cfg->TakeRefreshNeeded();
    }
    void TearDown() override
    {
        // The Configuration goes first, while the global state it works on is still set up; the
        // base is torn down after it.
        cfg.reset();
        ConfigTest::TearDown();
    }
    std::unique_ptr<Configuration> cfg;
};

// ---- layout oracle -----------------------------------------------------------------

struct FieldCase {
    // One expected member position. The member's lowest bit is byte * 8 + bit and it runs upwards
    // for width bits: byte 1, bit 4, width 12 means bits 12 to 23 of the record.
    const char* name;
    size_t size;
    // Plain function pointers are enough because the lambdas made by FIELD capture nothing. They
    // work on raw bytes, so records of different types fit in one table.
    void (*set)(void*, int64_t);
    int64_t (*get)(const void*);
    int byte, bit, width;
    bool isSigned;
};

// Builds a FieldCase with accessors for one member. A macro is needed because C++ has no pointer
// to a bit-field, and many members are bit-fields. The accessors copy the whole record in and out
// with memcpy, so the raw buffer is never accessed through a T pointer and bits outside the member
// survive a set.
#define FIELD(T, m, byte, bit, width, sgn)                     \
    FieldCase                                                  \
    {                                                          \
        #T "." #m, sizeof(T),                                  \
            [](void* p, int64_t v) {                           \
                T t;                                           \
                std::memcpy(&t, p, sizeof(T));                 \
                t.m = v;                                       \
                std::memcpy(p, &t, sizeof(T));                 \
            },                                                 \
            [](const void* p) -> int64_t {                     \
                T t;                                           \
                std::memcpy(&t, p, sizeof(T));                 \
                return t.m;                                    \
            },                                                 \
            byte, bit, width, sgn                              \
    }

// Expected positions, written by hand and independent of the struct definitions, so a reordered or
// resized member fails here before it can misread stored images. For arrays an entry far from the
// start also pins the element size: gears[3].startingTime at byte 28 is 3 * 8 + 4, so a gear takes
// 8 bytes.
const FieldCase fieldCases[] = {
    FIELD(lock_datalogger_config_t, dataloggerRpmLimitLow, 0, 0, 8, false),
    FIELD(lock_datalogger_config_t, dataloggerDisableStartInLaunchMode, 1, 0, 1, false),
    FIELD(lock_datalogger_config_t, dataloggerStartAlwaysOverRpmLimitLow, 1, 1, 1, false),
    FIELD(lock_datalogger_config_t, dataloggerLogUntilUnderRpmLimitLow, 1, 2, 1, false),
    FIELD(lock_datalogger_config_t, railOneAsTwoCompensation, 2, 0, 16, true),
    FIELD(lock_datalogger_config_t, railTwoAsOneCompensation, 4, 0, 16, true),
    FIELD(lock_datalogger_config_t, settingsKey, 6, 0, 16, false),
    FIELD(lock_datalogger_config_t, configurationAllowedOnStartup, 8, 0, 1, false),
    FIELD(lock_datalogger_config_t, advanceEditableWithEngineRunning, 8, 1, 1, false),
    FIELD(lock_datalogger_config_t, keyMode, 8, 2, 4, false),
    FIELD(lock_datalogger_config_t, crc, 15, 0, 8, false),
    FIELD(boost_config_t, pidP, 0, 0, 16, true),
    FIELD(boost_config_t, pidI, 2, 0, 16, true),
    FIELD(boost_config_t, pidD, 4, 0, 16, true),
    FIELD(boost_config_t, pidCorrectionLimit, 6, 0, 16, true),
    FIELD(boost_config_t, burnoutDuty, 8, 0, 8, false),
    FIELD(boost_config_t, wastegateInitialPressure, 9, 0, 8, false),
    FIELD(boost_config_t, initialPwm, 10, 0, 8, false),
    FIELD(boost_config_t, reliefOutput, 11, 0, 8, false),
    FIELD(pressure_sensor_config_t, unit, 0, 0, 3, false),
    FIELD(pressure_sensor_config_t, range, 0, 3, 13, false),
    FIELD(pressure_sensor_config_t, voltageAtZero, 2, 0, 16, true),
    FIELD(pressure_sensor_config_t, voltageAtFullScale, 4, 0, 16, true),
    FIELD(vvt_config_t, output, 0, 0, 6, false),
    FIELD(vvt_config_t, mode, 0, 6, 4, false),
    FIELD(vvt_config_t, pwm, 1, 2, 6, false),
    FIELD(vvt_config_t, reserved2, 2, 0, 8, false),
    FIELD(vvt_config_t, rpm_min, 3, 0, 8, false),
    FIELD(vvt_config_t, reserved4, 4, 0, 8, false),
    FIELD(vvt_config_t, rpm_max, 5, 0, 8, false),
    FIELD(vvt_config_t, input, 6, 0, 4, false),
    FIELD(vvt_config_t, pid_p, 7, 0, 8, false),
    FIELD(vvt_config_t, pid_i, 8, 0, 8, false),
    FIELD(vvt_config_t, pid_d, 9, 0, 8, false),
    FIELD(vvt_config_t, correction_limit, 10, 0, 8, false),
    FIELD(vvt_config_t, reserved11, 11, 0, 8, false),
    FIELD(powershift_duration_config_t, duration[0], 0, 0, 8, false),
    FIELD(powershift_duration_config_t, duration[6], 6, 0, 8, false),
    FIELD(powershift_duration_config_t, filter_time[0], 14, 0, 8, false),
    FIELD(powershift_duration_config_t, filter_time[6], 20, 0, 8, false),
    FIELD(injection_advance_config_t, initial_advance_1, 0, 0, 16, true),
    FIELD(injection_advance_config_t, initial_advance_2, 2, 0, 16, true),
    FIELD(injection_advance_config_t, rail_1_advance_injection_time, 4, 0, 1, false),
    FIELD(injection_advance_config_t, injectionMode, 4, 2, 4, false),
    FIELD(egt_safety_config_t, rpmCut, 0, 0, 7, false),
    FIELD(egt_safety_config_t, output, 1, 3, 5, false),
    FIELD(egt_safety_config_t, temperatureLimit, 2, 0, 16, true),
    FIELD(input_filter_config_t, map, 0, 0, 8, false),
    FIELD(input_filter_config_t, wastegate_pressure, 5, 0, 8, false),
    FIELD(input_filter_config_t, fuel_pressure, 8, 0, 8, false),
    FIELD(input_filter_config_t, additional_rpm_sensor, 13, 0, 8, false),
    FIELD(cranking_config_t, crank_output, 0, 0, 8, false),
    FIELD(cranking_config_t, cranking_rpm_limit, 1, 0, 8, false),
    FIELD(cranking_config_t, cranking_time_limit, 2, 0, 8, false),
    FIELD(nitro_config_t, nitro_output, 0, 0, 8, false),
    FIELD(nitro_config_t, nitro_rpm_lo, 1, 0, 8, false),
    FIELD(nitro_config_t, nitro_map_hi, 4, 0, 8, false),
    FIELD(nitro_config_t, nitro_tps_hi, 6, 0, 8, false),
    FIELD(nitro_config_t, time_to_wait_before_activation, 7, 0, 8, false),
    FIELD(nitro_config_t, time_out_once_activated, 8, 0, 8, false),
    FIELD(nitro_config_t, timersCheck, 9, 0, 8, false),
    FIELD(traction_timing_config_t, rpmStart, 0, 0, 12, false),
    FIELD(traction_timing_config_t, rpmEnd, 1, 4, 12, false),
    FIELD(traction_timing_config_t, accelerationTime, 3, 0, 8, false),
    FIELD(traction_timing_config_t, startingTime, 4, 0, 6, false),
    FIELD(traction_timing_block_t, gears[3].startingTime, 28, 0, 6, false),
    FIELD(temperature_table_t, points[0].temperature, 0, 0, 16, true),
    FIELD(temperature_table_t, points[6].voltage, 26, 0, 16, false),
    FIELD(advance_corrections_config_t, coolantCorrection[15], 15, 0, 8, true),
    FIELD(advance_corrections_config_t, airCorrection[0], 16, 0, 8, true),
    FIELD(advance_corrections_config_t, advance_at_cranking, 32, 0, 8, true),
    FIELD(advance_corrections_config_t, advance_return_to_nornal_angle_per_ms, 33, 0, 8, false),
    FIELD(afr_learning_config_t, additional_compensation_for_rail_1_enabled, 0, 0, 1, false),
    FIELD(afr_learning_config_t, additional_compensation_for_rail_2_enabled, 0, 1, 1, false),
    FIELD(afr_learning_config_t, learningEnabled, 0, 2, 1, false),
    FIELD(afr_learning_config_t, learningEnabled2, 0, 3, 1, false),
    FIELD(afr_learning_config_t, learningLimit, 4, 0, 8, false),
    FIELD(powershift_reduction_config_t, advanceLimit[0], 0, 0, 8, true),
    FIELD(powershift_reduction_config_t, fuelCompensation[0], 7, 0, 8, true),
    FIELD(powershift_reduction_config_t, powerReduction[6], 20, 0, 8, true),
    FIELD(custom_map_sensor_config_t, voltageHigh, 4, 0, 16, false),
    FIELD(custom_map_sensor_config_t, valueHigh, 6, 0, 16, false),
    FIELD(injector_trim_config_t, trims[7], 7, 0, 8, true),
    FIELD(power_outputs_config_t, fuelPumpOutput, 0, 0, 8, false),
    FIELD(power_outputs_config_t, fuelPumpTimer, 1, 0, 8, false),
    FIELD(power_outputs_config_t, injectorCoilPowerOutput, 2, 0, 8, false),
    FIELD(power_outputs_config_t, injectorCoilPowerTimer, 3, 0, 8, false),
    FIELD(after_start_config_t, enrichment[1][2], 6, 0, 8, true),
    FIELD(after_start_config_t, gridStoredFlag, 16, 0, 8, false),
    FIELD(configuration_name_t, name[49], 98, 0, 16, false),
    FIELD(traction_correction_config_t, advanceLimit, 0, 0, 8, true),
    FIELD(traction_correction_config_t, fuelCompensation, 1, 0, 8, true),
    FIELD(traction_correction_config_t, powerReduction, 2, 0, 6, false),
    FIELD(traction_correction_config_t, advanceMode, 2, 6, 2, false),
    FIELD(traction_correction_config_t, boostReduction, 3, 0, 8, false),
    FIELD(general_input_word_t, function, 0, 0, 4, false),
    FIELD(general_input_word_t, low, 0, 4, 6, false),
    FIELD(general_input_word_t, high, 1, 2, 6, false),
    FIELD(extra_inputs_config_t, input8, 2, 0, 16, false),
    FIELD(cylinder_offsets_config_t, offsets[0], 0, 0, 8, true),
    FIELD(rpm_gradual_intervention_config_t, launchInBurnoutControlRPMGradualInterventionLimit, 0, 0, 16, false),
    FIELD(rpm_gradual_intervention_config_t, burnoutControlRPMGradualInterventionLimit, 2, 0, 16, false),
    FIELD(rpm_gradual_intervention_config_t, launchControlRPMGradualInterventionLimit, 4, 0, 16, false),
    FIELD(boost_curves_config_t, initialDutyTable[9][15], 159, 0, 8, false),
    FIELD(iac_config_t, mode, 0, 0, 8, false),
    FIELD(iac_config_t, full_travel_steps, 2, 0, 16, false),
    FIELD(iac_config_t, speed, 4, 0, 16, false),
    FIELD(iac_config_t, idleRpm, 6, 0, 8, false),
    FIELD(iac_config_t, minApertureNotIdling, 13, 0, 8, false),
    FIELD(iac_config_t, pidD, 16, 0, 8, false),
    FIELD(iac_config_t, crankingCurve[0], 17, 0, 8, false),
    FIELD(iac_config_t, runningCurve[15], 48, 0, 8, false),
    FIELD(launch_config_t, inputControl, 0, 0, 4, false),
    FIELD(launch_config_t, rpmLimit, 0, 4, 12, true),
    FIELD(launch_config_t, advanceLimit, 2, 0, 8, true),
    FIELD(launch_config_t, fuelCompensation, 3, 0, 8, true),
    FIELD(launch_config_t, rpmCut, 4, 0, 12, true),
    FIELD(launch_config_t, advanceMode, 5, 4, 2, false),
    FIELD(launch_config_t, powerReduction, 6, 0, 8, false),
    FIELD(launch_config_t, crc, 7, 0, 8, false),
    FIELD(supervision_config_t, varId, 0, 0, 8, false),
    FIELD(supervision_config_t, loLimit, 1, 0, 12, false),
    FIELD(supervision_config_t, hiLimit, 2, 4, 12, false),
    FIELD(supervision_config_t, hysteresis, 4, 0, 12, false),
    FIELD(supervision_config_t, timeDebounceOut, 5, 4, 10, false),
    FIELD(supervision_config_t, timeDebounceIn, 6, 6, 10, false),
    FIELD(action_config_t, operation, 0, 0, 3, false),
    FIELD(action_config_t, supervisionA, 0, 3, 4, false),
    FIELD(action_config_t, supervisionB, 0, 7, 4, false),
    FIELD(action_config_t, supervisionC, 1, 3, 4, false),
    FIELD(action_config_t, type, 2, 0, 4, false),
    FIELD(action_config_t, target, 2, 4, 12, false),
    FIELD(action_config_t, value, 4, 0, 16, false),
};

// Counts bits from the lowest bit of byte 0 upwards, so bit 12 is bit 4 of byte 1. This matches
// words stored low byte first.
bool bitAt(const uint8_t* b, int n) { return (b[n / 8] >> (n % 8)) & 1; }

TEST(RecordLayout, EachMemberOwnsExactlyItsBits)
{
    for (const FieldCase& f : fieldCases) {
        SCOPED_TRACE(f.name);
        // Large enough for the biggest record in the table, and zeroed so that a set bit can only
        // come from the setter.
        alignas(8) uint8_t buf[256];
        std::memset(buf, 0, sizeof(buf));
        // All ones in the member's width: 4095 for an unsigned 12-bit member, and -1 for a signed
        // one, whose two's complement pattern is also all ones.
        const int64_t all = f.isSigned ? -1 : (int64_t{1} << f.width) - 1;
        f.set(buf, all);
        const int first = f.byte * 8 + f.bit;
        // The scan covers the whole record and not just the member, so a member that spills into a
        // neighbour fails as well as one that is too short.
        for (int n = 0; n < static_cast<int>(f.size) * 8; ++n)
            ASSERT_EQ(bitAt(buf, n), n >= first && n < first + f.width) << "bit " << n;
        EXPECT_EQ(f.get(buf), all);

        // The top bit alone reads negative only for a signed member.
        std::memset(buf, 0, sizeof(buf));
        const int top = first + f.width - 1;
        buf[top / 8] = static_cast<uint8_t>(1 << (top % 8));
        // For 12 bits the top bit alone reads -2048 when signed and 2048 when unsigned. The
        // all-ones step cannot show a wrong width by itself, but together the two steps fix width
        // and signedness.
        EXPECT_EQ(f.get(buf), f.isSigned ? -(int64_t{1} << (f.width - 1)) : int64_t{1} << (f.width - 1));
    }
}

// ---- placement of every record -----------------------------------------------------

struct PlaceCase {
    // Describes where one record, or a pair sharing a row, lives and how to reach it through the
    // public methods.
    const char* name;
    // Length counts the stored bytes including the final check byte, and used counts the leading
    // bytes that carry data. What lies between is padding: with length 16 and used 12, bytes 12 to
    // 14 are padding and byte 15 is the check.
    int slot, row, length, used;
    std::function<void(Configuration&, const uint8_t*)> set;
    std::function<void(Configuration&, uint8_t*)> get;
    std::vector<std::pair<int, uint8_t>> fixes; // pattern bytes that a rule would change
    bool keepsUnused = false; // the setter starts from the stored row
};

// Wraps a setter that takes a const record pointer so the table can feed it raw bytes. T is
// deduced from the member function, so the number of bytes read from the pattern follows the
// record's size.
template <typename T>
std::function<void(Configuration&, const uint8_t*)> setter(void (Configuration::*m)(const T*))
{
    return [m](Configuration& c, const uint8_t* p) {
        T v;
        std::memcpy(&v, p, sizeof(T));
        (c.*m)(&v);
    };
}
// R lets one wrapper take getters that return nothing as well as those that report validity; the
// result is dropped because the placement test compares bytes only.
template <typename T, typename R>
std::function<void(Configuration&, uint8_t*)> getter(R (Configuration::*m)(T*) const)
{
    return [m](Configuration& c, uint8_t* p) {
        T v{};
        (c.*m)(&v);
        std::memcpy(p, &v, sizeof(T));
    };
}

std::vector<PlaceCase> placeCases()
{
    using C = Configuration;
    // Two pressure sensors of 6 bytes each share one row. Both setters must run to fill the 12
    // used bytes, and the second must leave the first one's half as it was just written.
    auto pair6 = [](void (C::*a)(const pressure_sensor_config_t*), void (C::*b)(const pressure_sensor_config_t*)) {
        return [a, b](C& c, const uint8_t* p) {
            pressure_sensor_config_t x, y;
            std::memcpy(&x, p, 6);
            std::memcpy(&y, p + 6, 6);
            (c.*a)(&x);
            (c.*b)(&y);
        };
    };
    auto get6 = [](bool (C::*a)(pressure_sensor_config_t*) const, bool (C::*b)(pressure_sensor_config_t*) const) {
        return [a, b](C& c, uint8_t* p) {
            pressure_sensor_config_t x, y;
            (c.*a)(&x);
            (c.*b)(&y);
            std::memcpy(p, &x, 6);
            std::memcpy(p + 6, &y, 6);
        };
    };
    // The channel is an extra argument that the generic wrapper has no room for, so it is captured
    // here.
    auto vvtSet = [](int ch) {
        return [ch](C& c, const uint8_t* p) {
            vvt_config_t v;
            std::memcpy(&v, p, 12);
            c.SetVvtConfig(ch, &v);
        };
    };
    auto vvtGet = [](int ch) {
        return [ch](C& c, uint8_t* p) {
            vvt_config_t v;
            c.GetVvtConfig(ch, &v);
            std::memcpy(p, &v, 12);
        };
    };
    // The nitro record carries a second check over its two timers. The pattern puts 0x17 and 0x18
    // in bytes 7 and 8, so byte 9 must be 0x2F ^ 0xAA = 0x85; with the plain pattern value the
    // getter would return the timers as 0.
    const uint8_t nitroCheck = static_cast<uint8_t>((0x17 + 0x18) ^ 0xAA);
    // Each entry gives slot, first row, length and used bytes. A row is 16 bytes, so a length of
    // 48 from row 9 covers rows 9 to 11. Injection advance needs byte 4 set to 0x09, which holds
    // mode 2: the plain pattern byte 0x14 would hold mode 5, and modes above 2 read back as 0.
    return {
        {"lock", 2, 12, 16, 15,
         [](C& c, const uint8_t* p) {
             // Written out by hand because this setter stores the computed check byte back into
             // the caller's structure, so it cannot take a const record as the wrapper expects.
             lock_datalogger_config_t v;
             std::memcpy(&v, p, 16);
             c.SetLockDataloggerConfig(&v);
         },
         getter(&C::GetLockDataloggerConfig), {}},
        {"boost", 2, 11, 16, 12, setter(&C::SetBoostControl), getter(&C::GetBoostControl), {}},
        {"fuel+oil", 2, 13, 16, 12, pair6(&C::SetFuelPressureSensor, &C::SetOilPressureSensor),
         get6(&C::GetFuelPressureSensor, &C::GetOilPressureSensor), {}, true},
        {"vvt 0", 2, 14, 16, 12, vvtSet(0), vvtGet(0), {}},
        {"vvt 3", 5, 13, 16, 12, vvtSet(3), vvtGet(3), {}},
        {"powershift durations", 5, 0, 32, 21,
         [](C& c, const uint8_t* p) {
             powershift_duration_config_t v;
             std::memcpy(&v, p, 21);
             powershift_registers_t r{};
             // The durations are saved together with a set of registers, so the current registers
             // are read first and handed back unchanged. The null argument asks for the registers
             // alone.
             c.GetPowerShiftDurations(&r, nullptr);
             c.SetPowerShiftDurations(&r, &v);
         },
         [](C& c, uint8_t* p) {
             powershift_registers_t r;
             powershift_duration_config_t v;
             c.GetPowerShiftDurations(&r, &v);
             std::memcpy(p, &v, 21);
         },
         {}},
        {"injection advance", 5, 2, 32, 6, setter(&C::SetInjectionAdvance), getter(&C::GetInjectionAdvance),
         {{4, 0x09}}},
        {"egt", 5, 4, 16, 4, setter(&C::SetEgtSafety), getter(&C::GetEgtSafety), {}},
        {"input filters", 5, 5, 16, 14, setter(&C::SetInputFilters), getter(&C::GetInputFilters), {}},
        {"cranking", 5, 6, 16, 3, setter(&C::SetCrankingConfig), getter(&C::GetCrankingConfig), {}},
        {"nitro", 5, 7, 16, 10, setter(&C::SetNitroConfig), getter(&C::GetNitroConfig), {{9, nitroCheck}}},
        {"traction timing", 5, 14, 32, 31, setter(&C::SetTractionTimingBlock), getter(&C::GetTractionTimingBlock),
         {}},
        {"coolant table", 7, 0, 32, 28, setter(&C::SetCoolantTemperatureTable),
         getter(&C::GetCoolantTemperatureTable), {}},
        {"air table", 7, 2, 32, 28, setter(&C::SetAirTemperatureTable), getter(&C::GetAirTemperatureTable), {}},
        {"advance corrections", 7, 4, 48, 34, setter(&C::SetAdvanceCorrections), getter(&C::GetAdvanceCorrections),
         {}},
        {"afr learning", 7, 7, 16, 5, setter(&C::SetAfrLearning), getter(&C::GetAfrLearning), {}},
        {"powershift reductions", 7, 8, 32, 21, setter(&C::SetPowerShiftReductions),
         getter(&C::GetPowerShiftReductions), {}},
        {"custom map", 7, 10, 16, 8, setter(&C::SetCustomMapSensor), getter(&C::GetCustomMapSensor), {}},
        {"injector trims", 7, 11, 16, 12, setter(&C::SetInjectorTrims), getter(&C::GetInjectorTrims), {}},
        {"power outputs", 7, 12, 16, 4, setter(&C::SetPowerOutputs), getter(&C::GetPowerOutputs), {}},
        {"after start", 7, 13, 32, 31, setter(&C::SetAfterStartConfig), getter(&C::GetAfterStartConfig), {}},
        {"configuration name", 12, 0, 128, 100, setter(&C::SetConfigurationNameRecord),
         getter(&C::GetConfigurationNameRecord), {}},
        {"wastegate+exhaust", 12, 8, 16, 12, pair6(&C::SetWastegatePressureSensor, &C::SetExhaustPressureSensor),
         get6(&C::GetWastegatePressureSensor, &C::GetExhaustPressureSensor), {}, true},
        {"traction corrections", 12, 9, 48, 40,
         [](C& c, const uint8_t* p) {
             // Gears 0 to 4 take 8 bytes each, which makes the 40 used bytes. The 7 bytes before
             // the check are kept from the stored row, hence the keepsUnused flag.
             for (int g = 0; g < 5; ++g) {
                 traction_correction_config_t v;
                 std::memcpy(&v, p + 8 * g, 8);
                 c.SetTractionCorrections(g, &v);
             }
         },
         [](C& c, uint8_t* p) {
             for (int g = 0; g < 5; ++g) {
                 traction_correction_config_t v;
                 c.GetTractionCorrections(g, &v);
                 std::memcpy(p + 8 * g, &v, 8);
             }
         },
         {}, true},
        {"extra inputs", 12, 12, 16, 4,
         [](C& c, const uint8_t* p) {
             // Indexes count from 0, so 6 and 7 are inputs 7 and 8. The words are put together low
             // byte first: pattern bytes 0x10 and 0x11 become 0x1110.
             c.SetGeneralInput(6, static_cast<uint16_t>(p[0] | p[1] << 8));
             c.SetGeneralInput(7, static_cast<uint16_t>(p[2] | p[3] << 8));
         },
         [](C& c, uint8_t* p) {
             uint16_t a = c.GetGeneralInput(6), b = c.GetGeneralInput(7);
             std::memcpy(p, &a, 2);
             std::memcpy(p + 2, &b, 2);
         },
         {}, true},
        {"cylinder offsets", 12, 13, 16, 15, setter(&C::SetCylinderAdvanceOffsets),
         getter(&C::GetCylinderAdvanceOffsets), {}},
        {"rpm gradual", 12, 14, 16, 6, setter(&C::SetRpmGradualIntervention), getter(&C::GetRpmGradualIntervention),
         {}},
        {"boost curves", 13, 0, 256, 160, setter(&C::SetBoostCurves), getter(&C::GetBoostCurves), {}},
        {"iac", 14, 0, 96, 50, setter(&C::SetIacConfig), getter(&C::GetIacConfig), {}},
    };
}

TEST_F(RecordTest, EverySetterStoresUsedBytesZerosAndCheckByteWhereTheRecordLives)
{
    for (const PlaceCase& pc : placeCases()) {
        SCOPED_TRACE(pc.name);
        // The reset must come before the Configuration, so that pending marks, countdowns and
        // contents of the previous case cannot satisfy the checks of this one.
        configurationResetForTests();
        Configuration c;
        // A filler that is neither zero nor part of the pattern separates padding the setter
        // cleared from padding it kept or never reached.
        std::memset(rawSlot(pc.slot) + pc.row * kMapSide, 0xEE, static_cast<size_t>(pc.length));

        uint8_t pattern[256] = {};
        // Each used byte gets its own value, so a swapped or shifted byte shows up. The longest
        // case has 160 bytes and ends at 0xAF, so nothing wraps around.
        for (int i = 0; i < pc.used; ++i)
            pattern[i] = static_cast<uint8_t>(0x10 + i);
        for (auto [i, v] : pc.fixes)
            pattern[i] = v;
        pc.set(c, pattern);

        Bytes stored = rawBytes(pc.slot, pc.row, pc.length);
        // The check byte is left out here and compared by itself below, since it depends on the
        // padding as well as on the data.
        for (int i = 0; i < pc.length - 1; ++i)
            ASSERT_EQ(stored[i], i < pc.used ? pattern[i] : (pc.keepsUnused ? 0xEE : 0))
                << "byte " << i;
        EXPECT_EQ(stored.back(), crc8J1850(stored.data(), stored.size() - 1));
        const int i0 = slotStorageIndex(pc.slot);
        EXPECT_EQ(pendingMaps[i0][pc.row * kMapSide], 1);
        // A changed map must also start its countdown at the full value, besides being marked
        // pending and touched.
        EXPECT_EQ(countdownMaps[i0], kCountdownMs);
        EXPECT_TRUE(c.IsMapCellTouched(pc.slot, pc.row, 0));

        uint8_t back[256] = {};
        pc.get(c, back);
        // Only the used bytes are compared, because padding and the check byte are not part of
        // what all getters return.
        EXPECT_EQ(Bytes(back, back + pc.used), Bytes(pattern, pattern + pc.used));
    }
}

// ---- defaults and fallbacks -----------------------------------------------------------

constexpr uint8_t S = 0x5A; // a stored byte that the defaults keep

// One record whose check byte will be broken, with the bytes its getter must then return. Only as
// many bytes as expected holds are compared.
struct DefaultCase {
    const char* name;
    int slot, row, length;
    std::function<bool(Configuration&, uint8_t*)> get; // returns the validity where reported
    Bytes expected;
    bool reportsValidity;
};

// For getters that return nothing. The false is a filler and is not looked at, because these cases
// have reportsValidity off.
template <typename T>
std::function<bool(Configuration&, uint8_t*)> plain(void (Configuration::*m)(T*) const)
{
    return [m](Configuration& c, uint8_t* p) {
        T v{};
        (c.*m)(&v);
        std::memcpy(p, &v, sizeof(T));
        return false;
    };
}
// For getters that report whether the stored record was intact; here the returned value is part of
// the check.
template <typename T>
std::function<bool(Configuration&, uint8_t*)> checked(bool (Configuration::*m)(T*) const)
{
    return [m](Configuration& c, uint8_t* p) {
        T v{};
        bool ok = (c.*m)(&v);
        std::memcpy(p, &v, sizeof(T));
        return ok;
    };
}

Bytes rep(int n, uint8_t v) { return Bytes(static_cast<size_t>(n), v); }
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The traction corrections are left out on purpose of this table's rule that reading changes
// nothing: their getter writes defaults back into the image and has its own test further down.
std::vector<DefaultCase> defaultCases()
{
    using C = Configuration;
    // Seven points of temperature and voltage, each a 16-bit word with the low byte first. The
    // first pair is 115 and 50; the last is 0xFFD8, read signed as -40, with 0x1356 = 4950.
    const Bytes temperature = {115, 0, 50, 0,   100, 0,    44,  1, 80, 0, 0xBC, 2, 58,   0,
                               0xB0, 4, 25, 0, 0x98, 8, 0, 0, 0x80, 0x0C, 0xD8, 0xFF, 0x56, 0x13};
    // The starting time uses bits 0 to 5 of byte 4. Bits 6 and 7 and bytes 5 to 7 belong to no
    // setting, so they come through from the stored row even when the settings fall back.
    const Bytes tractionTimingEntry = {0, 0, 0, 0, S & 0xC0, S, S, S};
    // Multi-byte defaults are listed low byte first. For the fuel sensor 0x0322 is 802, which
    // splits into unit 2 in the low three bits and range 802 >> 3 = 100, followed by the voltages
    // 250 and 4750. The oil sensor's 0x2EE1 is 12001, so unit 1 and range 1500. Entries holding S
    // mark bits that are passed on from storage.
    return {
        {"lock", 2, 12, 16, checked(&C::GetLockDataloggerConfig), rep(16, 0), true},
        {"boost", 2, 11, 16, plain(&C::GetBoostControl), {50, 0, 2, 0, 0, 0, 200, 0, 0, 0, 36, 0}, false},
        {"fuel", 2, 13, 16, checked(&C::GetFuelPressureSensor), {0x22, 0x03, 0xFA, 0, 0x8E, 0x12}, true},
        {"oil", 2, 13, 16, checked(&C::GetOilPressureSensor), {0xE1, 0x2E, 0xFA, 0, 0x8E, 0x12}, true},
        {"wastegate", 12, 8, 16, checked(&C::GetWastegatePressureSensor), {0x22, 0x03, 0xFA, 0, 0x8E, 0x12}, true},
        {"exhaust", 12, 8, 16, checked(&C::GetExhaustPressureSensor), {0x22, 0x03, 0xFA, 0, 0x8E, 0x12}, true},
        {"vvt 0 keeps byte 11", 2, 14, 16,
         [](C& c, uint8_t* p) {
             vvt_config_t v;
             c.GetVvtConfig(0, &v);
             std::memcpy(p, &v, 12);
             return false;
         },
         {0, 0, 20, 15, 5, 60, 0, 10, 2, 5, 25, S}, false},
        {"vvt 2", 5, 12, 16,
         [](C& c, uint8_t* p) {
             vvt_config_t v;
             c.GetVvtConfig(2, &v);
             std::memcpy(p, &v, 12);
             return false;
         },
         {0, 0, 20, 15, 5, 60, 0, 10, 2, 5, 25, S}, false},
        {"powershift durations from VCNF2 61", 5, 0, 32,
         [](C& c, uint8_t* p) {
             powershift_registers_t r;
             powershift_duration_config_t v;
             c.GetPowerShiftDurations(&r, &v);
             std::memcpy(p, &v, 21);
             return false;
         },
         cat({rep(7, 250), rep(14, 0)}), false},
        {"injection advance keeps bits 6-7 and byte 5", 5, 2, 32, plain(&C::GetInjectionAdvance),
         {0, 0, 0, 0, S & 0xC0, S}, false},
        {"egt", 5, 4, 16, plain(&C::GetEgtSafety), rep(4, 0), false},
        {"input filters keep fuel and oil", 5, 5, 16, plain(&C::GetInputFilters),
         {5, 5, 100, 100, 15, 25, 25, 100, S, S, 0, 0, 0, 0}, false},
        {"cranking", 5, 6, 16, checked(&C::GetCrankingConfig), {0, 40, 50}, true},
        {"nitro", 5, 7, 16, checked(&C::GetNitroConfig), rep(10, 0), true},
        {"traction timing keeps the unstored bits", 5, 14, 32, plain(&C::GetTractionTimingBlock),
         cat({tractionTimingEntry, tractionTimingEntry, tractionTimingEntry, Bytes{0, 0, 0, 0, S & 0xC0, S, S}}),
         false},
        {"coolant table", 7, 0, 32, plain(&C::GetCoolantTemperatureTable), temperature, false},
        {"air table", 7, 2, 32, plain(&C::GetAirTemperatureTable), temperature, false},
        {"advance corrections", 7, 4, 48, plain(&C::GetAdvanceCorrections), cat({rep(32, 0), Bytes{129, 10}}),
         false},
        {"afr learning keeps bits 4-7", 7, 7, 16, plain(&C::GetAfrLearning), {S & 0xF0, 25, 12, 10, 50}, false},
        {"powershift reductions from VCNF2 46-47", 7, 8, 32, plain(&C::GetPowerShiftReductions),
         cat({rep(7, 20), rep(7, 10), rep(7, 30)}), false},
        {"custom map", 7, 10, 16, plain(&C::GetCustomMapSensor), {0, 0, 0, 0, 0x94, 0x11, 0xA6, 0x0E}, false},
        {"injector trims", 7, 11, 16, plain(&C::GetInjectorTrims), rep(12, 0), false},
        {"power outputs", 7, 12, 16, plain(&C::GetPowerOutputs), {26, 25, 25, 25}, false},
        {"after start keeps 17-30", 7, 13, 32, plain(&C::GetAfterStartConfig), cat({rep(17, 0), rep(14, S)}), false},
        {"configuration name", 12, 0, 128, plain(&C::GetConfigurationNameRecord), rep(100, 0), false},
        {"extra inputs force the function codes", 12, 12, 16,
         [](C& c, uint8_t* p) {
             // With the row invalid the low four bits of the two words are forced to 3 and 1,
             // while the other bits are still taken from storage. A stored 0x5A thus reads as 0x53
             // for input 7 and 0x51 for input 8.
             uint16_t a = c.GetGeneralInput(6), b = c.GetGeneralInput(7);
             std::memcpy(p, &a, 2);
             std::memcpy(p + 2, &b, 2);
             return false;
         },
         {(S & 0xF0) | 3, S, (S & 0xF0) | 1, S}, false},
        {"cylinder offsets", 12, 13, 16, plain(&C::GetCylinderAdvanceOffsets), rep(15, 0), false},
        {"rpm gradual", 12, 14, 16, plain(&C::GetRpmGradualIntervention), rep(6, 0), false},
        {"boost curves", 13, 0, 256, plain(&C::GetBoostCurves), rep(160, 0), false},
        {"iac", 14, 0, 96, plain(&C::GetIacConfig),
         {0,  0,  64, 1,  250, 0,  80, 100, 0,  100, 100, 0,  2,  20, 100, 0, 0,
          80, 80, 80, 71, 62,  54, 45, 36,  32, 28,  24,  20, 20, 20, 20,  20,
          70, 45, 25, 15, 10,  8,  7,  7,   6,  6,   6,   5,  5,  5,  5,   5, 0},
         false},
    };
}

TEST_F(RecordTest, BrokenCheckByteGivesDefaultsAndKeepsTheStoredBytes)
{
    for (const DefaultCase& dc : defaultCases()) {
        SCOPED_TRACE(dc.name);
        configurationResetForTests();
        Configuration c;
        // The fallback durations come from this register, as ten times the value above bit 9. Here
        // 30 would give 300, which does not fit the 8-bit duration, and the expected result is
        // 250.
        imageVcnf2[61] = 30 << 9;
        // Two fallback percentages packed in one word: 2580 is 10 * 256 + 20, giving 20 for the
        // advance limits and 10 for the fuel compensation. In the next word 6430 is 25 * 256 + 30,
        // and its low byte 30 becomes the power reduction.
        imageVcnf2[46] = 2580;
        imageVcnf2[47] = 6430;
        storeRaw(dc.slot, dc.row, rep(dc.length, S), false);
        const Bytes before = rawBytes(dc.slot, dc.row, dc.length);

        uint8_t out[256];
        // A filler that differs from both S and zero, so a byte the getter's wrapper never wrote
        // cannot pass as a default.
        std::memset(out, 0xCC, sizeof(out));
        bool valid = dc.get(c, out);
        EXPECT_EQ(Bytes(out, out + dc.expected.size()), dc.expected);
        if (dc.reportsValidity) {
            EXPECT_FALSE(valid);
        }
        // Falling back is done in the returned copy only. The damaged bytes stay in the image and
        // nothing is marked pending or modified, so just looking at a setting sends nothing.
        EXPECT_EQ(rawBytes(dc.slot, dc.row, dc.length), before);
        EXPECT_FALSE(anyMapPending());
        EXPECT_FALSE(isImageModified());
    }
}

TEST_F(RecordTest, DerivedDefaultsFollowTheRegisters)
{
    // The shift binds tighter than the or, so this is 0x19FF: 12 above bit 9 and ones below it.
    // The duration must come out as 12 * 10 = 120.
    imageVcnf2[61] = 12 << 9 | 0x1FF; // other bits do not count
    powershift_registers_t r;
    powershift_duration_config_t d;
    cfg->GetPowerShiftDurations(&r, &d);
    EXPECT_EQ(d.duration[0], 120);
    EXPECT_EQ(d.duration[6], 120);
    // The register structure hands back the raw word with all its bits, not the decoded value.
    EXPECT_EQ(r.vcnf2Word61, imageVcnf2[61]);
}

TEST_F(RecordTest, ReadRulesApplyToValidRecords)
{
    // Nitro: a check byte that does not match the timers clears the timers only.
    storeRaw(5, 7, {1, 50, 120, 15, 100, 75, 100, 9, 20, 0x00, 0, 0, 0, 0, 0, 0}, true);
    // The row's own check byte is valid here, so only the inner timer check can fail. For timers 9
    // and 20 it would have to be 29 ^ 0xAA = 0xB7, not 0.
    nitro_config_t n;
    EXPECT_FALSE(cfg->GetNitroConfig(&n)) << "not intact: writing it back changes it";
    EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(&n), reinterpret_cast<uint8_t*>(&n) + 10),
              (Bytes{1, 50, 120, 15, 100, 75, 100, 0, 0, 0}));
    // The same record with the matching inner check: the timers now come through and the record
    // counts as intact.
    storeRaw(5, 7, {1, 50, 120, 15, 100, 75, 100, 9, 20, (9 + 20) ^ 0xAA, 0, 0, 0, 0, 0, 0}, true);
    EXPECT_TRUE(cfg->GetNitroConfig(&n));
    EXPECT_EQ(n.time_to_wait_before_activation, 9);
    EXPECT_EQ(n.time_out_once_activated, 20);

    // Injection mode above 2 reads as 0, the other bits of byte 4 stay.
    storeRaw(5, 2, cat({Bytes{10, 0, 20, 0, 3 << 2 | 0x81, 7}, rep(26, 0)}), true);
    // Byte 4 is 0x8D: bit 0 is set, bits 2 to 5 hold mode 3 and bits 6 and 7 hold 2. Only the mode
    // is replaced.
    injection_advance_config_t ia;
    cfg->GetInjectionAdvance(&ia);
    EXPECT_EQ(ia.injectionMode, 0);
    EXPECT_EQ(ia.rail_1_advance_injection_time, 1);
    EXPECT_EQ(ia.reserved6, 2);
    EXPECT_EQ(ia.initial_advance_2, 20);

    // Zero filter constants read as their defaults.
    storeRaw(5, 5, {1, 2, 3, 4, 5, 0, 0, 0, 9, 10, 11, 12, 13, 14, 0, 0}, true);
    // Bytes 5 to 7 are the zero ones and read as 25, 25 and 100. The neighbours with other values
    // must be returned as stored.
    input_filter_config_t f;
    cfg->GetInputFilters(&f);
    EXPECT_EQ(f.wastegate_pressure, 25);
    EXPECT_EQ(f.exhaust_pressure, 25);
    EXPECT_EQ(f.reserved7, 100);
    EXPECT_EQ(f.map, 1);
    EXPECT_EQ(f.oil_pressure, 10);

    // A return rate of 0 reads as 10.
    storeRaw(7, 4, cat({rep(32, 3), Bytes{0xFB, 0}, rep(14, 0)}), true);
    // Byte 32 is signed, so 0xFB is -5 and stays; byte 33 is the rate and is the only one
    // replaced.
    advance_corrections_config_t a;
    cfg->GetAdvanceCorrections(&a);
    EXPECT_EQ(a.advance_return_to_nornal_angle_per_ms, 10);
    EXPECT_EQ(a.advance_at_cranking, -5);

    // An all-zero slot 13 is a valid record of zeros (the check of 255 zeros is 0).
    std::memset(rawSlot(13), 0, kMapCells);
    uint8_t buf[kMaxRecordLength];
    EXPECT_TRUE(readRecord(*cfg, records::boostCurves, buf));
    // Zeros are accepted or not depending on length. The J1850 check starts from 0xFF and inverts
    // at the end; 255 zero bytes bring the register back to its start and give 0, but the 15 zero
    // bytes of this row do not. An erased short row therefore falls back to defaults.
    std::memset(rawSlot(5) + 6 * kMapSide, 0, kMapSide);
    EXPECT_FALSE(readRecord(*cfg, records::cranking, buf));
}

// ---- the write rules ------------------------------------------------------------------

TEST_F(RecordTest, EqualWriteLeavesNothingPendingAndRefusedWriteChangesNothing)
{
    boost_config_t b;
    cfg->GetBoostControl(&b); // the defaults of an invalid row
    // Even unchanged defaults count as a change here, because storing them gives the invalid row
    // real contents and a matching check byte.
    cfg->SetBoostControl(&b);
    ASSERT_TRUE(anyMapPending());
    // The image is marked saved and the pending marks and countdown are cleared by hand, so that
    // whatever appears afterwards comes from the second write.
    markImageSaved();
    std::memset(pendingMaps, 0, sizeof(pendingMaps));
    countdownMaps[2] = 0;

    cfg->GetBoostControl(&b);
    // Writing back exactly what was read must leave no pending mark, no countdown and no
    // modification, or opening and accepting a form would send data for nothing.
    cfg->SetBoostControl(&b);
    EXPECT_FALSE(anyMapPending());
    EXPECT_EQ(countdownMaps[2], 0);
    EXPECT_FALSE(isImageModified());

    const Bytes before = rawBytes(2, 11, 16);
    // With editing refused the setter must leave the bytes and pending marks alone and raise the
    // refused flag, which the last check takes.
    editAllowedStation0 = false;
    b.pidP = 77;
    cfg->SetBoostControl(&b);
    EXPECT_EQ(rawBytes(2, 11, 16), before);
    EXPECT_FALSE(anyMapPending());
    EXPECT_TRUE(takeEditRefused());
}

TEST_F(RecordTest, PressureSetterOverInvalidRowFillsThePartnerWithItsDefaults)
{
    storeRaw(2, 13, rep(16, S), false);
    // Unit 1, range 1000, 400 and 4600. Saving this sensor rewrites the shared row with a valid
    // check byte.
    pressure_sensor_config_t oil{1, 1000, 400, 4600};
    cfg->SetOilPressureSensor(&oil);
    Bytes row = rawBytes(2, 13, 16);
    // The fuel sensor's bytes were unreadable garbage under a broken check. Keeping them would
    // make them look valid once the new check is stored, so its defaults go in instead.
    EXPECT_EQ(Bytes(row.begin(), row.begin() + 6), (Bytes{0x22, 0x03, 0xFA, 0, 0x8E, 0x12}));
    pressure_sensor_config_t back;
    EXPECT_TRUE(cfg->GetOilPressureSensor(&back));
    EXPECT_EQ(back.range, 1000);
    EXPECT_EQ(back.voltageAtFullScale, 4600);
    // The padding between the sensors and the check byte belongs to neither of them and keeps its
    // old contents.
    EXPECT_EQ(Bytes(row.begin() + 12, row.begin() + 15), rep(3, S));
}

TEST_F(RecordTest, GeneralInputSevenOverInvalidRowForcesInputEightsFunction)
{
    storeRaw(12, 12, rep(16, S), false);
    cfg->SetGeneralInput(7 - 1, 0x1234);
    EXPECT_EQ(cfg->GetGeneralInput(6), 0x1234);
    // Input 8 shares the row that has just become valid. Its stored 0x5A5A is kept except for the
    // low four bits, which are forced to 1, giving 0x5A51.
    EXPECT_EQ(cfg->GetGeneralInput(7), ((S << 8 | S) & 0xFFF0) | 1);
    // Index 2 is stored in a register, VCNF word 63, and not in the shared row. Its function is
    // the low four bits, so 0x0006 reads as 6.
    cfg->SetGeneralInput(2, 0x0006);
    EXPECT_EQ(cfg->GetVcnf(63), 6);
    // An index past the last input reads as 0 instead of reaching into other data.
    EXPECT_EQ(cfg->GetGeneralInput(8), 0);
    EXPECT_EQ(cfg->GeneralInputFunction(2), 6);
    EXPECT_TRUE(cfg->LiveInputIsAnalog(20));
    EXPECT_FALSE(cfg->LiveInputIsAnalog(17));
    EXPECT_FALSE(cfg->LiveInputIsAnalog(26));
}

TEST_F(RecordTest, VvtPropagationCopiesSharedFieldsToThePartnerOnly)
{
    vvt_config_t a{}, b{};
    a.output = 3;
    a.mode = VVT_MODE_CLOSED_LOOP_INTAKE;
    a.pwm = 20;
    a.rpm_min = 10;
    a.rpm_max = 70;
    a.input = 1;
    a.pid_p = 9;
    a.correction_limit = 30;
    cfg->SetVvtConfig(0, &a);
    // Channel 1 gets its own output, input and last byte, so the test can tell kept fields from
    // copied ones.
    b.output = 7;
    b.input = 2;
    b.reserved11 = 44;
    cfg->SetVvtConfig(1, &b);

    const Bytes before = rawBytes(5, 11, 16);
    // Propagating from channel 1 must leave this row as it is; the copy goes from channel 0 to its
    // partner, not the other way round.
    cfg->PropagateVvtConfig(1);
    EXPECT_EQ(rawBytes(5, 11, 16), before);

    // Mode, duty, speed limits and controller values are copied. Output and input stay with the
    // partner, since each channel has its own wiring, and so does the last byte.
    cfg->PropagateVvtConfig(0);
    vvt_config_t got;
    cfg->GetVvtConfig(1, &got);
    EXPECT_EQ(got.mode, VVT_MODE_CLOSED_LOOP_INTAKE);
    EXPECT_EQ(got.pwm, 20);
    EXPECT_EQ(got.rpm_max, 70);
    EXPECT_EQ(got.pid_p, 9);
    EXPECT_EQ(got.output, 7);
    EXPECT_EQ(got.input, 2);
    EXPECT_EQ(got.reserved11, 44);

    // Reset fills the structure with full defaults and zeroes the last byte, unlike reading an
    // invalid row, which keeps that byte from storage.
    cfg->ResetVvtConfig(1, &got);
    EXPECT_EQ(got.rpm_min, 15);
    EXPECT_EQ(got.reserved11, 0);
    vvt_config_t none;
    // There is no channel 4, and the getter still fills the structure with defaults, as the upper
    // speed of 60 shows.
    cfg->GetVvtConfig(4, &none);
    EXPECT_EQ(none.rpm_max, 60);
}

// ---- traction corrections and timing ------------------------------------------------

TEST_F(RecordTest, TractionCorrectionsWriteTheirDefaultsBackOnce)
{
    // These two registers supply the defaults. The first gives the bytes 0x34 and 0x12. In 0x2015
    // bits 0 to 5 are the power reduction 0x15 and bits 12 and 13 the advance mode 2.
    imageVcnf2[14] = 0x1234;
    imageVcnf2[15] = 0x2015;
    storeRaw(12, 9, rep(48, S), false);
    // A second Configuration on the same image shows whether the repair made by the first one
    // tells the others to refresh.
    Configuration other;
    other.TakeRefreshNeeded();

    traction_correction_config_t t;
    // Asking for one gear repairs the whole block, because the five gears share a single check
    // byte and can only become valid together.
    cfg->GetTractionCorrections(3, &t);
    // In the record the mode moves to bits 6 and 7 of the third byte, so that byte is 0x15 | 0x80
    // = 0x95. The last two bytes keep what was stored.
    Bytes expectedEntry{0x34, 0x12, 0x15 | 2 << 6, 0, 50, 0, S, S};
    EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(&t), reinterpret_cast<uint8_t*>(&t) + 8), expectedEntry);
    Bytes block = rawBytes(12, 9, 48);
    for (int g = 0; g < 5; ++g) {
        EXPECT_EQ(Bytes(block.begin() + 8 * g, block.begin() + 8 * g + 8), expectedEntry) << g;
    }
    EXPECT_EQ(block[47], crc8J1850(block.data(), 47));
    EXPECT_EQ(pendingMaps[slotStorageIndex(12)][9 * kMapSide], 1);
    EXPECT_TRUE(other.TakeRefreshNeeded());

    // Now valid: reading again writes nothing.
    std::memset(pendingMaps, 0, sizeof(pendingMaps));
    cfg->GetTractionCorrections(0, &t);
    EXPECT_FALSE(anyMapPending());
    EXPECT_FALSE(other.TakeRefreshNeeded());

    // A gear outside 0-4 leaves the caller's structure alone.
    t.boostReduction = 99;
    // The out-of-range getter does not touch the structure, so a caller has to initialise it first
    // if the gear may be invalid.
    cfg->GetTractionCorrections(5, &t);
    EXPECT_EQ(t.boostReduction, 99);
}

TEST_F(RecordTest, LockedStationGetsNoRefreshStormFromReadRepairs)
{
    storeRaw(12, 9, rep(48, S), false);
    imageEcnf[11] = 0x1000; // mode 1: no option matches
    // Both stations refuse edits, so neither the block in the map nor the register can be repaired
    // while the loop runs.
    editAllowedStation0 = editAllowedStation2 = false;
    Configuration other;
    other.TakeRefreshNeeded();
    const Bytes before = rawBytes(12, 9, 48);

    // Repeated reads stand for a periodic screen update. Each one finds the data still broken; if
    // it tried the write anyway it would raise the refused flag or a refresh every time.
    for (int tick = 0; tick < 3; ++tick) {
        traction_correction_config_t t;
        cfg->GetTractionCorrections(1, &t);
        EXPECT_EQ(t.boostReduction, 0);
        // The caller still gets the default values, such as 50 in this byte, even though they
        // cannot be stored.
        EXPECT_EQ(t.reserved[0], 50);
        EXPECT_EQ(cfg->EtcRpmSourceIndex(), 0);
    }
    EXPECT_FALSE(takeEditRefused());
    EXPECT_FALSE(other.TakeRefreshNeeded());
    EXPECT_EQ(rawBytes(12, 9, 48), before);
    EXPECT_EQ(imageEcnf[11], 0x1000);

    // Once station 2 accepts edits the same read repairs the register. The result is 0 both times,
    // but now the word is written and marked pending.
    editAllowedStation2 = true;
    EXPECT_EQ(cfg->EtcRpmSourceIndex(), 0);
    EXPECT_EQ(imageEcnf[11], 0);
    EXPECT_EQ(pendingEcnf[11], 1);
}

TEST_F(RecordTest, SettingGearZeroMirrorsIntoTheRegisters)
{
    imageVcnf2[15] = static_cast<int16_t>(0xC0C0); // bits outside 0-5 and 12-13 stay
    traction_correction_config_t t{};
    t.advanceLimit = -3;
    t.fuelCompensation = 7;
    t.powerReduction = 33;
    t.advanceMode = 2;
    t.boostReduction = 4;
    cfg->SetTractionCorrections(0, &t);
    // The fuel compensation 7 is the high byte and the advance limit -3, as 0xFD, the low byte.
    EXPECT_EQ(static_cast<uint16_t>(cfg->GetVcnf2(14)), 0x07FD);
    // Power reduction 33 goes to bits 0 to 5 and mode 2 to bits 12 and 13, which adds 0x2000. The
    // bits of 0xC0C0 that were set before have to survive, since other settings share this word.
    EXPECT_EQ(static_cast<uint16_t>(cfg->GetVcnf2(15)), 0xE0C0 | 33);
    traction_correction_config_t back;
    cfg->GetTractionCorrections(0, &back);
    // The registers checked above carry no boost reduction, so this value shows that the record is
    // stored along with the mirror.
    EXPECT_EQ(back.boostReduction, 4);
    EXPECT_EQ(back.advanceLimit, -3);

    traction_timing_config_t tt{};
    tt.rpmStart = 0xABC;
    tt.rpmEnd = 0x123;
    tt.accelerationTime = 0x45;
    tt.startingTime = 0x2A;
    cfg->SetTractionTiming(0, &tt);
    // The 12-bit start speed 0xABC fills the lower bits, and the lowest four bits of the end speed
    // 0x123, a 3, go on top.
    EXPECT_EQ(static_cast<uint16_t>(cfg->GetVcnf2(12)), 0x3ABC);
    // The rest of the end speed, 0x12, is the low byte and the acceleration time 0x45 the high
    // byte. The starting time lands in bits 6 to 11 of word 15, next to the correction fields.
    EXPECT_EQ(static_cast<uint16_t>(cfg->GetVcnf2(13)), 0x4512);
    EXPECT_EQ(static_cast<uint16_t>(cfg->GetVcnf2(15)) & 0x0FC0, 0x2A << 6);
    traction_timing_config_t g0, g4;
    cfg->GetTractionTiming(0, &g0);
    EXPECT_EQ(g0.rpmEnd, 0x123);
    EXPECT_EQ(g0.startingTime, 0x2A);

    // Gear 4 lives in the map record instead of the registers. It is the last of four 8-byte
    // entries, so it starts at byte 24, where the low byte 0xBC of its start speed is expected.
    cfg->SetTractionTiming(4, &tt);
    cfg->GetTractionTiming(4, &g4);
    EXPECT_EQ(g4.rpmStart, 0xABC);
    EXPECT_EQ(g4.startingTime, 0x2A);
    Bytes block = rawBytes(5, 14, 32);
    EXPECT_EQ(block[31], crc8J1850(block.data(), 31));
    EXPECT_EQ(block[24], 0xBC);

    g4.rpmStart = 5;
    // An unknown gear gives zeros here, whereas the corrections getter leaves the structure as it
    // was. The 5 set just before proves the clearing.
    cfg->GetTractionTiming(9, &g4);
    EXPECT_EQ(g4.rpmStart, 0);
    EXPECT_EQ(g4.accelerationTime, 0);
}

// ---- lock record and launch record -----------------------------------------------------

TEST_F(RecordTest, LockRecordLandsInBothStationsWithItsCheckByte)
{
    lock_datalogger_config_t l{};
    l.dataloggerRpmLimitLow = 45;
    l.settingsKey = 4711;
    l.keyMode = 2;
    l.reserved[5] = 0x77; // written like any other byte
    cfg->SetLockDataloggerConfig(&l);

    // One call stores the same 16 bytes twice: in slot 2 at row 12 and in the throttle module's
    // map at row 5.
    Bytes ecu = rawBytes(2, 12, 16);
    Bytes etc(imageEtcMap + 5 * kMapSide, imageEtcMap + 6 * kMapSide);
    EXPECT_EQ(ecu, etc);
    // The setter also completes the caller's structure with the computed check, so the structure
    // equals the stored bytes afterwards.
    EXPECT_EQ(l.crc, ecu[15]);
    EXPECT_EQ(l.crc, crc8J1850(ecu.data(), 15));
    EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(&l), reinterpret_cast<uint8_t*>(&l) + 16), ecu);
    EXPECT_EQ(pendingEtcMap[5 * kMapSide], 1);

    EXPECT_TRUE(cfg->HasSettingsKey());
    EXPECT_TRUE(cfg->SettingsKeyMatches(4711));
    EXPECT_FALSE(cfg->SettingsKeyMatches(4712));
    EXPECT_TRUE(cfg->EtcHasSettingsKey());
    EXPECT_TRUE(cfg->EtcSettingsKeyMatches(4711));
    lock_datalogger_config_t back;
    EXPECT_TRUE(cfg->GetLockDataloggerConfig(&back));
    EXPECT_EQ(back.crc, l.crc);

    // The throttle module's copy is checked on its own.
    imageEtcMap[5 * kMapSide + 15] ^= 1;
    EXPECT_FALSE(cfg->EtcHasSettingsKey());
    EXPECT_TRUE(cfg->HasSettingsKey());
    // Byte 6 is the low byte of the key. Changing one bit breaks the check, so the key counts as
    // absent and the record reads as zeros rather than offering a slightly different key.
    rawSlot(2)[12 * kMapSide + 6] ^= 1;
    EXPECT_FALSE(cfg->HasSettingsKey());
    EXPECT_FALSE(cfg->GetLockDataloggerConfig(&back));
    EXPECT_EQ(back.settingsKey, 0);
    EXPECT_EQ(back.crc, 0);
}

TEST_F(RecordTest, LaunchRecordSpansBothBanksWithCheckByteInVcnf37High)
{
    launch_config_t l{};
    l.inputControl = 2;
    l.rpmLimit = -300;
    l.advanceLimit = -8;
    l.fuelCompensation = 12;
    l.rpmCut = 650;
    l.advanceMode = 3;
    l.reserved = 1;
    l.powerReduction = 40;
    cfg->SetLaunchControl(&l);

    uint8_t bytes[8];
    // Rebuilds the record as bytes: words 20 to 22 of the second bank give bytes 0 to 5, low byte
    // first, and the low byte of VCNF 37 is byte 6.
    for (int w = 0; w < 3; ++w) {
        auto v = static_cast<uint16_t>(cfg->GetVcnf2(20 + w));
        bytes[2 * w] = static_cast<uint8_t>(v);
        bytes[2 * w + 1] = static_cast<uint8_t>(v >> 8);
    }
    auto w37 = static_cast<uint16_t>(cfg->GetVcnf(37));
    EXPECT_EQ(w37 & 0xFF, 40);
    bytes[6] = 40;
    // The check covers 7 bytes from two banks and sits in the high byte of word 37, so a change in
    // either bank must also rewrite that word.
    EXPECT_EQ(w37 >> 8, crc8J1850(bytes, 7));
    EXPECT_EQ(pendingVcnf2[20], 1);
    EXPECT_EQ(pendingVcnf[37], 1);

    launch_config_t back{};
    cfg->GetLaunchControl(&back);
    EXPECT_EQ(back.rpmLimit, -300);
    EXPECT_EQ(back.rpmCut, 650);
    EXPECT_EQ(back.advanceMode, 3);
    EXPECT_EQ(back.reserved, 1);

    // Broken check byte: power reduction reads 100, the rest as stored, signed 12 bits.
    imageVcnf2[20] = static_cast<int16_t>(0xFFF2); // -1 and input 2
    imageVcnf2[22] = 0x0800;                       // -2048
    // The low byte says 7, yet the getter must report 100, because the power reduction is the one
    // value not trusted without a matching check. Word 21 was not touched, so the advance limit is
    // still -8.
    imageVcnf[37] = static_cast<int16_t>(((w37 >> 8) ^ 0x55) << 8 | 7);
    cfg->GetLaunchControl(&back);
    EXPECT_EQ(back.inputControl, 2);
    EXPECT_EQ(back.rpmLimit, -1);
    EXPECT_EQ(back.rpmCut, -2048);
    EXPECT_EQ(back.powerReduction, 100);
    EXPECT_EQ(back.advanceLimit, -8);
}

// ---- register groups and register operations -----------------------------------------

TEST_F(RecordTest, RegisterGroupsOutOfRangeReadEmptyAndWriteNothing)
{
    supervision_config_t s{};
    s.varId = 5;
    s.loLimit = 0x123;
    s.hiLimit = 0xFFF;
    s.timeDebounceIn = 0x3FF;
    cfg->SetSupervision(2, &s);
    // A supervision takes four words, so index 2 occupies words 36 to 39. The first holds the
    // variable 5 in its low byte and the low byte 0x23 of the lower limit above it.
    EXPECT_EQ(static_cast<uint16_t>(cfg->GetVcnf2(36)), 0x2305);
    // The 10-bit entry delay starts at bit 6 of the last word, so 0x3FF becomes 0xFFC0.
    EXPECT_EQ(static_cast<uint16_t>(cfg->GetVcnf2(39)), 0xFFC0);
    supervision_config_t none{};
    none.hysteresis = 9;
    // Index 3 is past the end. The variable is cleared and both limits go to 0xFFF, but the
    // hysteresis is left as the caller had it.
    cfg->GetSupervision(3, &none);
    EXPECT_EQ(none.varId, 0);
    EXPECT_EQ(none.loLimit, 0xFFF);
    EXPECT_EQ(none.hiLimit, 0xFFF);
    EXPECT_EQ(none.hysteresis, 9);

    action_config_t a{};
    a.type = 1;
    a.target = 29;
    a.value = 1;
    a.supervisionC = 3;
    cfg->SetAction(1, &a);
    // The third supervision starts at bit 11 of the first word. In the word after it the type is
    // in the low four bits and the target above them, so 29 and 1 give 465.
    EXPECT_EQ(static_cast<uint16_t>(cfg->GetVcnf2(55)), 3 << 11);
    EXPECT_EQ(static_cast<uint16_t>(cfg->GetVcnf2(56)), 29 << 4 | 1);
    action_config_t out{};
    out.reserved = 1;
    out.operation = 5;
    out.value = 9;
    // For an unknown action the settings are cleared, while the reserved bit keeps the caller's
    // value.
    cfg->GetAction(2, &out);
    EXPECT_EQ(out.reserved, 1);
    EXPECT_EQ(out.operation, 0);
    EXPECT_EQ(out.value, 0);

    // The valid writes above left pending marks; they are removed so that the two out-of-range
    // writes can be judged alone.
    std::memset(pendingVcnf2, 0, sizeof(pendingVcnf2));
    cfg->SetSupervision(-1, &s);
    cfg->SetAction(2, &a);
    EXPECT_FALSE(anyPending(pendingVcnf2, kBank2Words));
}

TEST_F(RecordTest, EtcRpmSourceIndexFindsTheFirstMatchingOption)
{
    struct Case {
        // An int and not a 16-bit word, because the case with bits 14 and 15 set is larger than
        // int16_t can hold; it is cast when it is stored.
        int ecnf11, index;
    };
    // The source is either a code in the low seven bits, such as 127, or a cylinder count from bit
    // 7 up. The count is not the index: 8 cylinders is option 9 but 12 is option 11, as there is
    // no option for 9 or 11. Bits 14 and 15 take no part in the match.
    const Case cases[] = {
        {0, 0}, {127, 1}, {1 << 7, 2}, {8 << 7, 9}, {12 << 7, 11}, {12 << 7 | 1 << 14 | 1 << 15, 11}, {10 << 7, 10},
    };
    for (const Case& c : cases) {
        imageEcnf[11] = static_cast<int16_t>(c.ecnf11);
        EXPECT_EQ(cfg->EtcRpmSourceIndex(), c.index) << c.ecnf11;
        // A word that matches an option must be returned untouched, including the bits the match
        // ignores.
        EXPECT_EQ(static_cast<uint16_t>(imageEcnf[11]), static_cast<uint16_t>(c.ecnf11));
    }
    imageEcnf[11] = 9 << 7; // 9 cylinders is no option
    EXPECT_EQ(cfg->EtcRpmSourceIndex(), 0);
    EXPECT_EQ(imageEcnf[11], 0);

    configurationModuleInit();
    EXPECT_EQ(rpmConfigs[11].name, "12 Cilindros");
    EXPECT_EQ(rpmConfigs[1].sourceCode, 127);
}

TEST_F(RecordTest, RegisterTests)
{
    // The low four bits are the same 4 in both values; the next four, 3 here and 0 below, decide
    // whether there is a second rail.
    imageVcnf[9] = 0x0034;
    EXPECT_TRUE(cfg->HasTwoInjectorRails());
    imageVcnf[9] = 0x0004;
    EXPECT_FALSE(cfg->HasTwoInjectorRails());
    imageVcnf[53] = imageVcnf[54] = imageVcnf[55] = 0;
    EXPECT_FALSE(cfg->HasInjectionPid());
    // One non-zero word out of the three is enough, and a negative value counts too.
    imageVcnf[55] = -1;
    EXPECT_TRUE(cfg->HasInjectionPid());
    // 0x0C sets bits 2 and 3, the two learning flags. Learning also needs the injection
    // controller, which is why clearing word 55 below turns it off although this record stays the
    // same.
    storeRaw(7, 7, cat({Bytes{0x0C, 25, 12, 10, 50}, rep(11, 0)}), true);
    EXPECT_TRUE(cfg->AfrLearningActive());
    imageVcnf[55] = 0;
    EXPECT_FALSE(cfg->AfrLearningActive());

    for (int item = 0; item < 80; ++item) {
        EXPECT_EQ(Configuration::IsEcnfFileExcluded(item), (item >= 3 && item <= 10) || item == 22 || item == 23)
            << item;
    }
}

// ---- correction-curve repair -----------------------------------------------------------

TEST_F(RecordTest, RepairRewritesTheFirstBadGroupAndEveryGroupAfterIt)
{
    struct Case {
        // One bad or borderline value planted in an otherwise harmless table, with the first row
        // that has to be rewritten.
        const char* name;
        int row;
        int8_t value;
        int firstRepairedRow; // 9 = nothing
    };
    // The rows form groups starting at 0, 3, 5 and 6, and repair begins at the first row of the
    // group holding the bad value. Rows 3 and 4 are read unsigned with 240 as the highest accepted
    // value, so 241 is bad although it is -15 as int8_t. In the other rows the limits are 50 and
    // -50.
    const Case cases[] = {
        {"51 in row 1", 1, 51, 0},   {"241 in row 4", 4, static_cast<int8_t>(241), 3},
        {"-51 in row 5", 5, -51, 5}, {"-51 in row 7", 7, -51, 6},
        {"50 in row 0 is fine", 0, 50, 9}, {"240 in row 3 is fine", 3, static_cast<int8_t>(240), 9},
    };
    const int8_t row6[16] = {18, 15, 12, 10, 8, 6, 4, 3, 1, 0, -1, -2, -3, -4, -5, -6};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configurationResetForTests();
        Configuration ctx;
        // With this word at 1 it needs no repair itself, so the returned value depends on the
        // curves alone.
        imageVcnf[57] = 1;
        uint8_t* slot = rawSlot(2);
        std::memset(slot, 7, 9 * kMapSide); // a marker that every repair changes
        slot[c.row * kMapSide + 3] = static_cast<uint8_t>(c.value);

        EXPECT_EQ(ctx.RepairCorrectionCurves(), c.firstRepairedRow < 9);
        for (int r = 0; r < 9; ++r) {
            for (int col = 0; col < kMapSide; ++col) {
                int v = static_cast<int8_t>(slot[r * kMapSide + col]);
                int expected;
                // Rows before the repaired group must keep the marker; when nothing is repaired,
                // the planted value must survive too.
                if (r < c.firstRepairedRow || c.firstRepairedRow == 9)
                    expected = (r == c.row && col == 3) ? c.value : 7;
                else if (r == 3)
                    expected = 20;
                else if (r == 4)
                    expected = 80;
                else if (r == 6)
                    expected = row6[col];
                else
                    expected = 0;
                ASSERT_EQ(v, expected) << "row " << r << " col " << col;
            }
        }
        if (c.firstRepairedRow < 9) {
            // The last cell of the last row is marked as touched, so the repair reached the end
            // and went through the normal write path.
            EXPECT_TRUE(ctx.IsMapCellTouched(2, 8, 15));
        }
    }
}

TEST_F(RecordTest, RepairResetsVcnf57AboveOne)
{
    // Zero lies within the limits of all groups, so only the register can cause a repair in this
    // test.
    std::memset(rawSlot(2), 0, 9 * kMapSide);
    imageVcnf[57] = 2;
    EXPECT_TRUE(cfg->RepairCorrectionCurves());
    EXPECT_EQ(cfg->GetVcnf(57), 1);
    // A second call must find nothing left to do, so a caller can run the repair repeatedly
    // without producing new changes.
    EXPECT_FALSE(cfg->RepairCorrectionCurves());
    // Only values above 1 are reset; a negative one passes without a repair.
    imageVcnf[57] = -3;
    EXPECT_FALSE(cfg->RepairCorrectionCurves());
}

} // namespace
