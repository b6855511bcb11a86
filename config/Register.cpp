/*
 * Places live readings on the 16-point map axes, interpolates in 1/256 steps, and converts map
 * slots between a full table and two curves. The init functions must run before the update
 * functions, since they set the breakpoint pointers the update functions search. Those pointers
 * lead into compile-time tables that last as long as the program. axisPosition runs a similar
 * search on a caller's breakpoints and packs the result for interpolateAtPosition. The
 * Configuration members read a slot into a local grid and convert it there, and the two converting
 * members then write it back.
 */
#include "config/Register.h"

#include <algorithm>
#include <array>
#include <climits>

#include "config/Configuration.h"
#include "protocol/MapLayout.h"

// ---- datalog samples

vk::register_t emptyRegister()
{
    vk::register_t r{};
    r.type = -1;
    r.timeStamp = 0;
    for (double& c : r.channel)
        c = 0.0;
    r.seconds = 0.0;
    return r;
}

// Looks at the channels alone: a sample with a type or time set but 64 zero channels still counts
// as empty. A NaN channel compares unequal to 0 and so makes the sample non-empty.
bool registerIsEmpty(const vk::register_t& sample)
{
    for (double c : sample.channel)
        if (!(c == 0.0))
            return false;
    return true;
}

// ---- axis tables

namespace {

using Points = std::array<int16_t, kAxisPoints>;
using Values = std::array<double, kAxisPoints>;

constexpr Values scaled(const Points& p, double divisor)
{
    Values v{};
    for (int i = 0; i < kAxisPoints; ++i)
        v[i] = p[i] / divisor;
    return v;
}

struct RpmAxis {
    Points breakpoints;
    Values values;
    int16_t fullScale;
    int32_t divisions;
    int32_t secondDivisions;
    int32_t top;
};

constexpr RpmAxis rpmAxis(int range, int16_t fullScale, int divisions, int second, int top)
{
    const Points& p = maplayout::kRpm[range];
    return {p, scaled(p, 1.0), fullScale, divisions, second, top};
}

// Each full scale divides evenly by its divisions, for example 3250 / 13 = 250 RPM a step and
// 13000 / 13 = 1000.
constexpr RpmAxis kRpmAxes[6] = {
    rpmAxis(0, 3250, 13, 4, 3000),  rpmAxis(1, 5500, 11, 6, 5000),   rpmAxis(2, 6500, 13, 7, 6000),
    rpmAxis(3, 9000, 9, 5, 8000),   rpmAxis(4, 11000, 11, 6, 10000), rpmAxis(5, 13000, 13, 7, 12000),
};

struct LoadAxis {
    Points breakpoints;
    Values values;
    int16_t fullScale;
    int32_t divisions;
};

// Pressure axes chart in bar, the two throttle axes (types 0 and 8) in percent.
constexpr LoadAxis loadAxis(int type, int16_t fullScale, int divisions)
{
    const Points& p = maplayout::kLoad[type];
    return {p, scaled(p, maplayout::throttleLoad(type) ? 10.0 : 1000.0), fullScale, divisions};
}

constexpr LoadAxis kLoadAxes[10] = {
    loadAxis(0, 1000, 10), loadAxis(1, 1100, 11), loadAxis(2, 2250, 9), loadAxis(3, 2250, 9),
    loadAxis(4, 4500, 9),  loadAxis(5, 5500, 11), loadAxis(6, 1100, 11), loadAxis(7, 1100, 11),
    loadAxis(8, 1000, 10), loadAxis(9, 3500, 7),
};

// Stops the build if the last breakpoints in the layout table change, since the full scales above
// are typed by hand to lie beyond them: 2250 over 2000, 4500 over 4000, 1100 over 1000.
static_assert(kLoadAxes[2].breakpoints[15] == 2000 && kLoadAxes[4].breakpoints[15] == 4000 &&
              kLoadAxes[6].breakpoints[15] == 1000);

// Index and fraction of v between breakpoints i and i + 1.  A breakpoint that does not
// rise above the one before gives fraction 0, and the fraction is kept to 16 bits.
int16_t fractionBetween(int v, int lo, int hi)
{
    int divisor = hi - lo;
    // Also prevents a division by zero when the first two breakpoints are equal and v lies below
    // them.
    if (divisor <= 0)
        return 0;
    // 2250 between 2000 and 2500 gives 250 * 256 / 500 = 128, halfway. The result is negative when
    // v is below lo, which only axisPosition lets through; the clamp is for such values far below
    // a narrow first interval.
    int f = (v - lo) * 256 / divisor;
    return static_cast<int16_t>(std::clamp(f, static_cast<int>(INT16_MIN), static_cast<int>(INT16_MAX)));
}

// A missing pointer or a value below the first breakpoint gives index 0, fraction 0. At or beyond
// the last breakpoint the index is 15 with fraction 0, and there is no next breakpoint to read.
void placeOnAxis(const int16_t* live, const int16_t* p, int16_t& index, int16_t& fraction)
{
    index = 0;
    fraction = 0;
    if (!live || !p || *live < p[0])
        return;
    int v = *live;
    for (int i = 0; i < kAxisPoints - 1; ++i) {
        if (v < p[i + 1]) {
            index = static_cast<int16_t>(i);
            fraction = fractionBetween(v, p[i], p[i + 1]);
            return;
        }
    }
    index = kAxisPoints - 1;
}

} // namespace

void initRpmAxis(map_axes_t& axes, int range)
{
    const RpmAxis& a = kRpmAxes[range >= 0 && range <= 5 ? range : 5];
    // Keeps the number as given even when range 5's values stand in for it, whereas initLoadAxis
    // stores the substituted type.
    axes.rpmRange = range;
    axes.rpmBreakpoints = a.breakpoints.data();
    axes.rpmAxisValues = a.values.data();
    axes.rpmFullScale = a.fullScale;
    axes.rpmDivisions = a.divisions;
    axes.rpmSecondDivisions = a.secondDivisions;
    axes.rpmTop = a.top;
}

void initLoadAxis(map_axes_t& axes, int type)
{
    bool known = type >= 0 && type <= 9;
    const LoadAxis& a = kLoadAxes[known ? type : 1];
    axes.loadType = known ? type : 1;
    axes.loadBreakpoints = a.breakpoints.data();
    axes.loadAxisValues = a.values.data();
    // An unknown type takes the breakpoints of type 1 but its own chart scale, 1000 in 10
    // divisions instead of 1100 in 11.
    axes.loadFullScale = known ? a.fullScale : 1000;
    axes.loadDivisions = known ? a.divisions : 10;
}

void updateRpmAxisPosition(map_axes_t& axes)
{
    placeOnAxis(axes.liveRpm, axes.rpmBreakpoints, axes.rpmIndex, axes.rpmFraction);
}

void updateLoadAxisPosition(map_axes_t& axes)
{
    placeOnAxis(axes.liveLoad, axes.loadBreakpoints, axes.loadIndex, axes.loadFraction);
}

// Unlike placeOnAxis, a value below the first breakpoint keeps a negative fraction, so
// interpolation extends the first segment downwards. With breakpoints 500 and 1000, value 250
// gives index 0 and fraction -128.
int32_t axisPosition(int16_t value, const int16_t* p, int count)
{
    if (!p || count < 2)
        return 0;
    int v = value;
    for (int i = 0; i < count - 1; ++i)
        if (v < p[i + 1])
            return packInt16Pair(static_cast<int16_t>(i), fractionBetween(v, p[i], p[i + 1]));
    // Index of the last breakpoint; axes are at most 16-bit indexed.
    return packInt16Pair(static_cast<int16_t>(std::min(count - 1, static_cast<int>(INT16_MAX))), 0);
}

double interpolate256(double y0, double y1, double fraction) { return y0 + (y1 - y0) * fraction / 256.0; }

// Uses only the fraction of `position`; the caller picks the two neighbouring values by its index
// and packs them into `pair`. Values 10 and 13 at fraction 128 give 11.5, returned as 11.
int interpolateAtPosition(int32_t position, int32_t pair)
{
    double y = interpolate256(axisPositionIndex(pair), axisPositionFraction(pair), axisPositionFraction(position));
    return static_cast<int>(y); // truncates toward zero
}

// ---- simple-mode maps

namespace {

constexpr int kSimpleMax = maplayout::kSimpleMax;
constexpr int kSimpleOffsetMax = 125;

bool simpleSlot(int slot) { return slot >= 0 && slot <= 8; }

using SimpleGrid = uint8_t[kMapSide][kMapSide];

bool simpleKind(int kind) { return kind >= kSimpleMapAdvance && kind <= kSimpleMapAfr; }

// The full table the two curves in rows 0 and 1 of `in` stand for.
void expandSimple(const SimpleGrid& in, int kind, SimpleGrid& out)
{
    for (int r = 0; r < kMapSide; ++r)
        for (int c = 0; c < kMapSide; ++c)
            out[r][c] = maplayout::simpleCell(&in[0][0], kind, r, c);
}

// The simple-mode layout built from the full table `in`.
void collapseSimple(const SimpleGrid& in, int kind, SimpleGrid& out)
{
    int rowMin[kMapSide], colMin[kMapSide], rowSum[kMapSide] = {};
    std::fill(std::begin(rowMin), std::end(rowMin), 255);
    std::fill(std::begin(colMin), std::end(colMin), 255);
    int allMin = 255;
    for (int r = 0; r < kMapSide; ++r)
        for (int c = 0; c < kMapSide; ++c) {
            const int v = in[r][c];
            rowMin[r] = std::min(rowMin[r], v);
            colMin[c] = std::min(colMin[c], v);
            rowSum[r] += v;
            allMin = std::min(allMin, v);
        }
    // Rows 2 to 15 stay 0 in the collapsed layout, as does row 1 for the AFR kind, which has a
    // single curve.
    for (auto& row : out)
        std::fill(std::begin(row), std::end(row), uint8_t(0));
    for (int i = 0; i < kMapSide; ++i) {
        switch (kind) {
        case kSimpleMapAfr:
            // The row mean, rounded down: fifteen cells of 140 and one of 141 sum to 2241 and give
            // 140. The largest sum, 4080, gives 255 and still fits a byte.
            out[0][i] = static_cast<uint8_t>(rowSum[i] / kMapSide);
            break;
        case kSimpleMapFuel:
            out[0][i] = static_cast<uint8_t>(std::min(rowMin[i], kSimpleMax));
            // Subtracting the table minimum keeps the shared base out of the second curve, and
            // cannot go negative. For cells 60 + 2r + c, row 3 stores 66 and column 4 stores 64 -
            // 60 = 4, before the caps.
            out[1][i] = static_cast<uint8_t>(std::min(colMin[i] - allMin, kSimpleOffsetMax));
            break;
        // The advance kind, as callers have already checked `kind`. The roles are swapped: columns
        // carry the base level in row 1 and rows the offset in row 0.
        default:
            out[1][i] = static_cast<uint8_t>(std::min(colMin[i], kSimpleMax));
            out[0][i] = static_cast<uint8_t>(std::min(rowMin[i] - allMin, kSimpleOffsetMax));
            break;
        }
    }
}

void readSlot(const Configuration& cfg, int slot, SimpleGrid& out)
{
    for (int r = 0; r < kMapSide; ++r)
        for (int c = 0; c < kMapSide; ++c)
            out[r][c] = cfg.GetMapCell(slot, r, c);
}

void writeSlot(Configuration& cfg, int slot, const SimpleGrid& in)
{
    for (int r = 0; r < kMapSide; ++r)
        for (int c = 0; c < kMapSide; ++c)
            cfg.SetMapCell(slot, r, c, in[r][c]);
}

} // namespace

void Configuration::ExpandSimpleMap(int slot, int kind)
{
    if (!simpleSlot(slot) || !simpleKind(kind))
        return;
    // Every cell is worked out from the two curves before any is written, since the
    // curves themselves live in rows 0 and 1.
    SimpleGrid in, out;
    readSlot(*this, slot, in);
    expandSimple(in, kind, out);
    writeSlot(*this, slot, out);
}

// Overwrites the whole slot, so detail the two curves cannot carry is lost. SimpleMapHoldsExactly
// tells beforehand whether the table would survive.
void Configuration::CollapseToSimpleMap(int slot, int kind)
{
    if (!simpleSlot(slot) || !simpleKind(kind))
        return;
    SimpleGrid in, out;
    readSlot(*this, slot, in);
    collapseSimple(in, kind, out);
    writeSlot(*this, slot, out);
}

// Collapses and expands a copy and compares every cell, leaving the slot untouched. Rounding or a
// cap that changes even one cell gives false, as does a slot or kind out of range.
bool Configuration::SimpleMapHoldsExactly(int slot, int kind) const
{
    if (!simpleSlot(slot) || !simpleKind(kind))
        return false;
    SimpleGrid table, curves, back;
    readSlot(*this, slot, table);
    collapseSimple(table, kind, curves);
    expandSimple(curves, kind, back);
    for (int r = 0; r < kMapSide; ++r)
        for (int c = 0; c < kMapSide; ++c)
            if (back[r][c] != table[r][c])
                return false;
    return true;
}
