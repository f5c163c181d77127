// Normalisation, effective coefficients, power corrections, transversity
// amplitudes and angular coefficients of B -> K* l l.
#include "BusinessLogic/domain/Decays/BKstarllDecay.h"

#include "BusinessLogic/domain/Decays/BVAmplitudeTerms.h"
#include "BusinessLogic/domain/Decays/DileptonKinematics.h"
#include "Math/domain/twoloop/EffectiveCoefficients.h"
#include "Math/domain/twoloop/GluonDipole.h"
#include "BusinessLogic/domain/Decays/KeptValues.h"

#include <cmath>

namespace bkstarll_amplitudes {

using complex = std::complex<double>;
using bv_amplitudes::chirality_index;
using bv_amplitudes::conj_if;
constexpr double four_pi = 12.566370614359172;
constexpr double sqrt2 = 1.4142135623730951;

// What a kept amplitude read, beyond the form factors (their kinds): the
// grid's T of the decay (read_T + kind) and of the conjugate (read_T + 3 +
// kind), E and Delta_par; each below 32, a bit of the noted reads' mask.
constexpr std::uint8_t read_T = 16;
constexpr std::uint8_t read_E = 30;
constexpr std::uint8_t read_Delta_par = 31;

// exp(i phi) of a complex phase.
inline complex exp_i(complex phi) { return std::exp(complex(0.0, 1.0) * phi); }

}  // namespace bkstarll_amplitudes

double BKstarllDecay::beta_l(double q2) const { return dilepton_kinematics::beta(cache.m_l, q2); }

double BKstarllDecay::lambda(double q2) const { return dilepton_kinematics::lambda(cache.m_B, cache.m_V, q2); }

BKstarllDecay::complex BKstarllDecay::N(double q2, bool c) const {
    const complex P = bkstarll_amplitudes::conj_if(cache.N_prefactor, c);
    const double x = q2 * beta_l(q2) * std::sqrt(lambda(q2));
    return P * std::sqrt(x > 0.0 ? x : 0.0);
}

BKstarllDecay::complex BKstarllDecay::node_N(double q2, bool c) {
    NodeValues& node = node_values();
    // The same operations as N.
    return node.normalisation(q2, c, cache.m_l, cache.m_B, cache.m_V, cache.N_prefactor, [&] {
        FormFactorFreeNode* kept = node.kept_at(bits_of(q2));
        if (kept != nullptr && kept->has_root) {
            return kept->root;
        }
        const double x = q2 * beta_l(q2) * std::sqrt(lambda(q2));
        const double root = std::sqrt(x > 0.0 ? x : 0.0);
        if (kept != nullptr) {
            kept->root = root;
            kept->has_root = true;
            kept->computed = true;
        }
        return root;
    });
}

BKstarllDecay::complex BKstarllDecay::C7_eff(double q2, bool c) {
    const WilsonTable& W = cache.wilson_table;
    const NodeValues::Loops& loops = node_loops(q2);
    const complex A = loops.A;
    const complex F87 = loops.F87;
    const complex delta = (cache.alpha_s_b / bkstarll_amplitudes::four_pi) *
                          ((W[WCoef::C1] - 6.0 * W[WCoef::C2]) * A - W[WCoef::C8] * F87);
    return bkstarll_amplitudes::conj_if(W[WCoef::C7], c) + delta;
}

BKstarllDecay::complex BKstarllDecay::C9_eff(double q2, bool c) {
    const WilsonTable& W = cache.wilson_table;
    const NodeValues::Loops& loops = node_loops(q2);
    const complex eps = bkstarll_amplitudes::conj_if(cache.lambda_ut, c);
    const complex C1 = W[WCoef::C1], C2 = W[WCoef::C2], C3 = W[WCoef::C3], C4 = W[WCoef::C4], C5 = W[WCoef::C5],
                  C6 = W[WCoef::C6], C8 = W[WCoef::C8];
    const double f4_3 = 4.0 / 3.0, f2_3 = 2.0 / 3.0, f32_3 = 32.0 / 3.0, f64_3 = 64.0 / 3.0, f16_3 = 16.0 / 3.0,
                 f16_9 = 16.0 / 9.0, f4_9 = 4.0 / 9.0, f1_3 = 1.0 / 3.0;
    const complex P_light = f4_3 * C1 + C2 + 5.5 * C3 - f2_3 * C4 + 52.0 * C5 - f32_3 * C6;
    const complex P_heavy = -0.5 * (7.0 * C3 + f4_3 * C4 + 76.0 * C5 + f64_3 * C6);
    const complex P_const = f4_3 * (C3 + f16_3 * C5 + f16_9 * C6);
    const complex P_charm = 8.0 * ((f4_9 * C1 + f1_3 * C2) * (1.0 + eps) + 2.0 * C3 + 20.0 * C5);
    const complex B = loops.B;
    const complex C = loops.C;
    const complex F89 = loops.F89;
    const complex delta =
        (cache.alpha_s_b / bkstarll_amplitudes::four_pi) * (C1 * (B + 4.0 * C) - 3.0 * C2 * (2.0 * B - C) - C8 * F89);
    complex result = bkstarll_amplitudes::conj_if(W[WCoef::C9], c);
    result += loops.h_light * P_light;
    result += loops.h_heavy * P_heavy;
    result += P_const;
    result += delta;
    result += (cache.m_c * cache.m_c / q2) * P_charm;
    return result;
}

BKstarllDecay::complex BKstarllDecay::power_correction(double q2, double h, bool c, WithChirality bfs,
                                                       WithoutChirality bcvdv, WithoutChirality kmpw) {
    switch (config.power_corr_impl) {
        case Power_Corrections_Impl::BFS: return (this->*bfs)(q2, h, c);
        case Power_Corrections_Impl::BCvDV: return (this->*bcvdv)(q2, c);
        case Power_Corrections_Impl::KMPW: return (this->*kmpw)(q2, c);
    }
    return 0.0;
}

BKstarllDecay::complex BKstarllDecay::delta_A_perp(double q2, double h, bool c) {
    return power_correction(q2, h, c, &BKstarllDecay::delta_A_perp_QCDf, &BKstarllDecay::delta_A_perp_vD,
                            &BKstarllDecay::delta_A_perp_K);
}

BKstarllDecay::complex BKstarllDecay::delta_A_par(double q2, double h, bool c) {
    return power_correction(q2, h, c, &BKstarllDecay::delta_A_par_QCDf, &BKstarllDecay::delta_A_par_vD,
                            &BKstarllDecay::delta_A_par_K);
}

BKstarllDecay::complex BKstarllDecay::delta_A_0(double q2, double h, bool c) {
    return power_correction(q2, h, c, &BKstarllDecay::delta_A_0_QCDf, &BKstarllDecay::delta_A_0_vD,
                            &BKstarllDecay::delta_A_0_K);
}

namespace bkstarll_amplitudes {

// m_b + alpha_s delta_PS / (3 pi) m_b: the scheme term is a relative shift of
// the mass, not a mass of its own.
inline double m_b_tilde(const BKstarllCache& c) { return c.m_b * (1.0 + c.alpha_s_b * c.delta_PS / 9.42477796076938); }

}  // namespace bkstarll_amplitudes

BKstarllDecay::complex BKstarllDecay::low_correction(std::size_t j, double q2) {
    NodeValues& node = node_values();
    // 1 + a e^{i phi_a} + (q²/6) b e^{i phi_b} of entry j, the two phase
    // factors computed again only when their phases change.
    const complex phi_a = cache.pc_low_a_phase[j];
    const complex phi_b = cache.pc_low_b_phase[j];
    NodeValues::Rotations& r = node.rotations[j];
    const std::array<std::uint64_t, 4> key{bits_of(phi_a.real()), bits_of(phi_a.imag()), bits_of(phi_b.real()),
                                           bits_of(phi_b.imag())};
    if (!r.known || r.key[0] != key[0] || r.key[1] != key[1] || r.key[2] != key[2] || r.key[3] != key[3]) {
        r.a = bkstarll_amplitudes::exp_i(phi_a);
        r.b = bkstarll_amplitudes::exp_i(phi_b);
        r.key = key;
        r.known = true;
    }
    return 1.0 + cache.pc_low_a[j] * r.a + (q2 / 6.0) * cache.pc_low_b[j] * r.b;
}

BKstarllDecay::complex BKstarllDecay::delta_A_perp_QCDf(double q2, double h, bool c) {
    const std::size_t j = 0 + bkstarll_amplitudes::chirality_index(h);
    const complex P = node_N(q2, c) * 2.82842712474619 * bkstarll_amplitudes::m_b_tilde(cache) * std::sqrt(lambda(q2)) / q2 *
                      node_T(c, 0, q2);
    return low_correction(j, q2) * P;
}

BKstarllDecay::complex BKstarllDecay::delta_A_par_QCDf(double q2, double h, bool c) {
    const std::size_t j = 2 + bkstarll_amplitudes::chirality_index(h);
    const double mB = cache.m_B, mV = cache.m_V;
    const complex P = node_N(q2, c) * (-5.65685424949238) * bkstarll_amplitudes::m_b_tilde(cache) * (mB * mB - mV * mV) *
                      node_E(q2) / (mB * q2) * node_T(c, 1, q2);
    return low_correction(j, q2) * P;
}

BKstarllDecay::complex BKstarllDecay::delta_A_0_QCDf(double q2, double h, bool c) {
    const std::size_t j = 4 + bkstarll_amplitudes::chirality_index(h);
    const double mB = cache.m_B, mV = cache.m_V;
    const double mB2 = mB * mB, mV2 = mV * mV;
    const double E = node_E(q2);
    const double R = lambda(q2) / ((mB2 - mV2) * mB2);
    const complex P = -node_N(q2, c) * bkstarll_amplitudes::m_b_tilde(cache) * mB2 / (mV * std::sqrt(q2)) *
                      (node_T(c, 1, q2) * (2.0 * E * (mB2 + 3.0 * mV2 - q2) / (mB2 * mB) - R) -
                       node_T(c, 2, q2) * R);
    return low_correction(j, q2) * P;
}

namespace bkstarll_amplitudes {

inline complex blaschke(const BKstarllCache& c, double z) {
    const complex zJ = c.vD_z_Jpsi, zpsi = c.vD_z_psi2S;
    const complex zz = z;
    return ((1.0 - zz * zJ) / (zz - zJ)) * (1.0 - zz * zpsi) / (zz - zpsi);
}

}  // namespace bkstarll_amplitudes

BKstarllDecay::complex BKstarllDecay::delta_A_perp_vD(double q2, bool c) {
    const BKstarllCache& k = cache;
    const double z = BVFFCalculator::z(q2, k.vD_t_plus, k.vD_t_0);
    const complex P = k.vD_alpha_perp[0] + k.vD_alpha_perp[1] * z + k.vD_alpha_perp[2] * z * z;
    const double F = std::sqrt(2.0 * lambda(q2)) * node_ff(BV_FF::V, q2) / ((k.m_B + k.m_V) * k.m_B);
    return -315.82734083485946 * node_N(q2, c) * std::pow(k.m_B, 3) * F * bkstarll_amplitudes::blaschke(k, z) * P / q2;
}

BKstarllDecay::complex BKstarllDecay::delta_A_par_vD(double q2, bool c) {
    const BKstarllCache& k = cache;
    const double z = BVFFCalculator::z(q2, k.vD_t_plus, k.vD_t_0);
    const complex P = k.vD_alpha_par[0] + k.vD_alpha_par[1] * z + k.vD_alpha_par[2] * z * z;
    const double F = (k.m_B + k.m_V) * 1.414213562373095 * node_ff(BV_FF::A1, q2) / k.m_B;
    return 315.82734083485946 * node_N(q2, c) * std::pow(k.m_B, 3) * F * bkstarll_amplitudes::blaschke(k, z) * P / q2;
}

BKstarllDecay::complex BKstarllDecay::delta_A_0_vD(double q2, bool c) {
    const BKstarllCache& k = cache;
    const double z = BVFFCalculator::z(q2, k.vD_t_plus, k.vD_t_0);
    const complex P = k.vD_alpha_0[0] + k.vD_alpha_0[1] * z;
    const double mB = k.m_B, mV = k.m_V;
    const double F = (mV / std::sqrt(q2)) *
                     ((mB * mB - mV * mV - q2) * (mB + mV) * (mB + mV) * node_ff(BV_FF::A1, q2) -
                      lambda(q2) * node_ff(BV_FF::A2, q2)) /
                     (2.0 * mV * mV * (mB + mV) * (mB + mV));
    return 315.82734083485946 * node_N(q2, c) * mB * mB * (mB + mV) * F * bkstarll_amplitudes::blaschke(k, z) * P / q2;
}

namespace bkstarll_amplitudes {

inline double delta_C9(const BKstarllCache& c, std::size_t f, double q2) {
    const double q0 = c.K_q0sq;
    return (c.K_par2[f] * (1.0 - q0 / q2) + c.K_par1[f] * q0 / q2) / (1.0 + c.K_par3[f] * (q0 - q2) / c.K_mJpsi2);
}

}  // namespace bkstarll_amplitudes

BKstarllDecay::complex BKstarllDecay::delta_A_perp_K(double q2, bool c) {
    const BKstarllCache& k = cache;
    return 1.414213562373095 * node_N(q2, c) * std::sqrt(lambda(q2)) * bkstarll_amplitudes::delta_C9(k, 0, q2) *
           node_ff(BV_FF::V, q2) / (k.m_B + k.m_V);
}

BKstarllDecay::complex BKstarllDecay::delta_A_par_K(double q2, bool c) {
    const BKstarllCache& k = cache;
    return (node_N(q2, c) / 1.414213562373095) * (k.m_B * k.m_B - k.m_V * k.m_V) * bkstarll_amplitudes::delta_C9(k, 1, q2) *
           node_ff(BV_FF::A1, q2) / (k.m_B - k.m_V);
}

BKstarllDecay::complex BKstarllDecay::delta_A_0_K(double q2, bool c) {
    const BKstarllCache& k = cache;
    const double mB = k.m_B, mV = k.m_V;
    return -0.5 * node_N(q2, c) / (mV * std::sqrt(q2)) *
           (bkstarll_amplitudes::delta_C9(k, 1, q2) * node_ff(BV_FF::A1, q2) * (mB * mB - mV * mV - q2) *
                (mB + mV) -
            lambda(q2) * node_ff(BV_FF::A2, q2) * bkstarll_amplitudes::delta_C9(k, 2, q2) / (mB + mV));
}

namespace bkstarll_amplitudes {

// 1 + a_j + (q²/6) b_j of the soft form, the parameters taken as they are.
inline complex soft_correction(const BKstarllCache& k, std::size_t j, double q2) {
    return 1.0 + k.pc_low_a[j] + (q2 / 6.0) * k.pc_low_b[j];
}

}  // namespace bkstarll_amplitudes

const BKstarllDecay::NodeValues::Loops& BKstarllDecay::node_loops(double q2) {
    NodeValues& node = node_values();
    NodeValues::Loops& loops = node.loops;
    const std::uint64_t bits = bits_of(q2);
    if (!loops.known || loops.q2_bits != bits) {
        FormFactorFreeNode* kept = node.kept_at(bits);
        if (kept != nullptr && kept->has_loops) {
            const std::array<complex, 7>& k = kept->loops;
            loops.A = k[0];
            loops.F87 = k[1];
            loops.B = k[2];
            loops.C = k[3];
            loops.F89 = k[4];
            loops.h_light = k[5];
            loops.h_heavy = k[6];
        } else {
            const double s = q2 / (cache.m_b * cache.m_b);
            const double L = cache.log_mub_mb;
            const double mu = cache.mu_b;
            loops.A = BV::A_Seidel(s, L);
            loops.F87 = BV::f_87(s, L);
            loops.B = BV::B_Seidel(s, L);
            loops.C = BV::C_Seidel(q2, mu);
            loops.F89 = BV::f_89(s);
            loops.h_light = BV::h(q2, 0.0, mu);
            loops.h_heavy = BV::h(q2, cache.m_b, mu);
            if (kept != nullptr) {
                kept->loops = {loops.A, loops.F87, loops.B, loops.C, loops.F89, loops.h_light, loops.h_heavy};
                kept->has_loops = true;
                kept->computed = true;
            }
        }
        loops.q2_bits = bits;
        loops.known = true;
    }
    return loops;
}

void BKstarllDecay::node_effective_coefficients(double q2, bool c, complex& C7, complex& C9) {
    NodeValues& node = node_values();
    const std::uint64_t bits = bits_of(q2);
    if (node.conjugate != static_cast<int>(c) || node.q2_bits != bits) {
        const std::size_t k = c ? 1 : 0;
        FormFactorFreeNode* kept = node.kept_at(bits);
        if (kept != nullptr && kept->has_coefficients[k]) {
            node.C7 = kept->C7[k];
            node.C9 = kept->C9[k];
        } else {
            node.C7 = C7_eff(q2, c);
            node.C9 = C9_eff(q2, c);
            if (kept != nullptr) {
                kept->C7[k] = node.C7;
                kept->C9[k] = node.C9;
                kept->has_coefficients[k] = true;
                kept->computed = true;
            }
        }
        node.q2_bits = bits;
        node.conjugate = static_cast<int>(c);
    }
    C7 = node.C7;
    C9 = node.C9;
}

double BKstarllDecay::node_ff(BV_FF kind, double q2) {
    NodeValues& node = node_values();
    const double value = node.form_factor(kind, q2, cache.ff_calculator);
    node.note(static_cast<std::uint8_t>(kind), value);
    return value;
}

double BKstarllDecay::node_E(double q2) {
    const double value = cache.ff_calculator.E(q2);
    node_values().note(bkstarll_amplitudes::read_E, value);
    return value;
}

BKstarllDecay::complex BKstarllDecay::node_Delta_par(double q2) {
    const complex value = cache.qcdf_calculator.Delta_par(q2);
    node_values().note(bkstarll_amplitudes::read_Delta_par, value);
    return value;
}

BKstarllDecay::complex BKstarllDecay::node_Y(double q2) {
    NodeValues& node = node_values();
    FormFactorFreeNode* kept = node.kept_at(bits_of(q2));
    if (kept == nullptr) {
        return node.loops_Y(q2, cache.qcdf_calculator);
    }
    if (!kept->has_Y) {
        kept->Y = node.loops_Y(q2, cache.qcdf_calculator);
        kept->has_Y = true;
        kept->computed = true;
    }
    return kept->Y;
}

BKstarllDecay::complex BKstarllDecay::high_correction(std::size_t j) {
    NodeValues::HighRotation& r = node_values().high_rotations[j];
    const complex phi = cache.pc_high_phase[j];
    const std::array<std::uint64_t, 2> key{bits_of(phi.real()),
                                           bits_of(phi.imag())};
    const complex magnitude = cache.pc_high[j];
    if (!r.known || r.key != key) {
        r.factor = bkstarll_amplitudes::exp_i(phi);
        r.key = key;
        r.known = true;
    }
    return 1.0 + magnitude * r.factor;
}

BKstarllDecay::complex BKstarllDecay::node_T(bool c, std::size_t kind, double q2) {
    NodeValues& node = node_values();
    const complex value = node.grid_T(c, kind, q2, [&] {
        return kind == 0 ? T_perp_p_cached(q2, c) : kind == 1 ? T_perp_m_cached(q2, c) : T_par_m_cached(q2, c);
    });
    node.note(static_cast<std::uint8_t>(bkstarll_amplitudes::read_T + 3 * (c ? 1 : 0) + kind), value);
    return value;
}

BKstarllDecay::complex BKstarllDecay::with_loops(complex X9, double q2) {
    if (config.power_corr_impl == Power_Corrections_Impl::BFS) {
        X9 += node_Y(q2);
    }
    return X9;
}

BKstarllDecay::complex BKstarllDecay::A_perp_low(double q2, double h, bool c) {
    using bv_amplitudes::conj_if;
    const WilsonTable& W = cache.wilson_table;
    const double mB = cache.m_B, mV = cache.m_V;
    const complex X9 = bv_amplitudes::semileptonic(W, 1.0, h, c);
    if (config.ff_type == B_FF_Type::SOFT) {
        const complex corr = bkstarll_amplitudes::soft_correction(cache, bkstarll_amplitudes::chirality_index(h), q2);
        const complex Z = X9 * node_ff(BV_FF::V, q2) / (mB + mV) + (2.0 * cache.m_b / q2) * node_T(c, 0, q2);
        return corr * node_N(q2, c) * std::sqrt(2.0 * lambda(q2)) * Z;
    }
    const complex X9y = with_loops(X9, q2);
    const complex X7 = conj_if(W[WCoef::C7] + W[WCoef::CP7], c);
    const complex Z = X9y * node_ff(BV_FF::V, q2) / (mB + mV) +
                      (2.0 * bkstarll_amplitudes::m_b_tilde(cache) / q2) * X7 * node_ff(BV_FF::T1, q2);
    return node_N(q2, c) * std::sqrt(2.0 * lambda(q2)) * Z + delta_A_perp(q2, h, c);
}

BKstarllDecay::complex BKstarllDecay::A_par_low(double q2, double h, bool c) {
    using bv_amplitudes::conj_if;
    const WilsonTable& W = cache.wilson_table;
    const double mB = cache.m_B, mV = cache.m_V;
    const complex X9 = bv_amplitudes::semileptonic(W, -1.0, h, c);
    if (config.ff_type == B_FF_Type::SOFT) {
        const complex corr = bkstarll_amplitudes::soft_correction(cache, 2 + bkstarll_amplitudes::chirality_index(h), q2);
        const double E = node_E(q2);
        const complex Z = X9 * 2.0 * E * node_ff(BV_FF::XI_PERP, q2) / (mB * mB - mV * mV) +
                          (2.0 * cache.m_b / q2) * (2.0 * E / mB) * node_T(c, 1, q2);
        return corr * (-bkstarll_amplitudes::sqrt2) * node_N(q2, c) * (mB * mB - mV * mV) * Z;
    }
    const complex X9y = with_loops(X9, q2);
    const complex X7 = conj_if(W[WCoef::C7] - W[WCoef::CP7], c);
    const complex Z = X9y * node_ff(BV_FF::A1, q2) / (mB - mV) +
                      (2.0 * bkstarll_amplitudes::m_b_tilde(cache) / q2) * X7 * node_ff(BV_FF::T2, q2);
    return -bkstarll_amplitudes::sqrt2 * node_N(q2, c) * (mB * mB - mV * mV) * Z + delta_A_par(q2, h, c);
}

BKstarllDecay::complex BKstarllDecay::A_0_low(double q2, double h, bool c) {
    using bv_amplitudes::conj_if;
    const WilsonTable& W = cache.wilson_table;
    const double mB = cache.m_B, mV = cache.m_V;
    const complex X9 = bv_amplitudes::semileptonic(W, -1.0, h, c);
    if (config.ff_type == B_FF_Type::SOFT) {
        const complex corr = bkstarll_amplitudes::soft_correction(cache, 4 + bkstarll_amplitudes::chirality_index(h), q2);
        const double E = node_E(q2);
        const double D = mB * mB - mV * mV;
        const double l = lambda(q2);
        const double F = ((D - q2) * 2.0 * E - l * mB / D) * node_ff(BV_FF::XI_PERP, q2) +
                         (l * mB / D) * node_ff(BV_FF::XI_PAR, q2);
        const complex Tm = node_T(c, 1, q2);
        const complex T = Tm * (mB * mB + 3.0 * mV * mV - q2) * 2.0 * E / mB - (node_T(c, 2, q2) + Tm) * l / D;
        const complex Z = X9 * F + 2.0 * cache.m_b * T;
        return corr * (-node_N(q2, c) / (2.0 * mV * std::sqrt(q2))) * Z;
    }
    const complex X9y = with_loops(X9, q2);
    const complex X7 = conj_if(W[WCoef::C7] - W[WCoef::CP7], c);
    const complex Z = 16.0 * mB * mV * mV * node_ff(BV_FF::A12, q2) * X9y +
                      2.0 * bkstarll_amplitudes::m_b_tilde(cache) * (8.0 * mB * mV * mV / (mB + mV)) * X7 *
                          node_ff(BV_FF::T23, q2);
    return -node_N(q2, c) / (2.0 * mV * std::sqrt(q2)) * Z + delta_A_0(q2, h, c);
}

BKstarllDecay::complex BKstarllDecay::timelike_form_factor(double q2) {
    if (config.ff_type == B_FF_Type::SOFT) {
        return node_E(q2) * node_ff(BV_FF::XI_PAR, q2) / (cache.m_V * node_Delta_par(q2));
    }
    return node_ff(BV_FF::A0, q2);
}

BKstarllDecay::complex BKstarllDecay::A_t_low(double q2, bool c) {
    using bv_amplitudes::conj_if;
    const WilsonTable& W = cache.wilson_table;
    const complex Q2 = conj_if(bv_amplitudes::CQ2_difference(W, static_cast<int>(config.gen)), c);
    const complex G = timelike_form_factor(q2);
    const complex C10 = conj_if(W[WCoef::C10] - W[WCoef::CP10], c);
    return node_N(q2, c) * std::sqrt(lambda(q2) / q2) *
           (2.0 * C10 + q2 / ((cache.m_b_mub + cache.m_s) * cache.m_l) * Q2) * G;
}

BKstarllDecay::complex BKstarllDecay::A_S_low(double q2, bool c) {
    using bv_amplitudes::conj_if;
    const WilsonTable& W = cache.wilson_table;
    const complex Q1 = conj_if(bv_amplitudes::CQ1_difference(W, static_cast<int>(config.gen)), c);
    const complex G = timelike_form_factor(q2);
    return -2.0 * node_N(q2, c) * std::sqrt(lambda(q2)) * Q1 * G / (cache.m_b_mub + cache.m_s);
}

BKstarllDecay::complex BKstarllDecay::high_q2_amplitude(double q2, double h, bool c, std::size_t k, BV_FF form) {
    // A⊥ (k 0) adds the primed coefficients, A∥ (1) and A0 (2) subtract
    // them and change the sign of N.
    const std::size_t j = 2 * k + bkstarll_amplitudes::chirality_index(h);
    const double K = bv_amplitudes::high_q2_dipole_factor(cache.kappa, cache.m_b_mb, cache.m_B, q2);
    const complex corr = high_correction(j);
    complex C7, C9;
    node_effective_coefficients(q2, c, C7, C9);
    const complex sum = bv_amplitudes::high_q2_coefficients(cache.wilson_table, k == 0, h, c, C7, C9, K);
    return corr * (k == 0 ? node_N(q2, c) : -node_N(q2, c)) * sum * node_ff(form, q2);
}

BKstarllDecay::complex BKstarllDecay::A_t_high(double q2, bool c) {
    using bv_amplitudes::conj_if;
    const WilsonTable& W = cache.wilson_table;
    const complex Q2 = conj_if(bv_amplitudes::CQ2_difference(W, static_cast<int>(config.gen)), c);
    const complex corr = high_correction(6);
    const complex C10 = conj_if(W[WCoef::C10] - W[WCoef::CP10], c);
    return corr * node_N(q2, c) * std::sqrt(lambda(q2) / q2) *
           (2.0 * C10 + q2 / (cache.m_l * (cache.m_b_mb + cache.m_s)) * Q2) * node_ff(BV_FF::A0, q2);
}

BKstarllDecay::complex BKstarllDecay::A_S_high(double q2, bool c) {
    using bv_amplitudes::conj_if;
    const WilsonTable& W = cache.wilson_table;
    const complex Q1 = conj_if(bv_amplitudes::CQ1_difference(W, static_cast<int>(config.gen)), c);
    const complex corr = high_correction(7);
    return corr * (-2.0) * node_N(q2, c) * std::sqrt(lambda(q2)) * Q1 * node_ff(BV_FF::A0, q2) /
           (cache.m_b_mb + cache.m_s);
}

BKstarllDecay::complex BKstarllDecay::read_again(std::uint8_t what, double q2) {
    using namespace bkstarll_amplitudes;
    if (what < read_T) {
        return node_values().form_factor(static_cast<BV_FF>(what), q2, cache.ff_calculator);
    }
    if (what < read_E) {
        const std::size_t k = what - read_T;
        return node_T(k >= 3, k % 3, q2);
    }
    if (what == read_E) {
        return cache.ff_calculator.E(q2);
    }
    return cache.qcdf_calculator.Delta_par(q2);
}

template <class Compute>
std::array<BKstarllDecay::complex, 2> BKstarllDecay::kept_pair(FormFactorFreeNode& at, bool c, std::size_t pair,
                                                               double q2, Compute compute) {
    FormFactorFreeNode::KeptAmplitudes& kept = at.amplitudes[c ? 1 : 0][pair];
    NodeValues& node = node_values();
    if (kept.known) {
        bool stands = true;
        for (std::size_t i = 0; stands && i < kept.reads; ++i) {
            const complex now = read_again(kept.what[i], q2);
            stands = bits_of(now.real()) == kept.read[i][0] &&
                     bits_of(now.imag()) == kept.read[i][1];
        }
        if (stands) {
            return kept.values;
        }
    }
    kept.known = false;
    node.start_noting(kept);
    struct Stop {
        NodeValues& node;
        ~Stop() { node.noting = nullptr; }
    } stop{node};
    const std::array<complex, 2> values = compute();
    ++at.amplitudes_computed[pair];
    // A pair whose reads are not all known is computed at every call.
    if (!node.unkept) {
        kept.values = values;
        kept.known = true;
    }
    return values;
}

std::array<BKstarllDecay::complex, 8> BKstarllDecay::helicity_amplitudes(double q2, bool c) {
    using Base = BVllDecay<BKstarllDecay, BKstarllConfig>;
    FormFactorFreeNode* kept = node_values().kept_at(bits_of(q2));
    if (kept == nullptr) {
        return Base::helicity_amplitudes(q2, c);
    }
    const std::array<complex, 2> perp =
        kept_pair(*kept, c, 0, q2, [&] { return std::array<complex, 2>{A_perp(q2, -1.0, c), A_perp(q2, 1.0, c)}; });
    const std::array<complex, 2> par =
        kept_pair(*kept, c, 1, q2, [&] { return std::array<complex, 2>{A_par(q2, -1.0, c), A_par(q2, 1.0, c)}; });
    const std::array<complex, 2> zero =
        kept_pair(*kept, c, 2, q2, [&] { return std::array<complex, 2>{A_0(q2, -1.0, c), A_0(q2, 1.0, c)}; });
    const std::array<complex, 2> t = kept_pair(*kept, c, 3, q2, [&] { return std::array<complex, 2>{A_t(q2, c), {}}; });
    const std::array<complex, 2> S = kept_pair(*kept, c, 4, q2, [&] { return std::array<complex, 2>{A_S(q2, c), {}}; });
    return {perp[0], perp[1], par[0], par[1], zero[0], zero[1], t[0], S[0]};
}
