/*
 * Checks how a complex scalar type mixes with plain doubles and std::complex: layout, arithmetic,
 * signed zeros, infinities, powers and the conversion back to double. The tests build most
 * operands through one small helper and look at the real and imaginary parts separately, exactly
 * where the result is representable and within a tolerance where rounding enters. The conversion
 * tests also capture standard output, because that is where they look for the warning.
 */
#include "Math/domain/linalg/scalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

namespace scalar_test {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Returning a std::complex<double> goes through the implicit conversion to scalar_t, so each use
// of this helper exercises that conversion too.
scalar_t c(double re, double im) { return std::complex<double>(re, im); }

TEST(Scalar, KeepsTheLayoutOfStdComplex) {
    // Both checks act at compile time: a member that enlarges the type, or a user-written copy
    // constructor, stops the build instead of failing a test.
    static_assert(sizeof(scalar_t) == sizeof(std::complex<double>));
    static_assert(std::is_trivially_copyable_v<scalar_t>);
    scalar_t z;
    EXPECT_EQ(z.real(), 0.0);
    EXPECT_EQ(z.imag(), 0.0);
    const scalar_t x = 2.5;  // a real is x + 0i
    EXPECT_EQ(real(x), 2.5);
    EXPECT_EQ(imag(x), 0.0);
}

// Expected values are worked by hand from (a+bi)(c+di) = (ac-bd) + (ad+bc)i
// and (a+bi)/(c+di) = ((ac+bd) + (bc-ad)i)/(c²+d²).
TEST(Scalar, MixedArithmeticFollowsComplexRules) {
    struct Case {
        const char* what;
        scalar_t got;
        double re;
        double im;
    };
    const Case cases[] = {
        {"3 - (1+2i)", 3.0 - c(1, 2), 2, -2},
        {"(1+2i) - 3", c(1, 2) - 3.0, -2, 2},
        {"(1+2i) + 3", c(1, 2) + 3.0, 4, 2},
        {"3 + (1+2i)", 3.0 + c(1, 2), 4, 2},
        {"(1+2i) * 3", c(1, 2) * 3.0, 3, 6},
        {"3 * (1+2i)", 3.0 * c(1, 2), 3, 6},
        {"(1+2i) * (3-i)", c(1, 2) * c(3, -1), 5, 5},
        {"(1+2i) + (3-i)", c(1, 2) + c(3, -1), 4, 1},
        {"(1+2i) - (3-i)", c(1, 2) - c(3, -1), -2, 3},
        {"2 / i", 2.0 / c(0, 1), 0, -2},
        {"(1+i) / 2", c(1, 1) / 2.0, 0.5, 0.5},
        {"(1+2i) / (3-i)", c(1, 2) / c(3, -1), 0.1, 0.7},
    };
    for (const auto& k : cases) {
        // Four units in the last place are allowed, since quotients such as (1+2i)/(3-i) =
        // (1+7i)/10 land on 0.1 and 0.7, which binary cannot hold exactly.
        EXPECT_DOUBLE_EQ(k.got.real(), k.re) << k.what;
        EXPECT_DOUBLE_EQ(k.got.imag(), k.im) << k.what;
    }
}

TEST(Scalar, InPlaceDivisionMatchesFreeQuotient) {
    scalar_t z = c(3, -7);
    // Taken before z changes, so both forms divide the same operand. Dividing by 4 only shifts the
    // exponent, which is why the comparisons below can be exact.
    const scalar_t expected = z / 4.0;
    z /= 4.0;
    EXPECT_EQ(z.real(), expected.real());
    EXPECT_EQ(z.imag(), expected.imag());
    EXPECT_EQ(z.real(), 0.75);
    EXPECT_EQ(z.imag(), -1.75);
}

TEST(Scalar, UnaryMinusFlipsSignedZeros) {
    // Negation must act on each part; computing 0 - z would give +0. An equality check would miss
    // this because -0.0 == 0.0, hence signbit.
    const scalar_t z = -scalar_t();
    EXPECT_TRUE(std::signbit(z.real()));
    EXPECT_TRUE(std::signbit(z.imag()));
}

// A real operand is taken as d + 0i: a part-by-part sum would keep the sign
// of a negative zero imaginary part, the complex sum gives -0 + 0 = +0.
TEST(Scalar, RealOperandCarriesAPositiveZeroImaginaryPart) {
    const scalar_t z = c(1, -0.0) + 2.0;
    EXPECT_FALSE(std::signbit(z.imag()));
}

TEST(Scalar, DivisionByZeroGivesInfinityNotAnError) {
    const scalar_t z = c(1, 0) / 0.0;
    // The imaginary part is left unchecked, as 0/0 has no value to compare; w below has two
    // nonzero parts, so both must be infinite.
    EXPECT_TRUE(std::isinf(z.real()));
    scalar_t w = c(1, 1);
    w /= 0.0;
    EXPECT_TRUE(std::isinf(w.real()));
    EXPECT_TRUE(std::isinf(w.imag()));
}

TEST(Scalar, InfiniteTimesNonZeroStaysInfinite) {
    // The textbook formula gives inf*0 = NaN in one part; the complex rules
    // recover an infinite result.
    const scalar_t z = c(kInf, 0) * c(1, 1);
    // One infinite part is enough: the complex rules count such a value as infinite even when its
    // other part is NaN.
    EXPECT_TRUE(std::isinf(z.real()) || std::isinf(z.imag()));
    const scalar_t w = c(kInf, kInf) * 2.0;
    EXPECT_TRUE(std::isinf(w.real()) || std::isinf(w.imag()));
    // The textbook formula would give NaN in both parts here: inf*0 - NaN*1 and inf*1 + NaN*0.
    const scalar_t v = c(kInf, kNaN) * c(0, 1);
    EXPECT_TRUE(std::isinf(v.real()) || std::isinf(v.imag()));
}

TEST(Scalar, QuotientOfLargeFiniteOperandsDoesNotOverflow) {
    // (1e300 + 1e300 i) / (1e300 + 1e300 i) is exactly 1.
    const scalar_t z = c(1e300, 1e300) / c(1e300, 1e300);
    // Here c²+d² would be 2e600, beyond the double range, so the plain formula ends in inf/inf;
    // the operands must be scaled first.
    EXPECT_DOUBLE_EQ(z.real(), 1.0);
    EXPECT_DOUBLE_EQ(z.imag(), 0.0);
}

TEST(Scalar, RealPowerIsExactOnPositiveAxisAndPolarElsewhere) {
    const scalar_t root = pow(c(4, 0), 0.5);
    EXPECT_EQ(root.real(), 2.0);
    EXPECT_EQ(root.imag(), 0.0);

    // Through the logarithm branch: 2 (cos pi/2 + i sin pi/2).
    const scalar_t neg = pow(c(-4, 0), 0.5);
    EXPECT_DOUBLE_EQ(neg.real(), 2.0 * std::cos(M_PI / 2));
    // cos(M_PI / 2) is about 6e-17 because M_PI is rounded. That residue shows the polar route was
    // taken; a square root would give a clean 0.
    EXPECT_NE(neg.real(), 0.0);
    EXPECT_DOUBLE_EQ(neg.imag(), 2.0);

    const scalar_t zero = pow(c(0, 0), 2.0);
    EXPECT_EQ(zero.real(), 0.0);
    EXPECT_EQ(zero.imag(), 0.0);

    // (1+i)^2 = 2i
    const scalar_t sq = pow(c(1, 1), 2.0);
    // A comparison in units of the last place is useless around 0, so the rounding residue of the
    // cosine gets an absolute tolerance.
    EXPECT_NEAR(sq.real(), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(sq.imag(), 2.0);
}

TEST(Scalar, ComplexPowerUsesPrincipalLogarithm) {
    // i^i = exp(i * i pi/2) = exp(-pi/2)
    const scalar_t z = pow(c(0, 1), c(0, 1));
    EXPECT_DOUBLE_EQ(z.real(), std::exp(-M_PI / 2));
    EXPECT_NEAR(z.imag(), 0.0, 1e-16);
}

// The warning goes to the terminal through the logger; the test reads it
// from standard output.
TEST(Scalar, ConvertsToItsRealPartWarningOnlyWhenImaginaryPartMatters) {
    const std::string warning = "Casting complex values to double discards imaginary part: (";
    struct Case {
        scalar_t z;
        double expected;
        bool warns;
    };
    // The limit is relative: beside 1, an imaginary part of 1e-10 is silent and 2e-10 warns, while
    // 1e-20 beside 1e-20 warns although it is tiny. NaN in either part stays silent.
    const Case cases[] = {
        {c(3, 0), 3.0, false},    {c(1, 1e-10), 1.0, false}, {c(1, 2e-10), 1.0, true},
        {c(0, 1), 0.0, true},     {c(0, 0), 0.0, false},     {c(1, kNaN), 1.0, false},
        {c(1e-20, 1e-20), 1e-20, true}, {c(-2, -1e-10), -2.0, false},
    };
    for (const auto& k : cases) {
        // Capture has to start before the conversion and end before the next case, as GoogleTest
        // allows one standard output capture at a time.
        testing::internal::CaptureStdout();
        const double x = k.z;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(x, k.expected);
        EXPECT_EQ(out.find(warning) != std::string::npos, k.warns) << k.z << ": " << out;
    }
    testing::internal::CaptureStdout();
    const double from_nan = c(kNaN, 1);
    EXPECT_TRUE(std::isnan(from_nan));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Scalar, WarningShowsBothParts) {
    testing::internal::CaptureStdout();
    const double x = c(1, 0.5);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(x, 1.0);
    EXPECT_NE(out.find("WARN"), std::string::npos) << out;
    EXPECT_NE(out.find("Casting complex values to double discards imaginary part: ( 1 , 0.5 )\n"), std::string::npos)
        << out;
}

TEST(Scalar, StandardComplexFunctionsConvertBack) {
    const scalar_t z = std::exp(c(0, M_PI));
    // The imaginary part, sin(M_PI), is a residue near 1.2e-16 and is not compared.
    EXPECT_DOUBLE_EQ(z.real(), -1.0);
    const scalar_t conj = std::conj(c(1, 2));
    EXPECT_EQ(conj.imag(), -2.0);
    EXPECT_DOUBLE_EQ(std::abs(c(3, 4)), 5.0);
}

}  // namespace

}  // namespace scalar_test
