#pragma once

#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// QCD-penguin coefficient C3 of group B: matched at NNLO only.
class C3 final : public StandardModelCoefficient<C3> {
public:
    C3();
    static double compute_NNLO(const ParamSrc& src);
};
