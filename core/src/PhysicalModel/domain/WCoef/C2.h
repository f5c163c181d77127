#pragma once

#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// Current-current coefficient C2 of group B: 1 at LO, 0 at NLO.
class C2 final : public StandardModelCoefficient<C2> {
public:
    C2();
    static double compute_LO(const ParamSrc& src);
    static double compute_NNLO(const ParamSrc& src);
};
