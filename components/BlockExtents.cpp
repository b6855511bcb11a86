#include "components/BlockExtents.h"

#include "components/GSerie.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// |dy| / dx; points at one x are as steep as can be, and x going back counts as flat.
double slope(double dy, double dx) {
    if (dx > 0) return std::fabs(dy) / dx;
    return dx == 0 ? kInf : 0;
}

// The nearest float at or below v, at or above v.
float roundedDown(double v) {
    const float f = float(v);
    return double(f) > v ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}
float roundedUp(double v) {
    const float f = float(v);
    return double(f) < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

constexpr BlockExtents::Turns kUnknown{float(kNaN), 0, 0, 0};

void widen(BlockExtents::Extent& e, const BlockExtents::Extent& by) {
    if (by.lo < e.lo) e.lo = by.lo, e.lowest = by.lowest;
    if (by.hi > e.hi) e.hi = by.hi, e.highest = by.highest;
}
}  // namespace

void BlockExtents::Clear() {
    // The memory goes too: extents of a long series are megabytes.
    levels_ = {};
    nanBefore_ = {};
    turns_ = {};
    count_ = 0;
}

void BlockExtents::Update(const SeriesPoints& points, bool rebuild) {
    if (rebuild) Clear();
    Member m{this, points};
    UpdateTogether(&m, 1);
}

int BlockExtents::begin(const SeriesPoints& points) {
    const int n = std::max(0, points.count);
    if (n < count_) Clear();
    points_ = points;
    if (n == count_) return -1;
    const int from = count_;
    if (levels_.empty()) levels_.emplace_back();
    const int blocks = (n + (1 << kFirstShift) - 1) >> kFirstShift;
    levels_[0].resize(size_t(blocks));
    nanBefore_.resize(size_t(blocks) + 1);
    // Whether the last point before turns back is known only by the next one: the turns
    // of its block are found anew when next asked for.
    const int firstNew = std::max(0, from - 1) >> kFirstShift;
    turns_.resize(size_t(std::min(firstNew, int(turns_.size()))));
    return from >> kFirstShift;
}

void BlockExtents::measure(int b) {
    const SeriesPoints& points = points_;
    const int begin = b << kFirstShift, end = std::min(points.count, (b + 1) << kFirstShift);
    Extent e{kInf, -kInf, begin, begin};
    bool nan = false;
    for (int k = begin; k < end; ++k) {
        const double y = points.Y(k);
        if (y != y) {
            nan = true;
            continue;
        }
        if (y < e.lo) e.lo = y, e.lowest = k;
        if (y > e.hi) e.hi = y, e.highest = k;
    }
    levels_[0][size_t(b)] = e;
    nanBefore_[size_t(b) + 1] = nanBefore_[size_t(b)] + (nan ? 1 : 0);
}

void BlockExtents::finish(int fromBlock) {
    // Each level above combines four blocks of the one below, up to a level of one block.
    for (size_t level = 1; levels_[level - 1].size() > 1; ++level) {
        if (levels_.size() <= level) levels_.emplace_back();
        const std::vector<Extent>& below = levels_[level - 1];
        std::vector<Extent>& here = levels_[level];
        const size_t count = (below.size() + 3) >> kLevelShift;
        here.resize(count);
        for (size_t b = size_t(fromBlock) >> (kLevelShift * int(level)); b < count; ++b) {
            Extent e = below[b << kLevelShift];
            for (size_t k = (b << kLevelShift) + 1; k < std::min(below.size(), (b + 1) << kLevelShift); ++k)
                widen(e, below[k]);
            here[b] = e;
        }
    }
    count_ = points_.count;
}

void BlockExtents::UpdateTogether(Member* members, size_t count) {
    // Block by block, every series in turn: the records of a block are fetched from
    // memory for the first series and found at hand by the others.
    std::vector<int> from(count);
    int first = std::numeric_limits<int>::max(), last = 0;
    for (size_t m = 0; m < count; ++m) {
        from[m] = members[m].extents->begin(members[m].points);
        if (from[m] < 0) continue;
        first = std::min(first, from[m]);
        last = std::max(last, int(members[m].extents->levels_[0].size()));
    }
    for (int b = first; b < last; ++b)
        for (size_t m = 0; m < count; ++m) {
            BlockExtents& e = *members[m].extents;
            if (from[m] >= 0 && b >= from[m] && b < int(e.levels_[0].size())) e.measure(b);
        }
    for (size_t m = 0; m < count; ++m)
        if (from[m] >= 0) members[m].extents->finish(from[m]);
}

const BlockExtents::Turns& BlockExtents::TurnsOf(int block) const {
    // Most builds are never asked: the room is made when first asked for.
    if (size_t(block) >= turns_.size()) turns_.resize(levels_[0].size(), kUnknown);
    Turns& kept = turns_[size_t(block)];
    if (kept.slope == kept.slope) return kept;
    const SeriesPoints& points = points_;
    const int n = count_;
    const int begin = block << kFirstShift, end = std::min(n, (block + 1) << kFirstShift);
    struct {
        double slope, lowSide, highSide, step;
    } t{kInf, kInf, -kInf, 0};
    // Each point with the one before and the one after it.
    double before = begin > 0 ? points.Y(begin - 1) : kNaN, xBefore = begin > 0 ? points.X(begin - 1) : 0;
    double y = points.Y(begin), x = points.X(begin);
    for (int k = begin; k < end; ++k) {
        const double after = k + 1 < n ? points.Y(k + 1) : kNaN, xAfter = k + 1 < n ? points.X(k + 1) : 0;
        const double down = y - before, up = after - y;
        if (down * up < 0) {  // a turn; a NaN is none
            const double dx0 = x - xBefore, dx1 = xAfter - x;
            t.slope = std::min({t.slope, slope(down, dx0), slope(up, dx1)});
            if (down < 0)
                t.lowSide = std::min({t.lowSide, before, after});
            else
                t.highSide = std::max({t.highSide, before, after});
            t.step = std::max({t.step, dx0, dx1});
        }
        before = y, xBefore = x, y = after, x = xAfter;
    }
    kept = {roundedDown(t.slope), roundedDown(t.lowSide), roundedUp(t.highSide), roundedUp(t.step)};
    return kept;
}

bool BlockExtents::Range(int level, int a, int b, Extent& e) const {
    if (a < 0 || b > count_ || a >= b || level < 0 || level >= Levels()) return false;
    const int shift = kFirstShift + kLevelShift * level;
    const int first = a >> shift, last = (b - 1) >> shift;
    const size_t nanFrom = size_t(first) << (shift - kFirstShift);
    const size_t nanTo = std::min(nanBefore_.size() - 1, size_t(last + 1) << (shift - kFirstShift));
    if (nanBefore_[nanTo] != nanBefore_[nanFrom]) return false;
    const std::vector<Extent>& blocks = levels_[size_t(level)];
    e = blocks[size_t(first)];
    for (int k = first + 1; k <= last; ++k) widen(e, blocks[size_t(k)]);
    return e.lo <= e.hi;
}
