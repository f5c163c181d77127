#include "PhysicalModel/domain/WCoef/C8.h"

#include "PhysicalModel/domain/LoopFunctions/Polynomial.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "PhysicalModel/domain/WCoef/SMMatchingInputs.h"

#include <cmath>

C8::C8() : StandardModelCoefficient<C8>("C8", WGroup::B) {
    using sm_matching::ScaleInputs;
    using sm_matching::ThreeLoopInputs;
    set_formula(QCDOrder::LO, {sm_matching::x_t_source()}, compute_LO);
    set_formula(QCDOrder::NLO, ScaleInputs::sources(), compute_NLO);
    set_formula(QCDOrder::NNLO, ThreeLoopInputs::sources(), compute_NNLO);
}

double c8_lo(double x) { return -F0t(x) / 2.0 - 1.0 / 3.0; }

double C8::compute_LO(const ParamSrc& src) { return c8_lo(sm_matching::x_t(src)); }

// The plain coefficient, as C1 ... C6 are: the running forms the effective
// dipole C8eff = C8 - C4/6 + ... from the matched values of every order,
// so the NLO C4 that the published effective matching contains is added
// there and must not be here too (else the running counts it twice and the
// scale dependence of C8eff no longer cancels that of its running).
double C8::compute_NLO(const ParamSrc& src) {
    const auto in = sm_matching::ScaleInputs::read(src);
    return -F1t(in.x, in.L_t) / 2.0 + 91.0 / 324.0 - (4.0 / 27.0) * in.L;
}

// The three-loop fits at mu = m_t and mu = M_W, then the logarithms that
// move them to mu_W.
double C8::compute_NNLO(const ParamSrc& src) {
    using loop_polynomial::descending;
    const auto in = sm_matching::ThreeLoopInputs::read(src);
    const double x = in.x;
    const double ln_x = in.ln_x, li2 = in.li2;
    const double u5 = std::pow(x - 1.0, 5), u6 = std::pow(x - 1.0, 6);
    const double S1 = descending(x, {109669, -1112675, 6239377, 8967623, 768722, -42796}) / (11664.0 * u5) +
                      descending(x, {-15984, 152379, -1358060, -1201653, -74190, 9188}) / (1944.0 * u6) * ln_x +
                      descending(x, {-148, 1052, -4811, -3520, -61, 0}) / (18.0 * u5) * li2;
    const double S2 = descending(x, {1295, -7009, 29495, 64513, 17458, -2072}) / (216.0 * u5) +
                      descending(x, {-139, -2938, -2683, 0, 0}) / (12.0 * u6) * ln_x;
    return C8t2mt(in.x_8) - C8c2MW(in.x_7) - (16607.0 / 5832.0) * in.L_W - (397.0 / 486.0) * in.L_W * in.L_W +
           in.L_t * S1 + in.L_t * in.L_t * S2;
}
