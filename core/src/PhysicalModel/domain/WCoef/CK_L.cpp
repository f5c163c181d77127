#include "PhysicalModel/domain/WCoef/CK_L.h"

#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "PhysicalModel/domain/WCoef/SMMatchingInputs.h"

CK_L::CK_L() : StandardModelCoefficient<CK_L>("CK_L", WGroup::K) {
    using namespace sm_matching;
    set_formula(QCDOrder::LO, {x_t_source(), sin2_w_source()}, compute_LO);
    set_formula(QCDOrder::NLO, {x_t_source(), sin2_w_source(), m_w_source(), mu_w_source()}, compute_NLO);
}

double CK_L::compute_LO(const ParamSrc& src) {
    const double x = sm_matching::x_t(src);
    const double s = sm_matching::sin2_w(src);
    return X0(x) / s;
}

// As in CK10, the scale term of X1 must see the scale x_t was taken at.
double CK_L::compute_NLO(const ParamSrc& src) {
    const double x = sm_matching::x_t(src);
    const double s = sm_matching::sin2_w(src);
    const double m_w = sm_matching::w_mass(src);
    const double mu = sm_matching::matching_scale(src);
    return X1(x, mu, m_w) / s;
}
