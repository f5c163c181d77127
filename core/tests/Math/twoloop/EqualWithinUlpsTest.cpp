#include "Math/domain/twoloop/EqualWithinUlps.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace equal_within_ulps_test {

// The unit is taken at the smaller magnitude, at exponent -1022 below DBL_MIN;
// against zero the test holds for |x| <= n * 2^-1074 exactly.
TEST(EqualWithinUlps, CasesAroundTheBound) {
    const double tiny = std::ldexp(1.0, -1074);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double x, y;
        unsigned n;
        bool expected;
    } cases[] = {
        {0.0, 0.0, 10, true},
        {-0.0, 0.0, 10, true},
        {10 * tiny, 0.0, 10, true},
        {-10 * tiny, 0.0, 10, true},
        {11 * tiny, 0.0, 10, false},
        {-11 * tiny, 0.0, 10, false},
        {11 * tiny, 0.0, 11, true},
        {DBL_MIN, 0.0, 10, false},
        {1e-300, 0.0, 10, false},
        {1.0, 1.0 + 10 * DBL_EPSILON, 10, true},
        {1.0, 1.0 + 12 * DBL_EPSILON, 10, false},
        {1024.0, 1024.0 + 10 * 1024 * DBL_EPSILON, 10, true},
        {1024.0, 1024.0 + 12 * 1024 * DBL_EPSILON, 10, false},
        {nan, 0.0, 10, false},
        {0.0, nan, 10, false},
        {nan, nan, 10, false},
        {inf, 0.0, 10, false},
        {inf, inf, 10, false},
        // a negative zero as y, and a zero x against a nonzero y
        {10 * tiny, -0.0, 10, true},
        {-11 * tiny, -0.0, 10, false},
        {0.0, -0.0, 0, true},
        {inf, -0.0, 10, false},
        {nan, -0.0, 10, false},
        {0.0, 10 * tiny, 10, true},
        {0.0, -11 * tiny, 10, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(equal_within_ulps(c.x, c.y, c.n), c.expected) << c.x << " " << c.y << " " << c.n;
    }
}

}  // namespace equal_within_ulps_test
