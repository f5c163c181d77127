#pragma once

#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// The vector coefficient C_V1 of each charged-current group: 1 at LO in the
// Standard Model, whatever the parameters; 0 at NLO and NNLO. The other four
// coefficients of these groups vanish in the Standard Model (name-only).
#define TOLVARIN_CHARGED_CURRENT_VECTOR(Class)                               \
    class Class final : public StandardModelCoefficient<Class> {             \
    public:                                                                  \
        Class();                                                             \
        static double compute_LO(const ParamSrc& src);                       \
    };

TOLVARIN_CHARGED_CURRENT_VECTOR(C_V1_bc)
TOLVARIN_CHARGED_CURRENT_VECTOR(C_V1_bu)
TOLVARIN_CHARGED_CURRENT_VECTOR(C_V1_cs)
TOLVARIN_CHARGED_CURRENT_VECTOR(C_V1_cd)
TOLVARIN_CHARGED_CURRENT_VECTOR(C_V1_su)
TOLVARIN_CHARGED_CURRENT_VECTOR(C_V1_du)

#undef TOLVARIN_CHARGED_CURRENT_VECTOR
