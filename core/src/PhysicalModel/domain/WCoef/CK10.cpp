#include "PhysicalModel/domain/WCoef/CK10.h"

#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "PhysicalModel/domain/WCoef/SMMatchingInputs.h"

CK10::CK10() : StandardModelCoefficient<CK10>("CK10", WGroup::K) {
    using namespace sm_matching;
    set_formula(QCDOrder::LO, {x_t_source(), sin2_w_source()}, compute_LO);
    set_formula(QCDOrder::NLO, InamiLimInputs::sources(), compute_NLO);
}

double CK10::compute_LO(const ParamSrc& src) {
    const double x = sm_matching::x_t(src);
    const double s = sm_matching::sin2_w(src);
    return -Y0(x) / s;
}

// The scale term of Y1 undoes the scale dependence of x_t = x_t(mu_W): it
// must see the scale x_t was taken at.
double CK10::compute_NLO(const ParamSrc& src) {
    const auto in = sm_matching::InamiLimInputs::read(src);
    return -Y1(in.x, in.mu_w, in.m_w) / in.s;
}
