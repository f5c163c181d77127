#pragma once

#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// Kaon coefficient CK_L of group K (s -> d nu nu): X/sin^2(theta_W) with the
// Inami-Lim X0 at LO and its QCD correction X1 at NLO, x_t and the scale of
// X1 both taken at mu_W. K -> pi nu nu multiplies it by sin^2(theta_W).
class CK_L final : public StandardModelCoefficient<CK_L> {
public:
    CK_L();
    static double compute_LO(const ParamSrc& src);
    static double compute_NLO(const ParamSrc& src);
};
