#pragma once
// Display value to stored count.  A count goes back truncated toward zero, never
// rounded (3.9 gives 3, -3.9 gives -3), but a product that lands within 1e-6 of a
// whole number is taken as that number first: 1.05 / 0.01 is 104.99999999999999 in
// binary and must still store 105, or a value would drift one count per round trip.

#include <cmath>

namespace forms {

inline int toStoredCount(double counts)
{
    const double nearest = std::round(counts);
    if (std::fabs(counts - nearest) < 1e-6)
        return static_cast<int>(nearest);
    return static_cast<int>(std::trunc(counts));
}

// `value` in display units, `scale` display units per stored count.
inline int toStoredCount(double value, double scale) { return toStoredCount(value / scale); }

// A count shown as count x mul / div goes back as value x div / mul.
inline int toStoredCount(double value, double mul, double div) { return toStoredCount(value * div / mul); }

}  // namespace forms
