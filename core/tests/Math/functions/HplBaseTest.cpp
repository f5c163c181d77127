#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "Math/functions/HplTestSupport.h"

namespace hpl_base_test {

namespace {
constexpr double kPi = std::numbers::pi;
}

// The base series against values of the functions they stand for. Reals at
// 0.3 are the documented ones (Li2, Li3, S12, Li4 and the two weight-4
// functions); the complex point was computed with mpmath.polylog(2, z).
TEST(HarmonicPolylogBase, SeriesReproduceTheirFunctions) {
    struct Case {
        std::vector<int> word;
        std::complex<double> z;
        std::complex<double> expected;
        double tolerance = 2e-15;
    };
    const std::vector<Case> cases = {
        {{0, 1}, 0.3, 0.3261295100754761},
        {{0, 0, 1}, 0.3, 0.31240017789289265},
        {{0, 1, 1}, 0.3, 0.02819134108410704},
        {{0, 0, 0, 1}, 0.3, 0.3059945353077563},
        {{0, 1, 0, 1}, 0.3, 0.027115774438268993},
        {{0, 1, 1, 1}, 0.3, 0.0021996803782101363},
        {{0, 1}, {0.2, 0.3}, {0.18176241362554468, 0.3300021664312349}},
        // u = -i pi: the value below the cut, Li2(2 - i0) = pi^2/4 - i pi ln 2,
        // to the accuracy of a series cut after u^21 at |u| = pi.
        {{0, 1}, 2.0, {kPi * kPi / 4.0, -kPi * std::log(2.0)}, 1e-7},
    };
    for (const auto& c : cases) {
        scalar_t got;
        const scalar_t z(c.z);
        const auto& w = c.word;
        if (w.size() == 2) got = hpl_base2(w[0], w[1], z);
        if (w.size() == 3) got = hpl_base3(w[0], w[1], w[2], z);
        if (w.size() == 4) got = hpl_base4(w[0], w[1], w[2], w[3], z);
        EXPECT_LT(scaledDistance(got, c.expected), c.tolerance) << "word size " << w.size() << " at " << c.z;
    }
}

TEST(HarmonicPolylogBase, OnlyTheSixBaseVectorsHaveSeries) {
    const scalar_t z(0.2, 0.1);
    const scalar_t zero(0.0, 0.0);
    EXPECT_EQ(hpl_base2(1, 1, z), zero);
    EXPECT_EQ(hpl_base2(1, 0, z), zero);
    EXPECT_EQ(hpl_base2(0, 0, z), zero);
    EXPECT_EQ(hpl_base3(1, 0, 1, z), zero);
    EXPECT_EQ(hpl_base3(0, 1, 0, z), zero);
    EXPECT_EQ(hpl_base4(0, 0, 1, 1, z), zero);
    EXPECT_EQ(hpl_base4(1, 1, 1, 1, z), zero);
    EXPECT_EQ(hpl_base2(0, 2, z), zero);
    EXPECT_EQ(hpl_base3(0, 0, -1, z), zero);
    EXPECT_EQ(hpl_base4(0, 0, 0, 2, z), zero);
    EXPECT_EQ(hpl1(2, z), zero);
    EXPECT_EQ(hpl1(-1, z), zero);
}

// The weight-1 function is one principal logarithm; the sign of a zero
// imaginary part picks the side of the cut.
TEST(HarmonicPolylogBase, WeightOneFollowsThePrincipalLogarithm) {
    const double ln2 = std::log(2.0);
    struct Case {
        int a;
        scalar_t z;
        std::complex<double> expected;
    };
    const std::vector<Case> cases = {
        {1, scalar_t(2.0, 0.0), {0.0, -kPi}},
        {1, scalar_t(2.0, -0.0), {0.0, -kPi}},  // 1 - z has imaginary part +0 either way
        {0, scalar_t(-2.0, -0.0), {ln2, -kPi}},
        {0, scalar_t(-2.0, 0.0), {ln2, kPi}},
        {0, scalar_t(0.5, 0.5), {0.5 * std::log(0.5), kPi / 4.0}},
        {1, scalar_t(0.5, 0.5), {-0.5 * std::log(0.5), kPi / 4.0}},
    };
    for (const auto& c : cases) {
        EXPECT_LT(scaledDistance(hpl1(c.a, c.z), c.expected), 1e-16) << c.a << " at " << c.z;
        EXPECT_EQ(hpl_base1(c.a, c.z), hpl1(c.a, c.z));
    }
    EXPECT_EQ(hpl1(0, scalar_t(0.0, 0.0)).real(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(hpl1(1, scalar_t(1.0, 0.0)).real(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(cd(1.5, -2.5), scalar_t(1.5, -2.5));
}

}  // namespace hpl_base_test
