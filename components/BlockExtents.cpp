#include "components/BlockExtents.h"

#include "components/GSerie.h"

#include <algorithm>
#include <limits>

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();

void widen(BlockExtents::Extent& e, const BlockExtents::Extent& by) {
    if (by.lo < e.lo) e.lo = by.lo, e.lowest = by.lowest;
    if (by.hi > e.hi) e.hi = by.hi, e.highest = by.highest;
}
}  // namespace

void BlockExtents::Clear() {
    // The memory goes too: extents of a long series are megabytes.
    levels_ = {};
    nanBefore_ = {};
    count_ = 0;
}

void BlockExtents::Update(const SeriesPoints& points, bool rebuild) {
    const int n = std::max(0, points.count);
    if (rebuild || n < count_) Clear();
    if (n == count_) return;
    const int from = count_;
    if (levels_.empty()) levels_.emplace_back();

    std::vector<Extent>& first = levels_[0];
    const int blocks = (n + (1 << kFirstShift) - 1) >> kFirstShift;
    first.resize(size_t(blocks));
    nanBefore_.resize(size_t(blocks) + 1);
    for (int b = from >> kFirstShift; b < blocks; ++b) {
        const int begin = b << kFirstShift, end = std::min(n, (b + 1) << kFirstShift);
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
        first[size_t(b)] = e;
        nanBefore_[size_t(b) + 1] = nanBefore_[size_t(b)] + (nan ? 1 : 0);
    }

    // Each level above combines four blocks of the one below, up to a level of one block.
    for (size_t level = 1; levels_[level - 1].size() > 1; ++level) {
        if (levels_.size() <= level) levels_.emplace_back();
        const std::vector<Extent>& below = levels_[level - 1];
        std::vector<Extent>& here = levels_[level];
        const size_t count = (below.size() + 3) >> kLevelShift;
        here.resize(count);
        for (size_t b = size_t(from) >> (kFirstShift + kLevelShift * int(level)); b < count; ++b) {
            Extent e = below[b << kLevelShift];
            for (size_t k = (b << kLevelShift) + 1; k < std::min(below.size(), (b + 1) << kLevelShift); ++k)
                widen(e, below[k]);
            here[b] = e;
        }
    }
    count_ = n;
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
