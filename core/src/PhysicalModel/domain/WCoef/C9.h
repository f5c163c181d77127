#pragma once

#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// Semileptonic vector coefficient C9 of group B, matched at LO and NLO; its
// NNLO matching is left at 0.
class C9 final : public StandardModelCoefficient<C9> {
public:
    C9();
    static double compute_LO(const ParamSrc& src);
    static double compute_NLO(const ParamSrc& src);
};
