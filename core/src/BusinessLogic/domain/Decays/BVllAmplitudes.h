/*
 * Builds the transversity, timelike and scalar amplitudes at low and high q² and hands them on to
 * the angular coefficients. Inputs and per-node values (form factors, N, E, T, loop functions)
 * come through self(), so the formulas here keep no state of their own. At low q² an amplitude is
 * either a soft form-factor expression that takes its dipole part from T, or a full form-factor
 * expression with Y, a power correction and optional helicity shifts added. At high q² one shared
 * routine combines effective C7 and C9 with a form factor. Throughout, c selects the CP conjugate
 * and k counts A⊥, A∥, A0 as 0, 1, 2.
 */
#pragma once

// The amplitudes BVllDecay declares, the same formulas for every B -> V l l
// decay it serves: included by the translation unit of each decay's
// amplitudes, which instantiates them for that decay.
#include "BusinessLogic/domain/Decays/BVAmplitudeTerms.h"
#include "BusinessLogic/domain/Decays/BVllDecay.h"
#include "BusinessLogic/domain/Decays/DileptonKinematics.h"
#include "Math/domain/twoloop/EffectiveCoefficients.h"
#include "Math/domain/twoloop/GluonDipole.h"

#include <cmath>

namespace bvll_amplitudes {

// alpha_s/(4π) scales the corrections to C7 and C9, alpha_s/(3π) the mass shift in m_b_tilde.
constexpr double three_pi = 9.42477796076938;
constexpr double four_pi = 12.566370614359172;
constexpr double sqrt2 = 1.4142135623730951;

}  // namespace bvll_amplitudes

template <class Decay, class Config>
inline double BVllDecay<Decay, Config>::beta_l(double q2) const {
    return dilepton_kinematics::beta(self().amplitude_inputs().m_l, q2);
}

// The masses go in unsquared, next to q², which is already a square. The amplitudes take the root
// of the result without a guard, so they need a q² at which it is not negative.
template <class Decay, class Config>
inline double BVllDecay<Decay, Config>::lambda(double q2) const {
    const bv_amplitudes::Inputs in = self().amplitude_inputs();
    return dilepton_kinematics::lambda(in.m_B, in.m_V, q2);
}

// Only the prefactor carries a phase, so c conjugates P and leaves the real root alone.
template <class Decay, class Config>
inline typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::N(double q2, bool c) const {
    const complex P = bv_amplitudes::conj_if(self().amplitude_inputs().N_prefactor, c);
    const double x = q2 * beta_l(q2) * std::sqrt(lambda(q2));
    // The comparison is false for NaN as well as for a negative product, so where lambda is
    // negative and its root NaN, N comes out as zero.
    return P * std::sqrt(x > 0.0 ? x : 0.0);
}

// Fills the record that C7_eff and C9_eff read back through node_loops. Nothing here depends on c,
// the chirality or the Wilson coefficients, so one evaluation per q² serves the decay and its
// conjugate.
template <class Decay, class Config>
template <class Loops>
void BVllDecay<Decay, Config>::compute_loops(Loops& loops, double q2) const {
    const bv_amplitudes::Inputs in = self().amplitude_inputs();
    // A_Seidel, f_87, B_Seidel and f_89 take q² in units of m_b², while C_Seidel and h take q²
    // itself: q² = 15 with m_b = 5 gives s = 0.6.
    const double s = q2 / (in.m_b * in.m_b);
    const double L = in.log_mu_mb;
    const double mu = in.mu_b;
    loops.A = BV::A_Seidel(s, L);
    loops.F87 = BV::f_87(s, L);
    loops.B = BV::B_Seidel(s, L);
    loops.C = BV::C_Seidel(q2, mu);
    loops.F89 = BV::f_89(s);
    // The second argument is the quark mass in the loop. No function is evaluated at m_c: the
    // charm mass enters C9_eff only through its m_c²/q² term.
    loops.h_light = BV::h(q2, 0.0, mu);
    loops.h_heavy = BV::h(q2, in.m_b, mu);
}

// With c set, only C7 itself is conjugated; delta is the same number for the decay and its
// conjugate.
template <class Decay, class Config>
typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::C7_eff(double q2, bool c) {
    const bv_amplitudes::Inputs in = self().amplitude_inputs();
    const WilsonTable& W = in.W;
    const auto& loops = self().node_loops(q2);
    const complex A = loops.A;
    const complex F87 = loops.F87;
    const complex delta =
        (in.alpha_s / bvll_amplitudes::four_pi) * ((W[WCoef::C1] - 6.0 * W[WCoef::C2]) * A - W[WCoef::C8] * F87);
    return bv_amplitudes::conj_if(W[WCoef::C7], c) + delta;
}

// Sums C9, the two h functions weighted by C1 to C6, a constant, the alpha_s correction and a
// charm-mass term. The last divides by q², so q² must not be zero.
template <class Decay, class Config>
typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::C9_eff(double q2, bool c) {
    const bv_amplitudes::Inputs in = self().amplitude_inputs();
    const WilsonTable& W = in.W;
    const auto& loops = self().node_loops(q2);
    // Apart from C9 itself, this is the one quantity here that changes with c, and it enters
    // P_charm alone.
    const complex eps = bv_amplitudes::conj_if(in.lambda_u, c);
    const complex C1 = W[WCoef::C1], C2 = W[WCoef::C2], C3 = W[WCoef::C3], C4 = W[WCoef::C4], C5 = W[WCoef::C5],
                  C6 = W[WCoef::C6], C8 = W[WCoef::C8];
    const double f4_3 = 4.0 / 3.0, f2_3 = 2.0 / 3.0, f32_3 = 32.0 / 3.0, f64_3 = 64.0 / 3.0, f16_3 = 16.0 / 3.0,
                 f16_9 = 16.0 / 9.0, f4_9 = 4.0 / 9.0, f1_3 = 1.0 / 3.0;
    // As a check of the weights, C2 = 1 with the other coefficients and eps zero gives P_light =
    // 1, P_heavy = P_const = 0 and P_charm = 8/3; at m_c²/q² = 0.1 the charm term then adds about
    // 0.267.
    const complex P_light = f4_3 * C1 + C2 + 5.5 * C3 - f2_3 * C4 + 52.0 * C5 - f32_3 * C6;
    const complex P_heavy = -0.5 * (7.0 * C3 + f4_3 * C4 + 76.0 * C5 + f64_3 * C6);
    const complex P_const = f4_3 * (C3 + f16_3 * C5 + f16_9 * C6);
    const complex P_charm = 8.0 * ((f4_9 * C1 + f1_3 * C2) * (1.0 + eps) + 2.0 * C3 + 20.0 * C5);
    const complex B = loops.B;
    const complex C = loops.C;
    const complex F89 = loops.F89;
    const complex delta =
        (in.alpha_s / bvll_amplitudes::four_pi) * (C1 * (B + 4.0 * C) - 3.0 * C2 * (2.0 * B - C) - C8 * F89);
    complex result = bv_amplitudes::conj_if(W[WCoef::C9], c);
    result += loops.h_light * P_light;
    result += loops.h_heavy * P_heavy;
    result += P_const;
    result += delta;
    result += (in.m_c * in.m_c / q2) * P_charm;
    return result;
}

// Stands in for m_b in the dipole terms of the full form-factor expressions and in the QCDf
// corrections; the soft expressions use plain m_b. With alpha_s = 0.3 and delta_PS = 1 the factor
// is 1 + 0.3/9.425, about 1.032.
template <class Decay, class Config>
inline double BVllDecay<Decay, Config>::m_b_tilde() const {
    const bv_amplitudes::Inputs in = self().amplitude_inputs();
    return in.m_b * (1.0 + in.alpha_s * in.delta_PS / bvll_amplitudes::three_pi);
}

// A factor on the whole soft amplitude, linear in q² and equal to one when both parameters are
// zero. The slope is counted per 6 units of q², so at q² = 3 half of pc_low_b[j] enters. Slots j
// start at 0 for A⊥, 2 for A∥ and 4 for A0, plus the chirality index.
template <class Decay, class Config>
inline typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::soft_correction(std::size_t j,
                                                                                    double q2) const {
    const bv_amplitudes::Inputs in = self().amplitude_inputs();
    return 1.0 + in.pc_low_a[j] + (q2 / 6.0) * in.pc_low_b[j];
}

template <class Decay, class Config>
inline typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::power_correction(std::size_t k, double q2,
                                                                                     double h, bool c) {
    // A configuration that chooses the prescription (a field
    // power_corr_impl) may ask for another than QCD factorisation.
    if constexpr (requires(const Config& config) { config.power_corr_impl; }) {
        // For a configuration without the field this block is discarded at compile time, so such a
        // decay need not define other_power_correction. The call passes no h: that correction is
        // the same for both chiralities.
        if (config_of().power_corr_impl != Config::Power_Corrections_Impl::BFS) {
            return self().other_power_correction(k, q2, c);
        }
    }
    // Any k other than 0 and 1 gives A0.
    return k == 0 ? delta_A_perp_QCDf(q2, h, c) : k == 1 ? delta_A_par_QCDf(q2, h, c) : delta_A_0_QCDf(q2, h, c);
}

// Adds Y to the semileptonic coefficient under the same condition that makes power_correction
// choose the QCDf terms. The two tests have to stay in step, or an amplitude would mix the loop
// part of one prescription with the correction of another.
template <class Decay, class Config>
inline typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::with_loops(complex X9, double q2) {
    if constexpr (requires(const Config& config) { config.power_corr_impl; }) {
        if (config_of().power_corr_impl != Config::Power_Corrections_Impl::BFS) {
            return X9;
        }
    }
    // Y depends on neither c nor h, so both chiralities and the conjugate receive the same
    // addition.
    X9 += self().node_Y(q2);
    return X9;
}

// A configuration without power_corr_impl counts as BFS here, as it does in with_loops and
// power_correction.
template <class Decay, class Config>
inline bool BVllDecay<Decay, Config>::helicity_shifts_enter() const {
    if constexpr (requires(const Config& config) { config.power_corr_impl; }) {
        return config_of().power_corr_impl == Config::Power_Corrections_Impl::BFS;
    }
    return true;
}

// H_+ and H_- are (A∥ + A⊥)/sqrt2 and (A∥ - A⊥)/sqrt2: the combination in
// which the C7 term of the left-handed photon cancels at q² = 0 is H_+, and
// that of C7' H_-. A shift of C7 in H_- alone, or of C7' in H_+ alone,
// moves A⊥ and A∥ by half the difference of their dipole terms each.
template <class Decay, class Config>
typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::low_q2_helicity_shift(double q2, bool c,
                                                                                          std::size_t k) {
    Decay& d = self();
    const bv_amplitudes::Inputs in = d.amplitude_inputs();
    // Slot 0 holds the shift for A0, slot 1 the one for H_- and slot 2 the one for H_+, each a
    // constant plus a slope in q².
    const bv_amplitudes::HelicityShifts& s = in.shifts;
    const double mB = in.m_B, mV = in.m_V;
    const complex N = d.node_N(q2, c);
    // A0 takes a single shift, with the C7 term of A_0_low repeated and the shift in place of C7 -
    // C7'. A change to that term has to be made in both places.
    if (k == 2) {
        const complex shift = s.a[0] + q2 * s.b[0];
        return -N / (2.0 * mV * std::sqrt(q2)) *
               (2.0 * m_b_tilde() * (8.0 * mB * mV * mV / (mB + mV)) * shift * d.node_ff(BV_FF::T23, q2));
    }
    // perp and par below are what one unit of C7 contributes to A⊥ in A_perp_low and to A∥ in
    // A_par_low, and must follow those formulas.
    const double dipole = 2.0 * m_b_tilde() / q2;
    const complex perp = N * std::sqrt(2.0 * lambda(q2)) * dipole * d.node_ff(BV_FF::T1, q2);
    const complex par = -bvll_amplitudes::sqrt2 * N * (mB * mB - mV * mV) * dipole * d.node_ff(BV_FF::T2, q2);
    const complex minus = s.a[1] + q2 * s.b[1];
    const complex plus = s.a[2] + q2 * s.b[2];
    // With perp = 4, par = -2, minus = 0.1 and plus = 0, A⊥ moves by 0.3 and A∥ by -0.3: their
    // sum, and so H_+, stays put while H_- moves.
    return k == 0 ? 0.5 * (perp - par) * (plus + minus) : 0.5 * (par - perp) * (minus - plus);
}

// `A`, amplitude k (A⊥, A∥, A0) at low q², with its helicity shifts where
// any is set: with none the amplitude stays the expression it was, bit for
// bit.
template <class Decay, class Config>
typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::with_low_q2_shift(
    complex A, const bv_amplitudes::HelicityShifts& shifts, double q2, bool c, std::size_t k) {
    // Under a prescription other than BFS the shifts are ignored even when they are set.
    if (shifts.low_q2_none() || !helicity_shifts_enter()) {
        return A;
    }
    return A + low_q2_helicity_shift(q2, c, k);
}

// The same decomposition for C9 in each helicity, C9 entering A⊥ with
// N f⊥ and A∥, A0 with -N f∥, -N f0.
template <class Decay, class Config>
typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::high_q2_helicity_shift(double q2, bool c,
                                                                                           std::size_t k) {
    Decay& d = self();
    // c9 uses the same slots, A0 then H_- then H_+, but without a slope in q². The result lacks
    // the high-q² correction factor, which the caller applies.
    const bv_amplitudes::HelicityShifts& s = d.amplitude_inputs().shifts;
    const complex N = d.node_N(q2, c);
    if (k == 2) {
        return -N * s.c9[0] * d.node_ff(BV_FF::F_0, q2);
    }
    const double f_perp = d.node_ff(BV_FF::F_PERP, q2);
    const double f_par = d.node_ff(BV_FF::F_PAR, q2);
    const complex plus = s.c9[2] * (f_perp - f_par);
    const complex minus = s.c9[1] * (f_par + f_perp);
    // Equal shifts x in both helicities must act as a plain shift of C9. With f⊥ = 1.5 and f∥ = 1,
    // plus is 0.5x and minus 2.5x, giving 1.5 N x for A⊥ and -N x for A∥.
    return 0.5 * N * (k == 0 ? plus + minus : plus - minus);
}

template <class Decay, class Config>
typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::delta_A_perp_QCDf(double q2, double h, bool c) {
    Decay& d = self();
    const std::size_t j = 0 + bv_amplitudes::chirality_index(h);
    // The same T⊥+ term as in the soft branch of A_perp_low, √2 times 2 written as one number,
    // with m_b_tilde for m_b. Here low_correction scales this term alone, not the whole amplitude.
    const complex P = d.node_N(q2, c) * 2.82842712474619 * m_b_tilde() * std::sqrt(lambda(q2)) / q2 * d.node_T(c, 0, q2);
    return d.low_correction(j, q2) * P;
}

template <class Decay, class Config>
typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::delta_A_par_QCDf(double q2, double h, bool c) {
    Decay& d = self();
    const bv_amplitudes::Inputs in = d.amplitude_inputs();
    const std::size_t j = 2 + bv_amplitudes::chirality_index(h);
    const double mB = in.m_B, mV = in.m_V;
    // The soft T⊥- term of A_par_low with its factors √2, 2 and 2 gathered into one number and
    // m_b_tilde for m_b.
    const complex P = d.node_N(q2, c) * (-5.65685424949238) * m_b_tilde() * (mB * mB - mV * mV) * d.node_E(q2) /
                      (mB * q2) * d.node_T(c, 1, q2);
    return d.low_correction(j, q2) * P;
}

template <class Decay, class Config>
typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::delta_A_0_QCDf(double q2, double h, bool c) {
    Decay& d = self();
    const bv_amplitudes::Inputs in = d.amplitude_inputs();
    const std::size_t j = 4 + bv_amplitudes::chirality_index(h);
    const double mB = in.m_B, mV = in.m_V;
    const double mB2 = mB * mB, mV2 = mV * mV;
    const double E = d.node_E(q2);
    // mB² is divided out here and in the E term below and multiplied back in P, so the bracket
    // matches T in the soft branch of A_0_low.
    const double R = lambda(q2) / ((mB2 - mV2) * mB2);
    const complex P = -d.node_N(q2, c) * m_b_tilde() * mB2 / (mV * std::sqrt(q2)) *
                      (d.node_T(c, 1, q2) * (2.0 * E * (mB2 + 3.0 * mV2 - q2) / (mB2 * mB) - R) -
                       d.node_T(c, 2, q2) * R);
    return d.low_correction(j, q2) * P;
}

// Both routes read the same node values but differ in structure: the soft one scales everything by
// soft_correction and returns without Y, power correction or helicity shift, while the full one
// adds all three where they apply.
template <class Decay, class Config>
typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::A_perp_low(double q2, double h, bool c) {
    using bv_amplitudes::conj_if;
    Decay& d = self();
    const bv_amplitudes::Inputs in = d.amplitude_inputs();
    const WilsonTable& W = in.W;
    const double mB = in.m_B, mV = in.m_V;
    const complex X9 = bv_amplitudes::semileptonic(W, 1.0, h, c);
    if (config_of().ff_type == B_FF_Type::SOFT) {
        const complex corr = soft_correction(bv_amplitudes::chirality_index(h), q2);
        const complex Z = X9 * d.node_ff(BV_FF::V, q2) / (mB + mV) + (2.0 * in.m_b / q2) * d.node_T(c, 0, q2);
        return corr * d.node_N(q2, c) * std::sqrt(2.0 * lambda(q2)) * Z;
    }
    const complex X9y = with_loops(X9, q2);
    // C7' adds in A⊥ and subtracts in A∥ and A0, in step with the 1.0 or -1.0 handed to
    // semileptonic.
    const complex X7 = conj_if(W[WCoef::C7] + W[WCoef::CP7], c);
    const complex Z =
        X9y * d.node_ff(BV_FF::V, q2) / (mB + mV) + (2.0 * m_b_tilde() / q2) * X7 * d.node_ff(BV_FF::T1, q2);
    const complex A = d.node_N(q2, c) * std::sqrt(2.0 * lambda(q2)) * Z + delta_A_perp(q2, h, c);
    return with_low_q2_shift(A, in.shifts, q2, c, 0);
}

template <class Decay, class Config>
typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::A_par_low(double q2, double h, bool c) {
    using bv_amplitudes::conj_if;
    Decay& d = self();
    const bv_amplitudes::Inputs in = d.amplitude_inputs();
    const WilsonTable& W = in.W;
    const double mB = in.m_B, mV = in.m_V;
    const complex X9 = bv_amplitudes::semileptonic(W, -1.0, h, c);
    if (config_of().ff_type == B_FF_Type::SOFT) {
        const complex corr = soft_correction(2 + bv_amplitudes::chirality_index(h), q2);
        const double E = d.node_E(q2);
        const complex Z = X9 * 2.0 * E * d.node_ff(BV_FF::XI_PERP, q2) / (mB * mB - mV * mV) +
                          (2.0 * in.m_b / q2) * (2.0 * E / mB) * d.node_T(c, 1, q2);
        return corr * (-bvll_amplitudes::sqrt2) * d.node_N(q2, c) * (mB * mB - mV * mV) * Z;
    }
    const complex X9y = with_loops(X9, q2);
    const complex X7 = conj_if(W[WCoef::C7] - W[WCoef::CP7], c);
    const complex Z =
        X9y * d.node_ff(BV_FF::A1, q2) / (mB - mV) + (2.0 * m_b_tilde() / q2) * X7 * d.node_ff(BV_FF::T2, q2);
    // The outer mass factor partly cancels the division in Z: with mB = 5 and mV = 1, 24/4 leaves
    // A1 multiplied by mB + mV = 6.
    const complex A = -bvll_amplitudes::sqrt2 * d.node_N(q2, c) * (mB * mB - mV * mV) * Z + delta_A_par(q2, h, c);
    return with_low_q2_shift(A, in.shifts, q2, c, 1);
}

template <class Decay, class Config>
typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::A_0_low(double q2, double h, bool c) {
    using bv_amplitudes::conj_if;
    Decay& d = self();
    const bv_amplitudes::Inputs in = d.amplitude_inputs();
    const WilsonTable& W = in.W;
    const double mB = in.m_B, mV = in.m_V;
    const complex X9 = bv_amplitudes::semileptonic(W, -1.0, h, c);
    if (config_of().ff_type == B_FF_Type::SOFT) {
        const complex corr = soft_correction(4 + bv_amplitudes::chirality_index(h), q2);
        const double E = d.node_E(q2);
        const double D = mB * mB - mV * mV;
        const double l = lambda(q2);
        // F combines both soft form factors, and l/D weights the ξ terms here and the T terms
        // below. The division by the root of q² at the end requires q² > 0.
        const double F = ((D - q2) * 2.0 * E - l * mB / D) * d.node_ff(BV_FF::XI_PERP, q2) +
                         (l * mB / D) * d.node_ff(BV_FF::XI_PAR, q2);
        const complex Tm = d.node_T(c, 1, q2);
        const complex T = Tm * (mB * mB + 3.0 * mV * mV - q2) * 2.0 * E / mB - (d.node_T(c, 2, q2) + Tm) * l / D;
        const complex Z = X9 * F + 2.0 * in.m_b * T;
        return corr * (-d.node_N(q2, c) / (2.0 * mV * std::sqrt(q2))) * Z;
    }
    const complex X9y = with_loops(X9, q2);
    const complex X7 = conj_if(W[WCoef::C7] - W[WCoef::CP7], c);
    const complex Z = 16.0 * mB * mV * mV * d.node_ff(BV_FF::A12, q2) * X9y +
                      2.0 * m_b_tilde() * (8.0 * mB * mV * mV / (mB + mV)) * X7 * d.node_ff(BV_FF::T23, q2);
    const complex A = -d.node_N(q2, c) / (2.0 * mV * std::sqrt(q2)) * Z + delta_A_0(q2, h, c);
    return with_low_q2_shift(A, in.shifts, q2, c, 2);
}

// Serves A_t_low and A_S_low, so both follow the same form-factor choice. The soft form rebuilds
// A0 from ξ∥ and divides by Δ∥, which must not vanish.
template <class Decay, class Config>
inline typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::timelike_form_factor(double q2) {
    Decay& d = self();
    if (config_of().ff_type == B_FF_Type::SOFT) {
        return d.node_E(q2) * d.node_ff(BV_FF::XI_PAR, q2) / (d.amplitude_inputs().m_V * d.node_Delta_par(q2));
    }
    return d.node_ff(BV_FF::A0, q2);
}

template <class Decay, class Config>
typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::A_t_low(double q2, bool c) {
    using bv_amplitudes::conj_if;
    Decay& d = self();
    const bv_amplitudes::Inputs in = d.amplitude_inputs();
    const WilsonTable& W = in.W;
    const complex Q2 = conj_if(bv_amplitudes::CQ2_difference(W, static_cast<int>(config_of().gen)), c);
    const complex G = timelike_form_factor(q2);
    const complex C10 = conj_if(W[WCoef::C10] - W[WCoef::CP10], c);
    // The Q2 term is enhanced by 1/m_l, so the lepton mass must be nonzero: q² = 4, a quark mass
    // sum of 4 and m_l = 0.1 weight Q2 by 10. The low-q² amplitudes use m_b_mu here, those at high
    // q² m_b_mb.
    return d.node_N(q2, c) * std::sqrt(lambda(q2) / q2) * (2.0 * C10 + q2 / ((in.m_b_mu + in.m_s) * in.m_l) * Q2) * G;
}

template <class Decay, class Config>
typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::A_S_low(double q2, bool c) {
    using bv_amplitudes::conj_if;
    Decay& d = self();
    const bv_amplitudes::Inputs in = d.amplitude_inputs();
    const complex Q1 = conj_if(bv_amplitudes::CQ1_difference(in.W, static_cast<int>(config_of().gen)), c);
    const complex G = timelike_form_factor(q2);
    // Unlike A_t_low this has no 1/m_l and no C10 part, so it vanishes when Q1 does.
    return -2.0 * d.node_N(q2, c) * std::sqrt(lambda(q2)) * Q1 * G / (in.m_b_mu + in.m_s);
}

template <class Decay, class Config>
typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::high_q2_amplitude(double q2, double h, bool c,
                                                                                      std::size_t k, BV_FF form) {
    // A⊥ (k 0) adds the primed coefficients, A∥ (1) and A0 (2) subtract
    // them and change the sign of N.
    Decay& d = self();
    const bv_amplitudes::Inputs in = d.amplitude_inputs();
    // Correction slots 0 to 5 go to A⊥, A∥ and A0, two per amplitude; A_t_high takes slot 6 and
    // A_S_high slot 7.
    const std::size_t j = 2 * k + bv_amplitudes::chirality_index(h);
    const double K = bv_amplitudes::high_q2_dipole_factor(in.kappa, in.m_b_mb, in.m_B, q2);
    const complex corr = d.high_correction(j);
    complex C7, C9;
    // C7 and C9 are outputs, filled by this call before the coefficients are combined.
    d.node_effective_coefficients(q2, c, C7, C9);
    const complex sum = bv_amplitudes::high_q2_coefficients(in.W, k == 0, h, c, C7, C9, K);
    const complex A = corr * (k == 0 ? d.node_N(q2, c) : -d.node_N(q2, c)) * sum * d.node_ff(form, q2);
    if (in.shifts.high_q2_none() || !helicity_shifts_enter()) {
        return A;
    }
    // The correction multiplies the shift too, so it stays a common factor of the whole amplitude.
    return A + corr * high_q2_helicity_shift(q2, c, k);
}

template <class Decay, class Config>
typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::A_t_high(double q2, bool c) {
    using bv_amplitudes::conj_if;
    Decay& d = self();
    const bv_amplitudes::Inputs in = d.amplitude_inputs();
    const WilsonTable& W = in.W;
    const complex Q2 = conj_if(bv_amplitudes::CQ2_difference(W, static_cast<int>(config_of().gen)), c);
    const complex corr = d.high_correction(6);
    const complex C10 = conj_if(W[WCoef::C10] - W[WCoef::CP10], c);
    return corr * d.node_N(q2, c) * std::sqrt(lambda(q2) / q2) *
           (2.0 * C10 + q2 / (in.m_l * (in.m_b_mb + in.m_s)) * Q2) * d.node_ff(BV_FF::A0, q2);
}

template <class Decay, class Config>
typename BVllDecay<Decay, Config>::complex BVllDecay<Decay, Config>::A_S_high(double q2, bool c) {
    using bv_amplitudes::conj_if;
    Decay& d = self();
    const bv_amplitudes::Inputs in = d.amplitude_inputs();
    const complex Q1 = conj_if(bv_amplitudes::CQ1_difference(in.W, static_cast<int>(config_of().gen)), c);
    const complex corr = d.high_correction(7);
    return corr * (-2.0) * d.node_N(q2, c) * std::sqrt(lambda(q2)) * Q1 * d.node_ff(BV_FF::A0, q2) /
           (in.m_b_mb + in.m_s);
}

// c only chooses which amplitudes are combined. The combination itself is not told about c, so no
// sign change for the conjugate decay is requested here.
template <class Decay, class Config>
std::array<double, 12> BVllDecay<Decay, Config>::angular_coefficients(double q2, bool c) {
    Decay& d = self();
    return bv_amplitudes::angular(q2, d.amplitude_inputs().m_l, beta_l(q2), d.helicity_amplitudes(q2, c));
}
