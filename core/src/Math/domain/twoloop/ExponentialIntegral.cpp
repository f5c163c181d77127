#include "Math/domain/twoloop/ExponentialIntegral.h"
#include "Math/domain/twoloop/TwoLoopSeries.h"

#include <cmath>
#include <limits>

namespace exponential_integral_detail {

// Euler's constant as this function has always used it (one unit in the last
// place above the digamma function's own constant, which is kept apart).
constexpr double kEulerGamma = 0.5772156649015329;
constexpr double kTolerance = 1e-10;
constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();
// Convergence takes at most a few hundred steps for every argument the
// methods accept; a sum still moving after this many steps is abandoned.
constexpr int kMaxSteps = 100000;

// Ei(n) for n = 7 ... 50, each the exact value rounded to the nearest double
// (evaluated with mpmath at 50 significant digits by
// tools/tables/ei_at_integers.py; tools/tables/run.sh checks the table).
constexpr double kEiAtIntegers[44] = {
    191.5047433355014,     440.3798995348383,     1037.8782907170896,     2492.2289762418777,
    6071.406374098611,     14959.532666397528,    37197.688490689034,     93192.51363396537,
    234955.8524907683,     595560.998670837,      1516637.8940425168,     3877904.3305974435,
    9950907.251046846,     25615652.664056588,    66127186.35548492,      171144671.30036366,
    443966369.83027124,    1154115391.8491828,    3005950906.5255485,     7842940991.898187,
    20496497119.880814,    53645118592.3147,      140599195758.4069,      368973209407.2742,
    969455575968.3939,     2550043566357.787,     6714640184076.498,      17698037244116.27,
    46690550144661.59,     123285207991209.77,    325798899867226.4,      861638819996578.6,
    2280446200301902.5,    6039718263611242.0,    1.6006649143245042e+16, 4.2447960921368504e+16,
    1.1263482901669667e+17, 2.9904447186323366e+17, 7.943916035704454e+17, 2.1113423886478241e+18,
    5.614329680810343e+18, 1.4936302131129932e+19, 3.975442747903745e+19,  1.058563689713169e+20,
};

}  // namespace exponential_integral_detail

double Ei1(double x) {
    using namespace exponential_integral_detail;
    const double a1 = std::exp(x);
    // e^x not finite (NaN or +inf argument, overflow): no convergent is a number.
    if (!std::isfinite(a1)) return kUndefined;
    // e^x underflowed to zero (x below about -745.13, -infinity included): the
    // first convergent, -0/(1 - x), is already the answer.
    if (a1 == 0.0) return -0.0;
    // Convergents A_k/B_k of E1(-x) = -Ei(x); the value is -A_k/B_k.
    double a_prev = 1.0, a_cur = 0.0, b_prev = 0.0, b_cur = 1.0;
    {
        const double b1 = 1.0 - x;
        const double a_next = b1 * a_cur + a1 * a_prev;
        const double b_next = b1 * b_cur + a1 * b_prev;
        a_prev = a_cur, b_prev = b_cur, a_cur = a_next, b_cur = b_next;
    }
    for (int k = 2; k <= kMaxSteps; ++k) {
        if (std::fabs(b_cur) > 1.0) {
            a_cur /= b_cur;
            a_prev /= b_cur;
            b_prev /= b_cur;
            b_cur = 1.0;
        }
        const double bk = 2.0 * k - 1.0 - x;
        const double ak = -static_cast<double>(k - 1) * static_cast<double>(k - 1);
        const double a_next = bk * a_cur + ak * a_prev;
        const double b_next = bk * b_cur + ak * b_prev;
        const bool converged = std::fabs(b_cur * a_next - a_cur * b_next) <= kTolerance * std::fabs(a_cur * b_next);
        a_prev = a_cur, b_prev = b_cur, a_cur = a_next, b_cur = b_next;
        if (converged) return -a_cur / b_cur;
        if (!std::isfinite(a_cur) || !std::isfinite(b_cur)) return kUndefined;
    }
    return kUndefined;
}

double Ei2(double x) {
    using namespace exponential_integral_detail;
    if (std::isnan(x) || std::isinf(x)) return kUndefined;
    double sum = -x;  // H_1 (-x)^1 / 1!
    if (std::fabs(x) > 0.0) {
        double power_over_factorial = -x;  // (-x)^k / k!
        double harmonic = 1.0;             // H_k
        for (int k = 2;; ++k) {
            if (k > kMaxSteps) return kUndefined;
            power_over_factorial *= -x / k;
            harmonic += 1.0 / k;
            const double next = sum + harmonic * power_over_factorial;
            // An overflowing series never meets the stopping test.
            if (!std::isfinite(next)) return kUndefined;
            const bool converged = std::fabs(next - sum) <= kTolerance * std::fabs(sum);
            sum = next;
            if (converged) break;
        }
    }
    return (std::log(std::fabs(x)) + kEulerGamma) - std::exp(x) * sum;
}

double Ei3(double x) {
    using namespace exponential_integral_detail;
    // The table holds n = 7 ... 50: nearest integers of 6.5 <= x < 50.5 only.
    if (!(x >= 6.5 && x < 50.5)) return kUndefined;
    const int n = static_cast<int>(std::floor(x + 0.5));
    const double h = x - n;
    const double exp_h = std::exp(h);
    double term = (exp_h - 1.0) / n;  // t_0
    double sum = term;
    double factorial = 1.0, minus_h_power = 1.0, inverse_factorial = 1.0, taylor = 1.0, n_power = n;
    for (int k = 1; k <= kMaxSteps; ++k) {
        factorial *= k;
        minus_h_power *= -h;
        inverse_factorial /= k;
        taylor += minus_h_power * inverse_factorial;  // T_k, the Taylor sum of e^(-h)
        n_power *= n;                                 // n^(k+1)
        term = factorial * (exp_h * taylor - 1.0) / n_power;
        sum += term;
        if (std::fabs(term) <= kTolerance * std::fabs(sum)) break;
    }
    return std::exp(static_cast<double>(n)) * sum + kEiAtIntegers[n - 7];
}

double Ei(double x) {
    if (x < -5.0) return Ei1(x);
    if (x < 6.8) return Ei2(x);
    if (x < 50.0) return Ei3(x);
    return Ei1(x);  // also a NaN argument, which Ei1 returns as NaN
}
