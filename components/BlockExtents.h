#pragma once
// The lowest and highest y of blocks of consecutive points of a series, and the points
// that hold them, at block sizes 16, 64, 256 and so on, so that the vertical extent of
// a long run of points costs a few blocks instead of a read of every point.  A NaN is
// left out of its block's extent; the first-level blocks that hold one are counted, so
// a run that holds one is known.  Each first-level block also keeps how flat the line
// is where it turns back, which says whether a join there can be mitred at a given
// scale.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "components/GSerie.h"

class BlockExtents {
public:
    static constexpr int kFirstShift = 4;  // blocks of 16
    static constexpr int kLevelShift = 2;  // each level 4 times the one below

    // Brings the extents up to the points: with `rebuild` every block is made anew,
    // otherwise the points were only appended since the last update.
    void Update(const SeriesPoints& points, bool rebuild);
    // Several brought up to their points, as Update does without `rebuild`, in one read:
    // for series that show the same records, each record is fetched once for them all.
    struct Member {
        BlockExtents* extents;
        SeriesPoints points;
    };
    static void UpdateTogether(Member* members, size_t count);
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
    // Where the line turns back in a first-level block (at points whose neighbours are
    // both above or both below): the least slope |dy| / dx of the two segments that meet
    // there; the lowest neighbour of a point below its neighbours, the highest of one
    // above them; the widest step in x of those segments.  Infinite slope and sides out
    // of reach when the block holds no such point.  Rounded outwards.  Found when first
    // asked for, from the points of the last update, which must still stand: few blocks
    // are ever asked, and finding them for every point would double the cost of a build.
    struct Turns {
        float slope, lowSide, highSide, step;
    };
    const Turns& TurnsOf(int block) const;
    // The extent of first-level block `block`, for a caller that knows it holds no NaN.
    const Extent& Block(int block) const { return levels_[0][size_t(block)]; }

private:
    // The first first-level block to measure, -1 when the extents stand.
    int begin(const SeriesPoints& points);
    void measure(int block);
    void finish(int fromBlock);

    std::vector<std::vector<Extent>> levels_;
    SeriesPoints points_{};
    mutable std::vector<Turns> turns_;  // a NaN slope until found; none past its end
    std::vector<int32_t> nanBefore_;  // first-level blocks holding a NaN, before each one
    int count_ = 0;
};
