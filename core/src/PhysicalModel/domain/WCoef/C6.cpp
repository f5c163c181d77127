/*
 * Gives C6 its one matching value, at NNLO, built like C5 but with other weights.
 */
#include "PhysicalModel/domain/WCoef/C6.h"

#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "PhysicalModel/domain/WCoef/SMMatchingInputs.h"

#include <numbers>

C6::C6() : StandardModelCoefficient<C6>("C6", WGroup::B) {
    set_formula(QCDOrder::NNLO, sm_matching::ScaleInputs::sources(), compute_NNLO);
}

double C6::compute_NNLO(const ParamSrc& src) {
    using std::numbers::pi;
    const auto in = sm_matching::ScaleInputs::read(src);
    const double L = in.L;
    // The 35/108 is 17/108 from -(3/16) C3 plus 18/108 from a quarter of C4's (2/3) L.
    return -(3.0 / 16.0) * G1t(in.x, in.L_t) + 0.25 * E0t(in.x) + 85.0 / 162.0 + (5.0 / 108.0) * pi * pi +
           (35.0 / 108.0) * L + (5.0 / 36.0) * L * L;
}
