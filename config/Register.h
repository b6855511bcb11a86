#pragma once
// Axes of the engine maps, interpolation in 1/256 steps, simple-mode maps and
// the datalog sample with its two helpers.

#include <cstdint>

#include "protocol/MapLayout.h"

// The C library already declares a global integer type register_t (<sys/types.h>,
// pulled in by most standard headers), so the sample lives in a namespace: write
// vk::register_t, or `using vk::register_t;` inside a namespace, class or function.
namespace vk {

// One datalog sample.
struct register_t {
    int16_t type;       // -1: empty sample
    int32_t timeStamp;  // whole seconds since 1970, 0 = none
    double channel[64];
    double seconds;     // time within its recording
};
static_assert(sizeof(register_t) == 528, "register_t layout");

} // namespace vk

vk::register_t emptyRegister();
bool registerIsEmpty(const vk::register_t& sample);

// ---- axes of a 16 x 16 map

constexpr int kAxisPoints = 16;

// What a form fills for one map: both axes, where the live values sit on them and
// the chart scales.  The breakpoint and value pointers point at shared constant tables.
struct map_axes_t {
    int32_t rpmRange;              // 0-5 (other numbers use range 5's values)
    int32_t loadType;              // 0-9
    const int16_t* rpmBreakpoints; // RPM
    const double* rpmAxisValues;   // RPM, as charted
    const int16_t* loadBreakpoints; // mbar, or tenths of a percent for load types 0 and 8
    const double* loadAxisValues;   // bar, or percent for load types 0 and 8
    const int16_t* liveRpm;  // set by the caller; null = no live value
    const int16_t* liveLoad;
    int16_t rpmIndex;
    int16_t rpmFraction; // 0-255 towards the next breakpoint
    int16_t loadIndex;
    int16_t loadFraction;
    int16_t rpmFullScale;
    int16_t loadFullScale;
    int32_t rpmDivisions;
    int32_t loadDivisions;
    int32_t rpmSecondDivisions;
    int32_t rpmTop;
};

void initRpmAxis(map_axes_t& axes, int range);
void initLoadAxis(map_axes_t& axes, int type);
void updateRpmAxisPosition(map_axes_t& axes);
void updateLoadAxisPosition(map_axes_t& axes);

// Index in the low 16 bits, signed fraction (1/256 steps) in the high 16 bits.
int32_t axisPosition(int16_t value, const int16_t* breakpoints, int count);
inline int16_t axisPositionIndex(int32_t position)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(position) & 0xFFFFu));
}
inline int16_t axisPositionFraction(int32_t position)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(position) >> 16));
}
// Packs two signed 16-bit values the way interpolateAtPosition and axisPosition read them.
inline int32_t packInt16Pair(int16_t low, int16_t high)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                                (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}

double interpolate256(double y0, double y1, double fraction);
// y0 in the low half of `pair`, y1 in the high half; truncated toward zero.
int interpolateAtPosition(int32_t position, int32_t pair);

// Simple-mode map kinds for Configuration::ExpandSimpleMap / CollapseToSimpleMap.
constexpr int kSimpleMapAdvance = maplayout::kSimpleAdvance;
constexpr int kSimpleMapFuel = maplayout::kSimpleFuel;
constexpr int kSimpleMapAfr = maplayout::kSimpleAfr;
