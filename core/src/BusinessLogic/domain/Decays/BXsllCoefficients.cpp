// Effective coefficients of B -> Xs l l, the one-loop and long-distance charm
// loop, and the readers of the tables filled at load.
#include "BusinessLogic/domain/Decays/BXsllDecay.h"

#include "Math/domain/functions/Polylog.h"
#include "Math/domain/twoloop/GluonDipole.h"

#include <algorithm>
#include <cmath>

namespace bxsll_coefficients {

using complex = std::complex<double>;
constexpr double pi = 3.141592653589793;
constexpr double pi2 = 9.869604401089358;

// Linear interpolation on the nodes i/99; a NaN argument reads the last node
// (casting NaN to an index would be undefined).
template <class T>
T read_table(const std::array<T, 100>& table, double s) {
    if (std::isnan(s)) return table[99];
    const double x = std::min(1.0, std::max(0.0, s));
    // For s = 0.5, t = 49.5, so i = 49 and w = 0.5: the mean of nodes 49 and 50.
    const double t = 99.0 * x;
    const auto i = static_cast<std::size_t>(std::floor(t));
    // At s = 1 the index is 99 and table[i + 1] would lie past the end of the array, so the last
    // node is returned directly.
    if (i > 98) return table[99];
    const double w = t - static_cast<double>(i);
    return (1.0 - w) * table[i] + w * table[i + 1];
}

// Assumes that each primed enumerator lies exactly 16 after its unprimed partner in WCoef. The
// cast checks nothing, so reordering the enumeration would silently select another coefficient.
WCoef primed_key(WCoef key, bool primed) { return primed ? static_cast<WCoef>(static_cast<int>(key) + 16) : key; }

// The continuum of R_cc starts at 0.6 and is flat above 0.69.
constexpr double kContinuumSlope = 11.33;
constexpr double kContinuumOffset = 6.8;
constexpr double kContinuumFlat = 1.02;
constexpr double kContinuumEdge = 0.69;
// (6.8 + 1.02) ln(1/0.69) to the digits the dispersion integral was written with.
constexpr double kContinuumConstant = 2.90171798847631;
// delta_bremB_base takes every s below this as this.
constexpr double kLowestBremsstrahlungS = 1e-6;

}  // namespace bxsll_coefficients

BXsllDecay::complex BXsllDecay::F_17(double s) const { return bxsll_coefficients::read_table(f17_cache, s); }
BXsllDecay::complex BXsllDecay::F_27(double s) const { return bxsll_coefficients::read_table(f27_cache, s); }
BXsllDecay::complex BXsllDecay::F_19(double s) const { return bxsll_coefficients::read_table(f19_cache, s); }
BXsllDecay::complex BXsllDecay::F_29(double s) const { return bxsll_coefficients::read_table(f29_cache, s); }
// The correction grows like 1/s towards s = 0, where the first node holds its
// value at s = 1e-6: a straight line from there to the node at 1/99 would
// overshoot it by up to three orders of magnitude. Between the two the
// integral is computed at s itself; elsewhere the table is read.
double BXsllDecay::delta_bremB(double s) {
    if (s > bxsll_coefficients::kLowestBremsstrahlungS && s < 1.0 / 99.0) return delta_bremB_base(s);
    return bxsll_coefficients::read_table(bremB_cache, s);
}

// The branches follow the pair threshold s = 4 m²: above it a logarithm and an imaginary part
// appear, below it an arctangent and a real value.
BXsllDecay::complex BXsllDecay::g(double m, double s) {
    using bxsll_coefficients::pi;
    const double m2 = m * m;
    if (s == 0.0) return {-(4.0 / 9.0) * std::log(m2) + 8.0 / 27.0 - 4.0 / 9.0, 0.0};
    // The massless case needs its own form because log(m2) and log((1 + r) / (1 - r)) both diverge
    // at m = 0; the divergences cancel and leave -(4/9) ln s.
    if (m == 0.0) return {8.0 / 27.0 - (4.0 / 9.0) * std::log(s), 4.0 * pi / 9.0};
    const double y = 4.0 * m2 / s;
    const double k = -(4.0 / 9.0) * std::log(m2) + 8.0 / 27.0 + (16.0 / 9.0) * m2 / s;
    if (s > 4.0 * m2) {
        const double r = std::sqrt(1.0 - y);
        const double w = (2.0 / 9.0) * (2.0 + y) * r;
        return {k - w * std::log((1.0 + r) / (1.0 - r)), pi * w};
    }
    if (s < 4.0 * m2) {
        const double r = std::sqrt(y - 1.0);
        return {k - (4.0 / 9.0) * (2.0 + y) * r * std::atan(1.0 / r), 0.0};
    }
    // Exactly at threshold r = 0 and the subtracted term vanishes; the arctangent branch would
    // divide by that r.
    return {k, 0.0};
}

double BXsllDecay::breit_wigner(double s, double M, double B_ll, double Gamma, double Gamma_had) const {
    const double M_hat = M / m_b;
    const double G_hat = Gamma / m_b;
    const double Gh_hat = Gamma_had / m_b;
    const double d = s - M_hat * M_hat;
    return G_hat * B_ll * Gh_hat / (d * d + M_hat * M_hat * G_hat * G_hat);
}

double BXsllDecay::R_cc_cont(double s) {
    using namespace bxsll_coefficients;
    if (!(s > 0.6)) return 0.0;
    if (s <= kContinuumEdge) return kContinuumSlope * s - kContinuumOffset;
    return kContinuumFlat;
}

double BXsllDecay::R_cc(double s) const {
    double sum = 0.0;
    for (std::size_t k = 0; k < 6; ++k)
        sum += breit_wigner(s, res_mass[k], res_br_ll[k], res_width[k], res_width_had[k]);
    return R_cc_cont(s) + 9.0 * s / (alpha_em * alpha_em) * sum;
}

double BXsllDecay::PV_breit_wigner(double s, double M, double B_ll, double Gamma, double Gamma_had) const {
    using bxsll_coefficients::pi;
    const double M_hat = M / m_b;
    const double G_hat = Gamma / m_b;
    const double s_th = 4.0 * mD_hat * mD_hat;
    const double M2 = M_hat * M_hat;
    const double d = s - M2;
    const double ratio = M_hat / G_hat;
    const double bracket = d * ratio * (std::atan(ratio * (s_th - M2)) - pi / 2.0) +
                           0.5 * std::log((d * d + M2 * G_hat * G_hat) / ((s_th - s) * (s_th - s)));
    return 9.0 / (alpha_em * alpha_em) * breit_wigner(s, M, B_ll, Gamma, Gamma_had) * bracket;
}

// Principal value of the integral of R / (s' (s' - s)) from 4 mD_hat² upwards, in closed form: the
// straight line up to 0.69, then the flat continuum to infinity. The division by s needs a nonzero
// s, which the clamp in C9_eff ensures.
double BXsllDecay::PV_R_cc_cont(double s) const {
    using namespace bxsll_coefficients;
    const double s_th = 4.0 * mD_hat * mD_hat;
    return ((kContinuumSlope * s - kContinuumOffset) * std::log(std::abs((kContinuumEdge - s) / (s_th - s))) -
            kContinuumFlat * std::log(std::abs(kContinuumEdge - s)) - kContinuumOffset * std::log(s_th) -
            kContinuumConstant) /
           s;
}

double BXsllDecay::PV_R_cc(double s) const {
    double sum = 0.0;
    for (std::size_t k = 0; k < 6; ++k) {
        sum += PV_breit_wigner(s, res_mass[k], res_br_ll[k], res_width[k], res_width_had[k]);
    }
    return sum + PV_R_cc_cont(s);
}

// Dispersion relation subtracted at s = 0: g supplies only the constant g(m, 0). The s dependence
// comes from the charm spectrum, its principal-value integral giving the real part and R_cc itself
// the imaginary part.
BXsllDecay::complex BXsllDecay::g_ld(double m, double s) const {
    using bxsll_coefficients::pi;
    return g(m, 0.0) + (s / 3.0) * PV_R_cc(s) + complex(0.0, pi / 3.0 * R_cc(s));
}

BXsllDecay::complex BXsllDecay::C9_eff(double s, QCDOrder order, bool primed) {
    using bxsll_coefficients::primed_key;
    const std::map<WCoef, complex>& source = order == QCDOrder::LO ? wilson_lo : wilson_full;
    const auto c = [&](WCoef key) { return BXsllDecay::coefficient_or_zero(source, primed_key(key, primed)); };
    const complex c1 = c(WCoef::C1), c2 = c(WCoef::C2), c3 = c(WCoef::C3), c4 = c(WCoef::C4), c5 = c(WCoef::C5),
                  c6 = c(WCoef::C6), c9 = c(WCoef::C9);
    // The lower bound keeps log(s) in the massless loop and the division by s in PV_R_cc_cont
    // finite. Since the loop values are kept under the clamped s, every s below 1e-6 shares one
    // entry.
    const double sp = std::min(0.999999, std::max(1e-6, s));
    const PointValues& loops = loop_values(sp);
    const complex G0 = loops.G0;
    const complex Gb = loops.Gb;
    const complex Gc = loops.Gc;
    // The weights of L are 8/9 times the sum of the three loop weights below: for c3, 6 - 7/2 -
    // 1/2 = 2 gives 16/9. A change to a loop weight therefore has to be carried into the L term.
    const double L = log_mub_mb;
    return c9 +
           L * (32.0 / 27.0 * c1 + 8.0 / 9.0 * c2 + 16.0 / 9.0 * c3 - 32.0 / 27.0 * c4 + 112.0 / 9.0 * c5 -
                512.0 / 27.0 * c6) +
           4.0 / 3.0 * c3 + 64.0 / 9.0 * c5 + 64.0 / 27.0 * c6 + Gc * (4.0 / 3.0 * c1 + c2 + 6.0 * c3 + 60.0 * c5) -
           Gb * (7.0 / 2.0 * c3 + 2.0 / 3.0 * c4 + 38.0 * c5 + 32.0 / 3.0 * c6) -
           G0 * (1.0 / 2.0 * c3 + 2.0 / 3.0 * c4 + 8.0 * c5 + 32.0 / 3.0 * c6);
}

// Needs 0 < s < 1: log(s) and log(1 - s) both enter, and their product has no finite value when
// evaluated at either end.
double BXsllDecay::sigma(double s) {
    using bxsll_coefficients::pi2;
    const double l1 = std::log(1.0 - s);
    return -(4.0 / 3.0) * Li2(s) - (2.0 / 3.0) * std::log(s) * l1 - 2.0 * pi2 / 9.0 - l1 - (2.0 / 9.0) * (1.0 - s) * l1;
}

double BXsllDecay::sigma_9(double s) { return sigma(s) + 1.5; }

double BXsllDecay::sigma_7(double s, double L_mu) { return sigma(s) + 1.0 / 6.0 - (8.0 / 3.0) * L_mu; }

BXsllDecay::complex BXsllDecay::C7_new(double s, bool primed) {
    using bxsll_coefficients::pi;
    using bxsll_coefficients::primed_key;
    const complex C7 = wilson_full[primed_key(WCoef::C7, primed)];
    // These three appear only multiplied by alpha_s, hence the LO map. A missing one throws
    // std::out_of_range, whereas the bracket lookup of C7 inserts a zero and carries on.
    const complex C1 = wilson_lo.at(primed_key(WCoef::C1, primed));
    const complex C2 = wilson_lo.at(primed_key(WCoef::C2, primed));
    const complex C8 = wilson_lo.at(primed_key(WCoef::C8, primed));
    const double as = alpha_s_mub;
    const PointValues& p = effective_values(s);
    return (1.0 + as / pi * p.sigma_7) * C7 - as / (4.0 * pi) * (F_17(s) * C1 + F_27(s) * C2 + p.f_87 * C8);
}

BXsllDecay::complex BXsllDecay::C9_new(double s, bool primed) {
    using bxsll_coefficients::pi;
    using bxsll_coefficients::primed_key;
    if (std::abs(s - 1.0) < 1e-6) s = 1.0;
    const complex C1 = wilson_lo.at(primed_key(WCoef::C1, primed));
    const complex C2 = wilson_lo.at(primed_key(WCoef::C2, primed));
    const complex C8 = wilson_lo.at(primed_key(WCoef::C8, primed));
    const double as = alpha_s_mub;
    // C9_eff may add a point at its own clamped s and so empty the map of points; the reference p
    // is therefore taken only after it returns.
    const complex c9 = C9_eff(s, get_wilson_config().order, primed);
    const PointValues& p = effective_values(s);
    return (1.0 + as / pi * p.sigma_9) * c9 - as / (4.0 * pi) * (F_19(s) * C1 + F_29(s) * C2 + p.f_89 * C8);
}

// Takes sigma_9 at the clamped s, so the factor stays finite at s = 0 and s = 1.
BXsllDecay::complex BXsllDecay::C10_new(double s, bool primed) {
    using bxsll_coefficients::pi;
    const complex C10 = wilson_full[bxsll_coefficients::primed_key(WCoef::C10, primed)];
    return (1.0 + alpha_s_mub / pi * effective_values(s).sigma_9_clamped) * C10;
}
