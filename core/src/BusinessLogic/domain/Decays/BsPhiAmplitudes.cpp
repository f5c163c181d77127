// Normalisation, effective coefficients, transversity amplitudes, angular
// coefficients and the mixing terms of the time integration of Bs -> phi l l.
#include "BusinessLogic/domain/Decays/BsPhiDecay.h"

#include "BusinessLogic/domain/Decays/BVAmplitudeTerms.h"
#include "BusinessLogic/domain/Decays/DileptonKinematics.h"
#include "Math/domain/twoloop/EffectiveCoefficients.h"
#include "Math/domain/twoloop/GluonDipole.h"
#include "BusinessLogic/domain/Decays/KeptValues.h"

#include <array>
#include <cmath>

namespace bsphi_amplitudes {

using complex = std::complex<double>;
constexpr double three_pi = 9.42477796076938;
constexpr double four_pi = 12.566370614359172;
constexpr double sqrt2 = 1.4142135623730951;

using bv_amplitudes::chirality_index;
using bv_amplitudes::conj_if;

}  // namespace bsphi_amplitudes

double BsPhiDecay::beta_l(double q2) const { return dilepton_kinematics::beta(cache.m_l, q2); }

double BsPhiDecay::lambda(double q2) const { return dilepton_kinematics::lambda(cache.m_Bs, cache.m_phi, q2); }

BsPhiDecay::complex BsPhiDecay::N(double q2, bool conj_couplings) const {
    return bsphi_amplitudes::conj_if(cache.norm0, conj_couplings) *
           std::sqrt(beta_l(q2) * q2 * std::sqrt(lambda(q2)));
}

double BsPhiDecay::m_b_tilde() const {
    return cache.m_b_PS * (1.0 + cache.alpha_s_mu * cache.delta_M / bsphi_amplitudes::three_pi);
}

// The loop parts of C7_eff and C9_eff depend on q² alone; the conjugated
// couplings are added to them.
BsPhiDecay::complex BsPhiDecay::C7_loops(double q2) {
    const WilsonTable& W = cache.wilson_table;
    const double s = q2 / (cache.m_b_PS * cache.m_b_PS);
    const double L = cache.log_mu_mb;
    const complex A = BV::A_Seidel(s, L);
    const complex F87 = BV::f_87(s, L);
    return (cache.alpha_s_mu / bsphi_amplitudes::four_pi) *
           (A * (W[WCoef::C1] - 6.0 * W[WCoef::C2]) - F87 * W[WCoef::C8]);
}

BsPhiDecay::complex BsPhiDecay::C9_loops(double q2) {
    const WilsonTable& W = cache.wilson_table;
    const double s = q2 / (cache.m_b_PS * cache.m_b_PS);
    const double L = cache.log_mu_mb;
    const double mu = cache.mu_b;
    const complex C1 = W[WCoef::C1], C2 = W[WCoef::C2], C3 = W[WCoef::C3], C4 = W[WCoef::C4], C5 = W[WCoef::C5],
                  C6 = W[WCoef::C6], C8 = W[WCoef::C8];
    const double f4_3 = 4.0 / 3.0, f2_3 = 2.0 / 3.0, f32_3 = 32.0 / 3.0, f64_3 = 64.0 / 3.0, f16_3 = 16.0 / 3.0,
                 f16_9 = 16.0 / 9.0;
    const complex light = f4_3 * C1 + C2 + 5.5 * C3 - f2_3 * C4 + 52.0 * C5 - f32_3 * C6;
    const complex heavy = (7.0 * C3 + f4_3 * C4 + 76.0 * C5 + f64_3 * C6) * (-0.5);
    const complex constant = (C3 + f16_3 * C5 + f16_9 * C6) * f4_3;
    const complex B = BV::B_Seidel(s, L);
    const complex C = BV::C_Seidel(q2, mu);
    const complex F89 = BV::f_89(s);
    const complex two_loop =
        (cache.alpha_s_mu / bsphi_amplitudes::four_pi) * (C1 * (B + 4.0 * C) - 3.0 * C2 * (2.0 * B - C) - C8 * F89);
    return BV::h(q2, 0.0, mu) * light + BV::h(q2, cache.m_b_PS, mu) * heavy + constant + two_loop;
}

BsPhiDecay::complex BsPhiDecay::C9_charm(double q2, bool conj_couplings) {
    const WilsonTable& W = cache.wilson_table;
    const complex lu = bsphi_amplitudes::conj_if(cache.lambda_u, conj_couplings);
    const double f4_9 = 4.0 / 9.0, f1_3 = 1.0 / 3.0;
    return 8.0 * (cache.m_c * cache.m_c / q2) *
           ((1.0 + lu) * (f4_9 * W[WCoef::C1] + f1_3 * W[WCoef::C2]) + 2.0 * W[WCoef::C3] + 20.0 * W[WCoef::C5]);
}

BsPhiDecay::complex BsPhiDecay::C7_eff(double q2, bool conj_couplings) {
    return bsphi_amplitudes::conj_if(cache.wilson_table[WCoef::C7], conj_couplings) + C7_loops(q2);
}

BsPhiDecay::complex BsPhiDecay::C9_eff(double q2, bool conj_couplings) {
    return bsphi_amplitudes::conj_if(cache.wilson_table[WCoef::C9], conj_couplings) + C9_loops(q2) +
           C9_charm(q2, conj_couplings);
}

void BsPhiDecay::node_effective_coefficients(double q2, bool conj_couplings, complex& C7, complex& C9) {
    const std::uint64_t bits = bits_of(q2);
    if (!node.has_loops || node.q2_bits != bits) {
        node.C7_loops = C7_loops(q2);
        node.C9_loops = C9_loops(q2);
        node.q2_bits = bits;
        node.has_loops = true;
    }
    const WilsonTable& W = cache.wilson_table;
    C7 = bsphi_amplitudes::conj_if(W[WCoef::C7], conj_couplings) + node.C7_loops;
    C9 = bsphi_amplitudes::conj_if(W[WCoef::C9], conj_couplings) + node.C9_loops + C9_charm(q2, conj_couplings);
}

BsPhiDecay::complex BsPhiDecay::node_N(double q2, bool conj_couplings) {
    return node.normalisation(q2, conj_couplings, cache.m_l, cache.m_Bs, cache.m_phi, cache.norm0,
                              [&] { return std::sqrt(beta_l(q2) * q2 * std::sqrt(lambda(q2))); });
}

BsPhiDecay::complex BsPhiDecay::node_T(bool conj_couplings, std::size_t kind, double q2) {
    return node.grid_T(conj_couplings, kind, q2, [&] { return cached(conj_couplings ? 1 : 0, kind, q2); });
}

BsPhiDecay::complex BsPhiDecay::node_Y(double q2) { return node.loops_Y(q2, cache.qcdf_calc); }

double BsPhiDecay::node_ff(BV_FF kind, double q2) { return node.form_factor(kind, q2, cache.ff_calc); }

namespace bsphi_amplitudes {

// 1 + a_j + b_j q²/6 of the low-q² forms.
complex low_correction(const BsPhiDecayCache& c, std::size_t j, double q2) {
    return 1.0 + c.pc_a[j] + c.pc_b[j] * q2 / 6.0;
}

}  // namespace bsphi_amplitudes

BsPhiDecay::complex BsPhiDecay::delta_A_perp(double q2, double chirality, bool conj_couplings) {
    const std::size_t j = bsphi_amplitudes::chirality_index(chirality);
    const complex term = 2.82842712474619 * m_b_tilde() * std::sqrt(lambda(q2)) * node_N(q2, conj_couplings) *
                         node_T(conj_couplings, 0, q2) / q2;
    return term * bsphi_amplitudes::low_correction(cache, j, q2);
}

BsPhiDecay::complex BsPhiDecay::delta_A_par(double q2, double chirality, bool conj_couplings) {
    const std::size_t j = 2 + bsphi_amplitudes::chirality_index(chirality);
    const double M = cache.m_Bs, m = cache.m_phi;
    const complex term = -5.65685424949238 * m_b_tilde() * node_N(q2, conj_couplings) * (M * M - m * m) *
                         cache.ff_calc.E(q2) * node_T(conj_couplings, 1, q2) / (M * q2);
    return term * bsphi_amplitudes::low_correction(cache, j, q2);
}

BsPhiDecay::complex BsPhiDecay::delta_A_0(double q2, double chirality, bool conj_couplings) {
    const std::size_t j = 4 + bsphi_amplitudes::chirality_index(chirality);
    const double M = cache.m_Bs, m = cache.m_phi;
    const double M2 = M * M, m2 = m * m;
    const double E = cache.ff_calc.E(q2);
    const double r = lambda(q2) / ((M2 - m2) * M2);
    const complex bracket = (2.0 * E * (M2 + 3.0 * m2 - q2) / (M2 * M) - r) * node_T(conj_couplings, 1, q2) -
                            r * node_T(conj_couplings, 2, q2);
    const complex term = -(node_N(q2, conj_couplings) * m_b_tilde() * M2 / (m * std::sqrt(q2))) * bracket;
    return term * bsphi_amplitudes::low_correction(cache, j, q2);
}

BsPhiDecay::complex BsPhiDecay::A_perp_low(double q2, double chirality, bool conj_couplings) {
    using bsphi_amplitudes::conj_if;
    const WilsonTable& W = cache.wilson_table;
    const double M = cache.m_Bs, m = cache.m_phi;
    const complex Wp = bv_amplitudes::semileptonic(W, 1.0, chirality, conj_couplings);
    if (cfg.ff_type == B_FF_Type::SOFT) {
        const std::size_t j = bsphi_amplitudes::chirality_index(chirality);
        const complex bracket = 2.0 * cache.m_b_PS * node_T(conj_couplings, 0, q2) / q2 +
                                Wp * node_ff(BV_FF::V, q2) / (M + m);
        return node_N(q2, conj_couplings) * std::sqrt(2.0 * lambda(q2)) * bracket *
               bsphi_amplitudes::low_correction(cache, j, q2);
    }
    const complex C7 = conj_if(W[WCoef::C7] + W[WCoef::CP7], conj_couplings);
    const complex bracket = 2.0 * m_b_tilde() * C7 * node_ff(BV_FF::T1, q2) / q2 +
                            (Wp + node_Y(q2)) * node_ff(BV_FF::V, q2) / (M + m);
    return node_N(q2, conj_couplings) * std::sqrt(2.0 * lambda(q2)) * bracket + delta_A_perp(q2, chirality, conj_couplings);
}

BsPhiDecay::complex BsPhiDecay::A_par_low(double q2, double chirality, bool conj_couplings) {
    using bsphi_amplitudes::conj_if;
    const WilsonTable& W = cache.wilson_table;
    const double M = cache.m_Bs, m = cache.m_phi;
    const complex Wm = bv_amplitudes::semileptonic(W, -1.0, chirality, conj_couplings);
    if (cfg.ff_type == B_FF_Type::SOFT) {
        const std::size_t j = 2 + bsphi_amplitudes::chirality_index(chirality);
        const double E = cache.ff_calc.E(q2);
        const complex bracket = 2.0 * cache.m_b_PS * (2.0 * E / M) * node_T(conj_couplings, 1, q2) / q2 +
                                Wm * (2.0 * E * node_ff(BV_FF::XI_PERP, q2) / (M + m)) / (M - m);
        return -bsphi_amplitudes::sqrt2 * (M * M - m * m) * node_N(q2, conj_couplings) * bracket *
               bsphi_amplitudes::low_correction(cache, j, q2);
    }
    const complex C7 = conj_if(W[WCoef::C7] - W[WCoef::CP7], conj_couplings);
    const complex bracket = 2.0 * m_b_tilde() * C7 * node_ff(BV_FF::T2, q2) / q2 +
                            (Wm + node_Y(q2)) * node_ff(BV_FF::A1, q2) / (M - m);
    return -bsphi_amplitudes::sqrt2 * (M * M - m * m) * node_N(q2, conj_couplings) * bracket +
           delta_A_par(q2, chirality, conj_couplings);
}

BsPhiDecay::complex BsPhiDecay::A_0_low(double q2, double chirality, bool conj_couplings) {
    using bsphi_amplitudes::conj_if;
    const WilsonTable& W = cache.wilson_table;
    const double M = cache.m_Bs, m = cache.m_phi;
    const double M2 = M * M, m2 = m * m;
    const complex Wm = bv_amplitudes::semileptonic(W, -1.0, chirality, conj_couplings);
    const complex prefactor = -(node_N(q2, conj_couplings) / (2.0 * m * std::sqrt(q2)));
    if (cfg.ff_type == B_FF_Type::SOFT) {
        const std::size_t j = 4 + bsphi_amplitudes::chirality_index(chirality);
        const double E = cache.ff_calc.E(q2);
        const double l = lambda(q2);
        const double xi_perp = node_ff(BV_FF::XI_PERP, q2);
        const double xi_par = node_ff(BV_FF::XI_PAR, q2);
        const double S = 2.0 * (M2 - m2 - q2) * E * xi_perp - l * M * (xi_perp - xi_par) / (M2 - m2);
        const complex Tm = node_T(conj_couplings, 1, q2);
        const complex bracket =
            S * Wm + 2.0 * cache.m_b_PS * ((2.0 * E / M) * (M2 + 3.0 * m2 - q2) * Tm -
                                           l * (node_T(conj_couplings, 2, q2) + Tm) / (M2 - m2));
        return prefactor * bracket * bsphi_amplitudes::low_correction(cache, j, q2);
    }
    const complex C7 = conj_if(W[WCoef::C7] - W[WCoef::CP7], conj_couplings);
    const complex bracket = 16.0 * M * m2 * node_ff(BV_FF::A12, q2) * (Wm + node_Y(q2)) +
                            2.0 * m_b_tilde() * 8.0 * M * m2 * node_ff(BV_FF::T23, q2) * C7 / (M + m);
    return prefactor * bracket + delta_A_0(q2, chirality, conj_couplings);
}

BsPhiDecay::complex BsPhiDecay::timelike_form_factor(double q2) {
    if (cfg.ff_type == B_FF_Type::SOFT) {
        return cache.ff_calc.E(q2) * node_ff(BV_FF::XI_PAR, q2) / (cache.m_phi * cache.qcdf_calc.Delta_par(q2));
    }
    return node_ff(BV_FF::A0, q2);
}

BsPhiDecay::complex BsPhiDecay::A_t_low(double q2, bool conj_couplings) {
    using bsphi_amplitudes::conj_if;
    const WilsonTable& W = cache.wilson_table;
    const complex Q2 = bv_amplitudes::CQ2_difference(W, static_cast<int>(cfg.gen));
    const complex C10 = W[WCoef::C10] - W[WCoef::CP10];
    const complex F_t = timelike_form_factor(q2);
    const complex bracket = conj_if(2.0 * C10 + (q2 / (cache.m_l * (cache.m_b_mu + cache.m_s))) * Q2, conj_couplings);
    return node_N(q2, conj_couplings) * std::sqrt(lambda(q2) / q2) * bracket * F_t;
}

BsPhiDecay::complex BsPhiDecay::A_S_low(double q2, bool conj_couplings) {
    using bsphi_amplitudes::conj_if;
    const WilsonTable& W = cache.wilson_table;
    const complex Q1 = conj_if(bv_amplitudes::CQ1_difference(W, static_cast<int>(cfg.gen)), conj_couplings);
    const complex F_t = timelike_form_factor(q2);
    return -2.0 * node_N(q2, conj_couplings) * std::sqrt(lambda(q2)) * Q1 * F_t / (cache.m_b_mu + cache.m_s);
}

BsPhiDecay::complex BsPhiDecay::high_q2_amplitude(double q2, double chirality, bool conj_couplings, std::size_t k,
                                                  BV_FF form) {
    // A⊥ (k 0) adds the primed coefficients, A∥ (1) and A0 (2) subtract
    // them and change the sign of N.
    const std::size_t j = 2 * k + bsphi_amplitudes::chirality_index(chirality);
    const double K = bv_amplitudes::high_q2_dipole_factor(cache.kappa, cache.m_b_mb, cache.m_Bs, q2);
    complex C7, C9;
    node_effective_coefficients(q2, conj_couplings, C7, C9);
    const complex bracket =
        bv_amplitudes::high_q2_coefficients(cache.wilson_table, k == 0, chirality, conj_couplings, C7, C9, K);
    const complex N = node_N(q2, conj_couplings);
    return (k == 0 ? N : -N) * bracket * node_ff(form, q2) * (1.0 + cache.pc_high[j]);
}

BsPhiDecay::complex BsPhiDecay::A_t_high(double q2, bool conj_couplings) {
    using bsphi_amplitudes::conj_if;
    const WilsonTable& W = cache.wilson_table;
    const complex Q2 = bv_amplitudes::CQ2_difference(W, static_cast<int>(cfg.gen));
    const complex C10 = W[WCoef::C10] - W[WCoef::CP10];
    const complex bracket = conj_if(2.0 * C10 + (q2 / (cache.m_l * (cache.m_b_mb + cache.m_s))) * Q2, conj_couplings);
    return node_N(q2, conj_couplings) * std::sqrt(lambda(q2) / q2) * bracket * node_ff(BV_FF::A0, q2) *
           (1.0 + cache.pc_high[6]);
}

BsPhiDecay::complex BsPhiDecay::A_S_high(double q2, bool conj_couplings) {
    using bsphi_amplitudes::conj_if;
    const WilsonTable& W = cache.wilson_table;
    const complex Q1 = conj_if(bv_amplitudes::CQ1_difference(W, static_cast<int>(cfg.gen)), conj_couplings);
    return -2.0 * node_N(q2, conj_couplings) * std::sqrt(lambda(q2)) * Q1 * node_ff(BV_FF::A0, q2) /
           (cache.m_b_mb + cache.m_s) * (1.0 + cache.pc_high[7]);
}

// --- angular coefficients -----------------------------------------------------

namespace bsphi_amplitudes {

// The eight amplitudes of one (q², conj).
struct Amplitudes {
    complex perp_L, perp_R, par_L, par_R, zero_L, zero_R, t, S;
};

Amplitudes of_set(const BsPhiDecay::AmplitudeSet& s) {
    return {{s.perp_L_re, s.perp_L_im}, {s.perp_R_re, s.perp_R_im}, {s.par_L_re, s.par_L_im},
            {s.par_R_re, s.par_R_im},   {s.zero_L_re, s.zero_L_im}, {s.zero_R_re, s.zero_R_im},
            {s.t_re, s.t_im},           {s.S_re, s.S_im}};
}

double abs2(complex a) { return std::abs(a) * std::abs(a); }

}  // namespace bsphi_amplitudes

BsPhiDecay::AmplitudeSet BsPhiDecay::amplitude_set(double q2, bool conj) {
    const double beta = beta_l(q2);
    const std::array<complex, 8> A = helicity_amplitudes(q2, conj);
    return {A[0].real(), A[0].imag(), A[1].real(), A[1].imag(), A[2].real(), A[2].imag(), A[3].real(),
            A[3].imag(), A[4].real(), A[4].imag(), A[5].real(), A[5].imag(), A[6].real(), A[6].imag(),
            A[7].real(), A[7].imag(), beta,        beta * beta, std::sqrt(q2)};
}

std::array<double, 12> BsPhiDecay::J_from_amplitudes(const AmplitudeSet& s, double q2) const {
    const auto sq = [](double re, double im) { return re * re + im * im; };
    // Re(a b*) and Im(a b*) of two amplitudes given by their parts.
    const auto re_ab = [](double ar, double ai, double br, double bi) { return ar * br + ai * bi; };
    const auto im_ab = [](double ar, double ai, double br, double bi) { return ai * br - ar * bi; };
    const double m = cache.m_l;
    const double b = s.beta, b2 = s.beta2;
    const double mass = (2.0 * m) * (2.0 * m) / q2;
    const double m_q = m / s.sqrt_q2;
    const double perp2 = sq(s.perp_L_re, s.perp_L_im) + sq(s.perp_R_re, s.perp_R_im);
    const double par2 = sq(s.par_L_re, s.par_L_im) + sq(s.par_R_re, s.par_R_im);
    const double zero2 = sq(s.zero_L_re, s.zero_L_im) + sq(s.zero_R_re, s.zero_R_im);
    std::array<double, 12> J{};
    J[0] = ((2.0 + b2) / 4.0) * (perp2 + par2) +
           mass * (re_ab(s.perp_L_re, s.perp_L_im, s.perp_R_re, s.perp_R_im) +
                   re_ab(s.par_L_re, s.par_L_im, s.par_R_re, s.par_R_im));
    J[1] = zero2 + mass * (2.0 * re_ab(s.zero_L_re, s.zero_L_im, s.zero_R_re, s.zero_R_im) + sq(s.t_re, s.t_im)) +
           (b * std::sqrt(sq(s.S_re, s.S_im))) * (b * std::sqrt(sq(s.S_re, s.S_im)));
    J[2] = (b2 / 4.0) * (perp2 + par2);
    J[3] = -b2 * zero2;
    J[4] = (b2 / 2.0) * (perp2 - par2);
    J[5] = (b2 / bsphi_amplitudes::sqrt2) * (re_ab(s.zero_L_re, s.zero_L_im, s.par_L_re, s.par_L_im) +
                                             re_ab(s.zero_R_re, s.zero_R_im, s.par_R_re, s.par_R_im));
    // A_S* X = conj(X* A_S): Re(A_S* X) = Re(X A_S*), Im(A_S* X) = Im(X A_S*).
    J[6] = bsphi_amplitudes::sqrt2 * b *
           (re_ab(s.zero_L_re, s.zero_L_im, s.perp_L_re, s.perp_L_im) -
            re_ab(s.zero_R_re, s.zero_R_im, s.perp_R_re, s.perp_R_im) -
            m_q * re_ab(s.par_L_re + s.par_R_re, s.par_L_im + s.par_R_im, s.S_re, s.S_im));
    J[7] = 2.0 * b *
           (re_ab(s.par_L_re, s.par_L_im, s.perp_L_re, s.perp_L_im) -
            re_ab(s.par_R_re, s.par_R_im, s.perp_R_re, s.perp_R_im));
    J[8] = (4.0 * b * m / s.sqrt_q2) * re_ab(s.zero_L_re + s.zero_R_re, s.zero_L_im + s.zero_R_im, s.S_re, s.S_im);
    J[9] = bsphi_amplitudes::sqrt2 * b *
           (im_ab(s.zero_L_re, s.zero_L_im, s.par_L_re, s.par_L_im) -
            im_ab(s.zero_R_re, s.zero_R_im, s.par_R_re, s.par_R_im) +
            m_q * im_ab(s.perp_L_re + s.perp_R_re, s.perp_L_im + s.perp_R_im, s.S_re, s.S_im));
    J[10] = (b2 / bsphi_amplitudes::sqrt2) * (im_ab(s.zero_L_re, s.zero_L_im, s.perp_L_re, s.perp_L_im) +
                                              im_ab(s.zero_R_re, s.zero_R_im, s.perp_R_re, s.perp_R_im));
    // Im(A∥* A⊥) = Im(A⊥ A∥*).
    J[11] = b2 * (im_ab(s.perp_L_re, s.perp_L_im, s.par_L_re, s.par_L_im) +
                  im_ab(s.perp_R_re, s.perp_R_im, s.par_R_re, s.par_R_im));
    return J;
}

// The stand-alone coefficients follow the formulas term by term with the
// complex modulus, a second road to the same numbers as J_from_amplitudes.
double BsPhiDecay::J1s(double q2, bool conj) {
    using bsphi_amplitudes::abs2;
    const double b = beta_l(q2);
    const complex pL = A_perp(q2, -1.0, conj), pR = A_perp(q2, 1.0, conj);
    const complex aL = A_par(q2, -1.0, conj), aR = A_par(q2, 1.0, conj);
    const double m = cache.m_l;
    return ((2.0 + b * b) / 4.0) * (abs2(pL) + abs2(pR) + abs2(aL) + abs2(aR)) +
           ((2.0 * m) * (2.0 * m) / q2) * std::real(pL * std::conj(pR) + aL * std::conj(aR));
}

double BsPhiDecay::J1c(double q2, bool conj) {
    using bsphi_amplitudes::abs2;
    const double b = beta_l(q2);
    const complex zL = A_0(q2, -1.0, conj), zR = A_0(q2, 1.0, conj);
    const complex t = A_t(q2, conj), S = A_S(q2, conj);
    const double m = cache.m_l;
    return abs2(zL) + abs2(zR) + ((2.0 * m) * (2.0 * m) / q2) * (2.0 * std::real(zL * std::conj(zR)) + abs2(t)) +
           (b * std::abs(S)) * (b * std::abs(S));
}

double BsPhiDecay::J2s(double q2, bool conj) {
    using bsphi_amplitudes::abs2;
    const double b = beta_l(q2);
    return (b * b / 4.0) * (abs2(A_perp(q2, -1.0, conj)) + abs2(A_perp(q2, 1.0, conj)) + abs2(A_par(q2, -1.0, conj)) +
                            abs2(A_par(q2, 1.0, conj)));
}

double BsPhiDecay::J2c(double q2, bool conj) {
    using bsphi_amplitudes::abs2;
    const double b = beta_l(q2);
    return -b * b * (abs2(A_0(q2, -1.0, conj)) + abs2(A_0(q2, 1.0, conj)));
}

double BsPhiDecay::J3(double q2, bool conj) {
    using bsphi_amplitudes::abs2;
    const double b = beta_l(q2);
    return (b * b / 2.0) * (abs2(A_perp(q2, -1.0, conj)) + abs2(A_perp(q2, 1.0, conj)) - abs2(A_par(q2, -1.0, conj)) -
                            abs2(A_par(q2, 1.0, conj)));
}

double BsPhiDecay::J4(double q2, bool conj) {
    const double b = beta_l(q2);
    const complex zL = A_0(q2, -1.0, conj), zR = A_0(q2, 1.0, conj);
    const complex aL = A_par(q2, -1.0, conj), aR = A_par(q2, 1.0, conj);
    return (b * b / bsphi_amplitudes::sqrt2) * std::real(zL * std::conj(aL) + zR * std::conj(aR));
}

double BsPhiDecay::J5(double q2, bool conj) {
    const double b = beta_l(q2);
    const complex zL = A_0(q2, -1.0, conj), zR = A_0(q2, 1.0, conj);
    const complex pL = A_perp(q2, -1.0, conj), pR = A_perp(q2, 1.0, conj);
    const complex aL = A_par(q2, -1.0, conj), aR = A_par(q2, 1.0, conj);
    const complex S = A_S(q2, conj);
    return bsphi_amplitudes::sqrt2 * b *
           (std::real(zL * std::conj(pL) - zR * std::conj(pR)) -
            (cache.m_l / std::sqrt(q2)) * std::real(std::conj(S) * (aL + aR)));
}

double BsPhiDecay::J6s(double q2, bool conj) {
    const double b = beta_l(q2);
    const complex aL = A_par(q2, -1.0, conj), aR = A_par(q2, 1.0, conj);
    const complex pL = A_perp(q2, -1.0, conj), pR = A_perp(q2, 1.0, conj);
    return 2.0 * b * std::real(aL * std::conj(pL) - aR * std::conj(pR));
}

double BsPhiDecay::J6c(double q2, bool conj) {
    const double b = beta_l(q2);
    const complex zL = A_0(q2, -1.0, conj), zR = A_0(q2, 1.0, conj);
    const complex S = A_S(q2, conj);
    return (4.0 * b * cache.m_l / std::sqrt(q2)) * std::real(std::conj(S) * (zL + zR));
}

double BsPhiDecay::J7(double q2, bool conj) {
    const double b = beta_l(q2);
    const complex zL = A_0(q2, -1.0, conj), zR = A_0(q2, 1.0, conj);
    const complex aL = A_par(q2, -1.0, conj), aR = A_par(q2, 1.0, conj);
    const complex pL = A_perp(q2, -1.0, conj), pR = A_perp(q2, 1.0, conj);
    const complex S = A_S(q2, conj);
    return bsphi_amplitudes::sqrt2 * b *
           (std::imag(zL * std::conj(aL) - zR * std::conj(aR)) +
            (cache.m_l / std::sqrt(q2)) * std::imag(std::conj(S) * (pL + pR)));
}

double BsPhiDecay::J8(double q2, bool conj) {
    const double b = beta_l(q2);
    const complex zL = A_0(q2, -1.0, conj), zR = A_0(q2, 1.0, conj);
    const complex pL = A_perp(q2, -1.0, conj), pR = A_perp(q2, 1.0, conj);
    return (b * b / bsphi_amplitudes::sqrt2) * std::imag(zL * std::conj(pL) + zR * std::conj(pR));
}

double BsPhiDecay::J9(double q2, bool conj) {
    const double b = beta_l(q2);
    const complex aL = A_par(q2, -1.0, conj), aR = A_par(q2, 1.0, conj);
    const complex pL = A_perp(q2, -1.0, conj), pR = A_perp(q2, 1.0, conj);
    return b * b * std::imag(std::conj(aL) * pL + std::conj(aR) * pR);
}

std::array<double, 14> BsPhiDecay::mixing_from_amplitudes(const AmplitudeSet& decay, const AmplitudeSet& conjugate,
                                                           double q2) const {
    const bsphi_amplitudes::Amplitudes A = bsphi_amplitudes::of_set(decay);
    const bsphi_amplitudes::Amplitudes T = bsphi_amplitudes::of_set(conjugate);  // Ã
    const complex z = cache.mix_plus, zb = cache.mix_minus;
    const double b = decay.beta, b2 = decay.beta2;
    const double m = cache.m_l;
    const double m_q = m / decay.sqrt_q2;
    const auto c = [](complex x) { return std::conj(x); };
    const double inv_sqrt2 = 0.707106781186547;
    const double sqrt2_lit = 1.414213562373095;
    // Σ_λ Ã_X A_Y* and Σ_λ A_X Ã_Y*.
    const complex par_par = T.par_L * c(A.par_L) + T.par_R * c(A.par_R);
    const complex perp_perp = T.perp_L * c(A.perp_L) + T.perp_R * c(A.perp_R);
    const complex zero_zero = T.zero_L * c(A.zero_L) + T.zero_R * c(A.zero_R);
    const complex zero_par = T.zero_L * c(A.par_L) + T.zero_R * c(A.par_R);
    const complex zero_par_b = A.zero_L * c(T.par_L) + A.zero_R * c(T.par_R);
    const complex zero_perp = T.zero_L * c(A.perp_L) + T.zero_R * c(A.perp_R);
    const complex zero_perp_b = A.zero_L * c(T.perp_L) + A.zero_R * c(T.perp_R);
    const complex par_perp = T.par_L * c(A.perp_L) + T.par_R * c(A.perp_R);
    const complex par_perp_b = A.par_L * c(T.perp_L) + A.par_R * c(T.perp_R);
    std::array<double, 14> h{};
    h[0] = ((b2 + 2.0) / 2.0) * std::real(z * (par_par - perp_perp)) +
           ((2.0 * m) * (2.0 * m) / q2) * (std::real(z * (T.par_L * c(A.par_R) - T.perp_L * c(A.perp_R))) +
                                           std::real(zb * (A.par_L * c(T.par_R) - A.perp_L * c(T.perp_R))));
    h[1] = 2.0 * std::real(z * zero_zero) +
           (8.0 * m * m / q2) * (std::real(z * T.zero_L * c(A.zero_R)) + std::real(zb * A.zero_L * c(T.zero_R)) +
                                 std::real(z * T.t * c(A.t))) -
           2.0 * b2 * std::real(z * T.S * c(A.S));
    h[2] = (b2 / 2.0) * std::real(z * (par_par - perp_perp));
    h[3] = -2.0 * b2 * std::real(z * zero_zero);
    h[4] = -b2 * std::real(z * (par_par + perp_perp));
    h[5] = (b2 * inv_sqrt2) * (std::real(z * zero_par) + std::real(zb * zero_par_b));
    h[6] = sqrt2_lit * b *
           (std::real(z * (T.zero_L * c(A.perp_L) - T.zero_R * c(A.perp_R))) -
            std::real(zb * (A.zero_L * c(T.perp_L) - A.zero_R * c(T.perp_R))) -
            m_q * (std::real(z * c(A.S) * (T.par_L + T.par_R)) - std::real(zb * (A.par_L + A.par_R) * c(T.S))));
    h[7] = 2.0 * b *
           (std::real(z * (T.par_L * c(A.perp_L) - T.par_R * c(A.perp_R))) -
            std::real(zb * (A.par_L * c(T.perp_L) - A.par_R * c(T.perp_R))));
    h[8] = (4.0 * b * m / decay.sqrt_q2) *
           (std::real(z * c(A.S) * (T.zero_L + T.zero_R)) - std::real(zb * (A.zero_L + A.zero_R) * c(T.S)));
    h[9] = sqrt2_lit * b *
           (std::imag(z * (T.zero_L * c(A.par_L) - T.zero_R * c(A.par_R))) +
            std::imag(zb * (A.zero_L * c(T.par_L) - A.zero_R * c(T.par_R))) -
            m_q * (std::imag(z * c(A.S) * (T.perp_L + T.perp_R)) + std::imag(zb * (A.perp_L + A.perp_R) * c(T.S))));
    h[10] = (b2 * inv_sqrt2) * (std::imag(z * zero_perp) - std::imag(zb * zero_perp_b));
    h[11] = -b2 * (std::imag(z * par_perp) - std::imag(zb * par_perp_b));
    h[12] = -(b2 * inv_sqrt2) * (std::real(z * zero_perp) + std::real(zb * zero_perp_b));
    h[13] = b2 * (std::real(z * par_perp) + std::real(zb * par_perp_b));
    return h;
}

namespace bsphi_amplitudes {

enum Mixing { H1S, H1C, H2S, H2C, H3, H4, H5, H6S, H6C, H7, H8, H9, S8, S9 };

}  // namespace bsphi_amplitudes

#define BSPHI_MIXING_TERM(name, index)                                                                   \
    double BsPhiDecay::name(double q2) {                                                                 \
        const AmplitudeSet decay = amplitude_set(q2, false);                                             \
        const AmplitudeSet conjugate = amplitude_set(q2, true);                                          \
        return mixing_from_amplitudes(decay, conjugate, q2)[bsphi_amplitudes::index];                    \
    }
BSPHI_MIXING_TERM(h1s, H1S)
BSPHI_MIXING_TERM(h1c, H1C)
BSPHI_MIXING_TERM(h2s, H2S)
BSPHI_MIXING_TERM(h2c, H2C)
BSPHI_MIXING_TERM(h3, H3)
BSPHI_MIXING_TERM(h4, H4)
BSPHI_MIXING_TERM(h5, H5)
BSPHI_MIXING_TERM(h6s, H6S)
BSPHI_MIXING_TERM(h6c, H6C)
BSPHI_MIXING_TERM(h7, H7)
BSPHI_MIXING_TERM(h8, H8)
BSPHI_MIXING_TERM(h9, H9)
BSPHI_MIXING_TERM(s8, S8)
BSPHI_MIXING_TERM(s9, S9)
#undef BSPHI_MIXING_TERM
