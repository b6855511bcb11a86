#pragma once
// A polyline with more points than pixel columns lights, in each column, one unbroken
// run of pixels (for a line that moves forward).  ColumnEnvelope keeps that run per
// column instead of the segments, so a dense series costs one box per column to draw
// and no point, however short-lived, is lost.
//
// Coordinates are those of pixel centres at (c + 0.5, r + 0.5), as cairo has them; a
// canvas caller passes its integer pixels plus one half.

#include <vector>

class ColumnEnvelope {
public:
    struct Box {
        int left, top, right, bottom;  // pixels, right and bottom exclusive
    };

    // Columns firstColumn .. firstColumn + columns - 1, for a stroke `width` pixels wide
    // with cairo's mitred joins, or the canvas's separate segments.
    void Reset(int firstColumn, int columns, double width, bool canvasSegments);
    void MoveTo(double x, double y);
    void LineTo(double x, double y) {
        // Most points of a dense line stay in the column and keep its direction.
        if (open_ && x >= last_.x && x >= columnLeft_ && x < columnLeft_ + 1) {
            const int dir = (y > last_.y) - (y < last_.y);
            if (dir == 0 || direction_ == 0 || dir == direction_) {
                beforeLast_ = last_;
                hasBefore_ = true;
                last_ = {x, y};
                if (dir) direction_ = dir;
                return;
            }
        }
        lineTo(x, y);
    }
    // Many points at once: next(x, y, joined) gives the next point, joined when a line
    // runs to it, and returns false after the last.  The same as MoveTo and LineTo one by
    // one, with the stretch being lengthened kept at hand meanwhile.
    template <class Next>
    void Feed(Next&& next) {
        double x, y;
        bool joined;
        P last = last_, before = beforeLast_;
        double left = columnLeft_;
        int direction = direction_;
        bool hasBefore = hasBefore_;
        while (next(x, y, joined)) {
            if (joined && open_ && x >= last.x && x >= left && x < left + 1) {
                const int dir = (y > last.y) - (y < last.y);
                if (dir == 0 || direction == 0 || dir == direction) {
                    before = last;
                    hasBefore = true;
                    last = {x, y};
                    if (dir) direction = dir;
                    continue;
                }
            }
            last_ = last, beforeLast_ = before, columnLeft_ = left, direction_ = direction, hasBefore_ = hasBefore;
            if (joined)
                lineTo(x, y);
            else
                MoveTo(x, y);
            last = last_, before = beforeLast_, left = columnLeft_, direction = direction_, hasBefore = hasBefore_;
        }
        last_ = last, beforeLast_ = before, columnLeft_ = left, direction_ = direction, hasBefore_ = hasBefore;
    }
    // For the canvas, which draws each segment on its own, so the points of one pixel
    // column make one vertical run whatever way they turn: the caller keeps the run and
    // hands over whole runs and the segments between them.  Pixel centres.
    bool IsOpen() const { return open_; }
    double LastX() const { return last_.x; }
    double LastY() const { return last_.y; }
    void Run(double x, double lo, double hi);
    void Segment(double x1, double y1, double x2, double y2) { segment({x1, y1}, {x2, y2}); }
    // The mitred corner, if any, of a turn at (x, y) from (bx, by) towards (ax, ay).
    // Most turns of a dense line are far too sharp or too blunt for a miter: told apart
    // here without roots, with a margin where the exact test decides.
    void Miter(double bx, double by, double x, double y, double ax, double ay) {
        const double ix = x - bx, iy = y - by, ox = ax - x, oy = ay - y;
        const double dot = ix * ox + iy * oy, squares = (ix * ix + iy * iy) * (ox * ox + oy * oy);
        if (canvasSegments_ || dot > 0 || dot * dot > 0.9605 * squares) return;
        miter({bx, by}, {x, y}, {ax, ay});
    }
    // The line now stands at (x, y), with nothing of it left to draw.
    void StandAt(double x, double y) {
        start_ = last_ = {x, y};
        columnLeft_ = x - 0.5;
        direction_ = 0;
        hasBefore_ = false;
        open_ = true;
    }
    // Ends the current line; its runs join the boxes.
    void Flush();
    // Boxes of everything drawn since Reset, runs of equal columns merged.
    const std::vector<Box>& Boxes() {
        Flush();
        return boxes_;
    }

private:
    struct P {
        double x, y;
    };
    void lineTo(double x, double y);
    void startAt(P p);
    void segment(P a, P b);
    void miter(P before, P at, P after);
    void widen(int c, double lo, double hi);

    int first_ = 0;
    double half_ = 0.5;
    std::vector<double> lo_, hi_;
    int touchedLo_ = 0, touchedHi_ = -1;
    // The line so far: `start_` to `last_` is one stretch within a column that moves
    // one way vertically, drawn as one segment; `beforeLast_` is the point before `last_`.
    P start_{}, last_{}, beforeLast_{};
    double columnLeft_ = 0;  // of start_'s column
    int direction_ = 0;
    bool open_ = false, hasBefore_ = false, canvasSegments_ = false;
    std::vector<Box> boxes_;
};

// Tests draw the same series without the envelope to compare the two.
extern bool gChartDenseEnvelope;
