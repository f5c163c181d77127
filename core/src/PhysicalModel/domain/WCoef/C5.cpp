/*
 * Gives C5 its one matching value, at NNLO, built from the functions of C3 and C4.
 */
#include "PhysicalModel/domain/WCoef/C5.h"

#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "PhysicalModel/domain/WCoef/SMMatchingInputs.h"

#include <numbers>

C5::C5() : StandardModelCoefficient<C5>("C5", WGroup::B) {
    set_formula(QCDOrder::NNLO, sm_matching::ScaleInputs::sources(), compute_NNLO);
}

double C5::compute_NNLO(const ParamSrc& src) {
    using std::numbers::pi;
    const auto in = sm_matching::ScaleInputs::read(src);
    const double L = in.L;
    // The 14/81 joins two parts: 68/810 from -C3/10 and 4/45 from 2/15 times C4's (2/3) L.
    return -G1t(in.x, in.L_t) / 10.0 + (2.0 / 15.0) * E0t(in.x) + 68.0 / 243.0 + (2.0 / 81.0) * pi * pi +
           (14.0 / 81.0) * L + (2.0 / 27.0) * L * L;
}
