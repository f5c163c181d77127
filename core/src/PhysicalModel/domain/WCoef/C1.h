#pragma once

#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// Current-current coefficient C1 of group B (CMM basis): 0 at LO; its NLO and
// NNLO matching keep the imaginary part of L = ln(mu_W^2/M_W^2).
class C1 final : public StandardModelCoefficient<C1> {
public:
    C1();
};
