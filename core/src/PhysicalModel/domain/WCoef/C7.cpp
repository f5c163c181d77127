#include "PhysicalModel/domain/WCoef/C7.h"

#include "PhysicalModel/domain/LoopFunctions/Polynomial.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "PhysicalModel/domain/WCoef/SMMatchingInputs.h"

#include <cmath>

C7::C7() : StandardModelCoefficient<C7>("C7", WGroup::B) {
    using sm_matching::ScaleInputs;
    using sm_matching::ThreeLoopInputs;
    // The one source of the class declared with its type.
    set_formula(QCDOrder::LO, {ParamId(ParameterType::WILSON, BlockName("WPARAM_MATCH_SM"), LhaID{2, 1})}, compute_LO);
    set_formula(QCDOrder::NLO, ScaleInputs::sources(), compute_NLO);
    set_formula(QCDOrder::NNLO, ThreeLoopInputs::sources(), compute_NNLO);
}

double c7_lo(double x) { return -A0t(x) / 2.0 - 23.0 / 36.0; }

double C7::compute_LO(const ParamSrc& src) { return c7_lo(sm_matching::x_t(src)); }

// The plain coefficient, as C1 ... C6 are: the running forms the effective
// dipole C7eff = C7 - 4 C4/9 + ... from the matched values of every order,
// so the NLO C4 that the published effective matching contains is added
// there and must not be here too (else the running counts it twice and the
// scale dependence of C7eff no longer cancels that of its running).
double C7::compute_NLO(const ParamSrc& src) {
    const auto in = sm_matching::ScaleInputs::read(src);
    return -A1t(in.x, in.L_t) / 2.0 + 713.0 / 243.0 + (4.0 / 81.0) * in.L;
}

// The three-loop fits at mu = m_t and mu = M_W, then the logarithms that
// move them to mu_W.
double C7::compute_NNLO(const ParamSrc& src) {
    using loop_polynomial::descending;
    const auto in = sm_matching::ThreeLoopInputs::read(src);
    const double x = in.x;
    const double ln_x = in.ln_x, li2 = in.li2;
    const double u5 = std::pow(x - 1.0, 5), u6 = std::pow(x - 1.0, 6);
    const double R1 = descending(x, {34400, 276644, -2668324, 1694437, -323354, 53077}) / (2187.0 * u5) +
                      descending(x, {-26838, 25938, 627367, -331956, 16989, -460}) / (729.0 * u6) * ln_x +
                      descending(x, {-592, -22, 12814, -6376, 512, 0}) / (27.0 * u5) * li2;
    const double R2 = descending(x, {1186, -2705, -24791, -16099, 19229, -2740}) / (162.0 * u5) +
                      descending(x, {-63, 532, 2089, -1118, 0, 0}) / (9.0 * u6) * ln_x;
    return C7t2mt(in.x_8) - C7c2MW(in.x_7) - (13763.0 / 2187.0) * in.L_W - (814.0 / 729.0) * in.L_W * in.L_W +
           in.L_t * R1 + in.L_t * in.L_t * R2;
}
