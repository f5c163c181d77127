#pragma once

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

}  // namespace window_blend
