/*
 * Evaluates closed forms that divide by differences of their arguments or by powers of 1 - x,
 * together with a few plain helpers. D0 and D2p share four_point_sum, which separates its own copy
 * of the arguments before summing; the one-variable functions ask at_one first and return a stored
 * limit; h4 combines both approaches. No state is kept, so the calls may come in any order.
 */
#include <array>
#include <cmath>
#include <cstddef>

#include "Math/domain/functions/LoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/DegenerateArguments.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"

namespace sm_auxiliary {

// sum_i x_i^power ln x_i / prod_{j != i} (x_j - x_i), after the four-point rule.
double four_point_sum(std::array<double, 4> x, int power) {
    degenerate_arguments::four_point(x[0], x[1], x[2], x[3]);
    double sum = 0.0;
    for (std::size_t i = 0; i < 4; ++i) {
        double denominator = 1.0;
        for (std::size_t j = 0; j < 4; ++j)
            if (j != i) denominator *= x[j] - x[i];
        // An argument of exactly 0 makes this 0 * -infinity, so the whole sum is NaN although x ln
        // x tends to 0.
        sum += std::pow(x[i], power) * std::log(x[i]) / denominator;
    }
    return sum;
}

bool at_one(double x) { return std::fabs(x - 1.0) < 1e-5; }

}  // namespace sm_auxiliary

double D0(double x1, double x2, double x3, double x4) { return sm_auxiliary::four_point_sum({x1, x2, x3, x4}, 1); }

double D2p(double x1, double x2, double x3, double x4) {
    return 0.25 * sm_auxiliary::four_point_sum({x1, x2, x3, x4}, 2);
}

void getDelta(scalar_t (*Delta)[6], scalar_t (*R)[6], double* m, double M, scalar_t (*LL)[3],
              scalar_t (*LR)[3], scalar_t (*RL)[3], scalar_t (*RR)[3]) {
    // N = R diag(m^2) R^+, complete before Delta is written (Delta may alias R).
    scalar_t N[6][6];
    for (std::size_t i = 0; i < 6; ++i) {
        for (std::size_t j = 0; j < 6; ++j) {
            scalar_t sum(0.0, 0.0);
            for (std::size_t k = 0; k < 6; ++k)
                for (std::size_t l = 0; l < 6; ++l) {
                    const double d_kl = k == l ? m[k] * m[k] : 0.0;
                    sum += R[i][k] * d_kl * scalar_t(std::conj(R[j][l]));
                }
            N[i][j] = sum;
        }
    }
    const double M2 = M * M;
    // Only the diagonal loses M^2: if R is unitary and every m[k] equals M, Delta vanishes up to
    // rounding. M = 0 divides by zero.
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t j = 0; j < 6; ++j) Delta[i][j] = (N[i][j] - (i == j ? M2 : 0.0)) / M2;
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
            LL[i][j] = Delta[i][j];
            LR[i][j] = Delta[i][j + 3];
            RL[i][j] = Delta[i + 3][j];
            RR[i][j] = Delta[i + 3][j + 3];
        }
}

double h1(double x) {
    // At 1 - x = 1e-5 the two terms below are about 2.7e10 with opposite signs and must cancel
    // down to 4/9, so the limit replaces them there.
    if (sm_auxiliary::at_one(x)) return 4.0 / 9.0;
    const double u = 1.0 - x;
    return 4.0 * (1.0 + x) / (3.0 * u * u) + 8.0 * x * std::log(x) / (3.0 * u * u * u);
}

double h3(double x) {
    if (sm_auxiliary::at_one(x)) return -0.25;
    const double u = 1.0 - x;
    return -1.0 / (2.0 * u) - x * std::log(x) / (2.0 * u * u);
}

// Algebraically f = -2 h3, and the limits 1/2 and -1/4 agree with that; a change to one formula
// concerns the other.
double f(double x) {
    if (sm_auxiliary::at_one(x)) return 0.5;
    const double u = 1.0 - x;
    return 1.0 / u + x * std::log(x) / (u * u);
}

double h4(double x, double y) {
    // Ends like the rules of DegenerateArguments.h: on a move that rounding
    // undoes (subnormal arguments) or after their pass limit.
    for (int pass = 0; pass < degenerate_arguments::kMaxPasses; ++pass) {
        if (sm_auxiliary::at_one(x) && sm_auxiliary::at_one(y)) return 1.0 / 6.0;
        if (sm_auxiliary::at_one(x)) {
            x = 0.9999;
        } else if (sm_auxiliary::at_one(y)) {
            y = 0.9999;
        }
        // The negated less-than also leaves the loop when the quotient is NaN, and move runs only
        // for a close pair.
        if (!(std::fabs(1.0 - x / y) < 1e-5) || !degenerate_arguments::move(x, 0.9998 * y)) break;
    }
    return -1.0 / ((1.0 - x) * (1.0 - y)) + x * std::log(x) / ((1.0 - x) * (1.0 - x) * (y - x)) +
           y * std::log(y) / ((1.0 - y) * (1.0 - y) * (x - y));
}

double psi(int n) {
    constexpr double gamma = 0.5772156649015328;
    double sum = 0.0;
    // The sum stops at n - 1: psi(3) = -gamma + 1 + 1/2, about 0.92278.
    for (int k = 1; k < n; ++k) sum += 1.0 / k;
    return -gamma + sum;
}

double B(double m1, double m2, double Q) {
    const double x = (m2 / m1) * (m2 / m1);
    const double r = m2 * m2 / (Q * Q);
    // Near x = 1, ln x/u^2 expands to -1/u - 1/2, cancelling the first two terms below and leaving
    // only the logarithm of r.
    if (std::fabs(x - 1.0) < 1e-5) return -std::log(r) / 2.0;
    const double u = 1.0 - x;
    return (1.0 / u + 0.5 + std::log(x) / (u * u) - std::log(r)) / 2.0;
}

// The arguments go on as they come; no shift off 1 or apart is made here.
double H2(double x, double y) { return D2(x, y); }
