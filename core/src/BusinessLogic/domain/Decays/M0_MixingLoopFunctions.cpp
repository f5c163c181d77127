// Loop functions of the Standard-Model M_12: pure functions of their
// arguments, unguarded at x = 1 (only S0 is regularised there).
#include "BusinessLogic/domain/Decays/M0_Mixing.h"

#include "Math/domain/functions/Polylog.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"

#include <cmath>

// Closed-form polynomials, logarithms and dilogarithms of squared mass ratios, which must be
// positive for the logarithms. S_1t adds S_18 and S_11 with weights 1/3 and 4/3; F_S1 joins dS0_dx
// to the free function S0. S0_ct depends on none of the others.
double M0Mixing::S_18(double x) {
    const double u = 1.0 - x;
    const double ln_x = std::log(x);
    const double li2 = Li2(1.0 - x);
    // As x goes to 0 the pieces cancel: -16 from the first, 16 ln x from the second and 16 - 16 ln
    // x from the last, where 1.6449... is pi^2/6 = Li2(1).
    return -(64.0 - 68.0 * x - 17.0 * x * x + 11.0 * x * x * x) / (4.0 * u * u) +
           (32.0 - 68.0 * x + 32.0 * x * x - 28.0 * x * x * x + 3.0 * std::pow(x, 4)) / (2.0 * std::pow(u, 3)) * ln_x +
           x * x * (4.0 - 7.0 * x + 7.0 * x * x - 2.0 * x * x * x) / (2.0 * std::pow(u, 4)) * ln_x * ln_x +
           2.0 * x * (4.0 - 7.0 * x - 7.0 * x * x + x * x * x) / std::pow(u, 3) * li2 +
           (16.0 / x) * (1.6449340668482264 - li2);
}

double M0Mixing::S_11(double x) {
    const double u = 1.0 - x;
    const double ln_x = std::log(x);
    return -x * (4.0 - 39.0 * x + 168.0 * x * x + 11.0 * x * x * x) / (4.0 * std::pow(u, 3)) -
           3.0 * x * (4.0 - 24.0 * x + 36.0 * x * x + 7.0 * x * x * x + std::pow(x, 4)) / (2.0 * std::pow(u, 4)) * ln_x +
           3.0 * x * x * x * (13.0 + 4.0 * x + x * x) / (2.0 * std::pow(u, 4)) * ln_x * ln_x -
           3.0 * x * x * x * (5.0 + x) / std::pow(u, 3) * Li2(1.0 - x);
}

double M0Mixing::S_1t(double x) { return (S_18(x) + 4.0 * S_11(x)) / 3.0; }

double M0Mixing::dS0_dx(double x) {
    const double v = x - 1.0;
    const double ln_x = std::log(x);
    const double v3 = std::pow(v, 3);
    const double v4 = std::pow(v, 4);
    // The product rule applied to S0 written in v = x - 1; the first term comes from
    // differentiating ln x.
    return 3.0 * x * x / (2.0 * v3) + (2.0 * x - 11.0) * x / (4.0 * v * v) + (4.0 - 11.0 * x + x * x) / (4.0 * v * v) -
           (4.0 - 11.0 * x + x * x) * x / (2.0 * v3) + 9.0 * x * x * ln_x / (2.0 * v3) -
           9.0 * x * x * x * ln_x / (2.0 * v4);
}

double M0Mixing::S0_ct(double x_c, double x_t) {
    const double u = 1.0 - x_t;
    return x_c * (std::log(x_t / x_c) - 3.0 * x_t / (4.0 * u) - 3.0 * x_t * x_t * std::log(x_t) / (4.0 * u * u));
}

double M0Mixing::F_S1(double x, double M_W, double mu_1, double mu_2) {
    // Each logarithm vanishes when its scale equals M_W; mu_2 = 2 M_W gives ln 4 = 1.386.
    return 8.0 * x * dS0_dx(x) * std::log(std::pow(mu_2 / M_W, 2)) + 2.0 * ::S0(x) * std::log(std::pow(mu_1 / M_W, 2));
}
