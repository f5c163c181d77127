#pragma once

#include "Core/domain/ParamSrc.h"

// SUSY contributions to the four-quark coefficients at the matching scale,
// each the coefficient of (alpha_s(mu_W)/4pi)^(k-1) for its order k. Pure
// functions of the view: a missing entry throws the view's own error.
namespace susy_matching {

// One term of the C1 sum at A = (m_squark / M_W)^2, A >= 1/4.
double c1_squark_term(double A);

scalar_t c1_nnlo(const ParamSrc& src);
scalar_t c3_nnlo(const ParamSrc& src);
scalar_t c4_nlo(const ParamSrc& src);
scalar_t c4_nnlo(const ParamSrc& src);
scalar_t c5_nnlo(const ParamSrc& src);
scalar_t c6_nnlo(const ParamSrc& src);

}  // namespace susy_matching
