/*
 * Computes C10 at three orders, each divided by sin^2(theta_W). The constructor pairs each order
 * with its formula and the inputs that formula reads; the compute methods share no state and do
 * not call one another. LO needs only x_t and s, NLO adds the logarithm of mu_W against m_t, and
 * NNLO joins three-loop fits with rational functions of x.
 */
#include "PhysicalModel/domain/WCoef/C10.h"

#include "PhysicalModel/domain/LoopFunctions/Polynomial.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "PhysicalModel/domain/WCoef/SMMatchingInputs.h"

#include <cmath>

C10::C10() : StandardModelCoefficient<C10>("C10", WGroup::B) {
    using namespace sm_matching;
    set_formula(QCDOrder::LO, {x_t_source(), sin2_w_source()}, compute_LO);
    set_formula(QCDOrder::NLO, {m_t_source(), x_t_source(), sin2_w_source(), mu_w_source()}, compute_NLO);
    auto nnlo_sources = ThreeLoopInputs::sources();
    // compute_NNLO reads sin^2(theta_W) separately from the ThreeLoopInputs bundle, so its source
    // joins the set here.
    nnlo_sources.insert(sin2_w_source());
    set_formula(QCDOrder::NNLO, nnlo_sources, compute_NNLO);
}

double C10::compute_LO(const ParamSrc& src) {
    const double x = sm_matching::x_t(src);
    const double s = sm_matching::sin2_w(src);
    // The -0.25/s cancels the 1/(4s) of C9 at LO, and the B0t terms cancel likewise, so a sign
    // changed here breaks the sum C9 + C10.
    return (B0t(x) - C0t(x) - 0.25) / s;
}

double C10::compute_NLO(const ParamSrc& src) {
    const double m_t = sm_matching::top_mass(src);
    const double x = sm_matching::x_t(src);
    const double s = sm_matching::sin2_w(src);
    // L_t is 0 when mu_W equals m_t.
    const double L_t = sm_matching::log_ratio_squared(sm_matching::matching_scale(src), m_t);
    return (B1t(x, L_t) - C1t(x, L_t)) / s - 1.0 / s;
}

// The three-loop fits in two brackets, T1 with the W-box fits and T2 with
// the Z-penguin fits, each moved to mu_W by its logarithms.
double C10::compute_NNLO(const ParamSrc& src) {
    using loop_polynomial::descending;
    const auto in = sm_matching::ThreeLoopInputs::read(src);
    const double s = sm_matching::sin2_w(src);
    const double x = in.x;
    const double ln_x = in.ln_x, li2 = in.li2;
    // These powers are divisors below, so x must not be 1.
    const double u3 = std::pow(x - 1.0, 3), u4 = std::pow(x - 1.0, 4);
    // Coefficients start at the highest power: {-209, 1292, 69} means -209 x^2 + 1292 x + 69. A
    // closing 0 holds the place of an absent constant term; dropping it would lower every power by
    // one.
    const double U1 = descending(x, {-209, 1292, 69}) / (18.0 * u3) +
                      descending(x, {50, -105, -521, 0}) / (9.0 * u4) * ln_x -
                      descending(x, {1, 47, 0}) / (3.0 * u3) * li2;
    const double U2 = descending(x, {11, 61, 0}) / (3.0 * u3) + descending(x, {1, -96, -49, 0}) / (6.0 * u4) * ln_x;
    const double V1 = descending(x, {475, -582, -1031, -4622, 0}) / (36.0 * u3) +
                      descending(x, {-141, -25, 1578, 1468, 0}) / (18.0 * u4) * ln_x +
                      descending(x, {-47, 95, 4, 188, 0}) / (6.0 * u3) * li2;
    const double V2 = descending(x, {49, -72, -257, -440, 0}) / (12.0 * u3) +
                      descending(x, {-4, 315, 49, 0}) / (6.0 * u4) * ln_x;
    const double T1 = C10Wt2mt(in.x_8) - C10Wc2MW(in.x_7) + (23.0 / 6.0) * in.L_W + in.L_t * U1 + in.L_t * in.L_t * U2;
    const double T2 = C10Zt2mt(in.x_8) + C10Z2tri(in.x_8) + in.L_t * V1 + in.L_t * in.L_t * V2;
    return -(2.0 / s) * (T1 + T2);
}
