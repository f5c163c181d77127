#pragma once

#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// Kaon axial coefficient CK10 of group K: -Y/sin^2(theta_W) with the
// Inami-Lim Y0 at LO and its QCD correction Y1 at NLO, x_t and the scale of
// Y1 both taken at mu_W, so that it equals C10 of group B at both orders.
class CK10 final : public StandardModelCoefficient<CK10> {
public:
    CK10();
    static double compute_LO(const ParamSrc& src);
    static double compute_NLO(const ParamSrc& src);
};
