// Two-loop matching functions of the b -> s coefficients: with u = 1 - x,
// l = ln x and Li = Li2(1 - 1/x), each is a part free of L plus L times a
// second part. Polynomials are listed from the highest power down.
#include <cmath>

#include "Math/domain/functions/Polylog.h"
#include "PhysicalModel/domain/LoopFunctions/Polynomial.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"

// For x > 0 the argument 1 - 1/x stays below 1, so Li is real. x must differ from 1, where the
// denominators vanish.
double A1t(double x, double L) {
    using loop_polynomial::descending;
    const double u = 1.0 - x, l = std::log(x), Li = Li2(1.0 - 1.0 / x);
    const double u4 = std::pow(u, 4), u5 = u4 * u;
    return descending(x, {-774, -2826, 1994, -130, 8}) * l / (81.0 * u5) +
           descending(x, {32, 244, -160, 16, 0}) * Li / (9.0 * u4) +
           descending(x, {-94, -18665, 20682, -9113, 2006}) / (243.0 * u4) +
           L * (descending(x, {-68, -202, -804, 794, -152}) / (27.0 * u4) +
                descending(x, {-12, -92, 56, 0, 0}) * l / (3.0 * u5));
}

double B1t(double x, double L) {
    // Steps off x = 1 before u, l and Li are formed, so that all three belong to the same shifted
    // x.
    if (std::fabs(1.0 - x) < 1e-5) x = 0.9999;
    const double u = 1.0 - x, l = std::log(x), Li = Li2(1.0 - 1.0 / x);
    const double u2 = u * u, u3 = u2 * u;
    return (17.0 - x) * x * l / (3.0 * u3) - 2.0 * x * Li / u2 + (13.0 * x + 3.0) / (3.0 * u2) +
           L * ((2.0 * x + 2.0) * x * l / u3 + 4.0 * x / u2);
}

// The extra factor x outside the lists raises each power by one, so {3, 14, 23} stands for 3 x^3 +
// 14 x^2 + 23 x.
double C1t(double x, double L) {
    using loop_polynomial::descending;
    const double u = 1.0 - x, l = std::log(x), Li = Li2(1.0 - 1.0 / x);
    const double u2 = u * u, u3 = u2 * u;
    return descending(x, {3, 14, 23}) * x * l / (3.0 * u3) - descending(x, {1, 0, 4}) * x * Li / u2 +
           descending(x, {4, 7, 29}) * x / (3.0 * u2) +
           L * (descending(x, {8, 2}) * x * l / u3 + descending(x, {1, 1, 8}) * x / u2);
}

// The same balance holds here: in the L factor the lists sum to -432 over 81 and -1296 over 243,
// both -16/3.
double D1t(double x, double L) {
    using loop_polynomial::descending;
    const double u = 1.0 - x, l = std::log(x), Li = Li2(1.0 - 1.0 / x);
    const double u4 = std::pow(u, 4), u5 = u4 * u;
    return descending(x, {304, 1716, -4644, 2768, -720}) * l / (81.0 * u5) +
           descending(x, {380, -1352, 1656, -784, 256}) * Li / (81.0 * u4) +
           descending(x, {-6175, 41608, -66723, 33106, -7000}) / (729.0 * u4) +
           L * (descending(x, {648, -720, -232, -160, 32}) * l / (81.0 * u5) +
                descending(x, {-352, 4912, -8280, 3304, -880}) / (243.0 * u4));
}

// The last list has four entries and is a cubic, with no x^4 term to pad.
double E1t(double x, double L) {
    using loop_polynomial::descending;
    const double u = 1.0 - x, l = std::log(x), Li = Li2(1.0 - 1.0 / x);
    const double u4 = std::pow(u, 4), u5 = u4 * u;
    return descending(x, {-1030, 435, 1373, 1950, -424}) * l / (108.0 * u5) +
           descending(x, {515, -614, -81, -190, 40}) * Li / (54.0 * u4) +
           descending(x, {-29467, 45604, -30237, 66532, -10960}) / (1944.0 * u4) +
           L * (descending(x, {133, -2758, -2061, 11522, -1652}) / (324.0 * u4) +
                descending(x, {-1125, 1685, 380, -76}) * l / (54.0 * u5));
}

// In {17, 31, 0, 0} the zeros keep 17 x^3 + 31 x^2 in place.
double F1t(double x, double L) {
    using loop_polynomial::descending;
    const double u = 1.0 - x, l = std::log(x), Li = Li2(1.0 - 1.0 / x);
    const double u4 = std::pow(u, 4), u5 = u4 * u;
    return descending(x, {-144, 3177, 3661, 250, -32}) * l / (108.0 * u5) +
           descending(x, {4, -40, -41, -1, 0}) * Li / (3.0 * u4) +
           descending(x, {-247, 11890, 31779, -2966, 1016}) / (648.0 * u4) +
           L * (descending(x, {-35, 170, 447, 338, -56}) / (18.0 * u4) + descending(x, {17, 31, 0, 0}) * l / u5);
}

// The denominators are one power of u lower than in A1t. The Li term now takes part in the leading
// balance at x = 1: over 81 u^3 the logarithm gives 276, Li gives -180 and the rational part -96,
// which add to zero.
double G1t(double x, double L) {
    using loop_polynomial::descending;
    const double u = 1.0 - x, l = std::log(x), Li = Li2(1.0 - 1.0 / x);
    const double u3 = u * u * u, u4 = u3 * u;
    return descending(x, {30, -42, -332, 68}) * l / (81.0 * u4) +
           descending(x, {10, -100, 30, 160, -40}) * Li / (27.0 * u4) +
           descending(x, {-6, -293, 161, 42}) / (81.0 * u3) +
           L * (descending(x, {35, 105, -210, -20}) / (81.0 * u3) + descending(x, {90, -160, 40}) * l / (27.0 * u4));
}
