#pragma once

#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// Semileptonic axial coefficient C10 of group B, matched at LO, NLO and
// NNLO. At LO and NLO it is -Y/sin^2(theta_W), Y the Inami-Lim function with
// its QCD correction.
class C10 final : public StandardModelCoefficient<C10> {
public:
    C10();
    static double compute_LO(const ParamSrc& src);
    static double compute_NLO(const ParamSrc& src);
    static double compute_NNLO(const ParamSrc& src);
};
