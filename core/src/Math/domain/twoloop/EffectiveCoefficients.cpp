/*
 * Evaluates the loop functions h, A, B and C from plain formulas, choosing a branch by the
 * argument. h splits on a vanishing mass and then on the threshold z = 1. A and B use polynomials
 * near the points where their closed forms break down numerically; elsewhere they compute Li2(s)
 * themselves and pass it to the closed form. Both closed forms take their shared logarithms and
 * angle from one helper. Nothing is cached between calls.
 */
#include "Math/domain/twoloop/EffectiveCoefficients.h"

#include <cmath>
#include <numbers>

#include "Math/domain/functions/Polylog.h"
#include "Math/domain/twoloop/EqualWithinUlps.h"
#include "Math/domain/twoloop/SeidelClosedForms.h"
#include "Math/domain/twoloop/StrictFloatingPoint.h"

namespace BV {

namespace seidel_constants {
using std::numbers::pi;
constexpr double half_pi = 1.5707963267948966;
constexpr double pi2 = pi * pi;
// 64 zeta(3)/27, the only place zeta(3) enters.
constexpr double zeta3_term = 2.8493200667486676;
}  // namespace seidel_constants

namespace {

// The real quantities both closed forms are written in: 1 - s, its logarithm
// and that of s, w = sqrt(4/s - 1) and theta = pi/2 - atan w.
struct SeidelKinematics {
    // The order matters: the helper's braced return and each structured binding match these fields
    // by position, so a swap would compile and give wrong values.
    double u, log_s, log_u, w, theta;
};

// All five values are finite only for 0 < s < 1; the root alone would allow s up to 4. At s = 1, w
// = sqrt(3) and theta = pi/6, while log_u is -infinity.
SeidelKinematics seidel_kinematics(double s) {
    const double w = std::sqrt(4.0 / s - 1.0);
    return {1.0 - s, std::log(s), std::log(1.0 - s), w, seidel_constants::half_pi - std::atan(w)};
}

}  // namespace

std::complex<double> h(double q2, double m, double mu) { return h(q2, m, mu, h_mass_log(m, mu)); }

// Zero stands in for the massless case, where log(0) would be -infinity. The mass test must stay
// the same as the one in h, which ignores this value on that branch.
double h_mass_log(double m, double mu) {
    // The massless form reads none.
    return equal_within_ulps(m, 0.0, 10) ? 0.0 : std::log(m / mu);
}

std::complex<double> h(double q2, double m, double mu, double mass_log) {
    using seidel_constants::pi;
    // The massive form below would take the log of a division by zero here. This is its limit for
    // m -> 0: the ln m in g cancels against the one in the threshold logarithm.
    if (equal_within_ulps(m, 0.0, 10)) {
        return {4.0 / 9.0 * (std::log(mu * mu / q2) + 2.0 / 3.0), 4.0 * pi / 9.0};
    }
    const double z = 4.0 * m * m / q2;
    const double g = -4.0 / 9.0 * (2.0 * mass_log - 2.0 / 3.0 - z);
    const double k = 4.0 / 9.0 * (2.0 + z);
    // Above z = 1 the result is real. Equality must go to the other branch, since 1/root would
    // divide by zero; with m = mu = 1 and q2 = 4, z = 1 and r = 0, so h is just g = 20/27.
    if (z > 1.0) {
        const double root = std::sqrt(z - 1.0);
        return {g - root * k * std::atan(1.0 / root), 0.0};
    }
    const double r = std::sqrt(1.0 - z);
    return {g - r * k * std::log((1.0 + r) / std::sqrt(z)), seidel_constants::half_pi * r * k};
}

// The inverse powers of u cancel between the brackets as s -> 1, so precision is lost there and
// A_Seidel must switch to its series first. L enters only through the first term.
std::complex<double> seidel_A_closed_form(double s, double L, std::complex<double> li2_of_s) {
    using seidel_constants::pi;
    using seidel_constants::pi2;
    const auto [u, log_s, log_u, w, theta] = seidel_kinematics(s);
    const double s2 = s * s;
    const double s3 = s2 * s;

    const std::complex<double> dilog_bracket = li2_of_s + log_s * log_u;
    const std::complex<double> rational_bracket(
        6.0 * s * (29.0 - 47.0 * s) * log_s + 785.0 - 1600.0 * s + 833.0 * s2,
        6.0 * pi * (20.0 - 49.0 * s + 47.0 * s2));
    const std::complex<double> theta_bracket(
        2.0 * w * (-4.0 + 9.0 * s - 15.0 * s2 + 4.0 * s3) * theta + 9.0 * s3 * log_s * log_s,
        18.0 * pi * s * (1.0 - 2.0 * s) * log_s);
    // At s = 1 the first part is 36 (pi/6)^2 = pi^2 and the polynomial is -1, so the bracket
    // vanishes and softens the 1/u^4 in front of it.
    const double theta2_bracket = 36.0 * theta * theta + pi2 * (-4.0 + 9.0 * s - 9.0 * s2 + 3.0 * s3);

    std::complex<double> result = 208.0 / 243.0 * L;
    result += 4.0 * s / (27.0 * u) * dilog_bracket;
    result += 1.0 / (729.0 * u * u) * rational_bracket;
    result -= 2.0 / (243.0 * u * u * u) * theta_bracket;
    result += 2.0 * s / (243.0 * u * u * u * u) * theta2_bracket;
    return result;
}

std::complex<double> A_Seidel(double s, double L) {
    using seidel_constants::pi;
    // At s = 0 the closed form would multiply zero by an infinite logarithm and give NaN; this
    // branch gives 833/729 + 208/243 L and 40 pi/243 there.
    if (std::fabs(s) <= 1e-7) {
        const double P = 833.0 / 729.0 + 208.0 / 243.0 * L
                         + s * (-0.3221817635475234
                                + s * (-0.16999092571433885
                                       + s * (-0.13262865040070346 - 0.11612865336448869 * s)));
        const double Q = 58.0 / 243.0 + s * (-14.0 / 243.0 + s * (-68.0 / 243.0 - 116.0 / 243.0 * s))
                         + (s * s / 2.0) * (2.0 / 27.0 + 2.0 / 9.0 * s);
        const double dP = 40.0 * pi / 243.0
                          + s * (-2.0 * pi / 27.0
                                 + s * (2.0 * pi / 27.0 + s * (2.0 * pi / 9.0 + 10.0 * pi / 27.0 * s)));
        const double dQ = -4.0 * pi / 27.0 + s * (-4.0 * pi / 27.0 + 8.0 * pi / 27.0 * s * s);
        return {P - s * Q, dP - s * dQ};
    }
    // Also covers s slightly above 1, where log(1 - s) is NaN. The expansion stops at u^2, so the
    // first omitted power is at most 1e-6 before its coefficient.
    if (std::fabs(s - 1.0) < 0.01) {
        const double u = 1.0 - s;
        return {0.7509911973035993 + 208.0 / 243.0 * L + 0.21726138504882622 * u + 0.0659657518981201 * u * u,
                64.0 * pi / 243.0 - (pi / 27.0) * u - (7.0 * pi / 405.0) * u * u};
    }
    return seidel_A_closed_form(s, L, CLi2(scalar_t(std::complex<double>(s, 0.0))));
}

std::complex<double> seidel_B_closed_form(double s, double L, std::complex<double> li2_of_s) {
    using seidel_constants::pi;
    using seidel_constants::pi2;
    using C = std::complex<double>;
    const C i(0.0, 1.0);
    // With L = ln(mu/m_b) this is ln(m_b^2/mu^2).
    const double Lb = -2.0 * L;
    const auto [u, log_s, log_u, w, theta] = seidel_kinematics(s);
    const double s2 = s * s;
    const double s3 = s2 * s;
    const double s4 = s3 * s;
    const double s5 = s4 * s;

    // x1 and x2 are complex conjugates, so x2/x1 = e^(-2i atan w) lies on the unit circle. At s =
    // 1 its logarithm is -2 pi i/3, which makes the square used in T3 real.
    const C x1(0.5, 0.5 * w);
    const C x2(0.5, -0.5 * w);
    const C x3(0.5, 1.0 / (2.0 * w));
    const C x4(0.5, -1.0 / (2.0 * w));
    const C ln_x1 = std::log(x1);
    const C ln_x2 = std::log(x2);
    const C ln_x3 = std::log(x3);
    const C ln_x4 = std::log(x4);
    const double ln_r = std::log(4.0 / s - 1.0);
    const C ln_x2_over_x1 = std::log(x2 / x1);
    const C li2_x = CLi2(scalar_t((-x2) / x1));

    // T1 and the Lb theta term of T2 hold the whole L dependence. B_Seidel writes both out again
    // near s = 1, so a change here must be made there too.
    const C T1 = 8.0 / (243.0 * s)
                 * C((4.0 - 34.0 * s) * Lb + 8.0 * s * Lb * Lb + 17.0 * s * log_s * Lb, -17.0 * pi * s * Lb);

    const C log_products = -9.0 * ln_x1 * ln_x1 + ln_x2 * ln_x2 - 2.0 * ln_x4 * ln_x4 + 6.0 * ln_x1 * ln_x2
                           - 4.0 * ln_x1 * ln_x3 + 8.0 * ln_x1 * ln_x4;
    const C T2_bracket = -48.0 * Lb * theta - 18.0 * pi * ln_r + 3.0 * i * (ln_r * ln_r) - 24.0 * i * li2_x
                         - 5.0 * pi2 * i + 6.0 * i * log_products - 12.0 * pi * (2.0 * ln_x1 + ln_x3 + ln_x4);
    const C T2 = (2.0 + s) * w / (729.0 * s) * T2_bracket;

    const C T3 = -2.0 / (243.0 * s * u)
                 * (4.0 * s * (-8.0 + 17.0 * s) * (li2_of_s + log_s * log_u)
                    + 3.0 * (2.0 + s) * (3.0 - s) * ln_x2_over_x1 * ln_x2_over_x1
                    + 12.0 * pi * (-6.0 - s + s2) * theta);

    // The same cancellation as in A: at s = 1 the theta part is -6 pi^2 and the polynomial is -6,
    // so the bracket is zero.
    const double T4 = 2.0 / (729.0 * s * u * u * u * u)
                      * (72.0 * (3.0 - 8.0 * s + 2.0 * s2) * theta * theta
                         - pi2 * (54.0 - 53.0 * s - 286.0 * s2 + 612.0 * s3 - 446.0 * s4 + 113.0 * s5));

    const C T5 = 2.0 / (2187.0 * s * u * u)
                 * C(-288.0 - 8.0 * s + 934.0 * s2 - 692.0 * s3 - 18.0 * s * (120.0 - 211.0 * s + 73.0 * s2) * log_s,
                     18.0 * pi * s * (82.0 - 173.0 * s + 73.0 * s2));

    const C T6 = -4.0 / (243.0 * s * u * u * u)
                 * C(-2.0 * w * (4.0 - 3.0 * s - 18.0 * s2 + 16.0 * s3 - 5.0 * s4) * theta - 9.0 * s3 * log_s * log_s,
                     2.0 * pi * s * (8.0 - 33.0 * s + 51.0 * s2 - 17.0 * s3) * log_s);

    return T1 + T2 + T3 + T4 + T5 + T6;
}

// Unlike A_Seidel there is no branch at small s, and both paths divide by s, so s must be
// positive.
std::complex<double> B_Seidel(double s, double L) {
    using seidel_constants::pi;
    if (std::fabs(s - 1.0) < 0.01) {
        // Only the part without L is expanded; the L terms are those of the closed form.
        const double Lb = -2.0 * L;
        // The expansion variable has the opposite sign to the u of A_Seidel; exchanging them would
        // flip the linear terms.
        const double v = s - 1.0;
        // For s >= 1 log_u is infinite or NaN, so it must stay unused in this branch.
        const auto [u, log_s, log_u, w, theta] = seidel_kinematics(s);
        const double re = -48.0 * (s + 2.0) * w * theta * Lb / (729.0 * s)
                          + 8.0 / (243.0 * s) * (17.0 * s * log_s * Lb + (4.0 - 34.0 * s) * Lb + 8.0 * s * Lb * Lb)
                          - 1.253470562899444 - 1.1399966466176836 * v + 0.7757594257974035 * v * v;
        const double im = -8.0 / (243.0 * s) * 17.0 * pi * s * Lb + 244.0 * pi / 243.0 - (106.0 * pi / 243.0) * v
                          + (232.0 * pi / 1215.0) * v * v;
        return {re, im};
    }
    return seidel_B_closed_form(s, L, CLi2(scalar_t(std::complex<double>(s, 0.0))));
}

// Equals -16/81 (ln(q2/mu^2) - i pi) plus a constant, hence the fixed imaginary part. At q2 = mu^2
// the real part is 1.7613 - 2.8493 = -1.0880.
std::complex<double> C_Seidel(double q2, double mu) {
    using seidel_constants::pi;
    return {-16.0 / 81.0 * std::log(q2 / mu / mu) + 428.0 / 243.0 - seidel_constants::zeta3_term, 16.0 * pi / 81.0};
}

}  // namespace BV
