#pragma once

#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// Kaon coefficient CK9 of group K (s -> d l l, vector current): at LO the
// gluon-dipole value -F0t(x_t)/2 - 1/3. No kaon observable reads it.
class CK9 final : public StandardModelCoefficient<CK9> {
public:
    CK9();
    static double compute_LO(const ParamSrc& src);
};
