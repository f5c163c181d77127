#pragma once

#include "BusinessLogic/domain/Decays/WilsonTable.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <stdexcept>

// The terms of coefficients the B -> V l l amplitudes are built of, the same
// in every such decay. `c` asks for the complex-conjugated couplings.
namespace bv_amplitudes {

using complex = std::complex<double>;

// The hadronic uncertainty of the whole amplitude beyond QCD factorisation,
// as shifts of the coefficients in each helicity amplitude H_0, H_-, H_+
// (index 0, 1, 2) of the vector current, which the photon pole and the
// charm loops feed alike: below the window Delta C7^lambda = a + b q² of C7
// in H_0 and H_-, of C7' in H_+ (where C7 is helicity-suppressed); above it
// Delta C9^lambda of C9. Not conjugated with the couplings: a hadronic
// amplitude has a strong phase and no weak one. b in GeV^-2.
struct HelicityShifts {
    std::array<complex, 3> a{};
    std::array<complex, 3> b{};
    std::array<complex, 3> c9{};

    bool low_q2_none() const { return none(a) && none(b); }
    bool high_q2_none() const { return none(c9); }

private:
    static bool none(const std::array<complex, 3>& x) {
        return x[0] == 0.0 && x[1] == 0.0 && x[2] == 0.0;
    }
};

// The shifts from their real entries: read(e, p, l) is the real (p 0) or
// imaginary (p 1) part of a (e 0), b (e 1) or Delta C9 (e 2) of helicity l.
template <class Read>
HelicityShifts helicity_shifts_of(Read read) {
    HelicityShifts s;
    for (std::size_t l = 0; l < 3; ++l) {
        s.a[l] = complex(read(0, 0, l), read(0, 1, l));
        s.b[l] = complex(read(1, 0, l), read(1, 1, l));
        s.c9[l] = complex(read(2, 0, l), read(2, 1, l));
    }
    return s;
}

// What the amplitudes read of a decay's inputs, under one name for every
// such decay: the coefficients at mu_b, the lepton and meson masses, the b
// mass (potential-subtracted, running at mu_b and at itself), ln(mu_b /
// m_b), alpha_s(mu_b), the scheme term of the b mass, kappa, the CKM ratio
// lambda_u, the prefactor of N, the low-q² power-correction parameters
// a_j, b_j and the helicity shifts. Masses in GeV.
struct Inputs {
    const WilsonTable& W;
    double m_l, m_B, m_V;
    double m_b, m_b_mu, m_b_mb;
    double m_s, m_c, mu_b, log_mu_mb, alpha_s, delta_PS, kappa;
    complex lambda_u, N_prefactor;
    const std::array<complex, 6>& pc_low_a;
    const std::array<complex, 6>& pc_low_b;
    const HelicityShifts& shifts;
};

inline complex conj_if(complex z, bool c) { return c ? std::conj(z) : z; }

// 0 for the helicity -1, 1 for +1: the entry of a per-helicity array.
inline std::size_t chirality_index(double h) { return h > 0.0 ? 1 : 0; }

// (C9 + sign C9') + h (C10 + sign C10'), conjugated as a whole on request.
inline complex semileptonic(const WilsonTable& W, double sign, double h, bool c) {
    return conj_if((W[WCoef::C9] + sign * W[WCoef::CP9]) + h * (W[WCoef::C10] + sign * W[WCoef::CP10]), c);
}

// C_Q2 - C'_Q2 and C_Q1 - C'_Q1 of the lepton generation `gen`; the index is
// checked before any coefficient is read.
inline complex CQ2_difference(const WilsonTable& W, int gen) {
    if (gen < 0 || gen > 2) {
        throw std::out_of_range("Invalid zero-based lepton generation index for CPQ2");
    }
    return W[static_cast<WCoef>(13 + gen)] - W[static_cast<WCoef>(29 + gen)];
}

inline complex CQ1_difference(const WilsonTable& W, int gen) {
    if (gen < 0 || gen > 2) {
        throw std::out_of_range("Invalid zero-based lepton generation index for CPQ1");
    }
    return W[static_cast<WCoef>(10 + gen)] - W[static_cast<WCoef>(26 + gen)];
}

// The factor kappa 2 m_b(m_b) m_B / q² of C7_eff in the high-q² forms.
inline double high_q2_dipole_factor(double kappa, double m_b_mb, double m_B, double q2) {
    return kappa * 2.0 * m_b_mb * m_B / q2;
}

// The coefficients of a high-q² form: (C9_eff ± C9') + h (C10 ± C10') +
// K (C7_eff ± C7'), the primed coefficients added for A⊥ and subtracted for
// A∥ and A0, the unprimed effective ones given as they are.
inline complex high_q2_coefficients(const WilsonTable& W, bool primed_added, double h, bool c, complex C7, complex C9,
                                    double K) {
    if (primed_added) {
        return (C9 + conj_if(W[WCoef::CP9], c)) + h * conj_if(W[WCoef::C10] + W[WCoef::CP10], c) +
               K * (C7 + conj_if(W[WCoef::CP7], c));
    }
    return (C9 - conj_if(W[WCoef::CP9], c)) + h * conj_if(W[WCoef::C10] - W[WCoef::CP10], c) +
           K * (C7 - conj_if(W[WCoef::CP7], c));
}

// Re(a* b) and Im(a* b), the products of the complex product written out
// (the same numbers for finite parts, without its checks for infinities).
inline double re_conj(complex a, complex b) { return a.real() * b.real() + a.imag() * b.imag(); }
inline double im_conj(complex a, complex b) { return a.real() * b.imag() - a.imag() * b.real(); }

// The twelve angular coefficients J1s, J1c, J2s, J2c, J3, J4, J5, J6s, J6c,
// J7, J8, J9 at q² from one set of amplitudes (A⊥L, A⊥R, A∥L, A∥R, A0L, A0R,
// At, AS), the lepton mass and its velocity.
inline std::array<double, 12> angular(double q2, double m_l, double beta, const std::array<complex, 8>& A) {
    constexpr double sqrt2 = 1.4142135623730951;
    const complex &perpL = A[0], &perpR = A[1], &parL = A[2], &parR = A[3], &zeroL = A[4], &zeroR = A[5], &t = A[6],
                  &S = A[7];
    const double b2 = beta * beta;
    const double transverse = std::norm(perpL) + std::norm(perpR) + std::norm(parL) + std::norm(parR);
    const double ml_q = m_l / std::sqrt(q2);
    const double mass = (2.0 * m_l) * (2.0 * m_l) / q2;
    std::array<double, 12> J{};
    J[0] = ((2.0 + b2) * 0.25) * transverse + mass * (re_conj(parR, parL) + re_conj(perpR, perpL));
    J[1] = std::norm(zeroL) + std::norm(zeroR) + mass * (std::norm(t) + 2.0 * re_conj(zeroR, zeroL)) + b2 * std::norm(S);
    J[2] = (b2 * 0.25) * transverse;
    J[3] = -b2 * (std::norm(zeroL) + std::norm(zeroR));
    J[4] = (b2 * 0.5) * (std::norm(perpL) + std::norm(perpR) - std::norm(parL) - std::norm(parR));
    J[5] = (b2 / sqrt2) * (re_conj(parL, zeroL) + re_conj(parR, zeroR));
    J[6] = (sqrt2 * beta) * (re_conj(perpL, zeroL) - re_conj(perpR, zeroR) - ml_q * re_conj(S, parL + parR));
    J[7] = (2.0 * beta) * (re_conj(perpL, parL) - re_conj(perpR, parR));
    J[8] = (4.0 * beta * m_l / std::sqrt(q2)) * re_conj(S, zeroL + zeroR);
    J[9] = (sqrt2 * beta) * (im_conj(parL, zeroL) - im_conj(parR, zeroR) + ml_q * im_conj(S, perpL + perpR));
    J[10] = (b2 / sqrt2) * (im_conj(perpL, zeroL) + im_conj(perpR, zeroR));
    J[11] = b2 * (im_conj(parL, perpL) + im_conj(parR, perpR));
    return J;
}

}  // namespace bv_amplitudes
