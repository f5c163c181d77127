/*
 * Defines the kaon coefficients that are zero, each with an LO formula that returns 0.0 and
 * declares no sources.
 */
#include "PhysicalModel/domain/WCoef/KaonZeroCoefficients.h"

// The name passed to the base is the class name as text, so it must stay the name the coefficient
// is looked up by.
#define TOLVARIN_KAON_ZERO_COEFFICIENT(Class)                                          \
    Class::Class() : StandardModelCoefficient<Class>(#Class, WGroup::K) {              \
        set_formula(QCDOrder::LO, {}, compute_LO);                                     \
    }                                                                                  \
    double Class::compute_LO(const ParamSrc&) { return 0.0; }

TOLVARIN_KAON_ZERO_COEFFICIENT(CPK9)
TOLVARIN_KAON_ZERO_COEFFICIENT(CPK10)
TOLVARIN_KAON_ZERO_COEFFICIENT(CKQ1)
TOLVARIN_KAON_ZERO_COEFFICIENT(CKQ2)
TOLVARIN_KAON_ZERO_COEFFICIENT(CPKQ1)
TOLVARIN_KAON_ZERO_COEFFICIENT(CPKQ2)

#undef TOLVARIN_KAON_ZERO_COEFFICIENT
