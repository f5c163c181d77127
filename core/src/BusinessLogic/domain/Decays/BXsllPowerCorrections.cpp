// Coefficient combinations and power corrections of B -> Xs l l, the
// semileptonic normalisation functions and the auxiliary functions of its
// bremsstrahlung and asymmetry corrections.
#include "BusinessLogic/domain/Decays/BXsllDecay.h"

#include "Math/domain/functions/Polylog.h"

#include <cmath>

namespace bxsll_power_corrections {

constexpr double pi = 3.141592653589793;
constexpr double pi2 = 9.869604401089358;

}  // namespace bxsll_power_corrections

// std::norm of a real number is its square, so this is |C7|² + |C7p|²; C7 = -0.3 with C7p = 0
// gives 0.09. W_9 and W_10 work the same way.
double BXsllDecay::W_7(double s) {
    const Node& n = node_at(s);
    return std::norm(std::abs(n.C7)) + std::norm(std::abs(n.C7p));
}

double BXsllDecay::W_9(double s) {
    const Node& n = node_at(s);
    return std::norm(std::abs(n.C9)) + std::norm(std::abs(n.C9p));
}

double BXsllDecay::W_10(double s) {
    const Node& n = node_at(s);
    return std::norm(std::abs(n.C10)) + std::norm(std::abs(n.C10p));
}

// The real part of a product with one conjugated factor does not depend on which factor is
// conjugated. Primed and unprimed coefficients do not mix here, nor in W_710 and W_910.
double BXsllDecay::W_79(double s) {
    const Node& n = node_at(s);
    return (n.C7 * std::conj(n.C9)).real() + (n.C7p * std::conj(n.C9p)).real();
}

double BXsllDecay::W_710(double s) {
    const Node& n = node_at(s);
    return (n.C7 * std::conj(n.C10)).real() + (n.C7p * std::conj(n.C10p)).real();
}

double BXsllDecay::W_910(double s) {
    const Node& n = node_at(s);
    return (n.C9 * std::conj(n.C10)).real() + (n.C9p * std::conj(n.C10p)).real();
}

// Returned complex, as is W_29, because delta_mc2 multiplies it by the complex F_charm before
// taking the real part. The C2 values are read with operator[], which adds a missing key as zero,
// while the others come from the node at s.
BXsllDecay::complex BXsllDecay::W_27(double s) {
    const complex C2 = wilson_full[WCoef::C2];
    const complex C2p = wilson_full[WCoef::CP2];
    const Node& n = node_at(s);
    return C2 * std::conj(n.C7) + C2p * std::conj(n.C7p);
}

BXsllDecay::complex BXsllDecay::W_29(double s) {
    const complex C2 = wilson_full[WCoef::C2];
    const complex C2p = wilson_full[WCoef::CP2];
    const Node& n = node_at(s);
    return C2 * std::conj(n.C9) + C2p * std::conj(n.C9p);
}

double BXsllDecay::delta_mb2(double s) {
    return (1.0 - 15.0 * s * s + 10.0 * s * s * s) * (W_9(s) + W_10(s)) -
           4.0 * (6.0 + 3.0 * s - 5.0 * s * s * s) / s * W_7(s) - 4.0 * (5.0 + 6.0 * s - 7.0 * s * s) * W_79(s);
}

double BXsllDecay::delta_mb3(double s) {
    // Without this cut the weights would grow like 1 / (1 - s): the one of W_9 + W_10 tends to 8 /
    // (1 - s) and would be about 780 at s = 0.99. At s = 0.4 itself the correction still applies,
    // so it ends there with a step.
    if (s > 0.4) return 0.0;
    const double s2 = s * s, s3 = s2 * s, s4 = s3 * s;
    const double u = 1.0 - s;
    return 4.0 * (22.0 - 7.0 * s + 9.0 * s2 + 19.0 * s3 + 5.0 * s4) / (6.0 * u) * W_7(s) / s +
           (11.0 + 13.0 * s - 9.0 * s2 + 23.0 * s3 + 10.0 * s4) / (6.0 * u) * (W_9(s) + W_10(s)) +
           2.0 * (3.0 - s + 17.0 * s2 - 3.0 * s3) / u * W_79(s);
}

double BXsllDecay::delta_mc2(double s) {
    const complex Fr = rate_values(s).F_charm;
    const double u = 1.0 - s;
    return u * u * ((1.0 + 6.0 * s - s * s) / s * (Fr * W_27(s)).real() + (2.0 + s) * (Fr * W_29(s)).real());
}

double BXsllDecay::delta_A_mb2(double s) {
    return 2.0 * (7.0 + 10.0 * s - 9.0 * s * s) * W_710(s) + s * (9.0 + 14.0 * s - 15.0 * s * s) * W_910(s);
}

// Needs z > 0 because of the logarithm. f(0.1) = 1 - 0.8 + 0.008 - 0.0001 + 0.2763, about 0.484.
// It falls to 0 at z = 1 (1 - 8 + 8 - 1), where kappa could not divide by it.
double BXsllDecay::f(double z) {
    const double z2 = z * z;
    return 1.0 - 8.0 * z + 8.0 * z2 * z - z2 * z2 - 12.0 * z2 * std::log(z);
}

// Defined for 0 < z < 1, given log(z) and log(1 - z). For small z the terms left are -25/4 + pi²,
// about 3.62. The last line brings in odd powers of sqrt(z), which is why Li2 is needed at both rz
// and -rz.
double BXsllDecay::h(double z) {
    using bxsll_power_corrections::pi2;
    const double z2 = z * z, z3 = z2 * z, z4 = z2 * z2;
    const double lz = std::log(z);
    const double l1z = std::log(1.0 - z);
    const double rz = std::sqrt(z);
    return -(1.0 - z2) * (25.0 / 4.0 - 239.0 / 3.0 * z + 25.0 / 4.0 * z2) +
           z * lz * (20.0 + 90.0 * z - 4.0 / 3.0 * z2 + 17.0 / 3.0 * z3) + z2 * lz * lz * (36.0 + z2) +
           (1.0 - z2) * (17.0 / 3.0 - 64.0 / 3.0 * z + 17.0 / 3.0 * z2) * l1z -
           4.0 * (1.0 + 30.0 * z2 + z4) * lz * l1z - (1.0 + 16.0 * z2 + z4) * (6.0 * Li2(z) - pi2) -
           32.0 * z * rz * (1.0 + z) *
               (pi2 - 4.0 * Li2(rz) + 4.0 * Li2(-rz) - 2.0 * lz * std::log((1.0 - rz) / (1.0 + rz)));
}

// In the limit of small z, where f tends to 1 and h to 3.62, alpha_s_mub = 0.2 gives 1 - 0.4 *
// 3.62 / (3 pi), about 0.85.
double BXsllDecay::kappa(double z) const {
    return 1.0 - 2.0 * alpha_s_mub * h(z) / (3.0 * bxsll_power_corrections::pi * f(z));
}

double BXsllDecay::g_rho(double z) {
    const double z2 = z * z, lz = std::log(z);
    return 77.0 - 88.0 * z + 24.0 * z2 - 8.0 * z2 * z + 5.0 * z2 * z2 + 48.0 * lz + 36.0 * z2 * lz;
}

double BXsllDecay::g_lambda(double z) {
    const double z2 = z * z;
    return 3.0 - 8.0 * z + 24.0 * z2 - 24.0 * z2 * z + 5.0 * z2 * z2 + 12.0 * z2 * std::log(z);
}

double BXsllDecay::f_7(double s) {
    using bxsll_power_corrections::pi2;
    const double rs = std::sqrt(s);
    const double ls = std::log(s), l1s = std::log(1.0 - s);
    // The sign is opposite to the u = 1 - s of the other functions. That is harmless here and in
    // f_9 since u appears squared in both; do not reuse it in an odd power.
    const double u = s - 1.0;
    return 1.0 / (6.0 * u * u) *
           (24.0 * (1.0 + 13.0 * s - 4.0 * s * s) * Li2(rs) + 12.0 * (1.0 - 17.0 * s + 6.0 * s * s) * Li2(s) +
            6.0 * s * (6.0 - 7.0 * s) * ls + 24.0 * u * u * ls * l1s +
            12.0 * (-13.0 + 16.0 * s - 3.0 * s * s) * (std::log(1.0 - rs) - l1s) + 39.0 - 2.0 * pi2 +
            (252.0 - 26.0 * pi2) * s + (21.0 + 8.0 * pi2) * s * s - 180.0 * rs - 132.0 * s * rs);
}

double BXsllDecay::f_9(double s) {
    using bxsll_power_corrections::pi2;
    const double rs = std::sqrt(s);
    const double ls = std::log(s), l1s = std::log(1.0 - s);
    const double u = s - 1.0;
    return -1.0 / (6.0 * u * u) *
           (48.0 * s * (2.0 * s - 5.0) * Li2(rs) + 24.0 * (-1.0 + 7.0 * s - 3.0 * s * s) * Li2(s) +
            6.0 * s * (7.0 * s - 6.0) * ls - 24.0 * u * u * ls * l1s +
            24.0 * (5.0 - 7.0 * s + 2.0 * s * s) * (std::log(1.0 - rs) - l1s) - 21.0 + (20.0 * pi2 - 156.0) * s +
            (9.0 - 8.0 * pi2) * s * s + 120.0 * rs + 48.0 * s * rs);
}

// The two forms meet at t = 4, where lu and theta are both 0 and the value is -pi²/2. Above it an
// imaginary part opens, starting from 0. The lower form needs t > 0. For t = 5, lu is 0.481 and
// the result is about -4.47 - 3.02 i.
BXsllDecay::complex BXsllDecay::Gm1(double t) {
    using bxsll_power_corrections::pi;
    using bxsll_power_corrections::pi2;
    if (t > 4.0) {
        const double lu = std::log((std::sqrt(t) + std::sqrt(t - 4.0)) / 2.0);
        return {2.0 * lu * lu - pi2 / 2.0, -2.0 * pi * lu};
    }
    const double theta = std::atan(std::sqrt((4.0 - t) / t));
    return {2.0 * pi * theta - pi2 / 2.0 - 2.0 * theta * theta, 0.0};
}

// Continuous at t = 4 as well: v is 0 there and both forms give -2. For small t the large terms pi
// v and 2 v atan(v) cancel and the function tends to 0.
BXsllDecay::complex BXsllDecay::G0(double t) {
    using bxsll_power_corrections::pi;
    if (t > 4.0) {
        const double lu = std::log((std::sqrt(t) + std::sqrt(t - 4.0)) / 2.0);
        const double v = std::sqrt((t - 4.0) / t);
        return {-2.0 + 2.0 * v * lu, -pi * v};
    }
    const double v = std::sqrt((4.0 - t) / t);
    return {pi * v - 2.0 - 2.0 * v * std::atan(v), 0.0};
}

// Needs w different from s. Both differences vanish as w approaches s, so the quotient has a
// limit, but at the point itself the formula is 0/0. The arguments pass t = 4 at s = 4z and w =
// 4z, where each piece becomes complex.
BXsllDecay::complex BXsllDecay::Delta_i_23(double s, double z, double w) {
    return -2.0 + 4.0 / (w - s) * (z * (Gm1(s / z) - Gm1(w / z)) - (s / 2.0) * (G0(s / z) - G0(w / z)));
}

BXsllDecay::complex BXsllDecay::Delta_i_27(double s, double z, double w) { return 2.0 * (G0(s / z) - G0(w / z)); }

// Real below r = 1 and complex above. For r = 0.5 the arctangent is pi/4 and the root 1/2, so the
// value is 3 * (pi/2 - 1), about 1.71.
BXsllDecay::complex BXsllDecay::F(double r) {
    using bxsll_power_corrections::pi;
    if (r < 1.0) {
        return {3.0 / (2.0 * r) * (std::atan(std::sqrt(r / (1.0 - r))) / std::sqrt(r * (1.0 - r)) - 1.0), 0.0};
    }
    const double beta = std::sqrt(1.0 - 1.0 / r);
    const double root = std::sqrt(r * (r - 1.0));
    return {3.0 / (2.0 * r) * (std::log((1.0 - beta) / (1.0 + beta)) / (2.0 * root) - 1.0),
            3.0 / (2.0 * r) * pi / (2.0 * root)};
}
