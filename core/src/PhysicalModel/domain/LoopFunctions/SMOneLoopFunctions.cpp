/*
 * Evaluates closed-form functions of x, most of them a rational part plus a multiple of ln x, with
 * dilogarithm or Clausen terms in a few. Except in T, the parts have poles at x = 1 that cancel in
 * the sum, so u = 1 - x or v = x - 1 must not be zero. The functions share no state and can be
 * called in any order; F0t and S0 first pass x through a common guard.
 */
#include <cmath>

#include "Math/domain/functions/Polylog.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"

namespace sm_one_loop {

// Moves x off the pole: 1.000001 becomes 0.9999, so u is 1e-4 and its powers stay nonzero. Values
// outside the window, and NaN, pass unchanged.
double guarded(double x) { return std::fabs(1.0 - x) < 1e-5 ? 0.9999 : x; }

}  // namespace sm_one_loop

// Near x = 1 the rational part tends to -1/(2u^3) and the logarithmic part to +1/(2u^3), so a
// changed coefficient would leave a pole.
double A0t(double x) {
    const double u = 1.0 - x;
    return (22.0 * x * x * x - 153.0 * x * x + 159.0 * x - 46.0) / (36.0 * u * u * u) +
           (-3.0 * x * x * x + 2.0 * x * x) * std::log(x) / (2.0 * std::pow(u, 4));
}

double B0t(double x) {
    const double u = 1.0 - x;
    return 1.0 / (4.0 * u) + x * std::log(x) / (4.0 * u * u);
}

double C0t(double x) {
    const double u = 1.0 - x;
    return x * (6.0 - x) / (8.0 * u) + x * (3.0 * x + 2.0) * std::log(x) / (8.0 * u * u);
}

double D0t(double x) {
    const double u = 1.0 - x;
    return (-47.0 * x * x * x + 237.0 * x * x - 312.0 * x + 104.0) / (108.0 * u * u * u) +
           (-3.0 * std::pow(x, 4) + 30.0 * x * x * x - 54.0 * x * x + 32.0 * x - 8.0) * std::log(x) /
               (18.0 * std::pow(u, 4));
}

double E0t(double x) {
    const double u = 1.0 - x;
    return (-7.0 * x * x * x - 21.0 * x * x + 42.0 * x + 4.0) / (36.0 * u * u * u) +
           (-9.0 * x * x + 16.0 * x - 4.0) * std::log(x) / (6.0 * std::pow(u, 4));
}

double F0t(double x) {
    x = sm_one_loop::guarded(x);
    const double u = 1.0 - x;
    return (5.0 * x * x * x - 9.0 * x * x + 30.0 * x - 8.0) / (12.0 * u * u * u) +
           3.0 * x * x * std::log(x) / (2.0 * std::pow(u, 4));
}

double T(double x) {
    // Real only for x >= 1/4, below which the square root gives NaN. At x = 1 the angle is 2
    // asin(1/2) = pi/3.
    const double charm_loop =
        (16.0 * x + 8.0) * std::sqrt(4.0 * x - 1.0) * Cl2(2.0 * std::asin(1.0 / (2.0 * std::sqrt(x))));
    return -charm_loop + (16.0 * x + 20.0 / 3.0) * std::log(x) + 32.0 * x + 112.0 / 9.0;
}

double S0(double x) {
    x = sm_one_loop::guarded(x);
    const double u = 1.0 - x;
    return (4.0 * x - 11.0 * x * x + x * x * x) / (4.0 * u * u) - 3.0 * x * x * x * std::log(x) / (2.0 * u * u * u);
}

// At x = 2 the logarithm's factor 3x - 6 vanishes, leaving 2/8 * 4 = 1.
double X0(double x) {
    const double v = x - 1.0;
    return x / 8.0 * ((x + 2.0) / v + (3.0 * x - 6.0) * std::log(x) / (v * v));
}

double Y0(double x) {
    const double u = 1.0 - x;
    return x / 8.0 * ((4.0 - x) / u + 3.0 * x * std::log(x) / (u * u));
}

// The last term carries the whole dependence on mu and M and vanishes at mu = M.
double X1(double x, double mu, double M) {
    const double u = 1.0 - x, v = x - 1.0;
    const double l = std::log(x);
    const double x2 = x * x, x3 = x2 * x, x4 = x3 * x;
    return -(29.0 * x - x2 - 4.0 * x3) / (3.0 * u * u) + (x4 + x3 - 9.0 * x2 - x) * l / (u * u * u) +
           (-x4 + x3 + 4.0 * x2 + 8.0 * x) * l * l / (2.0 * u * u * u) - (4.0 * x - x3) * Li2(1.0 - x) / (u * u) +
           x * (x3 - 9.0 * x + 8.0 + 6.0 * l) * std::log(mu * mu / (M * M)) / (v * v * v);
}

double Y1(double x, double mu, double M) {
    const double u = 1.0 - x, v = x - 1.0;
    const double l = std::log(x);
    const double x2 = x * x, x3 = x2 * x, x4 = x3 * x;
    return (4.0 * x3 + 10.0 * x2 + 10.0 * x) / (3.0 * u * u) + (x4 + x3 + 8.0 * x2 - 2.0 * x) * l / (u * u * u) +
           (-x4 + x3 - 14.0 * x2 + 2.0 * x) * l * l / (2.0 * u * u * u) + (x3 + 2.0 * x) * Li2(1.0 - x) / (u * u) +
           x * (x3 + 3.0 * x - 4.0 - 6.0 * x * l) * std::log(mu * mu / (M * M)) / (v * v * v);
}
