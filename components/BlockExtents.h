#pragma once
// The lowest and highest y of blocks of consecutive points of a series, and the points
// that hold them, at block sizes 32, 128, 512 and so on, so that the vertical extent of
// a long run of points costs a few blocks instead of a read of every point.  A NaN is
// left out of its block's extent; the first-level blocks that hold one are counted, so
// a run that holds one is known.

#include <cstdint>
#include <vector>

struct SeriesPoints;

class BlockExtents {
public:
    static constexpr int kFirstShift = 5;  // blocks of 32
    static constexpr int kLevelShift = 2;  // each level 4 times the one below

    // Brings the extents up to the points: with `rebuild` every block is made anew,
    // otherwise the points were only appended since the last update.
    void Update(const SeriesPoints& points, bool rebuild);
    void Clear();
    int Count() const { return count_; }
    int Levels() const { return int(levels_.size()); }
    static int BlockSize(int level) { return 1 << (kFirstShift + kLevelShift * level); }

    struct Extent {
        double lo, hi;
        int32_t lowest, highest;  // the points that hold them
    };
    // The extent of the whole blocks of `level` that hold points a .. b - 1, so points
    // either side of the range may count too; false when those blocks hold a NaN.
    bool Range(int level, int a, int b, Extent& e) const;

private:
    std::vector<std::vector<Extent>> levels_;
    std::vector<int32_t> nanBefore_;  // first-level blocks holding a NaN, before each one
    int count_ = 0;
};
