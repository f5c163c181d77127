#pragma once

#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// QCD-penguin coefficient C6 of group B: matched at NNLO only.
class C6 final : public StandardModelCoefficient<C6> {
public:
    C6();
    static double compute_NNLO(const ParamSrc& src);
};
