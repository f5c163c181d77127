#pragma once

#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// Primed photon dipole CP7 of group BPrime: the LO C7 times m_s/m_b(mu_W);
// 0 at NLO and NNLO.
class CP7 final : public StandardModelCoefficient<CP7> {
public:
    CP7();
    static double compute_LO(const ParamSrc& src);
};
