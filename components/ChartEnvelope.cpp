#include "components/ChartEnvelope.h"

#include <algorithm>
#include <cmath>
#include <limits>

bool gChartDenseEnvelope = true;

void ColumnEnvelope::Reset(int firstColumn, int columns, double width, bool canvasSegments) {
    first_ = firstColumn;
    canvasSegments_ = canvasSegments;
    half_ = std::max(width, 1.0) / 2;
    const size_t n = size_t(std::max(columns, 0));
    lo_.assign(n, std::numeric_limits<double>::infinity());
    hi_.assign(n, -std::numeric_limits<double>::infinity());
    touchedLo_ = 0;
    touchedHi_ = -1;
    open_ = false;
    boxes_.clear();
}

void ColumnEnvelope::startAt(P p) {
    start_ = p;
    columnLeft_ = std::floor(p.x);
}

void ColumnEnvelope::MoveTo(double x, double y) {
    if (open_) Flush();
    startAt({x, y});
    last_ = {x, y};
    direction_ = 0;
    hasBefore_ = false;
    open_ = true;
}

// Points that keep to one column and one vertical direction only lengthen the stretch
// (LineTo); a turn or a new column draws it.  Joins are checked on the points as given,
// so the miters of sharp turns are those of the full line.
void ColumnEnvelope::lineTo(double x, double y) {
    if (!open_) {
        MoveTo(x, y);
        return;
    }
    const P q{x, y};
    if (q.x == last_.x && q.y == last_.y) return;
    if (q.x < last_.x) {
        // A line that turns back can cross a column twice with a hole between; runs are
        // only sound per forward stretch.
        const P from = last_;
        Flush();
        MoveTo(from.x, from.y);
    }
    const int dir = q.y > last_.y ? 1 : q.y < last_.y ? -1 : 0;
    const bool turn = dir != 0 && direction_ != 0 && dir != direction_;
    if (!turn && std::floor(q.x) == columnLeft_) {
        beforeLast_ = last_;
        hasBefore_ = true;
        last_ = q;
        if (dir) direction_ = dir;
        return;
    }
    if (start_.x != last_.x || start_.y != last_.y) segment(start_, last_);
    if (turn && hasBefore_) Miter(beforeLast_.x, beforeLast_.y, last_.x, last_.y, q.x, q.y);
    segment(last_, q);
    startAt(q);
    beforeLast_ = last_;
    hasBefore_ = true;
    last_ = q;
    direction_ = dir;
}

void ColumnEnvelope::widen(int c, double lo, double hi) {
    if (c < 0 || c >= int(lo_.size())) return;
    lo_[size_t(c)] = std::min(lo_[size_t(c)], lo);
    hi_[size_t(c)] = std::max(hi_[size_t(c)], hi);
    if (touchedHi_ < touchedLo_) {
        touchedLo_ = touchedHi_ = c;
    } else {
        touchedLo_ = std::min(touchedLo_, c);
        touchedHi_ = std::max(touchedHi_, c);
    }
}

// Where the stroke of a segment (a rectangle `half_` either side of it) crosses the
// vertical line through each column's centre.
void ColumnEnvelope::segment(P a, P b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0) || !std::isfinite(len)) return;
    const double ux = dx / len, uy = dy / len;  // along; the normal is (-uy, ux)
    const double h = half_;
    const int c0 = int(std::ceil(std::min(a.x, b.x) - h - 0.5)) - first_;
    const int c1 = int(std::floor(std::max(a.x, b.x) + h - 0.5)) - first_;
    const bool vertical = std::fabs(ux) < 1e-12;
    const double perUx = vertical ? 0 : 1 / ux, tb = uy * perUx, perTb = std::fabs(tb) > 1e-12 ? 1 / tb : 0;
    for (int c = std::max(c0, 0); c <= std::min(c1, int(lo_.size()) - 1); ++c) {
        const double cx = first_ + c + 0.5;
        if (vertical) {
            // Vertical: the column is inside the stroke's width or not at all.
            if (std::fabs(cx - a.x) <= h) widen(c, std::min(a.y, b.y), std::max(a.y, b.y));
            continue;
        }
        // Offset u across the stroke: the point at u on the column line lies t along,
        // t = ta + tb * u, which must stay within 0..len.
        const double ta = (cx - a.x) * perUx;
        double u0 = -h, u1 = h;
        if (tb > 1e-12) {
            u0 = std::max(u0, -ta * perTb);
            u1 = std::min(u1, (len - ta) * perTb);
        } else if (tb < -1e-12) {
            u0 = std::max(u0, (len - ta) * perTb);
            u1 = std::min(u1, -ta * perTb);
        } else if (ta < 0 || ta > len) {
            continue;
        }
        if (u0 > u1) continue;
        const double y0 = a.y + (ta + tb * u0) * uy + u0 * ux;
        const double y1 = a.y + (ta + tb * u1) * uy + u1 * ux;
        widen(c, std::min(y0, y1), std::max(y0, y1));
    }
}

// The mitred corner of a turn, where the turn is sharp enough for one to stand out: the
// triangle between the two outer corners of the stroke and the miter's tip; cairo bevels
// past its limit.  The canvas draws each segment on its own, without joins.
void ColumnEnvelope::miter(P before, P at, P after) {
    // Reached through Miter, which passes over the turns that clearly have none.
    double ix = at.x - before.x, iy = at.y - before.y, ox = after.x - at.x, oy = after.y - at.y;
    // Pixel distances: no overflow to guard against, so the plain root.
    const double il = std::sqrt(ix * ix + iy * iy), ol = std::sqrt(ox * ox + oy * oy);
    if (!(il > 0) || !(ol > 0)) return;
    ix /= il, iy /= il, ox /= ol, oy /= ol;
    const double cosInner = -(ix * ox + iy * oy);
    if (canvasSegments_ || cosInner <= 0 || 100 * (1 - cosInner) < 2) return;
    double bx = ix - ox, by = iy - oy;
    const double bl = std::sqrt(bx * bx + by * by);
    if (!(bl > 0)) return;
    bx /= bl, by /= bl;
    const double reach = half_ / std::sqrt((1 - cosInner) / 2);
    const double h = half_;
    // The outer normals point along the bisector.
    const double s1 = (-iy * bx + ix * by) >= 0 ? 1 : -1, s2 = (-oy * bx + ox * by) >= 0 ? 1 : -1;
    const P tri[3] = {{at.x - iy * h * s1, at.y + ix * h * s1},
                      {at.x + bx * reach, at.y + by * reach},
                      {at.x - oy * h * s2, at.y + ox * h * s2}};
    double xmin = tri[0].x, xmax = tri[0].x;
    for (const P& v : tri) xmin = std::min(xmin, v.x), xmax = std::max(xmax, v.x);
    for (int c = int(std::ceil(xmin - 0.5)); c <= int(std::floor(xmax - 0.5)); ++c) {
        const double cx = c + 0.5;
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (int e = 0; e < 3; ++e) {
            const P p = tri[e], q = tri[(e + 1) % 3];
            if ((p.x - cx) * (q.x - cx) > 0) continue;
            const double y = q.x == p.x ? p.y : p.y + (cx - p.x) * (q.y - p.y) / (q.x - p.x);
            lo = std::min({lo, y, q.x == p.x ? q.y : y});
            hi = std::max({hi, y, q.x == p.x ? q.y : y});
        }
        if (lo <= hi) widen(c - first_, lo, hi);
    }
}

void ColumnEnvelope::Run(double x, double lo, double hi) {
    // A vertical line of the pen's width through the run's pixel centres.
    const double h = half_;
    for (int c = int(std::ceil(x - h - 0.5)); c <= int(std::floor(x + h - 0.5)); ++c) widen(c - first_, lo, hi);
}

void ColumnEnvelope::Flush() {
    if (open_ && (start_.x != last_.x || start_.y != last_.y)) segment(start_, last_);
    open_ = false;
    const double inf = std::numeric_limits<double>::infinity();
    for (int c = touchedLo_; c <= touchedHi_; ++c) {
        double& lo = lo_[size_t(c)];
        double& hi = hi_[size_t(c)];
        if (lo > hi) continue;
        // Rows whose centre the stroke covers.
        const double top = std::ceil(lo - 0.5), bottom = std::floor(hi - 0.5);
        lo = inf;
        hi = -inf;
        if (!(top <= bottom) || top < -1e9 || bottom > 1e9) continue;
        const Box b{first_ + c, int(top), first_ + c + 1, int(bottom) + 1};
        if (!boxes_.empty()) {
            Box& last = boxes_.back();
            if (last.right == b.left && last.top == b.top && last.bottom == b.bottom) {
                last.right = b.right;
                continue;
            }
        }
        boxes_.push_back(b);
    }
    touchedLo_ = 0;
    touchedHi_ = -1;
}
