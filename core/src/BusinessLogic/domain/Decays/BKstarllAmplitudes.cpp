// The values of a q² node the amplitudes of B -> K* l l share (kept from one
// load to the next where nothing they read moved), the power corrections of
// the prescriptions other than QCD factorisation and the kept amplitude
// pairs. The amplitudes and angular coefficients are those of
// BVllAmplitudes.h.
#include "BusinessLogic/domain/Decays/BKstarllDecay.h"

#include "BusinessLogic/domain/Decays/BVllAmplitudes.h"
#include "BusinessLogic/domain/KeptWatchNames.h"
#include "Common/KeptValues.h"

#include <cmath>
#include <string_view>

namespace bkstarll_amplitudes {

using complex = std::complex<double>;

// What a kept amplitude read, beyond the form factors (their kinds): the
// grid's T of the decay (read_T + kind) and of the conjugate (read_T + 3 +
// kind), E and Delta_par; each below 32, a bit of the noted reads' mask.
constexpr std::uint8_t read_T = 16;
// The codes for T run from 16 to 21 (16 + 3 + 2 for the conjugate's last kind), so they stay clear
// of 30 and 31. read_again tells the groups apart by comparing against these bounds in rising
// order, so a new code has to keep that order.
constexpr std::uint8_t read_E = 30;
constexpr std::uint8_t read_Delta_par = 31;

// exp(i phi) of a complex phase.
inline complex exp_i(complex phi) { return std::exp(complex(0.0, 1.0) * phi); }

}  // namespace bkstarll_amplitudes

// The square root depends on q² but not on c, so the decay and its conjugate share one kept root,
// and only the factor applied by normalisation differs. With no kept node for this q² the root is
// computed and not stored.
BKstarllDecay::complex BKstarllDecay::node_N(double q2, bool c) {
    NodeValues& node = node_values();
    // The same operations as N.
    return node.normalisation(q2, c, part().m_l, part().m_B, part().m_V, part().N_prefactor, [&] {
        FormFactorFreeNode* kept = node.kept_at(bits_of(q2));
        if (kept != nullptr && kept->has_root) {
            return kept->root;
        }
        const double x = q2 * beta_l(q2) * std::sqrt(lambda(q2));
        // The comparison is written so that a NaN also gives 0: a negative lambda makes its square
        // root NaN, and NaN > 0.0 is false. A negative x ends at 0 in the same way.
        const double root = std::sqrt(x > 0.0 ? x : 0.0);
        if (kept != nullptr) {
            kept->root = root;
            kept->has_root = true;
            kept_watch::note(kept, kept_names::node_value);
        }
        return root;
    });
}

// k selects the amplitude: 0 perpendicular, 1 parallel, anything else longitudinal. BFS leaves the
// switch and gets 0, so a caller can add the result under each prescription.
BKstarllDecay::complex BKstarllDecay::other_power_correction(std::size_t k, double q2, bool c) {
    switch (config.power_corr_impl) {
        case Power_Corrections_Impl::BCvDV:
            return k == 0 ? delta_A_perp_vD(q2, c) : k == 1 ? delta_A_par_vD(q2, c) : delta_A_0_vD(q2, c);
        case Power_Corrections_Impl::KMPW:
            return k == 0 ? delta_A_perp_K(q2, c) : k == 1 ? delta_A_par_K(q2, c) : delta_A_0_K(q2, c);
        case Power_Corrections_Impl::BFS: break;
    }
    return 0.0;
}

// Entry j must be below 6, the number load_params fills. The sizes a and b are read from the cache
// at each call, so they need no place in the key. With both phases 0, a = 0.1, b = 0.2 and q² = 3,
// the result is 1 + 0.1 + 0.5 * 0.2 = 1.2.
BKstarllDecay::complex BKstarllDecay::low_correction(std::size_t j, double q2) {
    NodeValues& node = node_values();
    // 1 + a e^{i phi_a} + (q²/6) b e^{i phi_b} of entry j, the two phase
    // factors computed again only when their phases change.
    const complex phi_a = cache.pc_low_a_phase[j];
    const complex phi_b = cache.pc_low_b_phase[j];
    NodeValues::Rotations& r = node.rotations[j];
    // Both parts of each phase belong in the key: an imaginary part y scales the factor by
    // exp(-y), so it changes the result as much as the real part does.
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

namespace bkstarll_amplitudes {

// Each of the two factors has its pole where z meets the mapped resonance, and there the division
// is by zero. At z = 0 the product reduces to 1 / (zJ * zpsi). The division order is part of the
// result's rounding.
inline complex blaschke(const BKstarllLeptonInputs& c, double z) {
    const complex zJ = c.vD_z_Jpsi, zpsi = c.vD_z_psi2S;
    const complex zz = z;
    return ((1.0 - zz * zJ) / (zz - zJ)) * (1.0 - zz * zpsi) / (zz - zpsi);
}

}  // namespace bkstarll_amplitudes

// The vD_ values are filled by load_BCvDV_inputs, which a reload calls only under BCvDV. The
// result is the normalisation times a form-factor term, the two resonance poles and a quadratic in
// z, over q². Its sign is opposite to that of the parallel and longitudinal corrections.
BKstarllDecay::complex BKstarllDecay::delta_A_perp_vD(double q2, bool c) {
    const BKstarllLeptonPart& k = part();
    // z must be taken with the same t_plus and t_0 that placed vD_z_Jpsi and vD_z_psi2S at the
    // load; with others the poles would no longer sit at the resonances' q².
    const double z = BVFFCalculator::z(q2, k.vD_t_plus, k.vD_t_0);
    const complex P = k.vD_alpha_perp[0] + k.vD_alpha_perp[1] * z + k.vD_alpha_perp[2] * z * z;
    const double F = std::sqrt(2.0 * lambda(q2)) * node_ff(BV_FF::V, q2) / ((k.m_B + k.m_V) * k.m_B);
    return -315.82734083485946 * node_N(q2, c) * std::pow(k.m_B, 3) * F * bkstarll_amplitudes::blaschke(k, z) * P / q2;
}

BKstarllDecay::complex BKstarllDecay::delta_A_par_vD(double q2, bool c) {
    const BKstarllLeptonPart& k = part();
    const double z = BVFFCalculator::z(q2, k.vD_t_plus, k.vD_t_0);
    const complex P = k.vD_alpha_par[0] + k.vD_alpha_par[1] * z + k.vD_alpha_par[2] * z * z;
    const double F = (k.m_B + k.m_V) * 1.414213562373095 * node_ff(BV_FF::A1, q2) / k.m_B;
    return 315.82734083485946 * node_N(q2, c) * std::pow(k.m_B, 3) * F * bkstarll_amplitudes::blaschke(k, z) * P / q2;
}

// The polynomial stops at the linear term because vD_alpha_0 has two entries where the other two
// amplitudes have three. F carries 1/sqrt(q²) on top of the final 1/q², so q² must be above zero.
BKstarllDecay::complex BKstarllDecay::delta_A_0_vD(double q2, bool c) {
    const BKstarllLeptonPart& k = part();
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

// A shift that equals K_par1[f] at q² = q0, where the first term vanishes and the denominator is
// 1. With q0 = 1, par1 = 1, par2 = 3 and par3 = 0, q² = 2 gives 3 * 0.5 + 1 * 0.5 = 2. A nonzero
// par3 adds a pole at q² = q0 + K_mJpsi2 / par3.
inline double delta_C9(const BKstarllLeptonInputs& c, std::size_t f, double q2) {
    const double q0 = c.K_q0sq;
    return (c.K_par2[f] * (1.0 - q0 / q2) + c.K_par1[f] * q0 / q2) / (1.0 + c.K_par3[f] * (q0 - q2) / c.K_mJpsi2);
}

}  // namespace bkstarll_amplitudes

BKstarllDecay::complex BKstarllDecay::delta_A_perp_K(double q2, bool c) {
    const BKstarllLeptonPart& k = part();
    return 1.414213562373095 * node_N(q2, c) * std::sqrt(lambda(q2)) * bkstarll_amplitudes::delta_C9(k, 0, q2) *
           node_ff(BV_FF::V, q2) / (k.m_B + k.m_V);
}

// The mass factors amount to m_B + m_V, but are written as a quotient that needs m_B and m_V to
// differ; the shorter form could change the last bits of the result.
BKstarllDecay::complex BKstarllDecay::delta_A_par_K(double q2, bool c) {
    const BKstarllLeptonPart& k = part();
    return (node_N(q2, c) / 1.414213562373095) * (k.m_B * k.m_B - k.m_V * k.m_V) * bkstarll_amplitudes::delta_C9(k, 1, q2) *
           node_ff(BV_FF::A1, q2) / (k.m_B - k.m_V);
}

// The A1 term takes shift 1, the one the parallel amplitude uses, and the A2 term takes shift 2,
// so the two cannot be pulled out as a common factor.
BKstarllDecay::complex BKstarllDecay::delta_A_0_K(double q2, bool c) {
    const BKstarllLeptonPart& k = part();
    const double mB = k.m_B, mV = k.m_V;
    return -0.5 * node_N(q2, c) / (mV * std::sqrt(q2)) *
           (bkstarll_amplitudes::delta_C9(k, 1, q2) * node_ff(BV_FF::A1, q2) * (mB * mB - mV * mV - q2) *
                (mB + mV) -
            lambda(q2) * node_ff(BV_FF::A2, q2) * bkstarll_amplitudes::delta_C9(k, 2, q2) / (mB + mV));
}

// Looks first at the last q² this node values object served, then at the kept node, and computes
// only when both miss. The reference points into the node values, so a later call at another q²
// overwrites what it shows.
const BKstarllDecay::NodeValues::Loops& BKstarllDecay::node_loops(double q2) {
    NodeValues& node = node_values();
    NodeValues::Loops& loops = node.loops;
    const std::uint64_t bits = bits_of(q2);
    if (!loops.known || loops.q2_bits != bits) {
        FormFactorFreeNode* kept = node.kept_at(bits);
        if (kept != nullptr && kept->has_loops) {
            // The positions in this array are fixed by the list that stores it below; both must
            // change together.
            const std::array<complex, 7>& k = kept->loops;
            loops.A = k[0];
            loops.F87 = k[1];
            loops.B = k[2];
            loops.C = k[3];
            loops.F89 = k[4];
            loops.h_light = k[5];
            loops.h_heavy = k[6];
        } else {
            compute_loops(loops, q2);
            if (kept != nullptr) {
                kept->loops = {loops.A, loops.F87, loops.B, loops.C, loops.F89, loops.h_light, loops.h_heavy};
                kept->has_loops = true;
                kept_watch::note(kept, kept_names::node_value);
            }
        }
        loops.q2_bits = bits;
        loops.known = true;
    }
    return loops;
}

// The node values hold one pair, for the last q² and conjugation asked, so alternating c at one q²
// misses here. The kept node has a place for each conjugation and serves those calls.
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
                kept_watch::note(kept, kept_names::node_value);
            }
        }
        node.q2_bits = bits;
        node.conjugate = static_cast<int>(c);
    }
    C7 = node.C7;
    C9 = node.C9;
}

// Amplitudes must read form factors through here while a pair is being computed: the noted value
// is what kept_pair later compares. A read straight from the calculator would go unrecorded, and
// the pair would still stand after that form factor had moved. The kind serves as the code, so it
// has to stay below read_T.
double BKstarllDecay::node_ff(BV_FF kind, double q2) {
    NodeValues& node = node_values();
    const double value = node.form_factor(kind, q2, part().ff_calculator);
    node.note(static_cast<std::uint8_t>(kind), value);
    return value;
}

double BKstarllDecay::node_E(double q2) {
    const double value = part().ff_calculator.E(q2);
    node_values().note(bkstarll_amplitudes::read_E, value);
    return value;
}

BKstarllDecay::complex BKstarllDecay::node_Delta_par(double q2) {
    const complex value = part().qcdf_calculator.Delta_par(q2);
    node_values().note(bkstarll_amplitudes::read_Delta_par, value);
    return value;
}

// Y is stored in the kept node and, unlike T or E, is not noted as a read, so kept_pair does not
// check it again.
BKstarllDecay::complex BKstarllDecay::node_Y(double q2) {
    NodeValues& node = node_values();
    FormFactorFreeNode* kept = node.kept_at(bits_of(q2));
    if (kept == nullptr) {
        return node.loops_Y(q2, part().qcdf_calculator);
    }
    if (!kept->has_Y) {
        kept->Y = node.loops_Y(q2, part().qcdf_calculator);
        kept->has_Y = true;
        kept_watch::note(kept, kept_names::node_value);
    }
    return kept->Y;
}

// Index j must be below 8. Only the phase factor is kept; the magnitude is applied afresh. A
// magnitude of 0.1 gives 1.1 at phase 0 and about 0.9 at phase pi.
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
    // The conjugate's second kind, for example, is noted as 16 + 3 + 1 = 20; read_again undoes
    // exactly this sum.
    node.note(static_cast<std::uint8_t>(bkstarll_amplitudes::read_T + 3 * (c ? 1 : 0) + kind), value);
    return value;
}

// Fetches the present value behind a noted code. Code 20 gives k = 4, hence the conjugate (4 >= 3)
// and kind 4 % 3 = 1. Form factors and E are real and come back with a zero imaginary part.
BKstarllDecay::complex BKstarllDecay::read_again(std::uint8_t what, double q2) {
    using namespace bkstarll_amplitudes;
    if (what < read_T) {
        return node_values().form_factor(static_cast<BV_FF>(what), q2, part().ff_calculator);
    }
    if (what < read_E) {
        const std::size_t k = what - read_T;
        return node_T(k >= 3, k % 3, q2);
    }
    if (what == read_E) {
        return part().ff_calculator.E(q2);
    }
    return part().qcdf_calculator.Delta_par(q2);
}

// Returns the kept pair if each value it read is still the same bit for bit, and otherwise
// computes it again while recording its reads. This costs a few lookups in place of two
// amplitudes. The pair index also selects the name in kept_names::amplitude_pairs.
template <class Compute>
std::array<BKstarllDecay::complex, 2> BKstarllDecay::kept_pair(FormFactorFreeNode& at, bool c, std::size_t pair,
                                                               double q2, Compute compute) {
    FormFactorFreeNode::KeptAmplitudes& kept = at.amplitudes[c ? 1 : 0][pair];
    NodeValues& node = node_values();
    if (kept.known) {
        bool stands = true;
        // Stops at the first read that moved. A pair kept with no reads stands at once.
        for (std::size_t i = 0; stands && i < kept.reads; ++i) {
            const complex now = read_again(kept.what[i], q2);
            stands = bits_of(now.real()) == kept.read[i][0] &&
                     bits_of(now.imag()) == kept.read[i][1];
        }
        if (stands) {
            // Noting nothing: what the pair reads was noted when it was kept.
            if (kept_shadow::on()) {
                kept_shadow::check("B -> K* l l amplitude pair at a node (kept while its reads stand)",
                                   KeptKey::Bits(2 * kept.reads), kept.values, compute);
            }
            return kept.values;
        }
    }
    // Cleared before the reads are recorded anew, so a computation that throws leaves no old
    // values standing beside a new, partial list of reads.
    kept.known = false;
    node.start_noting(kept);
    // Ends the noting on every way out, an exception included; otherwise later reads at this node
    // would be added to this pair's list.
    struct Stop {
        NodeValues& node;
        ~Stop() { node.noting = nullptr; }
    } stop{node};
    const std::array<complex, 2> values = compute();
    kept_watch::note(this, kept_names::amplitude_pairs[pair]);
    // A pair whose reads are not all known is computed at every call.
    if (!node.unkept) {
        kept.values = values;
        kept.known = true;
    }
    return values;
}

// With a kept node the amplitudes are handled as five separate pairs, so a moved input recomputes
// only the pairs that read it. The result order is perpendicular, parallel and longitudinal, each
// with -1 before +1, then A_t and A_S.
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
    // A_t and A_S have no second partner: the empty second element only fills the pair's shape and
    // is dropped from the result.
    const std::array<complex, 2> t = kept_pair(*kept, c, 3, q2, [&] { return std::array<complex, 2>{A_t(q2, c), {}}; });
    const std::array<complex, 2> S = kept_pair(*kept, c, 4, q2, [&] { return std::array<complex, 2>{A_S(q2, c), {}}; });
    return {perp[0], perp[1], par[0], par[1], zero[0], zero[1], t[0], S[0]};
}

// Instantiates the base's members in this source file, where the definitions of the node functions
// above are at hand.
template class BVllDecay<BKstarllDecay, BKstarllConfig>;
