/*
 * Computes C4 at NLO and NNLO; the NLO formula is a free function of plain numbers, so other code
 * can evaluate it without a ParamSrc.
 */
#include "PhysicalModel/domain/WCoef/C4.h"

#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "PhysicalModel/domain/WCoef/SMMatchingInputs.h"

#include <numbers>

C4::C4() : StandardModelCoefficient<C4>("C4", WGroup::B) {
    using namespace sm_matching;
    set_formula(QCDOrder::NLO, {log_mu_w_source(), x_t_source()}, compute_NLO);
    set_formula(QCDOrder::NNLO, ScaleInputs::sources(), compute_NNLO);
}

// At L = 0, where mu_W equals M_W, this is E0t(x) - 7/9.
double c4_nlo(double x, double L) { return E0t(x) - 7.0 / 9.0 + (2.0 / 3.0) * L; }

double C4::compute_NLO(const ParamSrc& src) {
    const double L = sm_matching::log_mu_w(src);
    return c4_nlo(sm_matching::x_t(src), L);
}

double C4::compute_NNLO(const ParamSrc& src) {
    using std::numbers::pi;
    const auto in = sm_matching::ScaleInputs::read(src);
    const double L = in.L;
    // L_t enters only through E1t; the explicit logarithms are in L.
    return E1t(in.x, in.L_t) + 950.0 / 243.0 + (10.0 / 81.0) * pi * pi + (124.0 / 27.0) * L + (10.0 / 27.0) * L * L;
}
