#pragma once

#include "Core/domain/ParamSrc.h"

// SUSY contributions to the primed scalar coefficients at the matching scale,
// leading order. The lepton selector is the index of the lepton mass in
// WPARAM_SI_SM (31 e, 32 mu, 33 tau); it picks m_l only, the sneutrino
// couplings stay those of the muon.
namespace susy_matching {

scalar_t cpq1_lo(const ParamSrc& src, int lepton);
scalar_t cpq2_lo(const ParamSrc& src, int lepton);
inline scalar_t cpq1_lo(const ParamSrc& src) { return cpq1_lo(src, 32); }
inline scalar_t cpq2_lo(const ParamSrc& src) { return cpq2_lo(src, 32); }

}  // namespace susy_matching
