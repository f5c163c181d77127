// Three-loop charged-Higgs contributions to C7 and C8: the scale-dependent
// terms in closed form (through the series near y = 1) and the published
// piecewise fits of the scale-independent parts.
#include <array>
#include <cmath>

#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsParts.h"
#include "PhysicalModel/domain/LoopFunctions/Polynomial.h"

namespace charged_higgs_three_loop {

// One fit: s[m][k-1] multiplies y^k ln^m y below y = 0.16; below[] are the
// coefficients of (1 - y)^n on [0.16, 1], above[] those of (1 - 1/y)^n on
// (1, 10.5); large() is the expansion in 1/y from 10.5 up.
struct Fit {
    // There is no k = 0 column: every term carries at least one power of y, so this piece tends to
    // 0 as y goes to 0 in spite of the logarithms.
    double s[4][5];
    // In the four tables below[0] equals above[0] and below[1] is minus above[1], so value and
    // slope both match at y = 1. Keep these pairs together when editing a table.
    double below[17];
    double above[17];
    // A plain function pointer, so the lambdas assigned to it cannot capture; l must be ln y for
    // the same y.
    double (*large)(double y, double l);
};

// The array reference fixes the length at 17, matching the start at n = 16. At w = 0 the result is
// c[0].
double horner(const double (&c)[17], double w) {
    double sum = 0.0;
    for (int n = 16; n >= 0; --n) sum = sum * w + c[n];
    return sum;
}

// The tests run upward in y and each relies on the earlier ones having failed. y must be positive
// for the logarithm; a NaN fails them all and passes through large().
double evaluate(const Fit& fit, double y) {
    if (y < 0.16) {
        const double l = std::log(y);
        double sum = 0.0;
        // A nested Horner scheme: the outer loop raises the power of l, the inner one that of y.
        for (int m = 3; m >= 0; --m) {
            double in_y = 0.0;
            // Multiplying after the addition, not before, gives the extra factor of y: the last
            // pass, k = 1, leaves s[m][0] times y to the first power.
            for (int k = 5; k >= 1; --k) in_y = (in_y + fit.s[m][k - 1]) * y;
            sum = sum * l + in_y;
        }
        return sum;
    }
    if (y <= 1.0) return horner(fit.below, 1.0 - y);
    // The variable changes to 1 - 1/y, which stays below 1 however large y is; at y = 2 it is 0.5,
    // and at the upper edge about 0.905.
    if (y < 10.5) return horner(fit.above, 1.0 - 1.0 / y);
    return fit.large(y, std::log(y));
}

using loop_polynomial::ascending;

// The 0.0 opening the last row of s means there is no y ln^3 y term.
const Fit kC7lulu{
    {{-8.27754, -480.917, -1158.21, -1491.65, -823.03},
     {4.31733, -396.082, -1292.39, -2540.33, -3362.49},
     {0.922497, -112.353, -348.239, -541.372, -412.426},
     {0.0, -20.7325, -34.5021, -23.2551, 42.3018}},
    {1.2835, -0.715834, -0.303943, -0.154911, -0.0862524, -0.0502032, -0.0296977, -0.0173999, -0.00975217,
     -0.00487721, -0.0017209, 0.000337773, 0.00167884, 0.00254213, 0.00308287, 0.0034037, 0.00357366},
    {1.2835, 0.715834, 0.411891, 0.262859, 0.182486, 0.134723, 0.104026, 0.0830584, 0.0680429, 0.0568813,
     0.0483331, 0.0416253, 0.0362548, 0.0318817, 0.0282691, 0.0252475, 0.0226928},
    [](double y, double l) {
        const double t = 1.0 / y;
        // The logarithm's list opens with 0.0, so ln y enters first as ln y / y and the fit tends
        // to 3.96988 for large y. The list is subtracted here, while the other three tables add
        // theirs, so signs cannot be copied between them.
        return ascending(t, {3.96988, 15.3541, 47.0925, 79.1456, 24.4124, -274.233}) -
               l * ascending(t, {0.0, 8.75279, 38.1211, 103.794, 168.261, 72.1251});
    }};

const Fit kC7ldlu{
    {{-572.224, -524.114, 166.709, 1479.91, 2828.07},
     {-453.485, -870.291, -826.157, 169.874, 1985.76},
     {-123.519, -195.667, -46.6111, 323.191, 469.396},
     {-20.9383, -8.88889, 19.7284, 36.0768, -66.631}},
    {12.8225, 1.66323, 0.77799, 0.375487, 0.158083, 0.0302107, -0.0486763, -0.0986447, -0.130636, -0.15103,
     -0.163732, -0.171227, -0.175145, -0.17658, -0.176283, -0.174777, -0.172432},
    {12.8225, -1.66323, -0.885238, -0.482735, -0.297636, -0.202068, -0.147045, -0.112501, -0.0893095, -0.0729095,
     -0.0608295, -0.0516382, -0.0444588, -0.038729, -0.0340731, -0.030232, -0.0270216},
    [](double y, double l) {
        const double t = 1.0 / y;
        return ascending(t, {8.08756, -12.9103, -49.3185, -78.8992, -24.9665, 194.326}) +
               l * ascending(t, {0.0, 9.75728, 38.4258, 106.216, 168.442, 101.082});
    }};

const Fit kC8lulu{
    {{0.743716, -805.468, -3357.02, -9016.34, -19606.1},
     {3.23783, -602.665, -3077.38, -10102.2, -26090.2},
     {0.690844, -169.105, -779.588, -2243.8, -5251.1},
     {0.0, -22.9807, -66.3202, -143.424, -226.68}},
    {1.18809, -0.407808, -0.20763, -0.126464, -0.0856991, -0.0620372, -0.0468892, -0.0365182, -0.0290741,
     -0.0235439, -0.0193272, -0.0160457, -0.0134495, -0.0113673, -0.00967771, -0.00829289, -0.00714781},
    {1.18809, 0.407808, 0.200178, 0.119012, 0.0786112, 0.0553134, 0.0406051, 0.0307493, 0.023859, 0.0188842,
     0.0151985, 0.0124088, 0.0102586, 0.00857494, 0.00723815, 0.00616365, 0.00529038},
    [](double y, double l) {
        const double t = 1.0 / y;
        // Two leading zeros: the logarithm starts at ln y / y^2, one power later than in the C7
        // tables.
        return ascending(t, {0.27835, -5.21409, -39.7588, -66.3939, 96.3468, 826.151}) +
               l * ascending(t, {0.0, 0.0, 20.0187, 78.5823, 91.89, -300.663});
    }};

const Fit kC8ldlu{
    {{-929.846, -2942.88, -6480.66, -11683.8, -15961.9},
     {-658.39, -2769.99, -7906.35, -17770, -29962.3},
     {-174.653, -612.625, -1438.79, -2776.64, -2626.73},
     {-19.7963, -31.8333, -40.6759, 54.6584, 1002.93}},
    {-0.610999, 1.09548, 0.649151, 0.459582, 0.356928, 0.291027, 0.243786, 0.207532, 0.178511, 0.154649,
     0.134673, 0.117736, 0.103236, 0.0907291, 0.0798733, 0.0704007, 0.0620968},
    {-0.610999, -1.09548, -0.446333, -0.256764, -0.169848, -0.119684, -0.0876105, -0.0659531, -0.0507877,
     -0.0398674, -0.0318194, -0.0257687, -0.0211391, -0.0175414, -0.0147063, -0.0124441, -0.0106184},
    [](double y, double l) {
        const double t = 1.0 / y;
        return ascending(t, {-3.17375, 10.8891, 63.7396, 62.2604, -205.702, -1002.87}) +
               l * ascending(t, {0.0, 0.0, -35.4207, -110.665, -71.6153, 476.897});
    }};

}  // namespace charged_higgs_three_loop

// These four give the scale-independent parts without couplings; C7H2 and C8H2 reach the same
// tables through assemble.
double C7H2lulumt(double y) { return charged_higgs_three_loop::evaluate(charged_higgs_three_loop::kC7lulu, y); }
double C7H2ldlumt(double y) { return charged_higgs_three_loop::evaluate(charged_higgs_three_loop::kC7ldlu, y); }
double C8H2lulumt(double y) { return charged_higgs_three_loop::evaluate(charged_higgs_three_loop::kC8lulu, y); }
double C8H2ldlumt(double y) { return charged_higgs_three_loop::evaluate(charged_higgs_three_loop::kC8ldlu, y); }

namespace charged_higgs_three_loop {

// a_u a_d (L^2 ud_L2 + L ud_L + fit_ud) + a_u^2 (L^2 uu_L2 + L uu_L + fit_uu), with
// parts = {ud_L2, ud_L, uu_L2, uu_L} and the fits all taken at y: both are
// continuous at y = 1, and moving only the fits to a guard value would make
// the sum jump where the guard begins.
double assemble(const std::array<charged_higgs_parts::Part, 4>& parts, const Fit& fit_ud,
                const Fit& fit_uu, double y, double a_u, double a_d, double L) {
    // The names bind by position, so the array must hold the a_u a_d parts first, with L^2 before
    // L in both pairs. Near y = 1 these values come from the series, so y = 1 needs no special
    // case here.
    const auto [ud_L2, ud_L, uu_L2, uu_L] = charged_higgs_parts::values(parts, y);
    // At L = 0 only the fits remain, and at a_d = 0 only the a_u^2 line.
    return a_u * a_d * (L * L * ud_L2 + L * ud_L + evaluate(fit_ud, y)) +
           a_u * a_u * (L * L * uu_L2 + L * uu_L + evaluate(fit_uu, y));
}

}  // namespace charged_higgs_three_loop

// The ldlu fit goes before the lulu fit, in line with P1 and P2 before P3 and P4. Both fits have
// the same type, so a swap would compile and silently exchange the coupling structures.
double C7H2(double y, double a_u, double a_d, double L) {
    return charged_higgs_three_loop::assemble(
        std::array{charged_higgs_parts::kC7H2_P1, charged_higgs_parts::kC7H2_P2, charged_higgs_parts::kC7H2_P3,
                   charged_higgs_parts::kC7H2_P4},
        charged_higgs_three_loop::kC7ldlu, charged_higgs_three_loop::kC7lulu, y, a_u, a_d, L);
}

// Follows the same argument order as C7H2, with Q1 and Q2 for a_u a_d and Q3 and Q4 for a_u^2.
double C8H2(double y, double a_u, double a_d, double L) {
    return charged_higgs_three_loop::assemble(
        std::array{charged_higgs_parts::kC8H2_Q1, charged_higgs_parts::kC8H2_Q2, charged_higgs_parts::kC8H2_Q3,
                   charged_higgs_parts::kC8H2_Q4},
        charged_higgs_three_loop::kC8ldlu, charged_higgs_three_loop::kC8lulu, y, a_u, a_d, L);
}
