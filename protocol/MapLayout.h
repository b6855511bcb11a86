#pragma once
// How the engine unit lays out its 16 x 16 maps: the breakpoints of their RPM and load
// axes, and the two curves that stand for a whole map in simple mode.  The engine unit
// runs its maps on the same axes the program shows them on, so the configuration (host)
// and sim/ (device) share this header as they share the protocol.

#include <algorithm>
#include <array>
#include <cstdint>

namespace maplayout {

constexpr int kSide = 16;
using Breakpoints = std::array<int16_t, kSide>;

namespace detail {
constexpr Breakpoints steps(int first, int step)
{
    Breakpoints p{};
    for (int i = 0; i < kSide; ++i)
        p[size_t(i)] = int16_t(first + i * step);
    return p;
}
} // namespace detail

// RPM ranges 0-5 (VCNF word 23), in RPM.
constexpr Breakpoints kRpm[6] = {
    {300, 380, 480, 600, 740, 900, 1080, 1280, 1500, 1740, 1980, 2220, 2460, 2700, 2940, 3200},
    {400, 600, 800, 1000, 1250, 1500, 1750, 2000, 2250, 2500, 2750, 3000, 3500, 4000, 4500, 5000},
    {400, 600, 800, 1000, 1200, 1500, 1800, 2200, 2600, 3000, 3500, 4000, 4500, 5000, 5500, 6000},
    {500, 750, 1000, 1300, 1650, 2000, 2400, 2800, 3300, 3800, 4400, 5000, 5700, 6400, 7200, 8000},
    {500, 750, 1000, 1300, 1650, 2000, 2500, 3000, 3500, 4000, 5000, 6000, 7000, 8000, 9000, 10000},
    {500, 750, 1000, 1300, 1650, 2000, 2500, 3000, 3500, 4000, 5000, 6000, 7500, 9000, 10500, 12000},
};

// Load types 0-9: manifold pressure in mbar absolute, or for the throttle types 0 and 8
// the throttle position in tenths of a per cent.
constexpr Breakpoints kLoad[10] = {
    {10, 25, 45, 70, 100, 150, 200, 250, 300, 400, 500, 600, 700, 800, 875, 950},
    {100, 160, 220, 280, 340, 400, 460, 520, 580, 640, 700, 760, 820, 880, 940, 1000},
    detail::steps(125, 125),
    detail::steps(125, 125),
    detail::steps(250, 250),
    {250, 500, 750, 1000, 1250, 1500, 1750, 2000, 2250, 2500, 2750, 3000, 3500, 4000, 4500, 5000},
    detail::steps(250, 50),
    {300, 450, 515, 575, 635, 690, 740, 785, 820, 850, 875, 900, 925, 950, 975, 1000},
    {5, 10, 20, 40, 75, 125, 200, 240, 280, 330, 380, 440, 500, 580, 690, 820},
    {200, 300, 400, 500, 600, 700, 800, 900, 1000, 1250, 1500, 1800, 2100, 2400, 2700, 3000},
};

// A range outside 0-5 takes range 5's breakpoints, a load type outside 0-9 type 1's.
constexpr const Breakpoints& rpmBreakpoints(int range) { return kRpm[range >= 0 && range <= 5 ? range : 5]; }
constexpr bool knownLoadType(int type) { return type >= 0 && type <= 9; }
constexpr const Breakpoints& loadBreakpoints(int type) { return kLoad[knownLoadType(type) ? type : 1]; }
constexpr bool throttleLoad(int type) { return type == 0 || type == 8; }

// ---- simple mode: two curves in rows 0 and 1 stand for the whole map

enum SimpleKind { kSimpleAdvance = 0, kSimpleFuel = 1, kSimpleAfr = 2 };
constexpr int kSimpleMax = 250;

// Cell (r, c) of the whole map that the curves of `in` (cell r * 16 + c) stand for.
constexpr uint8_t simpleCell(const uint8_t* in, int kind, int r, int c)
{
    int v;
    if (kind == kSimpleAfr)
        v = in[r];
    else if (kind == kSimpleFuel)
        v = in[r] + int8_t(in[kSide + c]);
    else
        v = int8_t(in[r]) + in[kSide + c];
    return uint8_t(std::clamp(v, 0, kSimpleMax));
}

} // namespace maplayout
