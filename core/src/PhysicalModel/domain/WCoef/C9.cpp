/*
 * Computes C9 at LO and NLO from x_t, sin^2(theta_W) and the logarithms of mu_W, with the same B
 * and C functions as C10 plus a D function.
 */
#include "PhysicalModel/domain/WCoef/C9.h"

#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "PhysicalModel/domain/WCoef/SMMatchingInputs.h"

#include <numbers>

C9::C9() : StandardModelCoefficient<C9>("C9", WGroup::B) {
    using namespace sm_matching;
    set_formula(QCDOrder::LO, {x_t_source(), log_mu_w_source(), sin2_w_source()}, compute_LO);
    auto nlo_sources = ScaleInputs::sources();
    // ScaleInputs does not supply sin^2(theta_W); compute_NLO reads it on its own.
    nlo_sources.insert(sin2_w_source());
    set_formula(QCDOrder::NLO, nlo_sources, compute_NLO);
}

double C9::compute_LO(const ParamSrc& src) {
    const double x = sm_matching::x_t(src);
    const double L = sm_matching::log_mu_w(src);
    const double s = sm_matching::sin2_w(src);
    // The factor (1 - 4s)/s is small: s = 0.23 gives about 0.35, against 1/s of about 4.35 for
    // B0t.
    return 1.0 / (4.0 * s) + ((1.0 - 4.0 * s) / s) * C0t(x) - B0t(x) / s - D0t(x) + 38.0 / 27.0 - (4.0 / 9.0) * L;
}

double C9::compute_NLO(const ParamSrc& src) {
    using std::numbers::pi;
    const auto in = sm_matching::ScaleInputs::read(src);
    const double s = sm_matching::sin2_w(src);
    const double L = in.L;
    // The +1/s is the opposite of the -1/s in C10 at NLO.
    return ((1.0 - 4.0 * s) / s) * C1t(in.x, in.L_t) - B1t(in.x, in.L_t) / s - D1t(in.x, in.L_t) + 1.0 / s +
           524.0 / 729.0 - (128.0 / 243.0) * pi * pi - (16.0 / 3.0) * L - (128.0 / 81.0) * L * L;
}
