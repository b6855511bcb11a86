// The simulated engine reading a calibration written word by word: each case stores a few
// literal words, bytes or cells into otherwise blank banks and maps and checks what the
// engine then runs.  Right after a reset the engine stands exactly at its idle point
// (850 RPM, 420 mbar, coolant 85 °C, air 28 °C, 13.8 V), so the values are exact.
//
// The blank unit: four cylinders on one rail of 440 cm3/min, RPM range 1 (850 RPM lies
// between its breakpoints 800 and 1000, a quarter of the way) and load type 1 for the maps
// and the valve timing (420 mbar lies between 400 and 460, a third of the way).

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "config/Image.h"
#include "protocol/Protocol.h"
#include "sim/Engine.h"

namespace {

constexpr int kAdvanceSlot = 0, kCurveSlot = 2, kFuelSlot = 3, kVe3Slot = 5, kLambdaSlot = 6, kCorrectionSlot = 7;

class CalibratedEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        b1[6] = 4;         // cylinders
        b1[7] = 440;       // injector flow
        b1[9] = 0x0004;    // four injectors on rail 1
        b1[10] = 4;        // coils
        b1[17] = 1;        // lambda probe 1
        b1[23] = 1;        // RPM range
        b1[26] = 0x1001;   // load type of the maps (bits 0-3) and of the valve timing (12-15)
        b1[70] = 2500;     // dwell, µs
        fill(kAdvanceSlot, 50);   // 10°
        fill(kFuelSlot, 60);
        fill(kLambdaSlot, 150);   // λ 1.00
        apply();
    }
    void fill(int slot, uint8_t v) { std::memset(maps[size_t(slot)].data(), v, kMapBytes); }
    uint8_t* row(int slot, int r) { return maps[size_t(slot)].data() + r * 16; }
    void setRow(int slot, int r, int8_t v) { std::memset(row(slot, r), uint8_t(v), 16); }
    // A settings record over `rows` map rows, its check byte made good.
    void storeRecord(int slot, int firstRow, int rows, std::initializer_list<std::pair<int, uint8_t>> bytes)
    {
        uint8_t* r = row(slot, firstRow);
        for (auto [at, v] : bytes)
            r[at] = v;
        r[16 * rows - 1] = crc8J1850Bits(r, size_t(16 * rows - 1));
    }
    sim::Calibration calibration() const { return sim::Calibration::of(b1, b2, maps); }
    // The engine reset to its idle point, running what the unit holds now.
    const sim::EngineState& apply()
    {
        engine.reset(now);
        engine.setSetup(sim::EngineSetup::of(b1, b2, maps));
        return engine.state();
    }
    void run(int ms)
    {
        for (int t = 0; t < ms; t += 50)
            engine.advanceTo(now += 50);
    }
    const sim::EngineState& state() const { return engine.state(); }
    void command(std::array<uint8_t, 8> c) { engine.command(kStationEngine, c.data()); }
    // The four VVT channels in the open loop of their curves over the whole speed range.
    void openLoopValveTiming()
    {
        const std::pair<int, int> records[4] = {{kCurveSlot, 14}, {kVe3Slot, 11}, {kVe3Slot, 12}, {kVe3Slot, 13}};
        for (int k = 0; k < 4; ++k)
            // output k + 1, mode 1 (bits 6-9 of the first word), 0-6000 RPM
            storeRecord(records[k].first, records[k].second, 1, {{0, uint8_t((k + 1) | 1 << 6)}, {5, 60}});
    }

    sim::Bank1 b1{};
    sim::Bank2 b2{};
    std::vector<sim::Map> maps = std::vector<sim::Map>(kEngineSlots);
    sim::Engine engine;
    int64_t now = 0;
};

TEST_F(CalibratedEngine, TheEngineStandsAtItsIdlePoint)
{
    EXPECT_EQ(state().rpm, 850);
    EXPECT_EQ(state().mapMbar, 420);
    EXPECT_EQ(state().coolantC, 85);
    EXPECT_EQ(state().airC, 28);
    EXPECT_DOUBLE_EQ(state().advanceDeg, 10.0);
    EXPECT_DOUBLE_EQ(state().dwellMs, 2.5);
}

// VCNF word 3 holds an editing mode per map; mode 3 runs the map its rows 0 and 1 stand for.
TEST_F(CalibratedEngine, OnlyTheMapInSimpleModeRunsItsCurves)
{
    // Rows 0 and 1 hold each map's curves, every other row 100.  The expansions: advance
    // row0[r] (signed) + row1[c] = 20 + 5; fuel row0[r] + row1[c] (signed) = 60 - 10;
    // lambda row0[r] = 150.
    const struct {
        int slot;
        uint8_t curve0, curve1;
    } curves[] = {{kAdvanceSlot, 20, 5}, {kFuelSlot, 60, 0xF6}, {kLambdaSlot, 150, 7}};
    for (const auto& m : curves) {
        fill(m.slot, 100);
        std::memset(row(m.slot, 0), m.curve0, 16);
        std::memset(row(m.slot, 1), m.curve1, 16);
    }
    const struct {
        const char* name;
        int16_t word3;
        double advance, fuel, lambda;  // cell (8, 8)
    } cases[] = {
        {"every map a table", 0x0000, 100, 100, 100},
        {"table mode 1", 1 << 9 | 1 << 11 | 1 << 13, 100, 100, 100},
        {"advance simple", 3 << 9, 25, 100, 100},
        {"lambda simple", 3 << 11, 100, 100, 150},
        {"fuel simple", 3 << 13, 100, 50, 100},
        {"mode 2 is no simple mode", 2 << 9 | 2 << 11 | 2 << 13, 100, 100, 100},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        b1[3] = k.word3;
        const sim::Calibration c = calibration();
        EXPECT_EQ(c.advance.cells[8 * 16 + 8], k.advance);
        EXPECT_EQ(c.fuel.cells[8 * 16 + 8], k.fuel);
        EXPECT_EQ(c.lambda.cells[8 * 16 + 8], k.lambda);
    }
}

TEST_F(CalibratedEngine, TheFuelMapIsReadInItsCalibrationMode)
{
    // Byte 4 bits 2-5 of the injection-advance record (slot 5 rows 2-3); fuel cells 60.
    const struct {
        const char* name;
        uint8_t byte4;
        double injectionMs;
    } cases[] = {
        {"mode 1: 0.05 ms a count", 1 << 2, 3.0},
        {"mode 2: 0.1 ms a count", 2 << 2, 6.0},
        {"mode 1 with the other bits of its byte set", 1 << 2 | 0xC3, 3.0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        storeRecord(kVe3Slot, 2, 2, {{4, k.byte4}});
        EXPECT_DOUBLE_EQ(apply().injectionMs, k.injectionMs);
    }
}

TEST_F(CalibratedEngine, TheClosedLoopHoldsOnlyInsideItsWindow)
{
    b1[54] = 15;   // PID integral term
    b1[56] = 150;  // limit 15.0 %
    b1[58] = 1;    // on
    // Window: VCNF 39 RPM minimum (high byte) x 100 and MAP minimum (low byte) x 100 mbar
    // absolute; VCNF2 49 the same maxima.  The engine idles at 850 RPM, 420 mbar.
    const struct {
        const char* name;
        uint16_t from, upTo;
        bool holds;
    } cases[] = {
        {"0 RPM, 0 mbar up to 6000 RPM, 2000 mbar", 0x0000, 0x3C14, true},
        {"from 1200 RPM, MAP minimum 0", 0x0C00, 0x3C14, false},
        {"from 800 RPM, 400 mbar", 0x0804, 0x3C14, true},
        {"from 500 mbar", 0x0005, 0x3C14, false},
        {"up to 800 RPM", 0x0000, 0x0814, false},
        {"up to 400 mbar", 0x0000, 0x3C04, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        b1[39] = int16_t(k.from);
        b2[49] = int16_t(k.upTo);
        apply();
        run(500);
        EXPECT_EQ(state().closedLoopHolding, k.holds);
    }
}

TEST_F(CalibratedEngine, TheClosedLoopCorrectsNoFurtherThanItsLimit)
{
    b1[54] = 15;
    b1[56] = 150;  // 15.0 %
    b1[58] = 1;
    b2[49] = 0x3C14;
    // At idle the engine breathes about 34 % volumetric efficiency; a map of 41 % (82 counts
    // of 0.5 %) is a fifth too rich.
    fill(kFuelSlot, 82);
    apply();
    run(3000);
    ASSERT_TRUE(state().closedLoopHolding);
    EXPECT_NEAR(state().correctionPercent, -15, 0.01);
    EXPECT_LT(state().lambda1, 0.99) << "the rest stays rich";
}

TEST_F(CalibratedEngine, ManifoldPressureRisesAboveTheAtmosphereOnlyWithABoostOutput)
{
    // VCNF2 40: bits 10-15 the boost output (1-based), bits 0-9 its frequency.
    const struct {
        const char* name;
        uint16_t word40;
        double fullLoadMbar;
    } cases[] = {
        {"output 32", 0x8000, 1679},
        {"no output, frequency 512 Hz", 0x0200, 979},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        b2[40] = int16_t(k.word40);
        apply();
        engine.setPedal(100);
        run(6000);
        EXPECT_NEAR(state().mapMbar, k.fullLoadMbar, 10);
    }
}

TEST_F(CalibratedEngine, EachCorrectionCurveMovesItsQuantityByItsScale)
{
    openLoopValveTiming();
    storeRecord(kVe3Slot, 2, 2, {{4, 1 << 2}});  // fuel in 0.05 ms: 3.0 ms
    apply();
    ASSERT_DOUBLE_EQ(state().injectionMs, 3.0);
    // The two points of one curve around the engine's value at +10 counts, every other
    // point 0; the engine's quantity changes by the factor or the sum given.
    enum What { Advance, Injection, Dwell };
    const struct {
        const char* name;
        int slot, row, point, rows;  // rows > 0: a checksummed record over that many rows
        What what;
        double expected;
    } cases[] = {
        {"advance over coolant 85 °C (slot 7 row 4, bytes 10-11): +2.0°", kCorrectionSlot, 4, 10, 3, Advance, 12.0},
        {"advance over air 28 °C (bytes 18-19): +2.0°", kCorrectionSlot, 4, 18, 3, Advance, 12.0},
        {"fuel over coolant 85 °C (slot 2 row 0): x 1.10", kCurveSlot, 0, 10, 0, Injection, 3.3},
        {"fuel over air 28 °C (row 1): x 1.10", kCurveSlot, 1, 2, 0, Injection, 3.3},
        {"fuel over battery 13.8 V (row 2): x 1.10", kCurveSlot, 2, 12, 0, Injection, 3.3},
        {"dwell over battery 13.8 V (row 6): +1 ms", kCurveSlot, 6, 12, 0, Dwell, 3.5},
        {"dwell over 850 RPM (row 7): +1 ms", kCurveSlot, 7, 2, 0, Dwell, 3.5},
        {"dwell over 420 mbar (row 8): +1 ms", kCurveSlot, 8, 5, 0, Dwell, 3.5},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<sim::Map> before = maps;
        row(k.slot, k.row)[k.point] = row(k.slot, k.row)[k.point + 1] = 10;
        if (k.rows > 0)
            storeRecord(k.slot, k.row, k.rows, {});
        const sim::EngineState& s = apply();
        const double got = k.what == Advance ? s.advanceDeg : k.what == Injection ? s.injectionMs : s.dwellMs;
        EXPECT_NEAR(got, k.expected, 1e-9);
        // The others keep their blank values.
        if (k.what != Advance) {
            EXPECT_DOUBLE_EQ(s.advanceDeg, 10.0);
        }
        if (k.what != Injection) {
            EXPECT_DOUBLE_EQ(s.injectionMs, 3.0);
        }
        if (k.what != Dwell) {
            EXPECT_DOUBLE_EQ(s.dwellMs, 2.5);
        }
        for (double pwm : s.vvtDutyPercent)
            EXPECT_EQ(pwm, 0) << "no curve of the valve timing moved";
        maps = before;
    }
}

TEST_F(CalibratedEngine, AValveTimingLoadCurveMovesItsOwnCamsOnly)
{
    openLoopValveTiming();
    // RPM curves (slot 2 row 15 intake, slot 5 row 9 exhaust) at 30 %.
    setRow(kCurveSlot, 15, 30);
    setRow(kVe3Slot, 9, 30);
    EXPECT_EQ(apply().vvtDutyPercent, (std::array<double, 4>{30, 30, 30, 30}));
    // The intake load curve (slot 5 row 8) +20 at the points around 420 mbar (400 and 460).
    row(kVe3Slot, 8)[5] = row(kVe3Slot, 8)[6] = 20;
    EXPECT_EQ(apply().vvtDutyPercent, (std::array<double, 4>{50, 50, 30, 30})) << "intake 1 and 2";
    row(kVe3Slot, 8)[5] = row(kVe3Slot, 8)[6] = 0;
    // The exhaust load curve (slot 5 row 10).
    row(kVe3Slot, 10)[5] = row(kVe3Slot, 10)[6] = 20;
    EXPECT_EQ(apply().vvtDutyPercent, (std::array<double, 4>{30, 30, 50, 50})) << "exhaust 1 and 2";
}

TEST_F(CalibratedEngine, MapsAndCurvesAreReadBetweenTheirPoints)
{
    // Cell (row, column) = 10 x column + row.
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            row(kAdvanceSlot, r)[c] = uint8_t(10 * c + r);
    // Fuel over coolant: point i holds i.
    for (int i = 0; i < 16; ++i)
        row(kCurveSlot, 0)[i] = uint8_t(i);
    const sim::Calibration c = calibration();
    // RPM range 1: 800, 1000 are columns 2 and 3; load type 1: 400, 460 rows 5 and 6.
    const struct {
        const char* name;
        double rpm, mbar, counts;
    } cells[] = {
        {"on a cell", 800, 400, 25},
        {"column fraction 0.5, row fraction 0.25", 900, 415, 30.25},
        {"below both axes: cell (0, 0)", 100, 0, 0},
        {"beyond both axes: cell (15, 15)", 20000, 3000, 165},
    };
    for (const auto& k : cells)
        EXPECT_DOUBLE_EQ(c.advance.at(k.rpm, k.mbar), k.counts) << k.name;
    const struct {
        const char* name;
        double celsius, percent;
    } points[] = {
        {"on point 9 (80 °C)", 80, 9},
        {"between 75 and 80 °C", 77, 8.4},
        {"below point 0 (0 °C)", -40, 0},
        {"beyond point 15 (120 °C)", 130, 15},
    };
    for (const auto& k : points)
        EXPECT_DOUBLE_EQ(c.fuelCoolant.at(k.celsius), k.percent) << k.name;
    // The engine at 850 RPM, 420 mbar: column 2.25, row 5 1/3.
    EXPECT_NEAR(apply().advanceDeg, (22.5 + 5 + 1.0 / 3) * 0.2, 1e-9);
}

TEST_F(CalibratedEngine, AnUnknownRpmRangeTakesRange5sBreakpoints)
{
    constexpr maplayout::Breakpoints range5{500,  750,  1000, 1300, 1650, 2000, 2500,  3000,
                                            3500, 4000, 5000, 6000, 7500, 9000, 10500, 12000};
    constexpr maplayout::Breakpoints range1{400,  600,  800,  1000, 1250, 1500, 1750, 2000,
                                            2250, 2500, 2750, 3000, 3500, 4000, 4500, 5000};
    const struct {
        int16_t range;
        maplayout::Breakpoints rpm;
    } cases[] = {{1, range1}, {5, range5}, {6, range5}, {9, range5}, {-1, range5}};
    for (const auto& k : cases) {
        b1[23] = k.range;
        const sim::Calibration c = calibration();
        EXPECT_EQ(c.advance.rpm, k.rpm) << k.range;
        EXPECT_EQ(c.fuel.rpm, k.rpm) << k.range;
        EXPECT_EQ(c.dwellRpm.x[15], k.rpm[15]) << k.range;
    }
}

TEST_F(CalibratedEngine, TheBoostOutputTestRunsWithTheEngineRunning)
{
    // Output test: mask bit 4 (boost) for 1000 ms.
    command({NFH_OUTPUT_TEST, 1 << 4, 0xE8, 0x03, 0, 0, 0, 0});
    ASSERT_TRUE(state().running);
    EXPECT_TRUE(state().testing(sim::kTestBoost));
    run(1100);
    EXPECT_FALSE(state().testing(sim::kTestBoost));
    // The fuel pump's test waits for the engine to stop.
    command({NFH_OUTPUT_TEST, 1 << 1, 0xE8, 0x03, 0, 0, 0, 0});
    EXPECT_FALSE(state().testing(sim::kTestFuelPump));
}

TEST_F(CalibratedEngine, AFixedAdvanceHoldsOnlyAbove1500Rpm)
{
    command({NFH_FIXED_ADVANCE, 20, 0, 0, 0, 0, 0, 0});
    run(2000);
    ASSERT_LT(state().rpm, 900);
    EXPECT_DOUBLE_EQ(state().advanceDeg, 10.0) << "idling: the map's advance";
    engine.setPedal(30);
    run(4000);
    ASSERT_GT(state().rpm, 1600);
    EXPECT_DOUBLE_EQ(state().advanceDeg, 20.0);
    command({NFH_FIXED_ADVANCE, 0xF6, 0, 0, 0, 0, 0, 0});  // -10°
    EXPECT_DOUBLE_EQ(state().advanceDeg, -10.0);
    command({NFH_FIXED_ADVANCE, kFixedAdvanceRelease, 0, 0, 0, 0, 0, 0});
    EXPECT_DOUBLE_EQ(state().advanceDeg, 10.0);
    engine.setPedal(0);
    command({NFH_FIXED_ADVANCE, 20, 0, 0, 0, 0, 0, 0});
    run(8000);
    ASSERT_LT(state().rpm, 900);
    EXPECT_DOUBLE_EQ(state().advanceDeg, 10.0) << "back at idle";
}

} // namespace
