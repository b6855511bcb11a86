/*
 * Checks how values are placed on breakpoint axes, how a 16 by 16 map folds into two curves and
 * back, and when a datalog sample counts as empty. A position is an index plus a fraction in
 * 256ths; axisPosition packs both into one word, and interpolateAtPosition uses the fraction to
 * blend two values. The map tests write cells through a Configuration, collapse or expand the slot
 * in place, and read the cells back.
 */
#include <cmath>
#include <limits>

#include "ConfigFixture.h"
#include "config/Register.h"

namespace {

map_axes_t axesFor(int range, int type)
{
    map_axes_t a{};
    initRpmAxis(a, range);
    initLoadAxis(a, type);
    return a;
}

} // namespace

TEST(Axes, LivePositionOnMapAxes)
{
    // The fraction is truncated 256ths of the step to the next breakpoint: 2100 is 100 above 2000,
    // and 64 means a quarter of a 400 step. Outside the axis the position is held at the nearer
    // end with fraction 0, whereas axisPosition extrapolates below the first breakpoint.
    struct Row {
        const char* name;
        int range;
        bool live;
        int16_t rpm;
        int16_t index, fraction;
    } rows[] = {
        {"between breakpoints", 3, true, 2100, 5, 64},
        {"on a breakpoint", 3, true, 2000, 5, 0},
        {"on the first breakpoint", 3, true, 500, 0, 0},
        {"on the last breakpoint", 3, true, 8000, 15, 0},
        {"above the last", 3, true, 9999, 15, 0},
        {"below the first", 3, true, 100, 0, 0},
        {"extreme negative", 3, true, -32768, 0, 0},
        {"extreme positive", 5, true, 32767, 15, 0},
        {"no live value", 3, false, 0, 0, 0},
        {"just below a breakpoint", 0, true, 379, 0, 252},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        map_axes_t a = axesFor(r.range, 1);
        // 77 is no expected result, so a row fails if the update leaves either field unwritten;
        // the null pointer row must still give 0 and 0.
        a.rpmIndex = a.rpmFraction = 77;
        int16_t live = r.rpm;
        a.liveRpm = r.live ? &live : nullptr;
        updateRpmAxisPosition(a);
        EXPECT_EQ(a.rpmIndex, r.index);
        EXPECT_EQ(a.rpmFraction, r.fraction);
    }

    // The load axis works the same way on its own breakpoints.
    map_axes_t a = axesFor(3, 4);
    int16_t load = 1125; // halfway between 1000 and 1250 mbar
    a.liveLoad = &load;
    updateLoadAxisPosition(a);
    // (1125 - 1000) * 256 / 250 = 128, counted from the 1000 mbar breakpoint at index 3.
    EXPECT_EQ(a.loadIndex, 3);
    EXPECT_EQ(a.loadFraction, 128);
}

TEST(Axes, AxisTables)
{
    map_axes_t a = axesFor(3, 0);
    EXPECT_EQ(a.rpmRange, 3);
    EXPECT_EQ(a.rpmFullScale, 9000);
    EXPECT_EQ(a.rpmDivisions, 9);
    EXPECT_EQ(a.rpmSecondDivisions, 5);
    EXPECT_EQ(a.rpmTop, 8000);
    EXPECT_EQ(a.rpmAxisValues[15], 8000.0);
    EXPECT_EQ(a.loadBreakpoints[15], 950);
    EXPECT_DOUBLE_EQ(a.loadAxisValues[15], 95.0); // percent
    EXPECT_EQ(a.loadFullScale, 1000);

    // An unknown RPM range is kept as given and charts range 5.
    a = axesFor(9, 5);
    EXPECT_EQ(a.rpmRange, 9);
    EXPECT_EQ(a.rpmBreakpoints[15], 12000);
    EXPECT_EQ(a.rpmFullScale, 13000);
    EXPECT_DOUBLE_EQ(a.loadAxisValues[15], 5.0); // bar

    // Types 12 and -1 are reported as type 1, yet get full scale 1000 and 10 divisions where a
    // requested type 1 gets 1100 and 11. Turning unknown types into 1 before the lookup would
    // break these two rows.
    struct Row {
        int type, expectType;
        int16_t first, last, fullScale;
        int divisions;
        double lastValue;
    } rows[] = {
        {2, 2, 125, 2000, 2250, 9, 2.0},   {3, 3, 125, 2000, 2250, 9, 2.0}, {4, 4, 250, 4000, 4500, 9, 4.0},
        {6, 6, 250, 1000, 1100, 11, 1.0},  {8, 8, 5, 820, 1000, 10, 82.0},  {9, 9, 200, 3000, 3500, 7, 3.0},
        {12, 1, 100, 1000, 1000, 10, 1.0}, {-1, 1, 100, 1000, 1000, 10, 1.0}, {1, 1, 100, 1000, 1100, 11, 1.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        initLoadAxis(a, r.type);
        EXPECT_EQ(a.loadType, r.expectType);
        EXPECT_EQ(a.loadBreakpoints[0], r.first);
        EXPECT_EQ(a.loadBreakpoints[15], r.last);
        EXPECT_EQ(a.loadFullScale, r.fullScale);
        EXPECT_EQ(a.loadDivisions, r.divisions);
        EXPECT_DOUBLE_EQ(a.loadAxisValues[15], r.lastValue);
    }
}

TEST(Axes, AxisPositionPacksIndexAndSignedFraction)
{
    const int16_t p[4] = {100, 200, 400, 800};
    const int16_t flat[3] = {100, 100, 300};
    const int16_t falling[3] = {300, 100, 50};
    const int16_t high[2] = {32766, 32767};
    // Inside a step the fraction is (v - p[i]) * 256 / (p[i+1] - p[i]): 300 gives 100 * 256 / 200
    // = 128, and 50 gives -50 * 256 / 100 = -128. For -32768 on the axis 32766, 32767 the quotient
    // is far below the int16 range and is held at -32768. A step of zero or less gives fraction 0.
    // On repeated breakpoints the last equal one is chosen, so 100 on 100, 100, 300 gives index 1.
    struct Row {
        const char* name;
        int16_t v;
        const int16_t* axis;
        int n;
        int16_t index, fraction;
    } rows[] = {
        {"inside", 300, p, 4, 1, 128},
        {"on a breakpoint", 400, p, 4, 2, 0},
        {"at the last", 800, p, 4, 3, 0},
        {"above the last", 30000, p, 4, 3, 0},
        {"below the first extrapolates", 50, p, 4, 0, -128},
        {"extreme negative saturates", -32768, high, 2, 0, -32768},
        {"equal breakpoints give fraction 0", 50, flat, 3, 0, 0},
        {"a value on repeated breakpoints", 100, flat, 3, 1, 0},
        {"falling breakpoints give fraction 0", 80, falling, 3, 0, 0},
        {"a single breakpoint", 50, p, 1, 0, 0},
        {"no breakpoints", 50, nullptr, 4, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int32_t pos = axisPosition(r.v, r.axis, r.n);
        EXPECT_EQ(axisPositionIndex(pos), r.index);
        EXPECT_EQ(axisPositionFraction(pos), r.fraction);
    }
    // The index sits in the low 16 bits and the fraction in the high 16: 0x0080 is 128.
    EXPECT_EQ(axisPosition(300, p, 4), static_cast<int32_t>(0x00800001));
}

TEST(Axes, InterpolationTruncatesTowardZero)
{
    // The whole sum is truncated, not just the added part: 20 - 10/256 = 19.96 gives 19, and -20 +
    // 10/256 = -19.96 gives -19. In the last row the difference is 65535, so it has to be formed
    // in more than 16 bits: -32768 + 65535 * 255 / 256 = 32511.004, cut to 32511.
    struct Row {
        int16_t y0, y1, fraction;
        int expect;
    } rows[] = {
        {10, 20, 128, 15}, {20, 10, 1, 19},    {-10, -20, 128, -15}, {0, -10, 1, 0},
        {-20, -10, 1, -19}, {10, 20, -128, 5}, {10, 20, 0, 10},      {-32768, 32767, 255, 32511},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.y0 << " " << r.y1 << " " << r.fraction);
        EXPECT_EQ(interpolateAtPosition(packInt16Pair(3, r.fraction), packInt16Pair(r.y0, r.y1)), r.expect);
    }
    EXPECT_DOUBLE_EQ(interpolate256(20, 10, 1), 20 - 10 / 256.0);
}

class SimpleMapTest : public ConfigTest {
protected:
    // The result of f is cut to one byte, so signed offsets are passed as bytes, such as 0xF0 for
    // -16.
    void fill(Configuration& c, int slot, int (*f)(int r, int col))
    {
        for (int r = 0; r < 16; ++r)
            for (int col = 0; col < 16; ++col)
                c.SetMapCell(slot, r, col, static_cast<uint8_t>(f(r, col)));
    }
    void expectMap(Configuration& c, int slot, int (*f)(int r, int col))
    {
        for (int r = 0; r < 16; ++r)
            for (int col = 0; col < 16; ++col)
                ASSERT_EQ(c.GetMapCell(slot, r, col), f(r, col)) << r << "," << col;
    }
};

TEST_F(SimpleMapTest, RoundTripsOfTheThreeKinds)
{
    // After collapsing, entry i of row 0 belongs to map row i and entry i of row 1 to map column
    // i. For 60 + 5r + 2c the fuel kind keeps column 0 (60, 65, ...) in row 0 and the offsets from
    // it (0, 2, ...) in row 1; the advance kind keeps its offsets in row 0 and the curve in row 1.
    struct Row {
        const char* name;
        int slot, kind;
        int (*map)(int r, int c);
        int (*row0)(int i);
        int (*row1)(int i);
    } rows[] = {
        {"flat fuel map", 3, kSimpleMapFuel, [](int, int) { return 100; }, [](int) { return 100; },
         [](int) { return 0; }},
        {"fuel: row curve plus column offsets", 4, kSimpleMapFuel, [](int r, int c) { return 60 + 5 * r + 2 * c; },
         [](int i) { return 60 + 5 * i; }, [](int i) { return 2 * i; }},
        {"advance: row offsets plus column curve", 0, kSimpleMapAdvance,
         [](int r, int c) { return 10 + r + 7 * c; }, [](int i) { return i; }, [](int i) { return 10 + 7 * i; }},
        {"air-fuel ratio: one value per row", 6, kSimpleMapAfr, [](int r, int) { return 120 + 3 * r; },
         [](int i) { return 120 + 3 * i; }, [](int) { return 0; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        configurationResetForTests();
        Configuration c;
        fill(c, r.slot, r.map);
        EXPECT_TRUE(c.SimpleMapHoldsExactly(r.slot, r.kind));
        c.CollapseToSimpleMap(r.slot, r.kind);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(c.GetMapCell(r.slot, 0, i), r.row0(i)) << i;
            EXPECT_EQ(c.GetMapCell(r.slot, 1, i), r.row1(i)) << i;
        }
        for (int row = 2; row < 16; ++row)
            EXPECT_EQ(c.GetMapCell(r.slot, row, 5), 0);
        // Collapsing overwrote the slot, so the full table has to come back from the two curves
        // alone.
        c.ExpandSimpleMap(r.slot, r.kind);
        expectMap(c, r.slot, r.map);
    }
}

TEST_F(SimpleMapTest, WhetherTheCurvesHoldATableExactly)
{
    // The last row's 200 is 180 above the lowest row's 20, past the 125 an offset can hold, so
    // that table is not exact although it has the shape of a plain sum.
    struct Row {
        const char* name;
        int slot, kind;
        int (*map)(int r, int c);
        bool exact;
    } rows[] = {
        {"advance: row offsets plus column curve", 0, kSimpleMapAdvance, [](int r, int c) { return 10 + r + 7 * c; },
         true},
        {"advance: one cell above the sum", 0, kSimpleMapAdvance,
         [](int r, int c) { return 10 + r + 7 * c + (r == 4 && c == 9); }, false},
        {"advance: a row more than 125 above the lowest", 0, kSimpleMapAdvance,
         [](int r, int) { return r == 15 ? 200 : 20; }, false},
        {"fuel: flat", 3, kSimpleMapFuel, [](int, int) { return 100; }, true},
        {"fuel: a dip in one cell", 4, kSimpleMapFuel, [](int r, int c) { return r == 2 && c == 2 ? 90 : 100; }, false},
        {"air-fuel ratio: one value per row", 6, kSimpleMapAfr, [](int r, int) { return 120 + 3 * r; }, true},
        {"air-fuel ratio: a row that varies", 6, kSimpleMapAfr, [](int, int c) { return 120 + c; }, false},
        {"a slot with no simple mode", 10, kSimpleMapFuel, [](int, int) { return 0; }, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        configurationResetForTests();
        Configuration c;
        fill(c, r.slot, r.map);
        EXPECT_EQ(c.SimpleMapHoldsExactly(r.slot, r.kind), r.exact);
        expectMap(c, r.slot, r.map); // asking changes nothing
    }
    Configuration c;
    EXPECT_FALSE(c.SimpleMapHoldsExactly(0, 3)) << "no such kind";
}

TEST_F(SimpleMapTest, LimitsAndMeans)
{
    Configuration c;
    // Air-fuel ratio rows collapse to their truncated mean.
    fill(c, 7, [](int r, int col) { return r == 0 ? (col < 8 ? 100 : 101) : 50; });
    // Row 0 sums to 8 * 100 + 8 * 101 = 1608, and 1608 / 16 = 100.5 becomes 100. Entry 1 of the
    // new row 0 is the mean of the old row 1.
    c.CollapseToSimpleMap(7, kSimpleMapAfr);
    EXPECT_EQ(c.GetMapCell(7, 0, 0), 100);
    EXPECT_EQ(c.GetMapCell(7, 0, 1), 50);

    // Offsets are kept to 125 and sums to 0-250 (the fuel offset row is signed).
    fill(c, 5, [](int, int col) { return col == 0 ? 0 : 200; });
    c.CollapseToSimpleMap(5, kSimpleMapFuel);
    EXPECT_EQ(c.GetMapCell(5, 1, 3), 125);
    // This fill writes curves that are already collapsed, not a full table: row 0 is the row curve
    // and row 1 the column offsets, where 0x80 is -128.
    fill(c, 5, [](int r, int col) { return r == 0 ? (col == 0 ? 240 : 10) : (r == 1 ? (col == 0 ? 0x80 : 20) : 0); });
    c.ExpandSimpleMap(5, kSimpleMapFuel);
    EXPECT_EQ(c.GetMapCell(5, 0, 0), 112);  // 240 - 128
    EXPECT_EQ(c.GetMapCell(5, 0, 1), 250);  // 240 + 20 limited
    EXPECT_EQ(c.GetMapCell(5, 1, 0), 0);    // 10 - 128 limited
    // For the advance kind row 0 is the signed one: 0xF0 is -16, so the last column gives 45 - 16
    // = 29.
    fill(c, 1, [](int r, int col) { return r == 0 ? (col == 0 ? 0xF0 : 0) : (r == 1 ? 30 + col : 0); });
    c.ExpandSimpleMap(1, kSimpleMapAdvance);
    EXPECT_EQ(c.GetMapCell(1, 0, 0), 14);   // -16 + 30
    EXPECT_EQ(c.GetMapCell(1, 0, 15), 29);
    EXPECT_EQ(c.GetMapCell(1, 2, 0), 30);   // row curve 0 there

    // Slots outside 0-8 are left alone.
    uint8_t before = c.GetMapCell(10, 0, 0);
    c.CollapseToSimpleMap(10, kSimpleMapFuel);
    c.ExpandSimpleMap(12, kSimpleMapAfr);
    EXPECT_EQ(c.GetMapCell(10, 0, 0), before);
    EXPECT_FALSE(c.IsMapCellTouched(12, 3, 3));
}

TEST(DatalogSample, EmptySample)
{
    vk::register_t r = emptyRegister();
    EXPECT_EQ(r.type, -1);
    EXPECT_EQ(r.timeStamp, 0);
    EXPECT_EQ(r.seconds, 0.0);
    EXPECT_TRUE(registerIsEmpty(r));

    // Only the channels count; a negative zero is zero, a NaN is not.
    r.type = 3;
    r.timeStamp = 12345;
    r.seconds = 9.5;
    r.channel[63] = -0.0;
    EXPECT_TRUE(registerIsEmpty(r));
    r.channel[40] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(registerIsEmpty(r));
    r.channel[40] = 0.0;
    // No tolerance applies: a channel that differs from zero makes the sample non-empty, however
    // small it is.
    r.channel[0] = 1e-300;
    EXPECT_FALSE(registerIsEmpty(r));
}
