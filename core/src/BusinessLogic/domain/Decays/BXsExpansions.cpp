// B -> Xs gamma: the charm-mass expansions of the O2 matrix elements and the
// normalisation factors N, C and eps_em.
#include "BusinessLogic/domain/Decays/BXsDecay.h"

#include "BusinessLogic/domain/IObsQCDProxy.h"

#include <cmath>

namespace bxs_expansions {

constexpr double pi = 3.141592653589793;
constexpr double pi2 = 9.869604401089358;
constexpr double zeta3 = 1.2020569031595942;

}  // namespace bxs_expansions

// N() pairs the two tables by index, as d_i[k] * eta^a_i[k], so an entry must move in both or
// neither. The weights sum to -0.6389, which is the value of the sum at eta = 1.
const std::array<double, 8> BXsDecay::a_i{0.608696, 0.695652, 0.2608696, -0.521739,
                                          0.4086,   -0.423,   -0.8994,   0.1456};
const std::array<double, 8> BXsDecay::d_i{1.4107, -0.838, -0.4286, -0.0714, -0.6494, -0.038, -0.0185, -0.0057};

// Truncated expansion for small z, grouped by rising powers of z with polynomials in log z. It
// tends to 8.6023 as z goes to 0, but z must be positive: at exactly 0 the products of zero and
// log z are NaN.
double BXsDecay::r22(double z) const {
    using namespace bxs_expansions;
    const double a = std::log(z);
    const double a2 = a * a;
    const double a3 = a2 * a;
    const double a4 = a3 * a;
    const double z2 = z * z;
    const double z3 = z2 * z;
    const double z4 = z3 * z;
    return 8.602274270444182 -
           (4.0 / 1215.0) * z *
               (6840.0 * a - 27302.6010186695 - (1440.0 * pi2) * a - (2520.0 * zeta3) * a + 120.0 * a2 + 100.0 * a3 -
                30.0 * a4) -
           (64.0 * pi2 / 243.0) * (34.682233833280655 - 3.0 * a) * std::pow(z, 1.5) -
           (2.0 / 1215.0) * z2 *
               (25730.632769599353 - 1110.0 * a - (1560.0 * pi2) * a + (1440.0 * zeta3) * a + 990.0 * a2 +
                260.0 * a3 - 60.0 * a4) +
           (2240.0 * pi2 / 243.0) * std::pow(z, 2.5) -
           (2.0 / 2187.0) * z3 * (-1438.1418949413492 - 19494.0 * a - (504.0 * pi2) * a - 5184.0 * a2 + 2160.0 * a3) -
           4.003079052557066 * std::pow(z, 3.5) +
           z4 * (28.940252479772845 + 24.203786008230452 * a + (352.0 * pi2 / 243.0) * a + (88.0 / 243.0) * a2 -
                 (512.0 / 243.0) * a3);
}

// Linear in log z, with slope 208/81. At z = 1 the log drops out and 628/81 - 1666/243 = 218/243,
// about 0.897, is left.
double BXsDecay::r2_large_z(double z) const { return (2.0 / 81.0) * (104.0 * std::log(z) + 314.0) - 1666.0 / 243.0; }

double BXsDecay::r22_large_z(double z) const {
    const double L = std::log(z);
    return L * ((8.0 / 9.0) * L + 112.0 / 243.0) + 4.214296601127876;
}

// There is no term without a power of z, so the result goes to 0 with z, unlike the large-z form
// above, whose slope in log z is constant.
double BXsDecay::dr2_dlogz(double z) const {
    using namespace bxs_expansions;
    const double a = std::log(z);
    const double a2 = a * a;
    const double a3 = a2 * a;
    return (16.0 * pi2 / 9.0) * std::pow(z, 1.5) +
           z * ((112.0 / 9.0 - 8.0 * pi2 / 3.0) * a - 28.873632630813745 + (16.0 / 9.0) * a2 + (8.0 / 27.0) * a3) +
           z * z *
               ((128.0 / 9.0 - 16.0 * pi2 / 27.0) + (64.0 / 9.0 - 32.0 * pi2 / 9.0) * a + (8.0 / 9.0) * a2 +
                (16.0 / 27.0) * a3) +
           std::pow(z, 3) * ((392.0 / 27.0) * a + 620.0 / 81.0 - 56.0 * pi2 / 27.0 - (56.0 / 3.0) * a2) +
           std::pow(z, 4) * (-20.369236605352768 - (18512.0 / 405.0) * a - (704.0 / 27.0) * a2) +
           std::pow(z, 5) * (-281.8823388951254 - (82130.0 / 567.0) * a - (1900.0 / 27.0) * a2) +
           std::pow(z, 6) * (-908.9898937376672 - (988402.0 / 2025.0) * a - (3248.0 / 15.0) * a2);
}

double BXsDecay::N() {
    double S = 0.0;
    for (std::size_t k = 0; k < 8; ++k) {
        S += d_i[k] * std::pow(eta, a_i[k]);
    }
    const double C8 = wilson_lo_mu0[WCoef::C8].real();
    const double C7 = wilson_lo_mu0[WCoef::C7].real();
    const double e4 = std::pow(eta, 4.0 / 23.0);
    // At eta = 1 the C8 bracket cancels and U is 0.6389 + C7. The 0.6389 then offsets S = -0.6389,
    // so for mb_mu0_ratio = 1 the sum S + U reduces to C7. A coefficient absent from the map
    // counts as zero.
    const double U = e4 * (0.6388888888888888 + C7) - (8.0 / 3.0) * (1.0 / 3.0 + C8) * (e4 - std::pow(eta, 2.0 / 23.0));
    // The two powers add up to 2 at eta = 1, giving -C7 * np_par / (9 m_c^2) for mb_mu0_ratio = 1.
    // m_c must be set and nonzero before the call.
    return -(S + U * mb_mu0_ratio) * (std::pow(eta, -12.0 / 23.0) + std::pow(eta, 6.0 / 23.0)) * np_par /
           (18.0 * m_c * m_c);
}

// The eight coefficients add up to zero, so the result vanishes at eta = 1. A changed coefficient
// breaks this check.
double BXsDecay::C2_em(double eta) const {
    const auto p = [eta](double numerator) { return std::pow(eta, numerator / 23.0); };
    return -(190.0 / 8073.0) * p(-35.0) - (359.0 / 3105.0) * p(-17.0) + (4276.0 / 121095.0) * p(-12.0) +
           (350531.0 / 1009125.0) * p(-9.0) + (2.0 / 4347.0) * p(-7.0) - (5956.0 / 15525.0) * p(6.0) +
           (38380.0 / 169533.0) * p(14.0) - (748.0 / 8625.0) * p(16.0);
}

double BXsDecay::C8_em(double eta) const {
    const auto p = [eta](double numerator) { return std::pow(eta, numerator / 23.0); };
    return -(32.0 / 575.0) * p(-9.0) + (32.0 / 1449.0) * p(-7.0) + (640.0 / 1449.0) * p(14.0) -
           (704.0 / 1725.0) * p(16.0);
}

// The weight g, like C2_em and C8_em, sums to zero at eta = 1, so the whole result is zero there.
// The parameter hides the member eta, while C7 and C8 still come from the member map.
BXsDecay::complex BXsDecay::C7_em(double eta) {
    const auto p = [eta](double numerator) { return std::pow(eta, numerator / 23.0); };
    const double g = (32.0 / 75.0) * p(-9.0) - (40.0 / 69.0) * p(-7.0) + (88.0 / 575.0) * p(16.0);
    const complex C8 = wilson_lo_mu0[WCoef::C8];
    const complex C7 = wilson_lo_mu0[WCoef::C7];
    return C2_em(eta) + C8_em(eta) * C8 + g * C7;
}

double BXsDecay::epsilon_em() {
    const complex c7 = wilson_lo[WCoef::C7];
    // K carries a factor alpha_s_mub that the final division removes, so the log term depends on
    // alpha_em alone. std::norm is the squared modulus, not the modulus.
    const double K = 2.0 * alpha_s_mub * std::log(m_W / mu_b) / bxs_expansions::pi;
    return (2.0 * std::real(std::conj(c7) * C7_em(eta)) - K * std::norm(c7)) * alpha_em / alpha_s_mub;
}

// F is a linear fit around alpha = 0.22, m_b = 4.55 and m = 1, where it equals 0.849 if the three
// sl_par values are zero. The coupling is taken at the fixed scale 4.6, not at m_b.
double BXsDecay::C() const {
    const double alpha = (*qcd)(AlphasConfig(4.6, MassType::MSBAR, MassType::POLE));
    const double m = mc_3gev;
    const double w = (m / m_b) * (m / m_b);
    const double F = 0.849 - 0.92 * (alpha - 0.22) + 0.0596 * (m_b - 4.55) - 0.2237 * (m - 1.0) - 0.0167 * sl_par_1 -
                     0.203 * sl_par_2 + 0.004 * sl_par_3;
    // Falls from 1 at w = 0 to 0 at w = 1, where the two masses are equal. For m = 1 and m_b =
    // 4.55, w is 0.0483 and g about 0.70, so C is about 0.59.
    const double g = 1.0 - 8.0 * w + 8.0 * w * w * w - w * w * w * w - 12.0 * w * w * std::log(w);
    return F * g;
}
