#pragma once

#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// Primed gluon dipole CP8 of group BPrime: the LO C8 times m_s/m_b(mu_W);
// 0 at NLO and NNLO.
class CP8 final : public StandardModelCoefficient<CP8> {
public:
    CP8();
    static double compute_LO(const ParamSrc& src);
};
