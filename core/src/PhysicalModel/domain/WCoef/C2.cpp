#include "PhysicalModel/domain/WCoef/C2.h"

#include "PhysicalModel/domain/WCoef/SMMatchingInputs.h"

#include <numbers>

C2::C2() : StandardModelCoefficient<C2>("C2", WGroup::B) {
    set_formula(QCDOrder::LO, {}, compute_LO);
    set_formula(QCDOrder::NNLO, {sm_matching::log_mu_w_source()}, compute_NNLO);
}

double C2::compute_LO(const ParamSrc&) { return 1.0; }

// The L terms stay complex until the sum is read as a real number.
double C2::compute_NNLO(const ParamSrc& src) {
    using std::numbers::pi;
    const scalar_t L = sm_matching::log_mu_w_complex(src);
    const double constant = 127.0 / 18.0 + (4.0 / 3.0) * pi * pi;
    return constant + (46.0 / 3.0) * L + (4.0 * L) * L;
}
