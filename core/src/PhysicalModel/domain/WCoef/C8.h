#pragma once

#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// Gluon-dipole coefficient C8 of group B, matched at LO, NLO and NNLO.
class C8 final : public StandardModelCoefficient<C8> {
public:
    C8();
    static double compute_LO(const ParamSrc& src);
    static double compute_NLO(const ParamSrc& src);
    static double compute_NNLO(const ParamSrc& src);
};

// The LO value of C8 at x_t, which the primed dipole CP8 scales by m_s/m_b
// and the kaon coefficient CK9 takes as it is.
double c8_lo(double x);
