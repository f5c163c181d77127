// The values of a q² node the amplitudes of Bs -> phi l l share, and what
// is its own: the amplitude sets of the bin integration and the mixing terms
// of the time integration. The amplitudes and angular coefficients are
// those of BVllAmplitudes.h.
#include "BusinessLogic/domain/Decays/BsPhiDecay.h"

#include "BusinessLogic/domain/Decays/BVllAmplitudes.h"
#include "Common/KeptValues.h"

#include <array>
#include <cmath>

namespace bsphi_amplitudes {

using complex = std::complex<double>;

}  // namespace bsphi_amplitudes

// Holds the loop values of one q² only. The returned reference points into the node, so a call
// with another q² overwrites what an earlier caller still refers to.
const BsPhiDecay::NodeValues::Loops& BsPhiDecay::node_loops(double q2) {
    const std::uint64_t bits = bits_of(q2);
    // The key is the bit pattern of q², so a value differing in the last digit is computed anew.
    // has_loops covers the first call, when no key is stored yet.
    if (!node.has_loops || node.loops_bits != bits) {
        compute_loops(node.loops, q2);
        node.loops_bits = bits;
        node.has_loops = true;
    }
    return node.loops;
}

void BsPhiDecay::node_effective_coefficients(double q2, bool conj_couplings, complex& C7, complex& C9) {
    const std::uint64_t bits = bits_of(q2);
    // C7 and C9 share one slot keyed by q² and the conjugation flag. Alternating the flag at a
    // fixed q² recomputes each time: false, true, false costs three evaluations, so calls are best
    // grouped by flag.
    if (node.conjugate != static_cast<int>(conj_couplings) || node.coefficients_bits != bits) {
        node.C7 = C7_eff(q2, conj_couplings);
        node.C9 = C9_eff(q2, conj_couplings);
        node.coefficients_bits = bits;
        node.conjugate = static_cast<int>(conj_couplings);
    }
    C7 = node.C7;
    C9 = node.C9;
}

BsPhiDecay::complex BsPhiDecay::node_N(double q2, bool conj_couplings) {
    // The root is passed as a callable, so beta_l and lambda are evaluated only if normalisation
    // asks for them.
    return node.normalisation(q2, conj_couplings, cache.m_l, cache.m_Bs, cache.m_phi, cache.norm0,
                              [&] { return std::sqrt(beta_l(q2) * q2 * std::sqrt(lambda(q2))); });
}

BsPhiDecay::complex BsPhiDecay::node_T(bool conj_couplings, std::size_t kind, double q2) {
    return node.grid_T(conj_couplings, kind, q2, [&] { return cached(conj_couplings ? 1 : 0, kind, q2); });
}

BsPhiDecay::complex BsPhiDecay::node_Y(double q2) { return node.loops_Y(q2, cache.qcdf_calc); }

[[gnu::always_inline]] double BsPhiDecay::node_ff(BV_FF kind, double q2) {
    return node.form_factor(kind, q2, cache.ff_calc);
}

// --- angular coefficients -----------------------------------------------------

namespace bsphi_amplitudes {

// The eight amplitudes of one (q², conj).
struct Amplitudes {
    // of_set fills this by position, so the order here and in its braces must change together.
    complex perp_L, perp_R, par_L, par_R, zero_L, zero_R, t, S;
};

Amplitudes of_set(const BsPhiDecay::AmplitudeSet& s) {
    return {{s.perp_L_re, s.perp_L_im}, {s.perp_R_re, s.perp_R_im}, {s.par_L_re, s.par_L_im},
            {s.par_R_re, s.par_R_im},   {s.zero_L_re, s.zero_L_im}, {s.zero_R_re, s.zero_R_im},
            {s.t_re, s.t_im},           {s.S_re, s.S_im}};
}

}  // namespace bsphi_amplitudes

// Flattens the eight complex amplitudes into real and imaginary parts, L before R for perp, par
// and zero, then t and S. J_from_amplitudes and of_set rebuild them from these fields, so the
// three must agree on the order.
BsPhiDecay::AmplitudeSet BsPhiDecay::amplitude_set(double q2, bool conj) {
    const double beta = beta_l(q2);
    const std::array<complex, 8> A = helicity_amplitudes(q2, conj);
    return {A[0].real(), A[0].imag(), A[1].real(), A[1].imag(), A[2].real(), A[2].imag(), A[3].real(),
            A[3].imag(), A[4].real(), A[4].imag(), A[5].real(), A[5].imag(), A[6].real(), A[6].imag(),
            A[7].real(), A[7].imag(), beta,        beta * beta, std::sqrt(q2)};
}

// Uses the beta stored in the set rather than computing it again, so q2 must be the value the set
// was built with.
std::array<double, 12> BsPhiDecay::J_from_amplitudes(const AmplitudeSet& s, double q2) const {
    const std::array<complex, 8> A{complex(s.perp_L_re, s.perp_L_im), complex(s.perp_R_re, s.perp_R_im),
                                   complex(s.par_L_re, s.par_L_im),   complex(s.par_R_re, s.par_R_im),
                                   complex(s.zero_L_re, s.zero_L_im), complex(s.zero_R_re, s.zero_R_im),
                                   complex(s.t_re, s.t_im),           complex(s.S_re, s.S_im)};
    return bv_amplitudes::angular(q2, cache.m_l, s.beta, A);
}

// Combines the set built without conjugated couplings with the one built with them. Both must
// belong to the same q2, since beta and the root of q² are taken from the first alone. The
// arguments are not interchangeable: z multiplies products of T with conjugated A, zb those of A
// with conjugated T.
std::array<double, 14> BsPhiDecay::mixing_from_amplitudes(const AmplitudeSet& decay, const AmplitudeSet& conjugate,
                                                           double q2) const {
    const bsphi_amplitudes::Amplitudes A = bsphi_amplitudes::of_set(decay);
    const bsphi_amplitudes::Amplitudes T = bsphi_amplitudes::of_set(conjugate);  // Ã
    const complex z = cache.mix_plus, zb = cache.mix_minus;
    const double b = decay.beta, b2 = decay.beta2;
    const double m = cache.m_l;
    const double m_q = m / decay.sqrt_q2;
    const auto c = [](complex x) { return std::conj(x); };
    // Both constants stop at fifteen decimals and differ from the nearest doubles to these roots,
    // so replacing them with std::sqrt would shift results in the last digits.
    const double inv_sqrt2 = 0.707106781186547;
    const double sqrt2_lit = 1.414213562373095;
    // Σ_λ Ã_X A_Y* and Σ_λ A_X Ã_Y*.
    const complex par_par = T.par_L * c(A.par_L) + T.par_R * c(A.par_R);
    const complex perp_perp = T.perp_L * c(A.perp_L) + T.perp_R * c(A.perp_R);
    const complex zero_zero = T.zero_L * c(A.zero_L) + T.zero_R * c(A.zero_R);
    const complex zero_par = T.zero_L * c(A.par_L) + T.zero_R * c(A.par_R);
    // The _b sums swap the roles of the two sets. Mixed products need both forms because each is
    // weighted by its own mixing factor.
    const complex zero_par_b = A.zero_L * c(T.par_L) + A.zero_R * c(T.par_R);
    const complex zero_perp = T.zero_L * c(A.perp_L) + T.zero_R * c(A.perp_R);
    const complex zero_perp_b = A.zero_L * c(T.perp_L) + A.zero_R * c(T.perp_R);
    const complex par_perp = T.par_L * c(A.perp_L) + T.par_R * c(A.perp_R);
    const complex par_perp_b = A.par_L * c(T.perp_L) + A.par_R * c(T.perp_R);
    std::array<double, 14> h{};
    // For a massless lepton beta is 1 and the left-right terms vanish, leaving a factor 3/2
    // against the 1/2 of h[2], so h[0] is then three times h[2].
    h[0] = ((b2 + 2.0) / 2.0) * std::real(z * (par_par - perp_perp)) +
           ((2.0 * m) * (2.0 * m) / q2) * (std::real(z * (T.par_L * c(A.par_R) - T.perp_L * c(A.perp_R))) +
                                           std::real(zb * (A.par_L * c(T.par_R) - A.perp_L * c(T.perp_R))));
    // In the same limit, and without the scalar amplitude, h[1] is the negative of h[3].
    h[1] = 2.0 * std::real(z * zero_zero) +
           (8.0 * m * m / q2) * (std::real(z * T.zero_L * c(A.zero_R)) + std::real(zb * A.zero_L * c(T.zero_R)) +
                                 std::real(z * T.t * c(A.t))) -
           2.0 * b2 * std::real(z * T.S * c(A.S));
    h[2] = (b2 / 2.0) * std::real(z * (par_par - perp_perp));
    h[3] = -2.0 * b2 * std::real(z * zero_zero);
    h[4] = -b2 * std::real(z * (par_par + perp_perp));
    h[5] = (b2 * inv_sqrt2) * (std::real(z * zero_par) + std::real(zb * zero_par_b));
    // The terms linear in beta take left minus right, where those with b2 alone take the sum. The
    // scalar amplitude interferes here only through m_q, so that part vanishes with the lepton
    // mass.
    h[6] = sqrt2_lit * b *
           (std::real(z * (T.zero_L * c(A.perp_L) - T.zero_R * c(A.perp_R))) -
            std::real(zb * (A.zero_L * c(T.perp_L) - A.zero_R * c(T.perp_R))) -
            m_q * (std::real(z * c(A.S) * (T.par_L + T.par_R)) - std::real(zb * (A.par_L + A.par_R) * c(T.S))));
    h[7] = 2.0 * b *
           (std::real(z * (T.par_L * c(A.perp_L) - T.par_R * c(A.perp_R))) -
            std::real(zb * (A.par_L * c(T.perp_L) - A.par_R * c(T.perp_R))));
    // Consists of scalar interference alone: it is zero for a massless lepton or when S vanishes
    // in both sets.
    h[8] = (4.0 * b * m / decay.sqrt_q2) *
           (std::real(z * c(A.S) * (T.zero_L + T.zero_R)) - std::real(zb * (A.zero_L + A.zero_R) * c(T.S)));
    h[9] = sqrt2_lit * b *
           (std::imag(z * (T.zero_L * c(A.par_L) - T.zero_R * c(A.par_R))) +
            std::imag(zb * (A.zero_L * c(T.par_L) - A.zero_R * c(T.par_R))) -
            m_q * (std::imag(z * c(A.S) * (T.perp_L + T.perp_R)) + std::imag(zb * (A.perp_L + A.perp_R) * c(T.S))));
    h[10] = (b2 * inv_sqrt2) * (std::imag(z * zero_perp) - std::imag(zb * zero_perp_b));
    h[11] = -b2 * (std::imag(z * par_perp) - std::imag(zb * par_perp_b));
    // The last two entries use the products of h[10] and h[11] again, with real parts in place of
    // imaginary ones and the two halves added instead of subtracted.
    h[12] = -(b2 * inv_sqrt2) * (std::real(z * zero_perp) + std::real(zb * zero_perp_b));
    h[13] = b2 * (std::real(z * par_perp) + std::real(zb * par_perp_b));
    return h;
}

namespace bsphi_amplitudes {

// The enumerators are the indices of the array that mixing_from_amplitudes returns, so their order
// must follow its assignments: H6S is 7 and S9 is 13.
enum Mixing { H1S, H1C, H2S, H2C, H3, H4, H5, H6S, H6C, H7, H8, H9, S8, S9 };

}  // namespace bsphi_amplitudes

// Each generated method builds both amplitude sets and all fourteen terms to return one of them.
// Code needing several terms at one q² does less work by calling mixing_from_amplitudes once.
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

template class BVllDecay<BsPhiDecay, BsPhiConfig>;
