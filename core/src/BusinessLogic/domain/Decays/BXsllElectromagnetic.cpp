// Electromagnetic corrections of the rate and of the asymmetry of
// B -> Xs l l: the functions omega_ij(s, L) with their fitted parts Sigma.
#include "BusinessLogic/domain/Decays/BXsllDecay.h"

#include "Math/domain/functions/Polylog.h"

#include <cmath>

namespace bxsll_electromagnetic {

using complex = std::complex<double>;
// 4 pi^2 / 27.
constexpr double four_pi2_27 = 1.4621636149762012;

// The fits switch to powers of t = 1 - s at |s| = 0.4 (and for NaN).
bool low_branch(double s) { return std::abs(s) < 0.4; }

// Holds for 0 < s < 1: it takes the logarithms of s and 1 - s and divides by (1 - s)^2. omega_1010
// is L times this, and omega_99 starts from the same term, so a change here moves both, and with
// them the parts of omega_29 and omega_22 built on omega_1010.
double R(double s) {
    const double u = 1.0 - s;
    return -(1.0 + 4.0 * s - 8.0 * s * s) / (6.0 * u * (1.0 + 2.0 * s)) + std::log(u) -
           (1.0 - 6.0 * s * s + 4.0 * s * s * s) * std::log(s) / (2.0 * u * u * (1.0 + 2.0 * s));
}

// The coefficient combinations of the electromagnetic corrections.
struct Combinations {
    complex C1, C2, C7, C9, C10, C1p, C2p, C7p, C9p, C10p;
    // C1 and C2 enter the corrections through this sum alone; C1 = -0.3 and C2 = 1 give 4/3 *
    // (-0.3) + 1 = 0.6.
    complex K2() const { return 4.0 / 3.0 * C1 + C2; }
    complex K2p() const { return 4.0 / 3.0 * C1p + C2p; }
};

// The braces fill Combinations by position, so the order here must stay that of the member
// declaration: the unprimed values first, then the primed ones. The map is const, so a lookup here
// cannot add entries to it.
Combinations combinations(const std::map<WCoef, complex>& m) {
    const auto c = [&](WCoef key) { return BXsllDecay::coefficient_or_zero(m, key); };
    return {c(WCoef::C1),  c(WCoef::C2),  c(WCoef::C7),  c(WCoef::C9),  c(WCoef::C10),
            c(WCoef::CP1), c(WCoef::CP2), c(WCoef::CP7), c(WCoef::CP9), c(WCoef::CP10)};
}

}  // namespace bxsll_electromagnetic

// Above the switch the polynomial starts at t^2. That cancels the (1 - s)^2 by which omega_29 and
// omega_22 divide, so their ratio stays finite towards s = 1: the real part tends to -148.061 / (8
// * 3), about -6.17. A constant or linear term in t would make it diverge. Sigma_2, Sigma_3 and
// Sigma_7 follow the same rule.
BXsllDecay::complex BXsllDecay::Sigma_1(double s) {
    if (bxsll_electromagnetic::low_branch(s)) {
        return {23.787 - 120.948 * s + 365.373 * s * s - 584.206 * s * s * s,
                1.653 + 6.009 * s - 17.08 * s * s + 115.88 * s * s * s};
    }
    const double t = 1.0 - s, t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
    return {-148.061 * t2 + 492.539 * t3 - 1163.847 * t4 + 1189.528 * t5,
            -261.287 * t2 + 1170.856 * t3 - 2546.948 * t4 + 2540.023 * t5};
}

double BXsllDecay::Sigma_2(double s) {
    if (bxsll_electromagnetic::low_branch(s)) {
        const double s2 = s * s;
        return 11.488 - 36.987 * s + 255.33 * s2 - 812.388 * s2 * s + 1011.791 * s2 * s2;
    }
    const double t = 1.0 - s, t2 = t * t, t3 = t2 * t;
    return -221.904 * t2 + 900.822 * t3 - 2031.62 * t3 * t + 1984.303 * t3 * t2;
}

BXsllDecay::complex BXsllDecay::Sigma_3(double s) {
    if (bxsll_electromagnetic::low_branch(s)) {
        return {109.311 - 846.039 * s + 2890.115 * s * s - 4179.072 * s * s * s,
                4.606 + 17.65 * s - 53.244 * s * s + 348.069 * s * s * s};
    }
    const double t = 1.0 - s, t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
    return {-298.73 * t2 + 828.0675 * t3 - 2217.6355 * t4 + 2241.792 * t5,
            -528.759 * t2 + 2095.723 * t3 - 4681.843 * t4 + 5036.677 * t5};
}

// z matters on the low branch alone, where it sets the point at which the imaginary part starts;
// the high branch ignores it.
BXsllDecay::complex BXsllDecay::Sigma_7(double s, double z) {
    if (bxsll_electromagnetic::low_branch(s)) {
        const double s2 = s * s;
        const double re = -0.259023 - 28.424 * s + 205.533 * s2 - 603.219 * s2 * s + 722.031 * s2 * s2;
        const double threshold = 16.0 * z * z;
        double im = 0.0;
        // The imaginary part grows as x^2, so both its value and its slope are zero at the
        // threshold and nothing jumps there. With z = 0.1 the threshold is 0.16; s = 0.26 gives x
        // = 0.1 and im = 0.01 * (-12.207 - 21.582 + 4.121), about -0.297.
        if (s > threshold) {
            const double x = s - threshold;
            im = x * x * (-12.20658 - 215.8208 * x + 412.1207 * x * x);
        }
        return {re, im};
    }
    const double t = 1.0 - s, t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
    return {77.0256 * t2 - 264.705 * t3 + 595.814 * t4 - 610.1637 * t5,
            135.858 * t2 - 618.99 * t3 + 1325.04 * t4 - 1277.17 * t5};
}

double BXsllDecay::omega_1010(double s, double L) { return L * bxsll_electromagnetic::R(s); }

double BXsllDecay::omega_77(double s, double L) {
    const double u = 1.0 - s;
    return L * (s / (2.0 * u * (2.0 + s)) + std::log(u) -
                s * (2.0 * s * s - 3.0) * std::log(s) / (2.0 * u * u * (2.0 + s)));
}

double BXsllDecay::omega_79(double s, double L) {
    const double u = 1.0 - s;
    return L * (-1.0 / (2.0 * u) + std::log(u) + (2.0 * s - 1.0 - 2.0 * s * s) * std::log(s) / (2.0 * u * u));
}

// Written with sqrt(s), the numerator 7 - 16 + 9 vanishes at s = 1, so its quotient by u stays
// finite there. In omega_910 the numerator 5 - 16 + 11 does the same.
double BXsllDecay::omega_710(double s, double L) {
    const double u = 1.0 - s;
    const double rs = std::sqrt(s);
    return L * ((1.0 + 3.0 * s) / u * std::log((1.0 + rs) / 2.0) + (7.0 - 16.0 * rs + 9.0 * s) / (4.0 * u) +
                std::log(1.0 - rs) - s * std::log(s) / u);
}

double BXsllDecay::omega_910(double s, double L) {
    const double u = 1.0 - s;
    const double rs = std::sqrt(s);
    return L * ((1.0 - 5.0 * s) / u * std::log((1.0 + rs) / 2.0) - (5.0 - 16.0 * rs + 11.0 * s) / (4.0 * u) +
                std::log(1.0 - rs) - (1.0 - 3.0 * s) * std::log(s) / u);
}

// Unlike omega_1010, this has terms without the factor L, which remain when L is zero.
double BXsllDecay::omega_99(double s, double L) {
    const double u = 1.0 - s;
    const double p = 1.0 + 2.0 * s;
    const double ls = std::log(s), lu = std::log(u);
    return L * bxsll_electromagnetic::R(s) - Li2(s) / 9.0 + bxsll_electromagnetic::four_pi2_27 -
           (37.0 - 3.0 * s - 6.0 * s * s) / (72.0 * u * p) - (41.0 + 76.0 * s) * lu / (36.0 * p) +
           ((6.0 - 10.0 * s - 17.0 * s * s + 14.0 * s * s * s) / (18.0 * u * u * p) + (17.0 / 18.0) * lu) * ls -
           (1.0 - 6.0 * s * s + 4.0 * s * s * s) * ls * ls / (2.0 * u * u * p);
}

// The log_mub_5 terms of omega_27, omega_29, omega_22 and omega_210 belong together: they are what
// results when C9 is replaced by C9 + 8/9 * log_mub_5 * K2 in the products with omega_79, omega_99
// (its R part) and omega_910. Hence 8/9 for a single product, 16/9 for the cross term of a square
// and 64/81 for the square itself. Change one and the others must follow.
BXsllDecay::complex BXsllDecay::omega_27(double s, double L) const {
    const double u = 1.0 - s;
    return L * Sigma_3(s) / (96.0 * u * u) + (8.0 / 9.0) * omega_79(s, L) * log_mub_5;
}

BXsllDecay::complex BXsllDecay::omega_29(double s, double L) const {
    const double u = 1.0 - s;
    return L * Sigma_1(s) / (8.0 * u * u * (1.0 + 2.0 * s)) + (16.0 / 9.0) * omega_1010(s, L) * log_mub_5;
}

double BXsllDecay::omega_22(double s, double L) const {
    const double u = 1.0 - s;
    const double d = u * u * (1.0 + 2.0 * s);
    // The last term stands outside the bracket because omega_1010 already carries its factor L.
    return L * (Sigma_2(s) / (8.0 * d) + Sigma_1(s).real() * log_mub_5 / (9.0 * d)) +
           (64.0 / 81.0) * omega_1010(s, L) * log_mub_5 * log_mub_5;
}

BXsllDecay::complex BXsllDecay::omega_210(double s, double L, double z) const {
    const double u = 1.0 - s;
    return -L * Sigma_7(s, z) / (24.0 * s * u * u) + (8.0 / 9.0) * omega_910(s, L) * log_mub_5;
}

// Unprimed coefficients are paired with unprimed ones and primed with primed, without mixed
// products. K27 and K29 stay complex because omega_27 and omega_29 are complex too: the real part
// may be taken after the product, not before.
double BXsllDecay::delta_em(double s, double L) {
    const auto c = bxsll_electromagnetic::combinations(wilson_full);
    const complex K2 = c.K2(), K2p = c.K2p();
    const double K22 = std::norm(K2) + std::norm(K2p);
    const double K77 = std::norm(c.C7) + std::norm(c.C7p);
    const double K99 = std::norm(c.C9) + std::norm(c.C9p);
    const double K1010 = std::norm(c.C10) + std::norm(c.C10p);
    const complex K27 = std::conj(c.C7) * K2 + std::conj(c.C7p) * K2p;
    const complex K29 = std::conj(c.C9) * K2 + std::conj(c.C9p) * K2p;
    const double K79 = (std::conj(c.C9) * c.C7).real() + (std::conj(c.C9p) * c.C7p).real();
    const double u = 1.0 - s;
    const PointValues& p = em_values(s, L);
    // Apart from the common factor 8, the weights are those of dB0_ds for a massless lepton: 1 +
    // 2s, 12 and 4 (1 + 2/s). The outer (1 - s)^2 balances the same power in the denominators of
    // the omega functions.
    return u * u *
           (8.0 * (1.0 + 2.0 * s) *
                (K99 * p.omega_99 + K1010 * p.omega_1010 + (K29 * p.omega_29).real() + K22 * p.omega_22) +
            96.0 * (K79 * p.omega_79 + (K27 * p.omega_27).real()) + 8.0 * (4.0 + 8.0 / s) * K77 * p.omega_77);
}

double BXsllDecay::delta_A_em(double s, double L) {
    const auto c = bxsll_electromagnetic::combinations(wilson_full);
    const complex M210 = std::conj(c.C10) * c.K2() + std::conj(c.C10p) * c.K2p();
    const double M910 = (std::conj(c.C10) * c.C9).real() + (std::conj(c.C10p) * c.C9p).real();
    const double M710 = (std::conj(c.C10) * c.C7).real() + (std::conj(c.C10p) * c.C7p).real();
    const double u = 1.0 - s;
    const PointValues& p = em_asymmetry_values(s, L);
    // The weights are -3 * 8 times those of A_FB_0, s for the C9 product and 2 for the C7 product,
    // so the relative sign and size of the two must agree with that function.
    return u * u * (-24.0 * s * (M910 * p.omega_910 + (M210 * p.omega_210).real()) - 48.0 * M710 * p.omega_710);
}
