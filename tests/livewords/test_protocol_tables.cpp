// The tables host and simulated devices both read from the protocol headers.  Because both
// sides read the same header, a wrong entry passes every conversation between them; these
// rows hold the devices' own numbers.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "config/Register.h"
#include "protocol/MapLayout.h"
#include "protocol/Protocol.h"

namespace {

using Points = std::array<int16_t, 16>;

constexpr Points kType1 = {100, 160, 220, 280, 340, 400, 460, 520, 580, 640, 700, 760, 820, 880, 940, 1000};
constexpr Points kSteps125 = {125, 250, 375, 500, 625, 750, 875, 1000, 1125, 1250, 1375, 1500, 1625, 1750, 1875, 2000};

// A load type outside 0-9 charts type 1's breakpoints on a scale of 1000 in 10 divisions.
TEST(LoadAxes, EachTypeHasItsBreakpointsScaleAndDivisions)
{
    struct Row {
        int type;
        Points points;
        int16_t fullScale;
        int divisions;
    };
    const Row rows[] = {
        {0, {10, 25, 45, 70, 100, 150, 200, 250, 300, 400, 500, 600, 700, 800, 875, 950}, 1000, 10},
        {1, kType1, 1100, 11},
        {2, kSteps125, 2250, 9},
        {3, kSteps125, 2250, 9},
        {4, {250, 500, 750, 1000, 1250, 1500, 1750, 2000, 2250, 2500, 2750, 3000, 3250, 3500, 3750, 4000}, 4500, 9},
        {5, {250, 500, 750, 1000, 1250, 1500, 1750, 2000, 2250, 2500, 2750, 3000, 3500, 4000, 4500, 5000}, 5500, 11},
        {6, {250, 300, 350, 400, 450, 500, 550, 600, 650, 700, 750, 800, 850, 900, 950, 1000}, 1100, 11},
        {7, {300, 450, 515, 575, 635, 690, 740, 785, 820, 850, 875, 900, 925, 950, 975, 1000}, 1100, 11},
        {8, {5, 10, 20, 40, 75, 125, 200, 240, 280, 330, 380, 440, 500, 580, 690, 820}, 1000, 10},
        {9, {200, 300, 400, 500, 600, 700, 800, 900, 1000, 1250, 1500, 1800, 2100, 2400, 2700, 3000}, 3500, 7},
        {10, kType1, 1000, 10},
        {-1, kType1, 1000, 10},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        EXPECT_EQ(maplayout::loadBreakpoints(r.type), r.points) << "what the simulated unit runs on";
        map_axes_t axes{};
        initLoadAxis(axes, r.type);
        for (size_t i = 0; i < r.points.size(); ++i)
            EXPECT_EQ(axes.loadBreakpoints[i], r.points[i]) << i;
        EXPECT_EQ(axes.loadFullScale, r.fullScale);
        EXPECT_EQ(axes.loadDivisions, r.divisions);
    }
}

// Time-outs in milliseconds of each request: its control transfer, then each data
// transfer (0 where the request has no data phase).
TEST(RequestTimes, EachOpcodeWaitsItsOwnTimes)
{
    struct Row {
        int first, last; // opcodes first..last share the times
        unsigned control, data;
    };
    const Row rows[] = {
        {3, 6, 100, 100},     {7, 7, 5000, 1000},   {8, 8, 100, 100},     {9, 12, 100, 100},
        {13, 16, 5000, 100},  {17, 20, 100, 100},   {21, 24, 100, 100},   {25, 28, 100, 100},
        {29, 29, 100, 2000},  {30, 30, 5000, 0},    {32, 32, 100, 100},   {33, 33, 1000, 100},
        {37, 37, 5000, 0},    {45, 48, 100, 100},   {49, 52, 100, 100},   {53, 56, 5000, 100},
        {57, 57, 100, 2000},  {58, 58, 100, 100},   {60, 60, 100, 100},   {61, 61, 1000, 100},
        {62, 62, 5000, 0},    {64, 64, 100, 100},   {65, 65, 1000, 100},  {66, 66, 100, 100},
        {67, 67, 1000, 100},  {68, 68, 100, 100},   {69, 69, 1000, 100},  {70, 70, 100, 2000},
        {71, 71, 100, 2100},  {72, 72, 100, 100},   {73, 73, 100, 100},   {75, 75, 5000, 0},
        {81, 81, 100, 100},
    };
    for (const Row& r : rows) {
        for (int op = r.first; op <= r.last; ++op) {
            SCOPED_TRACE(op);
            const RequestTimes t = requestTimes(uint8_t(op));
            EXPECT_EQ(t.controlMs, r.control);
            EXPECT_EQ(t.dataMs, r.data);
        }
    }
}

} // namespace
