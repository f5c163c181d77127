#pragma once

#include <utility>

// A q² bin as listed by the user against the q² range over which a decay
// integrates its rate: from the dilepton threshold to the hadronic end point,
// and, for a decay whose formulas stop short of the end point, no further
// than they can be evaluated. A measured bin average is the integral over
// the listed bin divided by its width, the rate being zero outside the
// kinematic range: the part of the bin outside the range adds nothing, and
// the width stays that of the listed bin. A reversed bin stands for the
// ordered one. In GeV².
struct DileptonBin {
    // The listed edges in increasing order (a NaN edge stays NaN).
    double lo = 0.0;
    double hi = 0.0;
    // [lo, hi] clipped to [lowest, highest]: the part to integrate when
    // from < to, nothing otherwise (a bin wholly outside, a NaN edge).
    double from = 0.0;
    double to = 0.0;

    // `listed` against the range [lowest, highest].
    static DileptonBin of(std::pair<double, double> listed, double lowest, double highest);

    // Whether any part of the bin is left to integrate.
    bool integrable() const { return to > from; }
    // Whether the range cut the listed bin.
    bool clipped() const { return from != lo || to != hi; }
    // The width of the listed bin, the divisor of its average.
    double width() const { return hi - lo; }
    // Whether the listed bin is a finite, non-empty interval.
    bool has_width() const;
};
