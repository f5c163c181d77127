#include "Math/domain/twoloop/EffectiveCoefficients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "Math/twoloop/TwoLoopKernelReference.h"
#include "Math/twoloop/TwoLoopTestSupport.h"

namespace effective_coefficients_test {

using namespace two_loop_test_support;
using namespace two_loop_kernel_reference;
using std::numbers::pi;

// Values printed with the definitions of h, A, B and C.
TEST(EffectiveCoefficients, PrintedValues) {
    const PrintedValue cases[] = {
        {"h(10, 1.4, 4.8), z < 1", BV::h(10, 1.4, 4.8), "1.4505152576341978", "0.9033030267128429",
         BoundAt(kOneLoopH, 10, 1.4, 4.8)},
        {"h(1, 1.4, 4.8), z > 1", BV::h(1, 1.4, 4.8), "0.6988303709054566", "0",
         BoundAt(kOneLoopH, 1, 1.4, 4.8)},
        {"h(10, 0, 4.8), massless", BV::h(10, 0, 4.8), "0.6672504042223606", "1.3962634015954636",
         BoundAt(kOneLoopH, 10, 0, 4.8)},
        {"A(0.3, 0.1)", BV::A_Seidel(0.3, 0.1), "1.0398358819375644", "0.6989293588461242",
         BoundAt(kSeidelA, 0.3, 0.1)},
        {"A(0.3, 0)", BV::A_Seidel(0.3, 0), "0.9542391741186345", "0.6989293588461242",
         BoundAt(kSeidelA, 0.3, 0)},
        {"A(0, 0) = 833/729 + 40 pi/243 i", BV::A_Seidel(0, 0), "1.1426611796982167", "0.517134593183505",
         BoundAt(kSeidelA, 0, 0)},
        {"B(0.3, 0.1)", BV::B_Seidel(0.3, 0.1), "0.7617904504996673", "5.031663302841839",
         BoundAt(kSeidelB, 0.3, 0.1)},
        {"B(0.3, 0)", BV::B_Seidel(0.3, 0), "0.3820558963364107", "4.680011779477056",
         BoundAt(kSeidelB, 0.3, 0)},
        {"B(1, 0)", BV::B_Seidel(1, 0), "-1.253470562899444", "3.154521018419381",
         BoundAt(kSeidelB, 1, 0)},
        {"B(1, 0.1)", BV::B_Seidel(1, 0.1), "-1.009576583688233", "3.5061725417841645",
         BoundAt(kSeidelB, 1, 0.1)},
        {"C(10, 4.8)", BV::C_Seidel(10, 4.8), "-0.9231347019090999", "0.620561511820206",
         BoundAt(kSeidelC, 10, 4.8)},
    };
    for (const auto& c : cases) ExpectPrinted(c);
    EXPECT_EQ(BV::h(1, 1.4, 4.8).imag(), 0.0);
}

// A carries +208/243 L in all three of its ranges; at s = 0 and s = 1 the
// series reduce to their constants, 833/729 + i 40 pi/243 and
// 0.7509911973035993 + i 64 pi/243.
TEST(EffectiveCoefficients, ScaleTermOfA) {
    const double Ls[] = {-0.7, 0.1, 0.45, 2.0};
    for (double L : Ls) {
        EXPECT_NEAR(BV::A_Seidel(0, L).real(), 833.0 / 729.0 + 208.0 / 243.0 * L, 1e-15) << L;
        EXPECT_NEAR(BV::A_Seidel(0, L).imag(), 40.0 * pi / 243.0, 1e-16) << L;
        EXPECT_NEAR(BV::A_Seidel(1, L).real(), 0.7509911973035993 + 208.0 / 243.0 * L, 1e-15) << L;
        EXPECT_NEAR(BV::A_Seidel(1, L).imag(), 64.0 * pi / 243.0, 1e-16) << L;
        for (double s : {-1e-8, 0.3, 1.005}) {
            const std::complex<double> shift = BV::A_Seidel(s, L) - BV::A_Seidel(s, 0);
            EXPECT_NEAR(shift.real(), 208.0 / 243.0 * L, 2e-15) << s << " " << L;
            EXPECT_NEAR(shift.imag(), 0.0, 1e-16) << s << " " << L;
        }
    }
    // The sign of the scale term: A(0.3, 0.1) - A(0.3, 0) = +0.0856.
    EXPECT_TRUE(MatchesPrinted((BV::A_Seidel(0.3, 0.1) - BV::A_Seidel(0.3, 0)).real(), "0.0856"));
}

TEST(EffectiveCoefficients, AAgreesWithSecondTranscription) {
    for (const auto& c : kSeidelA) {
        EXPECT_TRUE(Near(BV::A_Seidel(c.x, c.y), c.re, c.im, c.tol)) << "A(" << c.x << ", " << c.y << ")";
    }
}

TEST(EffectiveCoefficients, BAgreesWithSecondTranscription) {
    for (const auto& c : kSeidelB) {
        EXPECT_TRUE(Near(BV::B_Seidel(c.x, c.y), c.re, c.im, c.tol)) << "B(" << c.x << ", " << c.y << ")";
    }
}

TEST(EffectiveCoefficients, CAgreesWithSecondTranscription) {
    for (const auto& c : kSeidelC) {
        EXPECT_TRUE(Near(BV::C_Seidel(c.x, c.y), c.re, c.im, c.tol)) << "C(" << c.x << ", " << c.y << ")";
    }
}

TEST(EffectiveCoefficients, HAgreesWithSecondTranscription) {
    for (const auto& c : kOneLoopH) {
        EXPECT_TRUE(Near(BV::h(c.x, c.y, c.z), c.re, c.im, c.tol)) << "h(" << c.x << ", " << c.y << ", " << c.z << ")";
    }
}

// The last double before a window edge and the first inside it: the value may
// change only by the error of the series there, for every L.
TEST(EffectiveCoefficients, WindowsOfAAndBChangeOnlyByTheSeriesError) {
    // First s above 1e-7 (closed form) against 1e-7 itself (series).
    const double small_edge = 1e-7;
    const double small_out = std::nextafter(small_edge, 1.0);
    // The window about 1 is |s - 1| < 0.01, tested on the computed difference.
    double near_one_in = 0.99;
    while (!(std::fabs(near_one_in - 1.0) < 0.01)) near_one_in = std::nextafter(near_one_in, 1.0);
    const double near_one_out = std::nextafter(near_one_in, 0.0);
    ASSERT_FALSE(std::fabs(near_one_out - 1.0) < 0.01);

    for (double L : {-0.7, 0.0, 0.1, 0.45}) {
        const auto a_small = BV::A_Seidel(small_out, L) - BV::A_Seidel(small_edge, L);
        EXPECT_LT(std::abs(a_small), 1e-6) << L;
        const auto a_one = BV::A_Seidel(near_one_out, L) - BV::A_Seidel(near_one_in, L);
        EXPECT_LT(std::abs(a_one), 1e-6) << L;
        const auto b_one = BV::B_Seidel(near_one_out, L) - BV::B_Seidel(near_one_in, L);
        EXPECT_LT(std::abs(b_one), 1e-6) << L;
        // The L terms are not expanded: the jump is the same for every L.
        EXPECT_NEAR(std::abs(b_one), std::abs(BV::B_Seidel(near_one_out, 0) - BV::B_Seidel(near_one_in, 0)), 1e-9);
    }
    // Negative s just outside the small window goes to the closed form and its ln s.
    EXPECT_TRUE(std::isnan(BV::A_Seidel(-2e-7, 0).real()));
    EXPECT_FALSE(std::isnan(BV::A_Seidel(-1e-7, 0).real()));
}

// A mass within ten subnormal units of zero is massless; the next one is not,
// and there 4 m^2 underflows to zero, so ln((1 + r)/sqrt(z)) is infinite.
TEST(EffectiveCoefficients, ZeroTestOfTheMass) {
    const std::complex<double> massless = BV::h(10, 0, 4.8);
    for (double m : {subnormals(1), subnormals(10), -subnormals(10), -0.0}) {
        EXPECT_TRUE(SameBits(BV::h(10, m, 4.8), massless)) << m;
    }
    const auto massive = BV::h(10, subnormals(11), 4.8);
    EXPECT_EQ(massive.real(), -std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(massive.imag(), 4.0 * pi / 9.0);
    // A negative mass beyond the test reaches ln(m/mu) of a negative number.
    EXPECT_TRUE(std::isnan(BV::h(10, -subnormals(11), 4.8).real()));
}

// z = 4 m^2/q^2 = 1 exactly: r = 0 and h is g alone, real.
TEST(EffectiveCoefficients, HAtThresholdIsG) {
    const double m = 1.5, q2 = 9.0, mu = 4.8;
    const auto value = BV::h(q2, m, mu);
    EXPECT_DOUBLE_EQ(value.real(), -4.0 / 9.0 * (2.0 * std::log(m / mu) - 2.0 / 3.0 - 1.0));
    EXPECT_EQ(value.imag(), 0.0);
}

// Outside the physical ranges the arithmetic gives NaN or infinite parts.
TEST(EffectiveCoefficients, OutsideTheDomain) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::complex<double> value;
        bool re_nan, im_nan;
    };
    const Case cases[] = {
        {"h, q^2 < 0 with a mass", BV::h(-1, 1.4, 4.8), true, false},
        {"h, NaN q^2", BV::h(nan, 1.4, 4.8), true, true},
        {"A, s < 0", BV::A_Seidel(-0.5, 0), true, true},
        {"A, 1.01 < s < 4", BV::A_Seidel(1.5, 0), true, false},
        {"A, s > 4", BV::A_Seidel(5, 0), true, false},
        {"A, NaN s", BV::A_Seidel(nan, 0), true, true},
        {"B, s < 0", BV::B_Seidel(-0.5, 0), true, true},
        {"B, 1.01 < s < 4", BV::B_Seidel(1.5, 0), true, false},
        {"B, s > 4", BV::B_Seidel(5, 0), true, true},
        {"B, NaN s", BV::B_Seidel(nan, 0.1), true, true},
        {"C, q^2 < 0", BV::C_Seidel(-1, 4.8), true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::isnan(c.value.real()), c.re_nan) << c.what << ": " << c.value;
        EXPECT_EQ(std::isnan(c.value.imag()), c.im_nan) << c.what << ": " << c.value;
    }
    // ln 0 = -inf, so C at q^2 = 0 is +inf.
    EXPECT_EQ(BV::C_Seidel(0, 4.8).real(), std::numeric_limits<double>::infinity());
}

}  // namespace effective_coefficients_test
