#include <gtest/gtest.h>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_dilog.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "Math/domain/functions/Polylog.h"
#include "Math/functions/ComplexDilogReferenceValues.h"

namespace complex_dilog_test {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kInf = INFINITY;

std::complex<double> li2(double x, double y) { return CLi2(scalar_t(x, y)); }

// The numerical library's complex dilogarithm and its own error estimate,
// with its error handler off for the call.
struct LibraryValue {
    std::complex<double> value;
    double error;
};

LibraryValue library_li2(double x, double y) {
    gsl_error_handler_t* previous = gsl_set_error_handler_off();
    gsl_sf_result re, im;
    gsl_sf_complex_dilog_xy_e(x, y, &re, &im);
    gsl_set_error_handler(previous);
    return {{re.val, im.val}, std::hypot(re.err, im.err)};
}

}  // namespace

// Within four units in the last place of |Li2(z)| of the high-precision
// values, on every map, the unit circle, around 1, on both sides of the cut
// and from |z| = 1e-300 to 1e300.
TEST(ComplexDilog, MatchesHighPrecisionValuesEverywhere) {
    for (const auto& row : complex_dilog_reference::kLi2) {
        const std::complex<double> expected(row.re, row.im);
        const std::complex<double> got = li2(row.x, row.y);
        EXPECT_LE(std::abs(got - expected), 4 * DBL_EPSILON * std::abs(expected))
            << "Li2(" << row.x << ", " << row.y << ") = " << got << ", expected " << expected;
    }
}

// On a dense mesh (a Cartesian grid over [-4, 4]^2 with its real-axis row,
// and rings from |z| = 1e-3 to 1e3, the unit circle among them) the value
// agrees with the numerical library's to within twice that library's own
// error estimate plus four units in the last place of ours. The estimate is
// a heuristic: at 0.75 +- 0.6875i the library is off by 6.5e-14 against an
// estimate of 5.8e-14, while this function meets the high-precision value
// there (see the reference table).
TEST(ComplexDilog, AgreesWithTheNumericalLibraryWithinItsStatedError) {
    std::vector<std::complex<double>> mesh;
    for (int i = -128; i <= 128; ++i) {
        for (int j = -128; j <= 128; ++j) {
            mesh.emplace_back(i / 32.0, j / 32.0);
        }
    }
    for (int k = -60; k <= 60; ++k) {
        const double r = std::pow(10.0, k / 20.0);
        for (int n = 0; n < 180; ++n) {
            const double t = 2 * kPi * (n + 0.25) / 180;
            mesh.push_back(std::polar(r, t));
        }
    }
    int compared = 0;
    for (const std::complex<double>& z : mesh) {
        const LibraryValue library = library_li2(z.real(), z.imag());
        const std::complex<double> got = li2(z.real(), z.imag());
        ASSERT_TRUE(std::isfinite(library.value.real()) && std::isfinite(library.value.imag())) << z;
        EXPECT_LE(std::abs(got - library.value), 4 * DBL_EPSILON * std::abs(got) + 2 * library.error)
            << "Li2" << z << " = " << got << ", library " << library.value;
        ++compared;
    }
    EXPECT_EQ(compared, 257 * 257 + 121 * 180);
}

// On the real axis the imaginary part is the library's, bit for bit, for
// either sign of the zero: +0 below 1, -pi ln x from 1 on (the value below
// the cut), and Li2(1) = pi^2/6. An imaginary part of 1e-300 already selects
// its side: +pi ln x above the cut, -pi ln x below.
TEST(ComplexDilog, RealAxisTakesTheLibrarysSideOfTheCut) {
    for (double x : {-1e10, -2.0, -1.0, 0.0, 0.3, 0.5, 0.999, 1.0, 1.001, 1.5, 2.0, 7.0, 1e10}) {
        const LibraryValue library = library_li2(x, 0.0);
        for (double zero : {0.0, -0.0}) {
            const std::complex<double> got = li2(x, zero);
            EXPECT_LE(std::abs(got.real() - library.value.real()), 4 * DBL_EPSILON * std::abs(got) + library.error)
                << x;
            EXPECT_EQ(got.imag(), library.value.imag()) << x;
            EXPECT_EQ(std::signbit(got.imag()), std::signbit(library.value.imag())) << x;
        }
    }
    const std::complex<double> at_one = li2(1.0, 0.0);
    EXPECT_EQ(at_one.real(), kPi * kPi / 6);
    EXPECT_EQ(at_one.imag(), 0.0);
    for (double x : {1.001, 2.0, 7.0, 1e10}) {
        const double side = kPi * std::log(x);
        EXPECT_NEAR(li2(x, 1e-300).imag(), side, 4 * DBL_EPSILON * side) << x;
        EXPECT_NEAR(li2(x, -1e-300).imag(), -side, 4 * DBL_EPSILON * side) << x;
        EXPECT_EQ(li2(x, 1e-300).real(), li2(x, -1e-300).real()) << x;
    }
}

// NaN in either part gives NaN in both (the library answers 0 for NaN + 0i,
// which would pass for a value). Towards infinity Li2(z) ~ -ln^2(-z)/2: the
// real part goes to -inf, the imaginary part to the infinity of the side,
// zero on the negative axis and -inf on the positive one (below the cut, as
// for finite x). The largest finite arguments stay finite.
TEST(ComplexDilog, NotANumberAndInfinityPropagate) {
    const double nan = std::nan("");
    for (const std::complex<double> z : {std::complex<double>(nan, 0.0), {nan, -0.0}, {0.0, nan}, {nan, nan},
                                         {nan, kInf}, {kInf, nan}, {2.0, nan}}) {
        const std::complex<double> got = li2(z.real(), z.imag());
        EXPECT_TRUE(std::isnan(got.real()) && std::isnan(got.imag())) << z << " -> " << got;
    }
    struct Case {
        double x, y, re, im;
    };
    const Case cases[] = {
        {kInf, 0.0, -kInf, -kInf}, {kInf, -0.0, -kInf, -kInf}, {-kInf, 0.0, -kInf, 0.0},
        {-kInf, 2.0, -kInf, kInf}, {3.0, -kInf, -kInf, -kInf}, {kInf, kInf, -kInf, kInf},
        {kInf, -1.0, -kInf, -kInf}, {0.0, kInf, -kInf, kInf},
    };
    for (const Case& c : cases) {
        const std::complex<double> got = li2(c.x, c.y);
        EXPECT_EQ(got.real(), c.re) << c.x << " " << c.y;
        EXPECT_EQ(got.imag(), c.im) << c.x << " " << c.y;
    }
    for (const std::complex<double> z : {std::complex<double>(DBL_MAX, DBL_MAX), {-DBL_MAX, DBL_MAX},
                                         {DBL_MAX, -0.0}, {-DBL_MAX, 0.0}, {DBL_MIN / 4, -DBL_MIN / 4}}) {
        const std::complex<double> got = li2(z.real(), z.imag());
        EXPECT_TRUE(std::isfinite(got.real()) && std::isfinite(got.imag())) << z << " -> " << got;
    }
    // -ln^2(-z)/2 - pi^2/6 is the whole value once 1/z has vanished.
    const std::complex<double> log_mz = std::log(std::complex<double>(-DBL_MAX, -DBL_MAX));
    const std::complex<double> huge = -0.5 * log_mz * log_mz - kPi * kPi / 6;
    EXPECT_LE(std::abs(li2(DBL_MAX, DBL_MAX) - huge), 4 * DBL_EPSILON * std::abs(huge));
}

// The form that also hands out the angle it took of z: the same value to the
// bit in every region of the map, and the angle, when known, exactly
// atan2(Im z, Re z). Only the region around z = 1 (|z - 1| < 1, Re z > 1/2)
// takes that angle; an angle left over from an earlier call is never passed
// on. Rows: both sides of each region's border, the real axis, NaN.
TEST(ComplexDilog, TheAngleItHandsOutIsTheOneOfZ) {
    struct Row {
        double x, y;
        bool known;
    };
    const Row rows[] = {
        {0.6, 0.3, true},     {1.4, -0.7, true},   {0.50000000000000011, 0.1, true},
        {1.9, 0.05, true},    {0.5, 0.1, false},   {0.3, 0.4, false},
        {-2.0, 3.0, false},   {2.1, 0.05, false},  {0.6, 0.0, false},
        {1.5, -0.0, false},   {std::nan(""), 0.3, false}, {1.2, 1e-300, true},
    };
    for (const Row& row : rows) {
        ComputedAngle angle{7.0, 7.0, 7.0, true};
        const std::complex<double> value = CLi2(scalar_t(row.x, row.y), angle);
        const std::complex<double> plain = li2(row.x, row.y);
        if (std::isnan(plain.real())) {
            EXPECT_TRUE(std::isnan(value.real()) && std::isnan(value.imag())) << row.x << " " << row.y;
        } else {
            EXPECT_EQ(value.real(), plain.real()) << row.x << " " << row.y;
            EXPECT_EQ(value.imag(), plain.imag()) << row.x << " " << row.y;
        }
        ASSERT_EQ(angle.known, row.known) << row.x << " " << row.y;
        if (angle.known) {
            EXPECT_EQ(angle.y, row.y) << row.x;
            EXPECT_EQ(angle.x, row.x) << row.x;
            EXPECT_EQ(angle.angle, std::atan2(row.y, row.x)) << row.x << " " << row.y;
        }
    }
}

}  // namespace complex_dilog_test
