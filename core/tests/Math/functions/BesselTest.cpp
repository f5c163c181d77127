#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Math/domain/functions/Bessel.h"
#include "Math/domain/functions/LoopFunctions.h"

namespace bessel_test {

namespace {

// The Abramowitz and Stegun polynomials are good to a few parts in 1e7.
constexpr double kApproximation = 1e-6;

void expectRelative(double got, double expected, double tolerance, const char* what, double x) {
    EXPECT_NEAR(got, expected, tolerance * std::fabs(expected)) << what << " at " << x;
}

}  // namespace

// Against mpmath.besseli and mpmath.besselk at 30 digits, on both sides of the
// splits at 2 and 3.75.
TEST(Bessel, ApproximatesTheModifiedBesselFunctions) {
    struct Case {
        double x, i0, i1, k0, k1, k2, k3, k4;
    };
    const std::vector<Case> cases = {
        {0.1, 1.0025015629340956, 0.050062526047092694, 2.4270690247020164, 9.853844780870606, 199.5039646421141, 7990.012430465435, 479600.24979256815},
        {0.5, 1.0634833707413236, 0.2578943053908963, 0.9244190712276659, 1.656441120003301, 7.5501835512408695, 62.05790952993026, 752.245097910404},
        {1.0, 1.2660658777520084, 0.565159103992485, 0.42102443824070834, 0.6019072301972346, 1.6248388986351774, 7.101262824737945, 44.232415847062846},
        {2.0, 2.2795853023360673, 1.590636854637329, 0.11389387274953344, 0.13986588181652243, 0.2537597545660559, 0.6473853909486341, 2.195915927411958},
        {2.5, 3.289839144050123, 2.5167162452886984, 0.06234755320036619, 0.07389081634774707, 0.12146020627856384, 0.2682271463934492, 0.7652053576228419},
        {3.75, 9.118945860844567, 7.780015229824416, 0.014774250877128704, 0.01663819175468891, 0.02364795314629612, 0.0418626751107381, 0.0906282333234771},
        {5.0, 27.239871823604446, 24.335642142450528, 0.0036910983340425942, 0.004044613445452165, 0.00530894371222346, 0.008291768415230933, 0.015259065810500579},
        {10.0, 2815.7166284662544, 2670.9883037012546, 1.778006231616765e-05, 1.8648773453825585e-05, 2.150981700693277e-05, 2.725270025659869e-05, 3.786143716089198e-05},
        {30.0, 781672297823.9775, 768532038938.957, 2.1324774964630563e-14, 2.1677320018915495e-14, 2.2769929632558262e-14, 2.471331063658993e-14, 2.771259175987625e-14},
    };
    for (const auto& c : cases) {
        expectRelative(I0(c.x), c.i0, kApproximation, "I0", c.x);
        expectRelative(I1(c.x), c.i1, kApproximation, "I1", c.x);
        expectRelative(K0(c.x), c.k0, kApproximation, "K0", c.x);
        expectRelative(K1(c.x), c.k1, kApproximation, "K1", c.x);
        expectRelative(K2(c.x), c.k2, kApproximation, "K2", c.x);
        expectRelative(K3(c.x), c.k3, kApproximation, "K3", c.x);
        expectRelative(K4(c.x), c.k4, kApproximation, "K4", c.x);
        EXPECT_EQ(I0(-c.x), I0(c.x));
        EXPECT_EQ(I1(-c.x), -I1(c.x));
    }
    EXPECT_EQ(I0(0.0), 1.0);
    EXPECT_EQ(I1(0.0), 0.0);
}

// The values the approximations themselves give at x = 1 and x = 5, to the
// ten digits they are documented with.
TEST(Bessel, ReproducesThePublishedApproximationValues) {
    EXPECT_NEAR(I0(1.0), 1.266065848, 1e-9);
    EXPECT_NEAR(I1(1.0), 0.5651590976, 1e-10);
    EXPECT_NEAR(K0(1.0), 0.4210244211, 1e-10);
    EXPECT_NEAR(K1(1.0), 0.6019072317, 1e-10);
    EXPECT_NEAR(K2(1.0), 1.624838884, 1e-9);
    EXPECT_NEAR(I1(5.0), 24.33564185, 1e-8);
    EXPECT_NEAR(I1(-5.0), -24.33564185, 1e-8);
}

// K_n(x) sqrt(t) e^t against mpmath, including x = t = 800 where e^{-x} alone
// underflows.
TEST(Bessel, ScaledFormsStayFiniteForLargeArguments) {
    struct Case {
        double x, t, k0, k1, k2;
    };
    const std::vector<Case> cases = {
        {3.0, 3.0, 1.2085585393824039, 1.3970089271126294, 2.139897824124157},
        {1.5, 2.0, 2.234204703870905, 2.8986202271957415, 6.099031673465228},
        {5.0, 4.5, 0.7048343168646395, 0.7723398557319265, 1.01377025915741},
        {800.0, 800.0, 1.2531184444958026, 1.2539013990792574, 1.2562531979935008},
        {0.7, 0.2, 0.36079438855966084, 0.5736941898858408, 1.999920645376349},
    };
    for (const auto& c : cases) {
        expectRelative(K0exp(c.x, c.t), c.k0, kApproximation, "K0exp", c.x);
        expectRelative(K1exp(c.x, c.t), c.k1, kApproximation, "K1exp", c.x);
        expectRelative(K2exp(c.x, c.t), c.k2, kApproximation, "K2exp", c.x);
    }
    EXPECT_NEAR(K0exp(3.0, 3.0), 1.20855854, 1e-8);
    EXPECT_TRUE(std::isnan(K0exp(3.0, -1.0)));
}

// Against mpmath: K2(x)/x, (3/4 K3 + 1/4 K1)/x, (1/2 K4 + 1/2 K2)/x.
TEST(Bessel, Combinations) {
    struct Case {
        double x, l, m, n;
    };
    for (const auto& c : std::vector<Case>{{1.0, 1.6248388986351774, 5.476423926102767, 22.92862737284901},
                                           {4.0, 0.00435035638237181, 0.006383642008595965, 0.009953779710513498}}) {
        expectRelative(Lbessel(c.x), c.l, kApproximation, "Lbessel", c.x);
        expectRelative(Mbessel(c.x), c.m, kApproximation, "Mbessel", c.x);
        expectRelative(Nbessel(c.x), c.n, kApproximation, "Nbessel", c.x);
    }
}

TEST(LoopFunctions, ThirdFunctionAndItsLimits) {
    EXPECT_EQ(D3(1e-6), 0.0);
    EXPECT_EQ(D3(1.0 + 1e-6), -1.0);
    EXPECT_NEAR(D3(2.0), -2.0 * std::log(2.0), 1e-15);
    // Away from the guards the limits are approached smoothly.
    EXPECT_NEAR(D3(1.0 + 1e-4), -1.0, 1e-4);
    EXPECT_NEAR(D3(1e-4), 0.0, 1e-3);
}

// D2 is the divided difference of D3, and its derivative where the two
// arguments meet: d/dx [x ln x/(1 - x)] = (ln x + 1 - x)/(1 - x)^2, -1/2 at 1.
TEST(LoopFunctions, SecondFunctionIsTheDividedDifference) {
    EXPECT_EQ(D2(1.0, 1.0 + 1e-6), -0.5);
    EXPECT_NEAR(D2(2.0, 2.0 + 1e-6), std::log(2.0) - 1.0, 1e-15);
    EXPECT_NEAR(D2(2.0, 3.0), (-2.0 * std::log(2.0) + 1.5 * std::log(3.0)) / (-1.0), 1e-15);
    // Just outside the tolerance the divided difference meets the derivative.
    EXPECT_NEAR(D2(2.0, 2.0 + 2e-5), std::log(2.0) - 1.0, 1e-5);
    EXPECT_NEAR(D2(1.0 + 3e-5, 1.0 - 3e-5), -0.5, 1e-4);
}

// Against mpmath evaluations of b/(a - b) (ln b/(b - 1) - ln a/(a - 1)).
TEST(LoopFunctions, Bplus) {
    EXPECT_NEAR(Bplus(2.0, 3.0), 0.43152310867767139, 1e-15);
    EXPECT_NEAR(Bplus(0.5, 4.0), 1.0562242751389643, 1e-15);
}

}  // namespace bessel_test
