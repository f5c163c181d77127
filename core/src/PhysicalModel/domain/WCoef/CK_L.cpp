#include "PhysicalModel/domain/WCoef/CK_L.h"

#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "PhysicalModel/domain/WCoef/SMMatchingInputs.h"

CK_L::CK_L() : StandardModelCoefficient<CK_L>("CK_L", WGroup::K) {
    using namespace sm_matching;
    set_formula(QCDOrder::LO, {x_t_source(), sin2_w_source()}, compute_LO);
    set_formula(QCDOrder::NLO, InamiLimInputs::sources(), compute_NLO);
}

double CK_L::compute_LO(const ParamSrc& src) {
    const double x = sm_matching::x_t(src);
    const double s = sm_matching::sin2_w(src);
    return X0(x) / s;
}

// As in CK10, the scale term of X1 must see the scale x_t was taken at.
double CK_L::compute_NLO(const ParamSrc& src) {
    const auto in = sm_matching::InamiLimInputs::read(src);
    return X1(in.x, in.mu_w, in.m_w) / in.s;
}
