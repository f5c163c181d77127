#pragma once

#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// The kaon coefficients that vanish in the Standard Model, like the primed
// and scalar b -> s ones: the primed vector and axial currents and the four
// scalar ones. Their LO formula gives 0 and reads nothing, so K_L,S -> l l
// reads CK10 - CPK10 = CK10.
#define TOLVARIN_KAON_ZERO_COEFFICIENT(Class)                                \
    class Class final : public StandardModelCoefficient<Class> {             \
    public:                                                                  \
        Class();                                                             \
        static double compute_LO(const ParamSrc& src);                       \
    };

TOLVARIN_KAON_ZERO_COEFFICIENT(CPK9)
TOLVARIN_KAON_ZERO_COEFFICIENT(CPK10)
TOLVARIN_KAON_ZERO_COEFFICIENT(CKQ1)
TOLVARIN_KAON_ZERO_COEFFICIENT(CKQ2)
TOLVARIN_KAON_ZERO_COEFFICIENT(CPKQ1)
TOLVARIN_KAON_ZERO_COEFFICIENT(CPKQ2)

#undef TOLVARIN_KAON_ZERO_COEFFICIENT
