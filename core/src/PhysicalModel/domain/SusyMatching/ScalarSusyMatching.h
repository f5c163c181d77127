#pragma once

#include "Core/domain/ParamSrc.h"

// SUSY contributions to the scalar coefficients CQ1 and CQ2 at the matching
// scale, leading order. With the singlet Higgs states present the singlet
// matching's values are returned instead. The lepton selector is the index
// of the lepton mass in WPARAM_SI_SM (31 e, 32 mu, 33 tau).
namespace susy_matching {

scalar_t cq1_lo(const ParamSrc& src, int lepton);
scalar_t cq2_lo(const ParamSrc& src, int lepton);
inline scalar_t cq1_lo(const ParamSrc& src) { return cq1_lo(src, 32); }
inline scalar_t cq2_lo(const ParamSrc& src) { return cq2_lo(src, 32); }

// The next order: exactly 0, with nothing read, while the singlet Higgs
// states are present (the singlet matching has no next order). CQ2 logs its
// progress at INFO, 28 lines per call.
scalar_t cq1_nlo(const ParamSrc& src, int lepton);
scalar_t cq2_nlo(const ParamSrc& src, int lepton);
inline scalar_t cq1_nlo(const ParamSrc& src) { return cq1_nlo(src, 32); }
inline scalar_t cq2_nlo(const ParamSrc& src) { return cq2_nlo(src, 32); }

// The limit of CQ1's Higgs part as every extra Higgs state decouples,
// x_t F0SP(x_t) - 3 x_t / (8 y_h): the Standard-Model Higgs part that the
// Standard-Model CQ1 already holds.
double cq1_standard_model_higgs_part(double x_t, double y_h);

}  // namespace susy_matching
