// Identities the two-loop functions obey: F17 = -F27/6 from s = 0.4 on (the
// published F17 pieces against the F27 depth steps), the first depth step of
// F27 against the effective-coefficient function A, the s = 0 polynomial of
// F27, the scale terms (f(L) - f(0)) against their generating rules in every
// range, the 1S schemes, and the stored constants against their rules.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "Math/TwoLoopReferenceValues.h"
#include "Math/domain/functions/Polylog.h"
#include "Math/domain/twoloop/EffectiveCoefficients.h"
#include "Math/domain/twoloop/TwoLoopConstants.h"
#include "Math/domain/twoloop/TwoLoopFunctions.h"
#include "Math/domain/twoloop/TwoLoopInterface.h"

namespace two_loop_identity_test {

constexpr double kPi = 3.141592653589793;
constexpr double kPi2 = 9.869604401089358;

// Depth step n of a part function: f(depth n) - f(depth n - 1); step 1 is f(1).
template <typename F>
double step(F f, unsigned long n) {
    return n == 1 ? f(1ul) : f(n) - f(n - 1);
}

// --- power series with double coefficients, truncated after x^10 -------------
using Series = std::vector<double>;
constexpr int kOrder = 10;

Series multiply(const Series& a, const Series& b) {
    Series r(kOrder + 1, 0.0);
    for (int i = 0; i <= kOrder; ++i)
        for (int j = 0; i + j <= kOrder; ++j) r[i + j] += a[i] * b[j];
    return r;
}

// sqrt(1 - 4x) by the binomial series.
Series sqrt_one_minus_4x() {
    Series r(kOrder + 1, 0.0);
    double c = 1.0;  // binomial(1/2, n) (-4)^n
    for (int n = 0; n <= kOrder; ++n) {
        r[n] = c;
        c *= (0.5 - n) / (n + 1) * -4.0;
    }
    return r;
}

// ln(1 + y) for a series y without constant term.
Series log_one_plus(const Series& y) {
    Series r(kOrder + 1, 0.0), power = y;
    for (int k = 1; k <= kOrder; ++k) {
        for (int n = 0; n <= kOrder; ++n) r[n] += (k % 2 ? 1.0 : -1.0) * power[n] / k;
        power = multiply(power, y);
    }
    return r;
}

Series two_plus_4x() {
    Series r(kOrder + 1, 0.0);
    r[0] = 2.0, r[1] = 4.0;
    return r;
}

// Coefficients a_m, b_m of the F19 scale terms: x^m of (32/27)(2 + 4x) sqrt(1 - 4x)
// ln((1 + sqrt(1 - 4x))/2) and of -(16/27)(2 + 4x) sqrt(1 - 4x).
Series f19_a() {
    const Series root = sqrt_one_minus_4x();
    Series y = root;
    y[0] = 0.0;
    for (double& c : y) c *= 0.5;  // (1 + sqrt)/2 = 1 + (sqrt - 1)/2
    Series r = multiply(multiply(two_plus_4x(), root), log_one_plus(y));
    for (double& c : r) c *= 32.0 / 27.0;
    return r;
}
Series f19_b() {
    Series r = multiply(two_plus_4x(), sqrt_one_minus_4x());
    for (double& c : r) c *= -16.0 / 27.0;
    return r;
}

double binom(int n, int k) { return std::tgamma(n + 1.0) / (std::tgamma(k + 1.0) * std::tgamma(n - k + 1.0)); }

// Degree-4 Taylor coefficients in u of (1 - u)^-n (q + p ln(1 - u)), by series products.
std::vector<double> taylor_inverse_power_log(int n, double q, double p) {
    std::vector<double> inv(5), lg(5, 0.0), r(5, 0.0);
    for (int k = 0; k < 5; ++k) inv[k] = binom(n + k - 1, k);
    for (int k = 1; k < 5; ++k) lg[k] = -1.0 / k;
    for (int i = 0; i < 5; ++i) {
        r[i] += q * inv[i];
        for (int j = 0; i + j < 5; ++j) r[i + j] += p * inv[i] * lg[j];
    }
    return r;
}

double poly(const std::vector<double>& c, double x) {
    double r = 0.0;
    for (std::size_t i = c.size(); i-- > 0;) r = r * x + c[i];
    return r;
}

// --- F17 against F27 --------------------------------------------------------

// Published middle orders 1, 2 and 4 of Im F17, constants as published.
double im17_order(int k, double s, double z) {
    const double ls = std::log(s), lz = std::log(z), l1 = std::log(1 - s);
    const double li2 = real(CLi2(scalar_t(s, 0))), li3 = real(CLi3(scalar_t(s, 0)));
    const double w = s - 1;
    if (k == 1)
        return 0.4654211338651545 * s * (2 * s - 1) * ls / (w * w * w) -
               0.025856729659175254 * (20 - 49 * s + 47 * s * s) / (w * w);
    if (k == 2)
        return z * (-8.951402989423594 * s / (w * w * w) + 7.446738141842472 * s * li3 / (w * w * w) -
                    0.930842267730309 * (3 * s - 5) * li2 / (w * w * w) - 0.620561511820206 * s * ls * ls * ls / (w * w * w) +
                    1.861684535460618 * ls * ls / (w * w) -
                    ls * (0.930842267730309 * ((3 * s - 5) * l1 + 3 + 2 * kPi2 * s - 2 * s * s) + 3.723369070921236 * s * li2) /
                        (w * w * w) +
                    0.1551403779550515 * (kPi2 * (4 * s * s + 3 * s - 9) - 6 * (3 * s * s - 5 * s + 2)) / (w * w * w));
    return z * z *
           (0.930842267730309 * ((7 * s - 2) * li2 / (w * w * w) + ls * ls / (w * w)) -
            lz * (6.5158958741121635 * s * ls / (w * w * w) -
                  0.4654211338651545 * (4 * s * s * s + 15 * s * s - 7 * s + 2) / (s * s * w * w)) -
            0.07757018897752575 * (36 * std::pow(s, 4) + 147.174461615251 * s * s * s - 165.47841760435745 * s * s + 63 * s - 18) /
                (s * s * w * w * w) +
            0.4654211338651545 * ls *
                ((14 * l1 - 5) * std::pow(s, 4) + (11 - 18 * l1) * s * s * s + (4 * l1 - 21) * s * s + 13 * s - 4) /
                (s * s * w * w * w * w));
}

TEST(TwoLoopIdentities, PublishedImF17OrdersAreMinusASixthOfImF27Steps) {
    for (double s : {0.42, 0.5, 0.6, 0.75}) {
        for (double z : {0.0625, 0.0841, 0.12}) {
            auto f27 = [&](unsigned long d) { return f_27_im(s, z, d); };
            for (int k : {1, 2, 4}) {
                const double expected = step(f27, k) / -6.0;
                EXPECT_NEAR(im17_order(k, s, z), expected, 1e-11 * std::max(1.0, std::fabs(expected))) << s << ' ' << k;
            }
        }
    }
    // High range, u = 1 - s: P0 (z^0), P1 (z^1), P2 + ln z R2 (z^2).
    const std::vector<double> P0 = {-0.8274153490936081, 0.11635528346628862, 0.054299132284268026, 0.031028075591010302,
                                    0.019946620022792336};
    const std::vector<double> P1 = {4.1876741044473365, 2.7402552937030498, 2.1232783768063475, 1.7630333644902134,
                                    1.5217395214542553};
    const std::vector<double> P2 = {1.52554704989134, 3.0730723199929786, 4.914071471726257, 7.194598089480287,
                                    9.866611424925042};
    const std::vector<double> R2 = {0.620561511820206, 1.0084124567078347, 1.7220581953010718, 2.544302198462845,
                                    3.413088315011133};
    for (double s : {0.900001, 0.95, 1.0, 1.3}) {
        const double u = 1 - s, z = 0.0841;
        auto f27 = [&](unsigned long d) { return f_27_im(s, z, d); };
        EXPECT_NEAR(poly(P0, u), step(f27, 1) / -6.0, 1e-11);
        EXPECT_NEAR(poly(P1, u), step(f27, 2) / -6.0 / z, 1e-11);
        EXPECT_NEAR(poly(P2, u) + std::log(z) * poly(R2, u), step(f27, 4) / -6.0 / (z * z), 1e-11);
    }
    // The z^10 order at s = 1: P10(0) at z = 1 (ln z = 0), P10(0) + R10(0) at z = e.
    const double e = std::exp(1.0);
    auto at_one = [](double z) { return (f_27_im(1.0, z, 20) - f_27_im(1.0, z, 19)) / std::pow(z, 10) / -6.0; };
    EXPECT_NEAR(at_one(1.0), 3810.205573044906, 1e-11 * 3810.2);
    EXPECT_NEAR(at_one(e) - at_one(1.0), 6844.5866215396, 1e-11 * 6844.6 * 10);
}

TEST(TwoLoopIdentities, PublishedReF17PiecesAreMinusASixthOfReF27Steps) {
    // Order 1 of Re F17 and step 1 of Re F27, both in closed form as published.
    for (double s : {0.42, 0.55, 0.7, 0.85}) {
        for (double L : {0.0, 0.6}) {
            const double phi = std::asin(std::sqrt(s) / 2), theta = 2 * phi, ls = std::log(s), l1 = std::log(1 - s);
            const double li2 = real(CLi2(scalar_t(s, 0))), w = s - 1, r = std::sqrt(4 - s);
            const double f17 =
                -(208.0 / 243) * L - (8.0 / 27) * s * phi * phi / std::pow(w, 4) -
                (2.0 / 243) * s * ls * (29 - 18 * w * l1 - 47 * s) / (w * w) + (4.0 / 27) * s * li2 / w -
                (2.0 / 27) * s * s * s * ls * ls / std::pow(w, 3) -
                (4.0 / 243) * r * std::sqrt(s) * phi * (4 * s * s * s - 15 * s * s + 9 * s - 4) / (s * std::pow(w, 3)) -
                (1.0 / 729) *
                    (785 - 3406.8705056261447 * s + 5350.958637658825 * s * s - 3798.9586376588254 * s * s * s +
                     1010.6528792196084 * std::pow(s, 4)) /
                    std::pow(w, 4);
            const double f27 = 416.0 / 81 * L + 2.0 / 243 * (785 - 1600 * s + 833 * s * s) / (w * w) -
                               8.0 / 9 * s * (li2 + ls * l1) / w - 4.0 / 81 * s * (-29 + 47 * s) * ls / (w * w) +
                               4.0 / 9 * s * s * s * ls * ls / std::pow(w, 3) +
                               4.0 / 81 * kPi2 * s * (-4 + 9 * s - 9 * s * s + 3 * s * s * s) / std::pow(w, 4) +
                               4.0 / 81 * theta * r * (-4 + 9 * s - 15 * s * s + 4 * s * s * s) / (std::sqrt(s) * std::pow(w, 3)) +
                               4.0 / 9 * s * theta * theta / std::pow(w, 4);
            EXPECT_NEAR(f17, f27 / -6.0, 1e-11 * std::max(1.0, std::fabs(f17))) << s;
        }
    }
    // Half-integer orders: the constant of F17's order 2j + 1 is -1/6 of F27's c_n.
    const double c17[] = {0.19753086419753085 * 9.869604401089358, 0.2599401982179913,   0.02228058841868497,
                          0.005304902004448803,                    0.0003750940811226426, 0.00011803659895467775,
                          1.9975424438483923e-05,                  7.128484799615832e-06, 3.310441857406733e-07};
    const double c27[] = {-32.0 / 27 * kPi2,      -64.0 / 405 * kPi2,     -64.0 / 4725 * kPi2,
                          -64.0 / 19845 * kPi2,   -64.0 / 280665 * kPi2,  -64.0 / 891891 * kPi2,
                          -64.0 / 5270265 * kPi2, -64.0 / 14768325 * kPi2, -64.0 / 318011265 * kPi2};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(c17[i], c27[i] / -6.0, 1e-11 * std::fabs(c17[i])) << 2 * i + 3;
    // High orders 1 to 3 of Re F17 against the Re F27 high steps.
    const std::vector<double> o1 = {-0.7509911973035993, -0.21726138504882622, -0.0659657518981201, -0.03129640614981805,
                                    -0.017719628843137502};
    const std::vector<double> o2z = {0.4444444444444444, 0.2962962962962963, 0.23868312757201646, 0.20493827160493827,
                                     0.1817283950617284};
    const std::vector<double> o2 = {-1.5156467116109078, -0.06864318910496076, 0.19606872711735043, 0.3270513130738385,
                                    0.38673058027546225};
    const std::vector<double> o3 = {5.848654459904805, 3.8991029732698697, 3.8991029732698697, 3.8991029732698697,
                                    3.8991029732698697};
    for (double s : {0.900001, 0.95, 1.0, 1.6}) {
        const double u = 1 - s, z = 0.08;
        auto f27 = [&](unsigned long d) { return f_27_re(s, 0.0, z, d); };
        EXPECT_NEAR(poly(o1, u), step(f27, 1) / -6.0, 1e-11);
        EXPECT_NEAR(poly(o2, u) + std::log(z) * poly(o2z, u), step(f27, 2) / -6.0 / z, 1e-11);
        EXPECT_NEAR(poly(o3, u), step(f27, 3) / -6.0 / std::pow(z, 1.5), 1e-11);
    }
}

// Below s = 0.4 F17 and F27 have low series of their own; they agree with
// F17 = -F27/6 to the precision of their published decimals.
TEST(TwoLoopIdentities, LowSeriesOfF17AndF27AgreeWithinTheirDecimals) {
    for (double s = 0.01; s < 0.4; s += 0.03)
        for (double z = 0.05; z <= 0.1501; z += 0.01) {
            EXPECT_NEAR(f_17_re(s, 0.0, z, 20), f_27_re(s, 0.0, z, 20) / -6.0, 1e-5) << s << ' ' << z;
            EXPECT_NEAR(f_17_im(s, z, 20), f_27_im(s, z, 20) / -6.0, 1e-5) << s << ' ' << z;
        }
}

TEST(TwoLoopIdentities, F27AtTheSmallestGridPointMeetsItsPolynomialAtZero) {
    for (double z : {0.0625, 0.0841, 0.1})
        for (double L : {0.0, 0.4}) {
            const std::complex<double> at_eps = BV::f_27(0x1p-52, L, z, 20), at_zero = BV::f_27(0.0, L, z, 20);
            EXPECT_NEAR(at_eps.real(), at_zero.real(), 1e-13 * std::fabs(at_zero.real()));
            EXPECT_NEAR(at_eps.imag(), at_zero.imag(), 1e-13 * std::fabs(at_zero.imag()));
        }
}

// --- scale terms --------------------------------------------------------------

// The L part of each function at depth 20 (grid-served parts have no other),
// from the generating rules.
double re19_scale(double s, double L, double z) {
    const double ls = std::log(s), lz = std::log(z);
    const Series a = f19_a(), b = f19_b();
    if (s < 0.4)
        return L * (-1424.0 / 729 + 32.0 / 27 * lz - 16.0 / 243 * ls + (16.0 / 1215 - 32.0 / (135 * z)) * s +
                    (4.0 / 2835 - 8.0 / (315 * z * z)) * s * s + (16.0 / 76545 - 32.0 / (8505 * z * z * z)) * s * s * s) -
               256.0 / 243 * L * L;
    double v;
    if (s < 0.900001) {
        v = -928.0 / 243 + 272.0 / 243 * ls + 64.0 / (243 * s) -
            32.0 / 243 * (std::pow(s, -0.5) + 2 * std::pow(s, -1.5)) * std::sqrt(4 - s) * std::asin(std::sqrt(s) / 2);
        v += -64.0 / 9 * z / s;
        for (int m = 2; m <= 10; ++m) v += std::pow(z / s, m) * (a[m] + b[m] * (lz - ls));
    } else {
        const double u = 1 - s;
        v = poly({two_loop_reference::kReF19ScaleTaylor0, two_loop_reference::kReF19ScaleTaylor0 + 5}, u);
        v += std::pow(z, 1) * poly(taylor_inverse_power_log(1, -64.0 / 9, 0.0), u);
        for (int m = 2; m <= 10; ++m) v += std::pow(z, m) * poly(taylor_inverse_power_log(m, a[m] + b[m] * lz, -b[m]), u);
    }
    return L * v - 256.0 / 243 * L * L;
}

double im19_scale(double s, double L, double z) {
    Series c = multiply(two_plus_4x(), sqrt_one_minus_4x());
    for (double& x : c) x *= -16.0 * kPi / 27.0;
    c[0] += 16.0 * kPi / 243.0;
    if (s < 0.4) return 16.0 * kPi / 243.0 * L;
    double v = c[0];
    for (int j = 2; j <= 10; ++j)
        v += std::pow(z, j) * (s < 0.900001 ? std::pow(s, -j) : poly(taylor_inverse_power_log(j, 1.0, 0.0), 1 - s)) * c[j];
    return L * v;
}

double re29_scale(double s, double L, double z) {
    const double ls = std::log(s), lz = std::log(z);
    const Series a = f19_a(), b = f19_b();
    if (s < 0.4)
        return L * (256.0 / 243 + 32.0 / 81 * ls - 64.0 / 9 * lz - 32.0 / 405 * s + 64.0 / 45 * s / z -
                    8.0 / 945 * s * s + 16.0 / 105 * s * s / (z * z) - 32.0 / 25515 * s * s * s +
                    64.0 / 2835 * s * s * s / (z * z * z)) +
               512.0 / 81 * L * L;
    // The z^n terms of F29 are -6 times those of F19: q_n = -6 a_n, p_n = 6 b_n.
    double v;
    if (s < 0.900001) {
        v = 992.0 / 81 - 128.0 / 81 / s - 544.0 / 81 * ls +
            64.0 / 81 * (std::pow(s, -0.5) + 2 * std::pow(s, -1.5)) * std::asin(std::sqrt(s) / 2) * std::sqrt(4 - s);
        v += -6.0 * (-64.0 / 9) * z / s;
        for (int n = 2; n <= 10; ++n) v += -6.0 * std::pow(z / s, n) * (a[n] + b[n] * (lz - ls));
    } else {
        const double u = 1 - s;
        v = poly({two_loop_reference::kReF29ScaleTaylor0, two_loop_reference::kReF29ScaleTaylor0 + 5}, u);
        v += z * poly(taylor_inverse_power_log(1, -6.0 * (-64.0 / 9), 0.0), u);
        for (int n = 2; n <= 10; ++n)
            v += std::pow(z, n) * poly(taylor_inverse_power_log(n, -6.0 * (a[n] + b[n] * lz), 6.0 * b[n]), u);
    }
    return L * v + 512.0 / 81 * L * L;
}

double im29_scale(double s, double L, double z) {
    if (s < 0.4) return -32.0 * kPi / 81 * L;
    double v = 544.0 * kPi / 81;
    for (int k = 2; k <= 10; ++k) {
        const double ell = -(256.0 * kPi / (3 * k)) * binom(2 * k - 4, k - 2);
        v += ell * std::pow(z, k) * (s < 0.900001 ? std::pow(s, -k) : poly(taylor_inverse_power_log(k, 1.0, 0.0), 1 - s));
    }
    return L * v;
}

TEST(TwoLoopIdentities, ScaleTermsEqualTheirRulesInEveryRange) {
    for (double s : {0.05, 0.2, 0.39, 0.4, 0.55, 0.7, 0.85, 0.900001, 0.95, 1.0, 1.4}) {
        for (double z : {0.0525, 0.0841, 0.1276}) {
            for (double L : {-0.6, 0.25, 1.0}) {
                auto diff = [&](auto f) { return f(L) - f(0.0); };
                const double tol = 1e-10;
                const double re17 = diff([&](double l) { return f_17_re(s, l, z, 20); });
                EXPECT_NEAR(re17, -208.0 / 243 * L, tol);
                const double re27 = diff([&](double l) { return f_27_re(s, l, z, 20); });
                EXPECT_NEAR(re27, 416.0 / 81 * L, tol);
                const double re19 = diff([&](double l) { return f_19_re(s, l, z, 20); });
                EXPECT_NEAR(re19, re19_scale(s, L, z), tol * std::max(1.0, std::fabs(re19))) << s << ' ' << z << ' ' << L;
                const double im19 = diff([&](double l) { return f_19_im(s, l, z, 20); });
                EXPECT_NEAR(im19, im19_scale(s, L, z), tol * std::max(1.0, std::fabs(im19))) << s << ' ' << z << ' ' << L;
                const double re29 = diff([&](double l) { return f_29_re(s, l, z, 20); });
                EXPECT_NEAR(re29, re29_scale(s, L, z), tol * std::max(1.0, std::fabs(re29))) << s << ' ' << z << ' ' << L;
                const double im29 = diff([&](double l) { return f_29_im(s, l, z, 20); });
                EXPECT_NEAR(im29, im29_scale(s, L, z), tol * std::max(1.0, std::fabs(im29))) << s << ' ' << z << ' ' << L;
            }
        }
    }
}

TEST(TwoLoopIdentities, OneSMinusPoleSchemeIsTheCorrection) {
    for (double s : {0.1, 0.3999, 0.4, 0.6, 0.95, 1.2})
        for (unsigned long d : {1ul, 2ul, 4ul, 20ul}) {
            const double L = 0.3, z = 0.0841;
            const std::complex<double> d19 = BV::f_19_1S(s, L, z, d) - BV::f_19_PS(s, L, z, d);
            const std::complex<double> d29 = BV::f_29_1S(s, L, z, d) - BV::f_29_PS(s, L, z, d);
            const double scale = 1e-13 * (1 + std::abs(BV::f_19_1S(s, L, z, d)) + std::abs(BV::f_29_1S(s, L, z, d)));
            EXPECT_NEAR(d19.real(), delta_f_19_re(s, L, z, d), scale) << s << ' ' << d;
            EXPECT_NEAR(d19.imag(), delta_f_19_im(s, L, z, d), scale) << s << ' ' << d;
            EXPECT_NEAR(d29.real(), delta_f_29_re(s, L, z, d), scale) << s << ' ' << d;
            EXPECT_NEAR(d29.imag(), delta_f_29_im(s, L, z, d), scale) << s << ' ' << d;
        }
}

TEST(TwoLoopIdentities, StoredConstantsFollowTheirRules) {
    using namespace twoloop;
    const Series a = f19_a(), b = f19_b();
    for (int k = 1; k <= 10; ++k) {
        const double rel = 1e-14;
        if (k >= 4) {
            EXPECT_NEAR(kF27BracketWeight[k], 32.0 * binom(2 * k - 2, k - 1) / (9.0 * k * (k - 1)), rel * kF27BracketWeight[k]);
            EXPECT_NEAR(kF29BracketWeight[k], 2.0 * kF27BracketWeight[k], rel * kF29BracketWeight[k]);
        }
        if (k >= 2) {
            const double central = binom(2 * k - 4, k - 2);
            EXPECT_NEAR(kF29ImScaleOverPi[k], -256.0 / (3 * k) * central, rel * std::fabs(kF29ImScaleOverPi[k]));
            EXPECT_NEAR(kF29ReScaleP[k], 256.0 / (3 * k) * central, rel * kF29ReScaleP[k]);
            EXPECT_NEAR(kF19ReScaleB[k], b[k], 1e-12 * std::fabs(b[k])) << k;
            EXPECT_NEAR(kDeltaF19Beta[k], 1024.0 / 9 * central, rel * kDeltaF19Beta[k]);
            EXPECT_EQ(kDeltaF19Gamma[k], kPi * kDeltaF19Beta[k]) << k;
            EXPECT_NEAR(kDeltaF29M[k], 256.0 / 3 * central, rel * kDeltaF29M[k]);
            // pi M_k = -k l_k
            EXPECT_NEAR(kPi * kDeltaF29M[k], -k * kPi * kF29ImScaleOverPi[k], rel * kPi * kDeltaF29M[k]);
            EXPECT_NEAR(kF19ImScale[k], (-16.0 * kPi / 27.0) * multiply(two_plus_4x(), sqrt_one_minus_4x())[k],
                        1e-12 * kF19ImScale[k]) << k;
        }
        if (k >= 2) {
            EXPECT_NEAR(kF19ReScaleA[k], a[k], 1e-12 * std::max(1.0, std::fabs(a[k]))) << k;
            EXPECT_NEAR(kF29ReScaleQ[k], -6.0 * a[k], 1e-12 * std::max(1.0, std::fabs(a[k]))) << k;
        }
    }
    // The z^1 order stands apart from the series: -(64/9) L z/s in F19, -6 times that in F29.
    EXPECT_EQ(kF19ReScaleA[1], -64.0 / 9.0);
    EXPECT_EQ(kF29ReScaleQ[1], 128.0 / 3.0);
    EXPECT_EQ(kF19ReScaleB[1], 0.0);
    EXPECT_NEAR(kF19ImScale[0], 16.0 * kPi / 243 - 32.0 * kPi / 27, 1e-15);
    EXPECT_EQ(kF19ImScale[1], 0.0);
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(kF19ReScaleHigh0[k], two_loop_reference::kReF19ScaleTaylor0[k], 1e-14);
        EXPECT_NEAR(kF29ReScaleHigh0[k], two_loop_reference::kReF29ScaleTaylor0[k], 1e-14);
    }
    // The alpha_k of the F19 correction and A_k of the F29 one are the published fractions.
    const double alpha[] = {0, -512.0 / 9, 0, 2048.0 / 9, 7168.0 / 9, 75776.0 / 27, 272896.0 / 27,
                            1666048.0 / 45, 18541568.0 / 135, 486135808.0 / 945, 122302720.0 / 63};
    for (int k = 1; k <= 10; ++k) {
        EXPECT_EQ(kDeltaF19Alpha[k], alpha[k]) << k;
        EXPECT_NEAR(kDeltaF29A[k], alpha[k] * 0.75, 1e-15 * std::fabs(alpha[k])) << k;  // A_k = (3/4) alpha_k
    }
}

// The half-integer steps of the high ranges are the degree-4 Taylor polynomials
// in u = 1 - s of closed rules: for Re F29 the odd-order recursion
// C_(2m+1) = (128 pi^2/9) b_m(1/s), b_1 = x/3,
// b_m = x (1 + x)^(2m-2)/(4m^2 - 1) + 8(m - 1)(2m - 3)/(4m^2 - 1) x b_(m-1),
// with -64 pi^2/27 added at order 3; for Re F27 the step c_n s^-(n-2) P_n(s).
// At z = 1 (ln z = 0) and L = 0 a step of the high range is its row alone.
TEST(TwoLoopIdentities, HalfIntegerHighStepsFollowTheirRules) {
    using Poly = std::vector<long double>;
    // Taylor coefficients in u of s^-k = (1 - u)^-k and of s^i = (1 - u)^i.
    auto inverse_power = [](int k, int n) { return k == 0 ? (n == 0 ? 1.0L : 0.0L) : (long double)binom(k + n - 1, n); };
    auto power = [](int i, int n) { return n > i ? 0.0L : (n % 2 ? -1.0L : 1.0L) * (long double)binom(i, n); };
    auto high_step = [](auto f, int n, double s) { return f(s, n) - f(s, n - 1); };
    const double us[] = {0.0, 0.04, 0.0999, -0.2, -0.5};  // s from 0.9001 to 1.5

    // Re F29, orders j = 2m + 1.
    Poly b = {0.0L, 1.0L / 3.0L};  // b_1, coefficients of x^0, x^1, ...
    for (int m = 1; m <= 9; ++m) {
        if (m >= 2) {
            Poly next(2 * m, 0.0L);
            const long double d = 4.0L * m * m - 1.0L;
            for (int i = 0; i <= 2 * m - 2; ++i) next[i + 1] += binom(2 * m - 2, i) / d;
            for (std::size_t i = 0; i < b.size(); ++i) next[i + 1] += 8.0L * (m - 1) * (2 * m - 3) / d * b[i];
            b = next;
        }
        Poly row(5, 0.0L);
        for (int n = 0; n < 5; ++n)
            for (std::size_t k = 0; k < b.size(); ++k) row[n] += 128.0L * kPi2 / 9.0L * b[k] * inverse_power(int(k), n);
        if (m == 1) row[0] -= 64.0L * kPi2 / 27.0L;
        const int j = 2 * m + 1;
        auto f29 = [](double s, int d) { return f_29_re(s, 0.0, 1.0, static_cast<unsigned long>(d)); };
        for (double u : us) {
            const long double expected = poly(std::vector<double>(row.begin(), row.end()), u);
            EXPECT_NEAR(high_step(f29, j, 1.0 - u), expected, 1e-13 * std::fabs(expected)) << "order " << j << ", u " << u;
        }
    }

    // Re F27, steps n = 3, 5, ..., 19: c_n and P_n(s) from s^0 upwards.
    const std::vector<std::vector<double>> P = {
        {2, 1},
        {3, 14, 3},
        {15, 108, 314, 108, 15},
        {35, 330, 1389, 3212, 1389, 330, 35},
        {315, 3640, 19380, 62088, 124834, 62088, 19380, 3640, 315},
        {693, 9450, 60305, 238200, 642234, 1173308, 642234, 238200, 60305, 9450, 693},
        {3003, 47124, 349398, 1625540, 5297685, 12654120, 21547700, 12654120, 5297685, 1625540, 349398, 47124, 3003},
        {6435, 114114, 962577, 5137524, 19445755, 55264350, 120557265, 194466520, 120557265, 55264350, 19445755,
         5137524, 962577, 114114, 6435},
        {109395, 2162160, 20430696, 122866128, 527900436, 1722365680, 4412953560, 8967143760, 13853770930,
         8967143760, 4412953560, 1722365680, 527900436, 122866128, 20430696, 2162160, 109395},
    };
    const long double c[] = {-32.0L / 27, -64.0L / 405, -64.0L / 4725, -64.0L / 19845, -64.0L / 280665,
                             -64.0L / 891891, -64.0L / 5270265, -64.0L / 14768325, -64.0L / 318011265};
    for (int i = 0; i < 9; ++i) {
        const int n = 2 * i + 3;
        Poly p_taylor(5, 0.0L), row(5, 0.0L);  // P_n(1 - u) and s^-(n-2) P_n(s) in powers of u
        for (int k = 0; k < 5; ++k)
            for (std::size_t e = 0; e < P[i].size(); ++e) p_taylor[k] += P[i][e] * power(int(e), k);
        for (int k = 0; k < 5; ++k)
            for (int a = 0; a <= k; ++a) row[k] += c[i] * kPi2 * inverse_power(n - 2, a) * p_taylor[k - a];
        auto f27 = [](double s, int d) { return f_27_re(s, 0.0, 1.0, static_cast<unsigned long>(d)); };
        for (double u : us) {
            const long double expected = poly(std::vector<double>(row.begin(), row.end()), u);
            EXPECT_NEAR(high_step(f27, n, 1.0 - u), expected, 1e-13 * std::fabs(expected)) << "step " << n << ", u " << u;
        }
    }
}

// The terms of F27 without a power of z (its first depth step) are the
// massless-loop value 6 A(s, L). In the middle range the imaginary part is
// A's closed form itself (the real part there comes from the grid, which has
// no depth); in the high range both parts are A's expansion about s = 1,
// truncated, so they agree to the size of the dropped terms.
TEST(TwoLoopIdentities, FirstDepthStepOfF27IsSixTimesA) {
    for (const double s : {0.4, 0.45, 0.6, 0.75, 0.85, 0.9}) {
        const std::complex<double> six_a = 6.0 * BV::A_Seidel(s, 0.0);
        EXPECT_NEAR(f_27_im(s, 0.08, 1), six_a.imag(), 1e-12 * std::abs(six_a)) << "s = " << s;
    }
    for (const double s : {0.9000011, 0.91, 0.95, 0.99, 0.995, 0.999})
        for (const double L : {-0.5, 0.0, 0.3})
            for (const double z : {0.05, 0.1}) {
                const std::complex<double> six_a = 6.0 * BV::A_Seidel(s, L);
                EXPECT_NEAR(f_27_re(s, L, z, 1), six_a.real(), 2e-7 * std::abs(six_a)) << "s = " << s << ", L = " << L;
                EXPECT_NEAR(f_27_im(s, z, 1), six_a.imag(), 2e-7 * std::abs(six_a)) << "s = " << s << ", L = " << L;
            }
}

}  // namespace two_loop_identity_test
