#include "Math/domain/twoloop/QcdfKernels.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>
#include <cmath>
#include <numbers>

#include "Math/twoloop/TwoLoopKernelReference.h"
#include "Math/twoloop/TwoLoopTestSupport.h"

namespace qcdf_kernels_test {

using namespace two_loop_test_support;
using namespace two_loop_kernel_reference;
using std::numbers::pi;

TEST(QcdfKernels, PrintedValues) {
    const PrintedValue cases[] = {
        {"B_0(1, 1.4)", BV::B_0(1, 1.4), "-1.91028164527", "4.836e-12", BoundAt(kQcdfB0, 1, 1.4)},
        {"B_0(20, 1.4)", BV::B_0(20, 1.4), "-1.62922111880", "2.44963660070", BoundAt(kQcdfB0, 20, 1.4)},
        {"B_0 at threshold, m = 1.4", BV::B_0(4 * 1.4 * 1.4, 1.4), "-1.587e-5", "1.587e-5", BoundAt(kQcdfB0, 7.84, 1.4)},
        {"B_0(6, 0)", BV::B_0(6, 0), "-24.818", "1.5708", BoundAt(kQcdfB0, 6, 0)},
        {"L_1(0.5 + 0.5i)", BV::L_1({0.5, 0.5}), "-0.616850275068", "-1.46036211675", BoundAt(kQcdfL1, 0.5, 0.5)},
        {"I_1(0.3, 0.2, 0.3)", BV::I_1(0.3, 0.2, 0.3), "0.411630885285", "-1.85623082026",
         BoundAt(kQcdfI1, 0.3, 0.2, 0.3)},
        {"I_1(0.3, 0, 0.3)", BV::I_1(0.3, 0, 0.3), "0.112576335746", "-1.39159824335",
         BoundAt(kQcdfI1, 0.3, 0, 0.3)},
        {"G(s < 1e-5, 0.08)", BV::G(1e-6, 0.08), "1.68381909100", "8.333e-5", BoundAt(kQcdfG, 1e-6, 0.08)},
        {"G(1e-5, 0.08)", BV::G(1e-5, 0.08), "1.68383575789", "8.334e-5", BoundAt(kQcdfG, 1e-5, 0.08)},
        {"G(0.7, 0.08)", BV::G(0.7, 0.08), "1.96099815193", "1.89574994209", BoundAt(kQcdfG, 0.7, 0.08)},
        {"hard_kernel(0.7, 0.08)", BV::hard_kernel(0.7, 0.08), "-0.796998241646", "3.87107648665",
         BoundAt(kQcdfHardKernel, 0.7, 0.08)},
        {"hard_kernel(0.5, 0.2)", BV::hard_kernel(0.5, 0.2), "1.32010695001", "9.416e-5", BoundAt(kQcdfHardKernel, 0.5, 0.2)},
        {"G2(0.08, 0)", BV::G2(0.08, 0), "-3.13733440362", "-0.365971945554", BoundAt(kQcdfG2, 0.08, 0)},
        {"G8(0)", BV::G8(0), "1.4734212442023646", "2.0943951023931953"},
    };
    for (const auto& c : cases) ExpectPrinted(c);
}

template <class Row, class F>
void ExpectTable(const char* name, const Row* rows, std::size_t n, F f) {
    for (std::size_t k = 0; k < n; ++k) {
        EXPECT_TRUE(Near(f(rows[k]), rows[k].re, rows[k].im, rows[k].tol)) << name << " row " << k;
    }
}

TEST(QcdfKernels, AgreeWithSecondTranscription) {
    ExpectTable("B_0", kQcdfB0, std::size(kQcdfB0), [](const KernelCase2& c) { return BV::B_0(c.x, c.y); });
    ExpectTable("L_1", kQcdfL1, std::size(kQcdfL1), [](const KernelCase2& c) { return BV::L_1({c.x, c.y}); });
    ExpectTable("I_1", kQcdfI1, std::size(kQcdfI1), [](const KernelCase3& c) { return BV::I_1(c.x, c.y, c.z); });
    ExpectTable("G", kQcdfG, std::size(kQcdfG), [](const KernelCase2& c) { return BV::G(c.x, c.y); });
    ExpectTable("hard_kernel", kQcdfHardKernel, std::size(kQcdfHardKernel),
                [](const KernelCase2& c) { return BV::hard_kernel(c.x, c.y); });
    ExpectTable("G2", kQcdfG2, std::size(kQcdfG2), [](const KernelCase2& c) { return BV::G2(c.x, c.y); });
}

// Below the threshold s = 4 m^2 only the 1e-10 prescription gives B_0 an
// imaginary part; above it the loop has an absorptive part of order one. The
// prescription keeps the crossing continuous.
TEST(QcdfKernels, B0OnBothSidesOfThreshold) {
    for (double m : {0.1, 1.4, 4.8}) {
        const double threshold = 4 * m * m;
        const auto below = BV::B_0(threshold * 0.9, m);
        const auto above = BV::B_0(threshold * 1.1, m);
        EXPECT_LT(std::fabs(below.imag()), 1e-6) << m;
        EXPECT_GT(above.imag(), 1e-3) << m;
        EXPECT_LT(std::abs(BV::B_0(std::nextafter(threshold, 0.0), m) - BV::B_0(std::nextafter(threshold, 1e9), m)),
                  1e-6)
            << m;
    }
}

// For a massless quark B_0 is set by the prescription, but the difference of
// two values at the same m is the logarithm of the ratio of the scales.
TEST(QcdfKernels, B0DifferencesAtZeroMassDoNotDependOnThePrescription) {
    EXPECT_NEAR((BV::B_0(6, 0) - BV::B_0(3, 0)).real(), -std::log(2.0), 1e-10);
    // Elsewhere to within the size of the prescription, 4e-10/s.
    EXPECT_NEAR((BV::B_0(20, 0) - BV::B_0(2, 0)).real(), -std::log(10.0), 1e-9);
    const auto at_zero = BV::B_0(0, 1.4);
    EXPECT_TRUE(std::isnan(at_zero.real()) && std::isnan(at_zero.imag())) << at_zero;
}

// On the real axis above 1, x + 0i gives the real value of the limit from
// above; x - 0i moves ln(1 - x) to the other side of its cut while
// Li2(x/(x - 1)) keeps its value, which adds -2 pi i ln(x/(x - 1)).
TEST(QcdfKernels, L1SignOfZeroOnTheRealAxisAboveOne) {
    for (const auto& c : kQcdfL1PlusZero) {
        EXPECT_TRUE(Near(BV::L_1({c.x, 0.0}), c.re, c.im, c.tol)) << "L_1(" << c.x << " + 0i)";
    }
    for (const auto& c : kQcdfL1MinusZero) {
        const auto value = BV::L_1({c.x, -0.0});
        EXPECT_TRUE(Near(value, c.re, c.im, c.tol)) << "L_1(" << c.x << " - 0i)";
        EXPECT_NEAR(value.imag(), -2 * pi * std::log(c.x / (c.x - 1)), 1e-13 * (1 + std::fabs(c.im))) << c.x;
    }
}

// A massless loop gives exactly 1 for every u and s, the divisions by zero at
// s = 1 and u = 1 included.
TEST(QcdfKernels, I1IsOneForAMasslessQuark) {
    for (double u : {0.0, 0.3, 0.9, 1.0}) {
        for (double s : {0.0, 0.2, 1.0, 3.0}) {
            for (double m : {0.0, -0.0, subnormals(10)}) {
                const auto value = BV::I_1(u, s, m);
                EXPECT_EQ(value.real(), 1.0) << u << " " << s << " " << m;
                EXPECT_EQ(value.imag(), 0.0) << u << " " << s << " " << m;
            }
        }
    }
}

// I_1 divides by 1 - s and by 1 - u as written.
TEST(QcdfKernels, I1DividesByZeroAtSOrUEqualToOne) {
    for (const auto& [u, s] : {std::pair{0.3, 1.0}, std::pair{1.0, 0.2}, std::pair{1.0, 0.0}}) {
        const auto value = BV::I_1(u, s, 0.3);
        EXPECT_FALSE(std::isfinite(value.real()) && std::isfinite(value.imag())) << u << " " << s << " " << value;
    }
}

// Zero tests of I_1. m beyond ten subnormal units leaves the massless rule:
// at u = 1 then k = 0/0. s beyond them leaves the s = 0 rule: m^2/s overflows.
TEST(QcdfKernels, I1ZeroTests) {
    EXPECT_TRUE(SameBits(BV::I_1(1.0, 0.2, subnormals(10)), {1.0, 0.0}));
    EXPECT_TRUE(std::isnan(BV::I_1(1.0, 0.2, subnormals(11)).real()));
    const auto s_zero = BV::I_1(0.3, 0, 0.3);
    EXPECT_TRUE(SameBits(BV::I_1(0.3, subnormals(10), 0.3), s_zero));
    EXPECT_TRUE(SameBits(BV::I_1(0.3, -subnormals(10), 0.3), s_zero));
    const auto s_tiny = BV::I_1(0.3, subnormals(11), 0.3);
    EXPECT_FALSE(std::isfinite(s_tiny.real()) && std::isfinite(s_tiny.imag())) << s_tiny;
}

// The threshold part computed once for a whole integral over u gives every
// u the value of the plain form, bit for bit, on both sides of the threshold
// (m²/s above and below 1/4); a massless quark and s = 0 never read it.
TEST(QcdfKernels, I1WithItsThresholdPartGivenIsThePlainForm) {
    const double nan = std::nan("");
    const BV::I1Threshold unread{{nan, nan}, {nan, nan}};
    struct Case {
        double s, m;
    };
    for (const Case c : {Case{0.2, 0.3}, Case{0.05, 0.3}, Case{0.9, 0.1}, Case{0.3, 0.27}, Case{-0.1, 0.3}}) {
        const BV::I1Threshold y = BV::I_1_threshold(c.s, c.m);
        for (double u : {1e-9, 0.013, 0.3, 0.5, 0.77, 0.999}) {
            EXPECT_TRUE(SameBits(BV::I_1(u, c.s, c.m, y), BV::I_1(u, c.s, c.m))) << c.s << " " << c.m << " " << u;
        }
    }
    for (double u : {0.013, 0.5}) {
        EXPECT_TRUE(SameBits(BV::I_1(u, 0.0, 0.3, unread), BV::I_1(u, 0.0, 0.3))) << u;
        EXPECT_TRUE(SameBits(BV::I_1(u, 0.2, 0.0, unread), std::complex<double>(1.0, 0.0))) << u;
    }
}

// G switches to its s -> 0 form below s = 1e-5, NaN s included in the main
// form; the switch moves G by about 1.7e-5.
TEST(QcdfKernels, GWindowAndDomain) {
    const auto small_form = BV::G(std::nextafter(1e-5, 0.0), 0.08);
    for (double s : {-3.0, -0.0, 0.0, 1e-300, 5e-6}) {
        EXPECT_TRUE(SameBits(BV::G(s, 0.08), small_form)) << s;
    }
    const auto jump = BV::G(1e-5, 0.08) - small_form;
    EXPECT_GT(jump.real(), 1e-5);
    EXPECT_LT(std::abs(jump), 3e-5);
    const auto at_nan = BV::G(std::nan(""), 0.08);
    EXPECT_TRUE(std::isnan(at_nan.real()) && std::isnan(at_nan.imag()));
}

// Across the threshold s = 4z of G and u = 4z of the hard kernel the
// absorptive part switches on; with the 1e-5 prescription both stay continuous.
TEST(QcdfKernels, GAndHardKernelOnBothSidesOfThreshold) {
    for (double z : {0.05, 0.08, 0.2}) {
        const double threshold = 4 * z;
        if (threshold < 1) {
            const auto below = BV::G(threshold * 0.9, z);
            const auto above = BV::G(threshold * 1.1, z);
            EXPECT_LT(below.imag(), 1e-3) << z;
            EXPECT_GT(above.imag(), 0.1) << z;
            EXPECT_LT(std::abs(BV::G(threshold * (1 + 1e-9), z) - BV::G(threshold * (1 - 1e-9), z)), 1e-3) << z;
        }
        const auto hk_below = BV::hard_kernel(threshold * 0.9, z);
        const auto hk_above = BV::hard_kernel(std::fmin(threshold * 1.1, 0.99), z);
        EXPECT_LT(std::fabs(hk_below.imag()), 1e-2) << z;
        EXPECT_GT(hk_above.imag(), 0.1) << z;
    }
}

// G2 carries (8/3) L in its real part only; G8 carries -104/27 L.
TEST(QcdfKernels, ScaleDependenceOfG2AndG8) {
    for (double L : {-0.7, 1.0, 0.3}) {
        const auto dG2 = BV::G2(0.08, L) - BV::G2(0.08, 0);
        EXPECT_NEAR(dG2.real(), 8.0 / 3.0 * L, 1e-14) << L;
        EXPECT_EQ(dG2.imag(), 0.0) << L;
        const auto dG8 = BV::G8(L) - BV::G8(0);
        EXPECT_NEAR(dG8.real(), -104.0 / 27.0 * L, 1e-14) << L;
        EXPECT_EQ(dG8.imag(), 0.0) << L;
    }
    // The constants of G8 are 11/3 - 2 pi^2/9 and 2 pi/3.
    EXPECT_NEAR(BV::G8(0).real(), 11.0 / 3.0 - 2 * pi * pi / 9.0, 4e-16);
    EXPECT_NEAR(BV::G8(0).imag(), 2 * pi / 3.0, 4e-16);
    const auto at_zero = BV::G2(0, 0);
    EXPECT_TRUE(std::isnan(at_zero.real()) || std::isnan(at_zero.imag())) << at_zero;
}

// L_1 at a pair of points, as I_1 asks for it, is L_1 at each point, bit
// for bit. Rows: the x± = 1/2 ± X of I_1 for a charm-like and a bottom-like
// mass at several u and s (mostly x- = 1 - x+ exactly, where one's
// ln((x - 1)/x) reads the angle the other's dilogarithm took); the same
// pairs with x- moved by one unit in the last place of its real or its
// imaginary part only, where no angle may be read back; unrelated points,
// the real axis and the two orders of a pair.
TEST(QcdfKernels, L1AtAPairIsL1AtEachPoint) {
    using C = std::complex<double>;
    std::vector<std::pair<C, C>> pairs;
    for (const double m : {0.246, 0.9, 0.49}) {
        for (const double s : {0.0, 0.02, 0.2}) {
            for (const double u : {1e-6, 0.013, 0.25, 0.5, 0.87, 0.999}) {
                const double d = u * s + (1.0 - u);
                const C X = std::sqrt(C(0.25 - m * m / d, 1e-10 / d));
                const C plus(0.5 + X.real(), X.imag());
                const C minus(0.5 - X.real(), -X.imag());
                pairs.push_back({plus, minus});
                pairs.push_back({minus, plus});
                pairs.push_back({plus, C(std::nextafter(minus.real(), 1.0), minus.imag())});
                pairs.push_back({plus, C(minus.real(), std::nextafter(minus.imag(), 0.0))});
            }
        }
    }
    for (const auto& pair : {std::pair{C(0.5, 0.5), C(0.5, -0.5)}, std::pair{C(0.3, 0.0), C(0.7, -0.0)},
                             std::pair{C(2.5, 1e-12), C(-1.5, -1e-12)}, std::pair{C(-0.4, 2.0), C(1.4, -2.0)},
                             std::pair{C(0.1, 0.2), C(3.0, -4.0)}}) {
        pairs.push_back(pair);
    }
    for (const auto& [plus, minus] : pairs) {
        const std::array<C, 2> both = BV::L_1_pair(plus, minus);
        EXPECT_TRUE(SameBits(both[0], BV::L_1(plus))) << plus << " " << minus;
        EXPECT_TRUE(SameBits(both[1], BV::L_1(minus))) << plus << " " << minus;
    }
}

// I_1 as written from four single L_1 values: the pair inside I_1 changes
// no bit of it, at a charm-like and a bottom-like mass, at s = 0 and away.
TEST(QcdfKernels, I1IsItsFormulaOfFourL1Values) {
    using C = std::complex<double>;
    for (const double m : {0.246, 0.9}) {
        for (const double s : {0.0, 0.02, 0.2}) {
            const C Y = std::sqrt(C(0.25 - m * m / s, 1e-10 / s));
            const C L_plus = BV::L_1(C(0.5 + Y.real(), Y.imag()));
            const C L_minus = BV::L_1(C(0.5 - Y.real(), -Y.imag()));
            for (const double u : {1e-6, 0.013, 0.25, 0.5, 0.87}) {
                const double d = u * s + (1.0 - u);
                const C X = std::sqrt(C(0.25 - m * m / d, 1e-10 / d));
                const C a = BV::L_1(C(0.5 + X.real(), X.imag()));
                const C b = BV::L_1(C(0.5 - X.real(), -X.imag()));
                const double k = 2.0 * m * m / (1.0 - u);
                const C expected = s == 0.0 ? 1.0 + k * (b + a) : 1.0 + (k / (1.0 - s)) * (a + b - L_plus - L_minus);
                EXPECT_TRUE(SameBits(BV::I_1(u, s, m), expected)) << m << " " << s << " " << u;
            }
        }
    }
}

}  // namespace qcdf_kernels_test
