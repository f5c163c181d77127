#include "Math/domain/twoloop/GluonDipole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Math/twoloop/TwoLoopKernelReference.h"
#include "Math/twoloop/TwoLoopTestSupport.h"

namespace gluon_dipole_test {

using namespace two_loop_test_support;
using namespace two_loop_kernel_reference;
using std::numbers::pi;

TEST(GluonDipole, PrintedValues) {
    const PrintedValue cases[] = {
        {"F87(0.3, 0.1)", BV::f_87(0.3, 0.1), "-1.9154292623090012", "-2.792526803190927",
         BoundAt(kGluonF87, 0.3, 0.1)},
        {"F89(0.3)", BV::f_89(0.3), "-3.203540020492993", "0", BoundAt(kGluonF89, 0.3)},
        {"F87(0, 0.1), the s -> 0 value", BV::f_87(0, 0.1), "-2.3201172144920417", "-2.792526803190927",
         BoundAt(kGluonF87, 0, 0.1)},
        {"F87(1, 0), linear form", BV::f_87(1, 0), "-1.2722819053253365", "-2.792526803190927",
         BoundAt(kGluonF87, 1, 0)},
        {"F89(1), linear form", BV::f_89(1), "-1.934607689969977", "0", BoundAt(kGluonF89, 1)},
        {"F89(4)", BV::f_89(4), "-1.117804065848824", "0", BoundAt(kGluonF89, 4)},
        {"F87(4, 0)", BV::f_87(4, 0), "-2.9271554919919516", "-2.792526803190927",
         BoundAt(kGluonF87, 4, 0)},
    };
    for (const auto& c : cases) ExpectPrinted(c);
    // s = 1e-30 reaches the s -> 0 value through the general formula.
    EXPECT_NEAR(BV::f_87(1e-30, 0.1).real(), BV::f_87(0, 0.1).real(), 1e-15);
}

TEST(GluonDipole, F87AgreesWithSecondTranscription) {
    for (const auto& c : kGluonF87) {
        EXPECT_TRUE(Near(BV::f_87(c.x, c.y), c.re, c.im, c.tol)) << "F87(" << c.x << ", " << c.y << ")";
    }
}

TEST(GluonDipole, F89AgreesWithSecondTranscription) {
    for (const auto& c : kGluonF89) {
        const auto value = BV::f_89(c.x);
        EXPECT_TRUE(Near(value, c.re, c.im, c.tol)) << "F89(" << c.x << ")";
        EXPECT_EQ(value.imag(), 0.0) << c.x;
    }
}

// The linear forms replace the closed forms for |1 - s| < 0.005; at the edges
// the two differ by the error of the linear form (about 5e-6 for F87, 2e-5 for
// F89), and the jump of F87 does not depend on L.
TEST(GluonDipole, WindowAboutOneJumpsOnlyByTheExpansionError) {
    // The last double inside the window and the first outside, on either side.
    for (const auto& [start, direction] : {std::pair{0.995 + 1e-12, 0.0}, std::pair{1.005 - 1e-12, 2.0}}) {
        double inside = start;
        double outside = start;
        while (std::fabs(1.0 - outside) < 0.005) {
            inside = outside;
            outside = std::nextafter(outside, direction);
        }
        const double jump87 = (BV::f_87(outside, 0) - BV::f_87(inside, 0)).real();
        EXPECT_LT(std::fabs(jump87), 1e-5) << outside;
        EXPECT_LT(std::fabs((BV::f_89(outside) - BV::f_89(inside)).real()), 4e-5) << outside;
        for (double L : {-0.7, 0.1, 0.45}) {
            const double jump = (BV::f_87(outside, L) - BV::f_87(inside, L)).real();
            EXPECT_NEAR(jump, jump87, 1e-14) << outside << " " << L;
        }
    }
}

// The imaginary part of F87 is -8 pi/9 whatever s and L are, NaN included.
TEST(GluonDipole, F87ImaginaryPartIsConstant) {
    for (double s : {-1.0, 0.0, 0.3, 0.997, 1.0, 4.0, 7.0, std::nan("")}) {
        for (double L : {-0.7, 0.0, 0.45}) {
            EXPECT_EQ(BV::f_87(s, L).imag(), -8.0 * pi / 9.0) << s << " " << L;
        }
    }
}

// s within ten subnormal units of zero takes the s -> 0 value; beyond that
// the general formula runs, whose sqrt(s) makes a negative s NaN.
TEST(GluonDipole, ZeroTest) {
    const auto at_zero = BV::f_87(0, 0.1);
    for (double s : {subnormals(10), -subnormals(10), -0.0}) {
        EXPECT_TRUE(SameBits(BV::f_87(s, 0.1), at_zero)) << s;
    }
    EXPECT_TRUE(std::isnan(BV::f_87(-subnormals(11), 0.1).real()));
    EXPECT_NEAR(BV::f_87(subnormals(11), 0.1).real(), at_zero.real(), 1e-15);
    // F89 has no zero rule: sqrt(4)/sqrt(0) times asin(0) is NaN.
    EXPECT_TRUE(std::isnan(BV::f_89(0).real()));
}

TEST(GluonDipole, OutsideTheDomain) {
    for (double s : {-0.1, 4.5, std::nan("")}) {
        EXPECT_TRUE(std::isnan(BV::f_87(s, 0).real())) << s;
        EXPECT_TRUE(std::isnan(BV::f_89(s).real())) << s;
        EXPECT_EQ(BV::f_89(s).imag(), 0.0) << s;
    }
}

}  // namespace gluon_dipole_test
