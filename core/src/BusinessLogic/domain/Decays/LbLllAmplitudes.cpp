// Lambda_b -> Lambda l l at one q²: kinematics, the transversity amplitudes
// of both lepton chiralities and the six angular coefficients, with the full
// lepton-mass dependence. Every operation only reads the decay, so that the
// bin workers may call them at once.
#include "BusinessLogic/domain/Decays/LbLllDecay.h"

#include <cmath>

namespace lblll_amplitudes {

using complex = std::complex<double>;

// The decimal constant of the amplitudes, one unit in the last place below
// the double nearest √2.
constexpr double r = 1.414213562373095;

// Symmetric in its arguments, and equal to std::norm(x) when both are the same. For 1+2i and 3+4i
// it gives 3 + 8 = 11.
double re_conj(complex x, complex y) { return std::real(x * std::conj(y)); }

// What the four amplitudes of one conjugation share at one q².
struct Inputs {
    // Coefficients ending in p are sums with the flipped partners and enter the perp amplitudes;
    // those ending in m are differences and enter the par amplitudes.
    complex N;
    double q2, kappa, M, m, s_p, s_m;
    complex C7p, C7m, C9p, C9m, C10p, C10m;
    double f_perp_V, f_perp_T, f_perp_A, f0_V, f0_T, f0_A, f_perp_T5, f0_T5;
};

// s = -1 gives C9 - C10 and s = +1 gives C9 + C10. The C7 terms of the amplitudes carry no s, so
// they are the same for both chiralities.
complex C_plus(const Inputs& in, double s) { return in.C9p + s * in.C10p; }
complex C_minus(const Inputs& in, double s) { return in.C9m + s * in.C10m; }

// The signs within the pair perp_1 and par_1, and within perp_0 and par_0, must stay as they are:
// coefficients() multiplies members of a pair with each other, but never a member of one pair with
// one of the other.
complex perp_1(const Inputs& in, double s) {
    return -r * in.N * std::sqrt(2.0 * in.s_m) *
           (C_plus(in, s) * in.f_perp_V + in.kappa * (in.M + in.m) * in.C7p * in.f_perp_T);
}
complex par_1(const Inputs& in, double s) {
    return r * in.N * std::sqrt(2.0 * in.s_p) *
           (C_minus(in, s) * in.f_perp_A + in.kappa * (in.M - in.m) * in.C7m * in.f_perp_T5);
}
// Both terms grow as 1/sqrt(q2) towards small q2, the second because kappa holds 1/q2, so q2 must
// be positive.
complex perp_0(const Inputs& in, double s) {
    return r * in.N *
           (C_plus(in, s) * (in.M + in.m) * std::sqrt(in.s_m / in.q2) * in.f0_V +
            in.kappa * in.C7p * std::sqrt(in.q2 * in.s_m) * in.f0_T);
}
complex par_0(const Inputs& in, double s) {
    return -r * in.N *
           (C_minus(in, s) * (in.M - in.m) * std::sqrt(in.s_p / in.q2) * in.f0_A +
            in.kappa * in.C7m * std::sqrt(in.q2 * in.s_p) * in.f0_T5);
}

}  // namespace lblll_amplitudes

// Real only from q2 = 4 m_l² upwards, where it is 0; below that the root is NaN. With m_l = 1 and
// q2 = 16 it is sqrt(0.75) = 0.866.
double LbLllDecay::beta_l(double q2) const { return std::sqrt(1.0 - 4.0 * cache.m_l * cache.m_l / q2); }

// Equals s_p * s_m, so it falls to 0 at q2 = (m_Lb - m_L)² and is negative just above. For masses
// 5 and 1 and q2 = 4, both forms give 32 * 12 = 384.
double LbLllDecay::lambda(double q2) const {
    const double M2 = cache.m_Lb * cache.m_Lb;
    const double m2 = cache.m_L * cache.m_L;
    return M2 * M2 + m2 * m2 + q2 * q2 - 2.0 * (M2 * m2 + (M2 + m2) * q2);
}

double LbLllDecay::s_p(double q2) const { return (cache.m_Lb + cache.m_L) * (cache.m_Lb + cache.m_L) - q2; }

double LbLllDecay::s_m(double q2) const { return (cache.m_Lb - cache.m_L) * (cache.m_Lb - cache.m_L) - q2; }

LbLllDecay::complex LbLllDecay::N(double q2, bool conj) const {
    const complex n = conj ? std::conj(complex(cache.norm)) : complex(cache.norm);
    // The kinematic root is real, so conjugation touches only the constant norm. It vanishes at
    // both ends of the range, through beta_l at the lower and lambda at the upper.
    return n * std::sqrt(beta_l(q2) * q2 * std::sqrt(lambda(q2)));
}

namespace lblll_amplitudes {

// Gathers everything that depends on q2 but not on s. conj acts on the norm and the six Wilson
// coefficients alone; form factors, masses and kinematics are shared by both cases. The cache must
// have been filled by a load.
Inputs inputs_at(const LbLllDecay& d, double q2, bool conj) {
    using F = LbL_FF;
    const LbLFFCalculator& ff = d.cache.ff_calculator;
    // A missing coefficient reads zero without inserting it, so that the bin
    // workers only ever read the map.
    const auto w = [&](WCoef k) {
        const auto it = d.cache.wilson_cache.find(k);
        const complex value = it == d.cache.wilson_cache.end() ? complex() : complex(it->second);
        return conj ? std::conj(value) : value;
    };
    const complex C7 = w(WCoef::C7), C9 = w(WCoef::C9), C10 = w(WCoef::C10);
    const complex CP7 = w(WCoef::CP7), CP9 = w(WCoef::CP9), CP10 = w(WCoef::CP10);
    Inputs in{};
    in.N = d.N(q2, conj);
    in.q2 = q2;
    // Twice m_b over q2: m_b = 4.8 and q2 = 6 give 1.6. It weights the C7 terms against those of
    // C9 and C10.
    in.kappa = (d.cache.m_b + d.cache.m_b) / q2;
    in.M = d.cache.m_Lb;
    in.m = d.cache.m_L;
    in.s_p = d.s_p(q2);
    in.s_m = d.s_m(q2);
    in.C7p = C7 + CP7;
    in.C7m = C7 - CP7;
    in.C9p = C9 + CP9;
    in.C9m = C9 - CP9;
    in.C10p = C10 + CP10;
    in.C10m = C10 - CP10;
    in.f_perp_V = ff.get(F::V_PERP, q2);
    in.f_perp_T = ff.get(F::T_PERP, q2);
    in.f_perp_A = ff.get(F::A_PERP, q2);
    in.f0_V = ff.get(F::V_0, q2);
    in.f0_T = ff.get(F::T_0, q2);
    in.f0_A = ff.get(F::A_0, q2);
    in.f_perp_T5 = ff.get(F::T5_PERP, q2);
    in.f0_T5 = ff.get(F::T5_0, q2);
    return in;
}

}  // namespace lblll_amplitudes

// Each of these four single-amplitude methods gathers all inputs anew, including eight form
// factors; amplitudes() does so once for all eight values.
LbLllDecay::complex LbLllDecay::A_perp_1(double q2, double s, bool conj) const {
    return lblll_amplitudes::perp_1(lblll_amplitudes::inputs_at(*this, q2, conj), s);
}
LbLllDecay::complex LbLllDecay::A_par_1(double q2, double s, bool conj) const {
    return lblll_amplitudes::par_1(lblll_amplitudes::inputs_at(*this, q2, conj), s);
}
LbLllDecay::complex LbLllDecay::A_perp_0(double q2, double s, bool conj) const {
    return lblll_amplitudes::perp_0(lblll_amplitudes::inputs_at(*this, q2, conj), s);
}
LbLllDecay::complex LbLllDecay::A_par_0(double q2, double s, bool conj) const {
    return lblll_amplitudes::par_0(lblll_amplitudes::inputs_at(*this, q2, conj), s);
}

LbLllDecay::Amplitudes LbLllDecay::amplitudes(double q2, bool conj) const {
    using namespace lblll_amplitudes;
    const Inputs in = inputs_at(*this, q2, conj);
    Amplitudes A;
    A.par1_L = par_1(in, -1.0);
    A.perp1_L = perp_1(in, -1.0);
    A.par1_R = par_1(in, 1.0);
    A.perp1_R = perp_1(in, 1.0);
    A.par0_L = par_0(in, -1.0);
    A.perp0_L = perp_0(in, -1.0);
    A.par0_R = par_0(in, 1.0);
    A.perp0_R = perp_0(in, 1.0);
    return A;
}

// Uses nothing but its arguments. beta must belong to the q2 at which the amplitudes were taken,
// because the mass terms weigh them with 1 - beta² = 4 m_l² / q2.
LbLllDecay::Coefficients LbLllDecay::coefficients(const Amplitudes& A, double beta, double alpha) {
    using lblll_amplitudes::re_conj;
    const double b2 = beta * beta;
    const double T = std::norm(A.perp1_R) + std::norm(A.par1_R) + std::norm(A.perp1_L) + std::norm(A.par1_L);
    const double L0 = std::norm(A.perp0_R) + std::norm(A.par0_R) + std::norm(A.perp0_L) + std::norm(A.par0_L);
    // Interference of right- and left-handed leptons with equal transversity. It enters only with
    // the factor 1 - b2, so it drops out for massless leptons, as does J.
    const double I = re_conj(A.perp1_R, A.perp1_L) + re_conj(A.par1_R, A.par1_L) + re_conj(A.perp0_R, A.perp0_L) +
                     re_conj(A.par0_R, A.par0_L);
    const double P1 = re_conj(A.perp1_R, A.par1_R) + re_conj(A.perp1_L, A.par1_L);
    const double P0 = re_conj(A.perp0_R, A.par0_R) + re_conj(A.perp0_L, A.par0_L);
    // The left-right counterpart of P1 and P0: each product pairs a perp amplitude of one
    // chirality with a par amplitude of the other.
    const double J = re_conj(A.perp1_R, A.par1_L) + re_conj(A.par1_R, A.perp1_L) + re_conj(A.perp0_R, A.par0_L) +
                     re_conj(A.par0_R, A.perp0_L);
    Coefficients K{};
    // The order of the entries is fixed: the accessors below and the bin tables use the same
    // indices 0 to 5. At beta = 1 the first two reduce to T/4 + L0/2 and T/2.
    K[0] = T / 4.0 + (1.0 + b2) / 4.0 * L0 + (1.0 - b2) / 2.0 * I;
    K[1] = (1.0 + b2) / 4.0 * T + (1.0 - b2) / 4.0 * L0 + (1.0 - b2) / 2.0 * I;
    // A right-minus-left difference, like K[5]. Both vanish at threshold, where beta is 0, and
    // when C10 and CP10 are zero, since the two chiralities then have equal amplitudes.
    K[2] = -beta * (re_conj(A.perp1_R, A.par1_R) - re_conj(A.perp1_L, A.par1_L));
    // The last three entries are proportional to alpha; the first three do not depend on it.
    K[3] = alpha / 2.0 * (P1 + (1.0 + b2) * P0 + (1.0 - b2) * J);
    K[4] = alpha / 2.0 * ((1.0 + b2) * P1 + (1.0 - b2) * P0 + (1.0 - b2) * J);
    K[5] = -alpha / 2.0 * beta *
           (std::norm(A.perp1_R) + std::norm(A.par1_R) - std::norm(A.perp1_L) - std::norm(A.par1_L));
    return K;
}

LbLllDecay::Coefficients LbLllDecay::K_all(double q2, bool conj) const {
    const double beta = beta_l(q2);
    return coefficients(amplitudes(q2, conj), beta, cache.alpha_L);
}

// Each of these six accessors computes the full set and discards five values, so a caller needing
// several at one q2 should take K_all once.
double LbLllDecay::K1ss(double q2, bool conj) const { return K_all(q2, conj)[0]; }
double LbLllDecay::K1cc(double q2, bool conj) const { return K_all(q2, conj)[1]; }
double LbLllDecay::K1c(double q2, bool conj) const { return K_all(q2, conj)[2]; }
double LbLllDecay::K2ss(double q2, bool conj) const { return K_all(q2, conj)[3]; }
double LbLllDecay::K2cc(double q2, bool conj) const { return K_all(q2, conj)[4]; }
double LbLllDecay::K2c(double q2, bool conj) const { return K_all(q2, conj)[5]; }
