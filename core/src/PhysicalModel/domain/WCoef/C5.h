#pragma once

#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// QCD-penguin coefficient C5 of group B: matched at NNLO only.
class C5 final : public StandardModelCoefficient<C5> {
public:
    C5();
    static double compute_NNLO(const ParamSrc& src);
};
