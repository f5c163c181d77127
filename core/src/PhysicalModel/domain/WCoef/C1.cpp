/*
 * Registers C1 at NLO and NNLO as polynomials in the logarithm L, with x_t entering only at NNLO
 * through T(x).
 */
#include "PhysicalModel/domain/WCoef/C1.h"

#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "PhysicalModel/domain/WCoef/SMMatchingInputs.h"

#include <numbers>

C1::C1() : StandardModelCoefficient<C1>("C1", WGroup::B) {
    using namespace sm_matching;
    using std::numbers::pi;
    // The lambda returns scalar_t rather than double, so a complex L passes through whole; at L =
    // 0 the value is 15.
    set_formula(QCDOrder::NLO, {log_mu_w_source()}, [](const ParamSrc& src) -> scalar_t {
        const scalar_t L = log_mu_w_complex(src);
        return 6.0 * L + 15.0;
    });
    set_formula(QCDOrder::NNLO, {log_mu_w_source(), x_t_source()}, [](const ParamSrc& src) -> scalar_t {
        const scalar_t L = log_mu_w_complex(src);
        const double x = x_t(src);
        const double constant = 7987.0 / 72.0 - T(x) + (17.0 / 3.0) * pi * pi;
        return constant + (475.0 / 6.0) * L + (17.0 * L) * L;
    });
}
