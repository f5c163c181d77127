#pragma once

#include "Core/domain/ParamSrc.h"

// SUSY contributions to the dipole coefficients C7, C8 and their primed
// partners at the matching scale (the primed ones at leading order only).
namespace susy_matching {

// Whether the view carries a singlet-extended Higgs sector: MASS 45 or
// MASS 46 (BSM) held with |m| > 1e-14; an entry the view lacks counts as 0.
bool has_singlet_higgs_states(const ParamSrc& src);

scalar_t c7_lo(const ParamSrc& src);
scalar_t c8_lo(const ParamSrc& src);
scalar_t cp7_lo(const ParamSrc& src);
scalar_t cp8_lo(const ParamSrc& src);
scalar_t c7_nlo(const ParamSrc& src);
scalar_t c8_nlo(const ParamSrc& src);
scalar_t c7_nnlo(const ParamSrc& src);
scalar_t c8_nnlo(const ParamSrc& src);

}  // namespace susy_matching
