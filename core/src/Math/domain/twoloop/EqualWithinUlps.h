#pragma once

#include <cfloat>
#include <cmath>
#include <limits>

// True when |x - y| <= n units in the last place of the smaller magnitude, the
// unit taken at exponent -1022 below DBL_MIN. Against y = 0 this holds exactly
// for |x| <= n * 2^-1074: zero and the n smallest subnormal magnitudes, which is
// how the two-loop functions recognise an argument that is zero. NaN never
// compares equal.
inline bool equal_within_ulps(double x, double y, unsigned n) {
    if (y == 0.0) {
        // The bound of the general case below at a zero y, without its calls
        // to fmin, ilogb and ldexp: the kernels ask this of every point.
        return std::fabs(x) <= n * std::numeric_limits<double>::denorm_min();
    }
    const double smaller = std::fmin(std::fabs(x), std::fabs(y));
    const int exponent = smaller < DBL_MIN ? -1022 : std::ilogb(smaller);
    return std::fabs(x - y) <= n * std::ldexp(DBL_EPSILON, exponent);
}
