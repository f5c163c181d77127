#pragma once

#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// QCD-penguin coefficient C4 of group B: matched at NLO and NNLO.
class C4 final : public StandardModelCoefficient<C4> {
public:
    C4();
    static double compute_NLO(const ParamSrc& src);
    static double compute_NNLO(const ParamSrc& src);
};

// The NLO value of C4 from x_t and L = ln(mu_W^2/M_W^2). The running adds it
// (times -4/9 and -1/6) to the effective dipoles C7eff and C8eff.
double c4_nlo(double x, double L);
