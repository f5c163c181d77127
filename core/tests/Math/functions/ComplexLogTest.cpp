#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "Math/domain/functions/ComplexLog.h"

namespace complex_log_test {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

bool same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

}  // namespace

// Against the platform's complex logarithm on rings from 1e-300 to 1e300 (the
// squared modulus over- and underflows at both ends), next to |w| = 1 and on
// the real axis: the imaginary part is the same atan2, bit for bit; the real
// part within two units in the last place of max(|ln w|, 1).
TEST(ComplexLog, AgreesWithThePlatformLogarithm) {
    std::vector<std::complex<double>> mesh;
    for (int k = -300; k <= 300; k += 5) {
        for (int n = 0; n < 64; ++n) {
            mesh.push_back(std::polar(std::pow(10.0, k), 2 * std::numbers::pi * (n + 0.3) / 64));
        }
    }
    for (double r : {1.0 - 1e-12, 1.0, 1.0 + 1e-12, std::nextafter(1.0, 2.0)}) {
        for (int n = 0; n < 64; ++n) {
            mesh.push_back(std::polar(r, 2 * std::numbers::pi * n / 64));
        }
    }
    for (double x : {-1e300, -2.0, -1.0, -1e-300, 1e-300, 0.5, 1.0, 3.0, 1e300}) {
        mesh.emplace_back(x, 0.0);
        mesh.emplace_back(x, -0.0);
    }
    for (const std::complex<double>& w : mesh) {
        const std::complex<double> got = principal_log(w);
        const std::complex<double> platform = std::log(w);
        EXPECT_TRUE(same(got.imag(), platform.imag())) << w << ": " << got << " vs " << platform;
        EXPECT_LE(std::fabs(got.real() - platform.real()), 2 * DBL_EPSILON * std::fmax(std::abs(platform), 1.0))
            << w << ": " << got << " vs " << platform;
    }
}

// The special values of the platform's logarithm: ln(+-0 +- 0i) = -inf with
// the atan2 of the zeros, an infinite part gives +inf, NaN propagates
// otherwise, and the two sides of the negative real axis by the sign of zero.
TEST(ComplexLog, SpecialValuesAreThoseOfThePlatformLogarithm) {
    const double nan = std::nan("");
    const std::complex<double> cases[] = {
        {0.0, 0.0},   {-0.0, 0.0},  {0.0, -0.0},  {-0.0, -0.0}, {kInf, 1.0},  {-kInf, 1.0},  {1.0, -kInf},
        {kInf, kInf}, {-kInf, nan}, {nan, kInf},  {nan, 1.0},   {1.0, nan},   {nan, nan},    {-2.0, 0.0},
        {-2.0, -0.0}, {DBL_MIN / 8, -DBL_MIN / 8}, {DBL_MAX, DBL_MAX},
    };
    for (const std::complex<double>& w : cases) {
        const std::complex<double> got = principal_log(w);
        const std::complex<double> platform = std::log(w);
        EXPECT_TRUE(same(got.imag(), platform.imag())) << w << ": " << got << " vs " << platform;
        if (std::isfinite(platform.real())) {
            EXPECT_NEAR(got.real(), platform.real(), 2 * DBL_EPSILON * std::fabs(platform.real())) << w;
        } else {
            EXPECT_TRUE(same(got.real(), platform.real())) << w << ": " << got << " vs " << platform;
        }
    }
}

}  // namespace complex_log_test
