#pragma once

#include "BusinessLogic/domain/Decays/WilsonTable.h"

#include <complex>
#include <cstddef>
#include <stdexcept>

// The terms of coefficients the B -> V l l amplitudes are built of, the same
// in every such decay. `c` asks for the complex-conjugated couplings.
namespace bv_amplitudes {

using complex = std::complex<double>;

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

}  // namespace bv_amplitudes
