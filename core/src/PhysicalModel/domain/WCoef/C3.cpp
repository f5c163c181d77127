/*
 * Gives C3 its one matching value, at NNLO, from x_t and the logarithms of mu_W.
 */
#include "PhysicalModel/domain/WCoef/C3.h"

#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "PhysicalModel/domain/WCoef/SMMatchingInputs.h"

#include <numbers>

C3::C3() : StandardModelCoefficient<C3>("C3", WGroup::B) {
    set_formula(QCDOrder::NNLO, sm_matching::ScaleInputs::sources(), compute_NNLO);
}

double C3::compute_NNLO(const ParamSrc& src) {
    using std::numbers::pi;
    const auto in = sm_matching::ScaleInputs::read(src);
    const double L = in.L;
    // C5 and C6 contain these terms times -1/10 and -3/16, so a change here must be carried over
    // to both.
    return G1t(in.x, in.L_t) - 680.0 / 243.0 - (20.0 / 81.0) * pi * pi - (68.0 / 81.0) * L - (20.0 / 27.0) * L * L;
}
