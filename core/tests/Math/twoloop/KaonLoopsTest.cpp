#include "Math/domain/twoloop/KaonLoops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "Math/twoloop/TwoLoopKernelReference.h"
#include "Math/twoloop/TwoLoopTestSupport.h"

namespace kaon_loops_test {

using namespace two_loop_test_support;
using namespace two_loop_kernel_reference;

TEST(KaonLoops, PrintedValues) {
    const PrintedValue cases[] = {
        {"F(0.5)", KP::F(0.5), "-0.0446895859248", "0", BoundAt(kKaonF, 0.5)},
        {"G(0.5)", KP::G(0.5), "0.956087541852", "0", BoundAt(kKaonG, 0.5)},
        {"F(5)", KP::F(5), "-0.788669023756", "-1.20941722754", BoundAt(kKaonF, 5)},
        {"G(5)", KP::G(5), "-0.215204470482", "0.702481473104", BoundAt(kKaonG, 5)},
        {"F(-1)", KP::F(-1), "0.0737407176912", "0", BoundAt(kKaonF, -1)},
        {"G(-1)", KP::G(-1), "1.07602235241", "0", BoundAt(kKaonG, -1)},
        {"H(0, 0.5)", KP::H(0, 0.5), "0.733700550136", "0", BoundAt(kKaonH, 0, 0.5)},
        {"H(0, 2)", KP::H(0, 2), "0.0107784907093", "0", BoundAt(kKaonH, 0, 2)},
        {"H(0.3, 0.5)", KP::H(0.3, 0.5), "0.918541096387", "0", BoundAt(kKaonH, 0.3, 0.5)},
    };
    for (const auto& c : cases) ExpectPrinted(c);
    // Real on 0 < x < 4 and for x < 0: the imaginary parts are zeros, not small numbers.
    for (double x : {-50.0, -1.0, 0.5, 3.9}) {
        EXPECT_EQ(KP::F(x).imag(), 0.0) << x;
        EXPECT_EQ(KP::G(x).imag(), 0.0) << x;
    }
}

// Second transcription: on the cuts (x < 0, x > 4) at the sides the signed
// zeros of x + 0i and of (4 + 0i)/(x + 0i) select; a wrong side would flip the
// signs of the imaginary parts above 4 and of G below 0.
TEST(KaonLoops, AgreeWithSecondTranscription) {
    for (const auto& c : kKaonF) EXPECT_TRUE(Near(KP::F(c.x), c.re, c.im, c.tol)) << "F(" << c.x << ")";
    for (const auto& c : kKaonG) EXPECT_TRUE(Near(KP::G(c.x), c.re, c.im, c.tol)) << "G(" << c.x << ")";
    for (const auto& c : kKaonH) EXPECT_TRUE(Near(KP::H(c.x, c.y), c.re, c.im, c.tol)) << "H(" << c.x << ", " << c.y << ")";
}

// Above x = 4, asin(sqrt(x)/2) = pi/2 + i acosh(sqrt(x)/2) and sqrt(4/x - 1) =
// +i sqrt(1 - 4/x); below 0, G = sqrt(1 - 4/x) asinh(sqrt(-x)/2) > 0.
TEST(KaonLoops, BranchesOutsideZeroToFour) {
    for (double x : {4.5, 5.0, 13.4, 100.0}) {
        const double t = std::sqrt(x) / 2;
        const std::complex<double> alpha(std::numbers::pi / 2, std::acosh(t));
        const std::complex<double> g(0.0, std::sqrt(1 - 4 / x));
        const auto G = g * alpha;
        const auto F = 1.0 - alpha * alpha * (4 / x);
        EXPECT_TRUE(Near(KP::G(x), G.real(), G.imag(), 1e-14)) << x;
        EXPECT_TRUE(Near(KP::F(x), F.real(), F.imag(), 1e-14)) << x;
    }
    for (double x : {-0.5, -1.0, -40.0}) {
        const double a = std::asinh(std::sqrt(-x) / 2);
        EXPECT_NEAR(KP::G(x).real(), std::sqrt(1 - 4 / x) * a, 1e-14) << x;
        EXPECT_NEAR(KP::F(x).real(), 1 + 4 / x * a * a, 1e-14) << x;
    }
}

// The zero test: within ten subnormal units F = 0 and G = 1 exactly; beyond
// it the formula runs, and 4/x overflows for so small an x.
TEST(KaonLoops, ZeroTest) {
    for (double x : {0.0, -0.0, subnormals(10), -subnormals(10)}) {
        EXPECT_TRUE(SameBits(KP::F(x), {0.0, 0.0})) << x;
        EXPECT_TRUE(SameBits(KP::G(x), {1.0, 0.0})) << x;
    }
    for (double x : {subnormals(11), -subnormals(11)}) {
        EXPECT_EQ(KP::F(x).real(), -std::numeric_limits<double>::infinity()) << x;
        EXPECT_FALSE(std::isfinite(KP::G(x).real())) << x;
    }
    // 1e-300 is not zero and goes through the formula, landing within a few ulps of 0.
    EXPECT_LT(std::abs(KP::F(1e-300)), 1e-15);
    EXPECT_NEAR(KP::G(1e-300).real(), 1.0, 1e-15);
}

// With a = 0, the only value the kaon decay passes, F(0) = 0 and G(0) = 1 and
// H(0, b) = -F(1/b^2)/2.
TEST(KaonLoops, HAtZeroIsMinusHalfF) {
    for (double b : {0.2738, 0.5, 1.0, 2.0, 3.0}) {
        const auto expected = -0.5 * KP::F(1 / (b * b));
        EXPECT_TRUE(Near(KP::H(0, b), expected.real(), expected.imag(), 1e-15)) << b;
    }
}

// a = 1 divides by zero (0 * inf in the scale), b = 0 makes y infinite.
TEST(KaonLoops, OutsideTheDomain) {
    const std::complex<double> values[] = {KP::H(1, 0.5), KP::H(0, 0), KP::F(std::nan("")), KP::G(std::nan(""))};
    for (const auto& v : values) EXPECT_TRUE(std::isnan(v.real())) << v;
}

}  // namespace kaon_loops_test
