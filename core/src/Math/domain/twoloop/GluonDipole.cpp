/*
 * Evaluates two functions of s in closed form, both built from inverse powers of u = 1 - s that
 * multiply polynomials, a logarithm and an arcsine a. These poles cancel at s = 1, so each
 * function tests for that neighbourhood first and returns a straight line there.
 */
#include "Math/domain/twoloop/GluonDipole.h"

#include <cmath>
#include <numbers>

#include "Math/domain/twoloop/EqualWithinUlps.h"
#include "Math/domain/twoloop/StrictFloatingPoint.h"

namespace BV {

namespace gluon_dipole_constants {
using std::numbers::pi;
constexpr double imag_f87 = -8.0 * pi / 9.0;
constexpr double four_pi2_over_27 = 1.4621636149762012;
constexpr double eight_pi2_over_27 = 2.9243272299524024;
}  // namespace gluon_dipole_constants

std::complex<double> f_87(double s, double L) {
    using namespace gluon_dipole_constants;
    // At |1 - s| = 0.005 the factor 1/u^4 is already 1.6e9, and terms of that size have to cancel;
    // nearer to 1 rounding would swamp the result.
    if (std::fabs(1.0 - s) < 0.005) {
        return {-32.0 / 9.0 * L - 94.0 / 27.0 + 1.9884615252345497 + 0.22073805092159537 * s, imag_f87};
    }
    // The limit is written out because s * ln s would give 0 * -infinity = NaN at zero. The
    // surviving terms are 2 * 4 pi^2/27 and -4/9 * 11.
    if (equal_within_ulps(s, 0.0, 10)) {
        return {-32.0 / 9.0 * L - 44.0 / 9.0 + eight_pi2_over_27, imag_f87};
    }
    const double a = std::asin(std::sqrt(s) / 2.0);
    const double u = 1.0 - s;
    const double u2 = u * u;
    const double u3 = u2 * u;
    const double u4 = u3 * u;
    const double re = four_pi2_over_27 * (s + 2.0) / u4 - 4.0 / 9.0 * (11.0 - 16.0 * s + 8.0 * s * s) / u2
                      - 8.0 / 9.0 * std::sqrt(s) * std::sqrt(4.0 - s) * (9.0 - 5.0 * s + 2.0 * s * s) / u3 * a
                      - 16.0 / 3.0 * (s + 2.0) / u4 * a * a - 8.0 * s / (9.0 * u) * std::log(s) - 32.0 / 9.0 * L;
    return {re, imag_f87};
}

std::complex<double> f_89(double s) {
    using namespace gluon_dipole_constants;
    if (std::fabs(1.0 - s) < 0.005) {
        return {0.8714137289209312 * s - 2.806021418890908, 0.0};
    }
    const double a = std::asin(std::sqrt(s) / 2.0);
    const double u = 1.0 - s;
    const double u2 = u * u;
    const double u3 = u2 * u;
    const double u4 = u3 * u;
    const double re = 8.0 / 9.0 * (5.0 - 2.0 * s) / u2 - eight_pi2_over_27 * (4.0 - s) / u4
                      + 16.0 / 9.0 * std::sqrt(4.0 - s) / (std::sqrt(s) * u3) * (4.0 + 3.0 * s - s * s) * a
                      + 32.0 / 3.0 * (4.0 - s) / u4 * a * a + 16.0 / 9.0 * std::log(s) / u;
    return {re, 0.0};
}

}  // namespace BV
