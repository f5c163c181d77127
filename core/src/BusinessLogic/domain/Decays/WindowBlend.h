#pragma once

#include <cmath>
#include <complex>

namespace window_blend {

// The blend of a high- and a low-q² form over the window [lo, hi], `mix`
// blending inside it. Outside the window the blend is one form exactly, so
// the other, whose value would be dropped, is not computed: both forms read
// the same inputs and fail with the same messages. Inside (and for a NaN q²)
// the high form is computed first, then the low one.
template <class High, class Low, class Mix>
std::complex<double> blend(double q2, double lo, double hi, High high, Low low, Mix mix) {
    if (q2 < lo) {
        return low();
    }
    if (q2 > hi) {
        return high();
    }
    const std::complex<double> h = high();
    const std::complex<double> l = low();
    return mix(l, h);
}

// The window over which a decay blends the low- and high-q² forms of its
// amplitudes, in GeV².
struct Window {
    double lo = 0.0;
    double hi = 0.0;
    // Whether a NaN q² reads the low form; otherwise its weights are NaN.
    bool nan_reads_low = false;

    // low below lo, high above hi, and w low + (1 - w) high inside, with
    // w = (hi - q²) / (hi - lo): low at lo, high at hi.
    std::complex<double> mix(double q2, std::complex<double> low, std::complex<double> high) const {
        if (q2 < lo || (nan_reads_low && std::isnan(q2))) {
            return low;
        }
        if (q2 > hi) {
            return high;
        }
        // An empty window has no blend: low up to its edge, high above.
        if (!(hi > lo)) {
            return q2 <= lo ? low : high;
        }
        const double w = (hi - q2) / (hi - lo);
        return w * low + (1.0 - w) * high;
    }

    // The blend of the two forms of one amplitude at q².
    template <class High, class Low>
    std::complex<double> of(double q2, High high, Low low) const {
        return blend(q2, lo, hi, high, low,
                     [&](std::complex<double> l, std::complex<double> h) { return mix(q2, l, h); });
    }
};

}  // namespace window_blend
