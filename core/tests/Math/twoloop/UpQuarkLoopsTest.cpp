#include "Math/domain/twoloop/UpQuarkLoops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Math/domain/twoloop/EffectiveCoefficients.h"
#include "Math/twoloop/TwoLoopKernelReference.h"
#include "Math/twoloop/TwoLoopTestSupport.h"

namespace up_quark_loops_test {

using namespace two_loop_test_support;
using namespace two_loop_kernel_reference;
using std::numbers::pi;

TEST(UpQuarkLoops, PrintedValues) {
    const PrintedValue cases[] = {
        {"F27u(0.3, 0.1)", BV::f_27_u(0.3, 0.1), "-6.239015291625386", "-4.193576153076745",
         BoundAt(kUpQuarkF27, 0.3, 0.1)},
        {"F27u(0, 0.1)", BV::f_27_u(0, 0.1), "-7.3695473251028805", "-3.1028075591010302",
         BoundAt(kUpQuarkF27, 0, 0.1)},
        {"F27u(0, 0)", BV::f_27_u(0, 0), "-6.8559670781893", "-3.1028075591010302",
         BoundAt(kUpQuarkF27, 0, 0)},
        {"F19u(0.3, 0.1)", BV::f_19_u(0.3, 0.1), "-2.4809104813897367", "7.513909350122663",
         BoundAt(kUpQuarkF19, 0.3, 0.1)},
        {"F19u(0.3, 0)", BV::f_19_u(0.3, 0), "-3.0186697269110176", "7.16225782675788",
         BoundAt(kUpQuarkF19, 0.3, 0)},
        {"F29u(0.3, 0.1)", BV::f_29_u(0.3, 0.1), "-7.002768401915057", "-28.328295281590414",
         BoundAt(kUpQuarkF29, 0.3, 0.1)},
        {"F29u(0.3, 0)", BV::f_29_u(0.3, 0), "-4.842879595454035", "-26.218386141401716",
         BoundAt(kUpQuarkF29, 0.3, 0)},
        {"F19u(0.995, 0.1), closed form near 1", BV::f_19_u(0.995, 0.1), "-5.193317259304723", "5.995285665611192",
         BoundAt(kUpQuarkF19, 0.995, 0.1)},
    };
    for (const auto& c : cases) ExpectPrinted(c);
}

TEST(UpQuarkLoops, AgreeWithSecondTranscription) {
    struct Table {
        const char* name;
        std::complex<double> (*f)(double, double);
        const KernelCase2* rows;
        std::size_t n;
    };
    const Table tables[] = {
        {"F27u", BV::f_27_u, kUpQuarkF27, std::size(kUpQuarkF27)},
        {"F19u", BV::f_19_u, kUpQuarkF19, std::size(kUpQuarkF19)},
        {"F29u", BV::f_29_u, kUpQuarkF29, std::size(kUpQuarkF29)},
    };
    for (const auto& t : tables) {
        for (std::size_t k = 0; k < t.n; ++k) {
            const auto& c = t.rows[k];
            EXPECT_TRUE(Near(t.f(c.x, c.y), c.re, c.im, c.tol)) << t.name << "(" << c.x << ", " << c.y << ")";
        }
    }
}

// Outside the series windows of A and B the up-quark functions are the
// combinations -6 A, B + 4 C and -6 B + 3 C, with C(q^2, mu) at q^2 = s m_b^2
// and mu = m_b e^L (m_b = 1 here).
TEST(UpQuarkLoops, AreCombinationsOfABAndC) {
    for (double s : {1e-5, 0.05, 0.3, 0.6, 0.95}) {
        for (double L : {-0.7, 0.0, 0.45}) {
            const auto A = BV::A_Seidel(s, L);
            const auto B = BV::B_Seidel(s, L);
            const auto C = BV::C_Seidel(s, std::exp(L));
            const double tol = 1e-13 * (1.0 + std::abs(B));
            EXPECT_TRUE(Near(BV::f_27_u(s, L), -6.0 * A.real(), -6.0 * A.imag(), 1e-13)) << s << " " << L;
            const auto f19 = B + 4.0 * C;
            EXPECT_TRUE(Near(BV::f_19_u(s, L), f19.real(), f19.imag(), tol)) << s << " " << L;
            const auto f29 = -6.0 * B + 3.0 * C;
            EXPECT_TRUE(Near(BV::f_29_u(s, L), f29.real(), f29.imag(), 6.0 * tol)) << s << " " << L;
        }
    }
}

// No series is substituted near s = 1: the closed form departs from the
// near-1 series of B (plus 4 C) by the cancellation it suffers, about 2e-6 at
// s = 0.995 and 4e-4 at s = 0.999, and it is NaN at s = 1.
TEST(UpQuarkLoops, KeepTheClosedFormNearOne) {
    const struct {
        double s, bound;
    } cases[] = {{0.995, 1e-5}, {0.999, 2e-3}};
    for (const auto& c : cases) {
        const auto with_series = BV::B_Seidel(c.s, 0.1) + 4.0 * BV::C_Seidel(c.s, std::exp(0.1));
        EXPECT_LT(std::abs(BV::f_19_u(c.s, 0.1) - with_series), c.bound) << c.s;
    }
    for (double L : {0.0, 0.1}) {
        for (auto f : {BV::f_27_u, BV::f_19_u, BV::f_29_u}) {
            const auto value = f(1.0, L);
            EXPECT_TRUE(std::isnan(value.real()) && std::isnan(value.imag())) << L << " " << value;
        }
    }
}

// Only F27u has a rule for s = 0: -6 A(0, L), with the zero test of ten
// subnormal units. Beyond it the closed form runs and 4/s overflows, so the
// real part is NaN (w infinite, theta zero).
TEST(UpQuarkLoops, ZeroRuleOfF27uOnly) {
    for (double L : {-0.7, 0.0, 0.1}) {
        const auto at_zero = BV::f_27_u(0, L);
        EXPECT_NEAR(at_zero.real(), -6.0 * (833.0 / 729.0 + 208.0 / 243.0 * L), 4e-15) << L;
        EXPECT_NEAR(at_zero.imag(), -80.0 * pi / 81.0, 1e-15) << L;
        for (double s : {subnormals(10), -subnormals(10)}) {
            EXPECT_TRUE(SameBits(BV::f_27_u(s, L), at_zero)) << s;
        }
        EXPECT_TRUE(std::isnan(BV::f_27_u(subnormals(11), L).real()));
        EXPECT_TRUE(std::isnan(BV::f_19_u(0, L).real()));
        EXPECT_TRUE(std::isnan(BV::f_29_u(0, L).real()));
    }
}

TEST(UpQuarkLoops, OutsideTheDomain) {
    for (double s : {-0.3, 1.5, 5.0, std::nan("")}) {
        for (auto f : {BV::f_27_u, BV::f_19_u, BV::f_29_u}) {
            EXPECT_TRUE(std::isnan(f(s, 0.1).real())) << s;
        }
    }
}

}  // namespace up_quark_loops_test
