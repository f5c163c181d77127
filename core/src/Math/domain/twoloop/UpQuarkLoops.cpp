/*
 * Combines the closed forms of A and B with a logarithmic C into three complex functions of s and
 * L. f_27_u uses A alone, while f_19_u and f_29_u share the helpers for B and the real part of C
 * and differ only in their weights.
 */
#include "Math/domain/twoloop/UpQuarkLoops.h"

#include <cmath>
#include <numbers>

#include "Math/domain/functions/Polylog.h"
#include "Math/domain/twoloop/EqualWithinUlps.h"
#include "Math/domain/twoloop/SeidelClosedForms.h"
#include "Math/domain/twoloop/StrictFloatingPoint.h"

namespace BV {

namespace up_quark_constants {
using std::numbers::pi;
// 64 zeta(3)/27.
constexpr double zeta3_term = 2.8493200667486676;
// The weight -16/81 of the logarithm in C times -pi, hence independent of s and L.
constexpr double imag_C = 16.0 * pi / 81.0;
}  // namespace up_quark_constants

namespace {

// Real part of C written in s and L: ln(q^2/mu^2) = ln s - 2L.
double up_quark_re_C(double s, double L) {
    // At s = 1 and L = 0 the logarithm vanishes, leaving 1.76132 - 2.84932 = -1.08800.
    return (std::log(s) - (L + L)) * (-16.0 / 81.0) + 428.0 / 243.0 - up_quark_constants::zeta3_term;
}

// B's closed form with the real dilogarithm of s.
std::complex<double> up_quark_B(double s, double L) {
    return seidel_B_closed_form(s, L, std::complex<double>(Li2(s), 0.0));
}

}  // namespace

std::complex<double> f_27_u(double s, double L) {
    using up_quark_constants::pi;
    if (equal_within_ulps(s, 0.0, 10)) {
        // Minus the z -> 0 limit of f_27_at_zero in TwoLoopInterface.cpp: -1666/243 = -6.85597 and
        // -80 pi/81 = -3.10281.
        return {(L * (-416.0)) / 81.0 - 1666.0 / 243.0, -80.0 * pi / 81.0};
    }
    const std::complex<double> A = seidel_A_closed_form(s, L, std::complex<double>(Li2(s), 0.0));
    return {-6.0 * A.real(), -6.0 * A.imag()};
}

std::complex<double> f_19_u(double s, double L) {
    const std::complex<double> B = up_quark_B(s, L);
    return {4.0 * up_quark_re_C(s, L) + B.real(), 4.0 * up_quark_constants::imag_C + B.imag()};
}

std::complex<double> f_29_u(double s, double L) {
    const std::complex<double> B = up_quark_B(s, L);
    return {3.0 * up_quark_re_C(s, L) - 6.0 * B.real(), 3.0 * up_quark_constants::imag_C - 6.0 * B.imag()};
}

}  // namespace BV
