#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "Math/domain/functions/Polylog.h"
#include "Math/functions/HplTestSupport.h"
#include "Math/functions/PolylogReferenceValues.h"

namespace polylog_test {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kZeta2 = kPi * kPi / 6.0;
constexpr double kZeta3 = 1.2020569031595942854;

}  // namespace

// The Chebyshev table carries 14 decimals, hence the 1e-13 scale.
TEST(Polylog, MatchesTheNielsenIntegralOnEveryBranch) {
    for (const auto& row : polylog_reference::kNielsen) {
        const scalar_t got = polylog(row.n, row.p, row.x);
        const std::complex<double> expected(row.value[0], row.value[1]);
        EXPECT_LT(scaledDistance(got, expected), 3e-13)
            << "S_{" << row.n << "," << row.p << "}(" << row.x << ") = " << got << ", expected " << expected;
    }
}

TEST(Polylog, TabulatedValuesAtOneAndUntabulatedPairs) {
    // S_{n,p}(1): zeta2, zeta3, zeta4, zeta5 for n = 1 or p = 1, S_{2,2}(1) = zeta4/4;
    // S_{2,3}(1) = S_{3,2}(1) by the duality S_{n,p}(1) = S_{p,n}(1).
    const double zeta4 = std::pow(kPi, 4) / 90.0;
    const double zeta5 = 1.0369277551433699263;
    struct Case {
        unsigned long n, p;
        double expected;
    };
    const std::vector<Case> cases = {{1, 1, kZeta2}, {1, 2, kZeta3}, {2, 1, kZeta3}, {1, 3, zeta4},
                                     {3, 1, zeta4},  {1, 4, zeta5},  {4, 1, zeta5},  {2, 2, zeta4 / 4.0}};
    for (const auto& c : cases) {
        const scalar_t got = polylog(c.n, c.p, 1.0);
        EXPECT_NEAR(got.real(), c.expected, 1e-13) << c.n << "," << c.p;
        EXPECT_EQ(got.imag(), 0.0);
    }
    EXPECT_EQ(polylog(2, 3, 1.0), polylog(3, 2, 1.0));
    for (const double x : {-3.0, 0.3, 1.0, 2.5}) {
        EXPECT_EQ(polylog(0, 1, x), scalar_t(0.0, 0.0));
        EXPECT_EQ(polylog(1, 5, x), scalar_t(0.0, 0.0));
        EXPECT_EQ(polylog(3, 3, x), scalar_t(0.0, 0.0));
        EXPECT_EQ(polylog(5, 1, x), scalar_t(0.0, 0.0));
        EXPECT_EQ(polylog(1, 0, x), scalar_t(0.0, 0.0));
    }
    EXPECT_TRUE(std::isnan(polylog(1, 1, std::nan("")).real()));
}

// The branches meet at -1, 1/2 and 2 without a step (at 1 the derivative has
// a logarithmic singularity, and the value there is tested above).
TEST(Polylog, IsContinuousWhereItsBranchesMeet) {
    const unsigned long pairs[10][2] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 1},
                                        {2, 2}, {2, 3}, {3, 1}, {3, 2}, {4, 1}};
    for (const auto& np : pairs) {
        for (const double x : {-1.0, 0.5, 2.0}) {
            const scalar_t below = polylog(np[0], np[1], x - 1e-12);
            const scalar_t above = polylog(np[0], np[1], x + 1e-12);
            EXPECT_LT(scaledDistance(below, above), 1e-11) << np[0] << np[1] << " at " << x;
        }
    }
}

TEST(Polylog, DilogarithmAndTetralogarithmAgreeWithTheNielsenForm) {
    EXPECT_NEAR(Li2(0.3), 0.3261295100754761, 1e-15);
    EXPECT_NEAR(polylog(1, 1, 0.3).real(), Li2(0.3), 1e-13);
    EXPECT_NEAR(Li2(-1.0), -kZeta2 / 2.0, 1e-15);
    EXPECT_NEAR(Li2(2.0), kPi * kPi / 4.0, 1e-14);  // real part above 1
    EXPECT_NEAR(Li4(0.3).real(), 0.3059945353077562, 1e-13);
    EXPECT_EQ(Li4(-2.0), polylog(3, 1, -2.0));
}

// Real trilogarithm against mpmath.polylog(3, x) (real part above 1).
TEST(Polylog, TrilogarithmMatchesHighPrecisionValues) {
    struct Case {
        double x, expected;
    };
    const std::vector<Case> cases = {
        {-5.0, -3.5375114376186074},
        {-1.3, -1.14273931879074},
        {-0.9, -0.8186382015443638},
        {-0.5, -0.47259784465889687},
        {0.1, 0.101288684479223},
        {0.4, 0.422877820191444},
        {0.8, 0.9106058554058418},
        {0.95, 1.1235745842791989},
        {1.5, 2.060877507320281},
        {3.0, 3.7421225942407315},
        {10.0, 5.641811414751341},
    };
    for (const auto& c : cases) EXPECT_NEAR(Li3(c.x), c.expected, 2e-15 * std::max(1.0, std::fabs(c.expected))) << c.x;
    EXPECT_EQ(Li3(1.0), 1.202056903159594);
    EXPECT_EQ(Li3(1.0 + 1e-15), 1.202056903159594);
    EXPECT_EQ(Li3(-1.0), -0.9015426773696955);
    EXPECT_EQ(Li3(0.0), 0.0);
}

// Each switch of the recursion leaves no step: one side against the other.
// Next to +1 and -1 (outside the snapping tolerance) the reflection formula
// cancels terms of size ln^3(1 - x)/6, which costs about 1e-12 there.
TEST(Polylog, TrilogarithmIsContinuousAcrossItsCases) {
    struct Case {
        double x, tolerance;
    };
    for (const auto& c : std::vector<Case>{{-1.0, 1e-11}, {-0.85, 1e-13}, {0.25, 1e-13}, {0.63, 1e-13}, {1.0, 1e-11}}) {
        const double below = Li3(c.x - 1e-14);
        const double above = Li3(c.x + 1e-14);
        EXPECT_NEAR(below, above, c.tolerance) << c.x;
    }
}

// Principal complex polylogarithms against mpmath.polylog.
TEST(Polylog, ComplexPolylogarithmsMatchHighPrecisionValues) {
    struct Case2 {
        std::complex<double> z, li2;
    };
    const std::vector<Case2> dilog = {
        {{0.2, 0.3}, {0.18176241362554477, 0.3300021664312349}},
        {{-3.0, 1.0}, {-1.9740826897205095, 0.45782257206681337}},
        {{1.5, -0.5}, {1.529081074066549, -1.5911459854819212}},
        {{0.9, 0.0}, {1.2997147230049588, 0.0}},
    };
    for (const auto& c : dilog) EXPECT_LT(scaledDistance(CLi2(c.z), c.li2), 1e-14) << c.z;

    struct Case34 {
        std::complex<double> z, li3, li4;
    };
    const std::vector<Case34> higher = {
        {{0.2, 0.3}, {0.1918812948232064, 0.31509614628958293}, {0.19626439250581132, 0.3075543063564529}},
        {{-3.0, 1.0}, {-2.3791654204931514, 0.6436085457362888}, {-2.643214442741247, 0.7813102423513375}},
        {{0.75, -0.4}, {0.7939626178601057, -0.5065992815959368}, {0.7741521002439123, -0.4472969265959695}},
    };
    for (const auto& c : higher) {
        EXPECT_LT(scaledDistance(CLi3(c.z), c.li3), 1e-14) << c.z;
        EXPECT_LT(scaledDistance(CLi4(c.z), c.li4), 1e-14) << c.z;
    }
    // The two-loop functions evaluate CLi3 at 1 and Cl3 at 0.
    EXPECT_NEAR(CLi3(scalar_t(1.0, 0.0)).real(), kZeta3, 4e-16);
    EXPECT_EQ(CLi3(scalar_t(1.0, 0.0)).imag(), 0.0);
    EXPECT_NEAR(CLi4(scalar_t(1.0, 0.0)).real(), std::pow(kPi, 4) / 90.0, 4e-16);
}

// Clausen functions against mpmath.clsin(2, x) and mpmath.clcos(3, x).
TEST(Polylog, ClausenFunctionsMatchHighPrecisionValues) {
    struct Case {
        double x, cl2, cl3;
    };
    const std::vector<Case> cases = {
        {0.5, 0.8483118777036792, 0.9276963104702304},
        {1.0, 1.0139591323607684, 0.4485730072800174},
        {2.0, 0.7271460508632792, -0.46797147208497103},
        {3.0, 0.09802620939130142, -0.8945985921231673},
        {-1.0, -1.0139591323607684, 0.4485730072800174},
        {7.5, 1.0032427051361714, 0.22920587726669028},
        // Close to z = 1 on the unit circle, where the two-loop functions sample most.
        {0.01, 0.05605171574877675, 1.2017516446155727},
        {6.2, -0.29004891983264763, 1.1882632163503184},
        {1e-06, 1.4815510557964287e-05, 1.2020569031519366},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(Cl2(c.x), c.cl2, 1e-14) << c.x;
        EXPECT_NEAR(Cl3(c.x), c.cl3, 1e-14) << c.x;
        EXPECT_EQ(Cl3(-c.x), Cl3(c.x)) << c.x;
    }
    EXPECT_NEAR(Cl3(0.0), kZeta3, 4e-16);
    EXPECT_NEAR(Cl3(kPi), -0.75 * kZeta3, 1e-15);
}

TEST(Polylog, KroneckerDelta) {
    EXPECT_EQ(kron(3, 3), 1.0);
    EXPECT_EQ(kron(3, -3), 0.0);
    EXPECT_EQ(kron(0, 0), 1.0);
}

// A NaN argument gives NaN and never a number that passes for a value (GSL's
// dilogarithm answers 0) nor an endless recursion (the trilogarithm's case
// tests all fail for NaN); an infinite angle reaches GSL's error path, which
// must not end the process.
TEST(Polylog, NotANumberInGivesNotANumberOut) {
    const double nan = std::nan("");
    EXPECT_TRUE(std::isnan(Li2(nan)));
    EXPECT_TRUE(std::isnan(Li3(nan)));
    EXPECT_TRUE(std::isnan(Li4(nan).real()));
    EXPECT_TRUE(std::isnan(Cl2(nan)));
    EXPECT_TRUE(std::isnan(Cl3(nan)));
    EXPECT_TRUE(std::isnan(CLi2(scalar_t(nan, 0.5)).real()));
    EXPECT_TRUE(std::isnan(CLi3(scalar_t(nan, 0.5)).real()));
    EXPECT_TRUE(std::isnan(CLi4(scalar_t(0.5, nan)).imag()));
    EXPECT_TRUE(std::isnan(Cl2(INFINITY)));
}

}  // namespace polylog_test
