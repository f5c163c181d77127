#pragma once

#include "Core/domain/ParamSrc.h"

// SUSY contributions to the semileptonic coefficients C9, C10 and their
// primed partners at the matching scale, leading order.
namespace susy_matching {

scalar_t c9_lo(const ParamSrc& src);
scalar_t c10_lo(const ParamSrc& src);
scalar_t c9_nlo(const ParamSrc& src);
scalar_t c10_nlo(const ParamSrc& src);
scalar_t cp9_lo(const ParamSrc& src);
scalar_t cp10_lo(const ParamSrc& src);

}  // namespace susy_matching
