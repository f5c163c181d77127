#pragma once

#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// Photon-dipole coefficient C7 of group B, matched at LO, NLO and NNLO.
class C7 final : public StandardModelCoefficient<C7> {
public:
    C7();
    static double compute_LO(const ParamSrc& src);
    static double compute_NLO(const ParamSrc& src);
    static double compute_NNLO(const ParamSrc& src);
};

// The LO value of C7 at x_t, which the primed dipole CP7 scales by m_s/m_b.
double c7_lo(double x);
