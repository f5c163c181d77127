#pragma once

#include <cmath>
#include <cstddef>
#include <span>

#include "Math/domain/twoloop/StrictFloatingPoint.h"

// Building blocks shared by the expansions of the two-loop functions F17, F19,
// F27 and F29: the depth rule, the low-range double series and the Taylor
// polynomials of the scale terms. Everything here is pure and allocation-free.
namespace twoloop {

// Thresholds between the three ranges of s (low below the first, high from
// the second on). 0.900001, not 0.9: the published forms switch there.
inline constexpr double kLowMax = 0.4;
inline constexpr double kMiddleMax = 0.900001;

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kPi2 = 9.869604401089358;
inline constexpr double kZeta3 = 1.2020569031595942;

// Number of depth steps summed in the middle and high ranges: depth 0 acts as
// 1 and every depth above 20 as 20.
inline unsigned effective_depth(unsigned long depth) {
    if (depth <= 1) return 1;
    return depth >= 20 ? 20u : static_cast<unsigned>(depth);
}

// One term c * s^s_pow * (ln s)^ln_s_pow * z^(z_half_pow/2) * (ln z)^ln_z_pow of a
// low-range double series.
struct LowTerm {
    double c;
    int s_pow;       // 0 ... 3
    int ln_s_pow;    // 0 ... 1
    int z_half_pow;  // -6 ... 6
    int ln_z_pow;    // 0 ... 4
};

// Sum of the terms, in their order, with ln s and ln z supplied by the caller.
double sum_low_terms(std::span<const LowTerm> terms, double s, double z, double ln_s, double ln_z);

// Polynomial with coefficients c[0] + c[1] x + ... (Horner).
inline double polynomial(std::span<const double> c, double x) {
    double r = 0.0;
    for (std::size_t i = c.size(); i-- > 0;) r = r * x + c[i];
    return r;
}

// The same polynomial by compensated Horner (error-free products and sums):
// as accurate as Horner in twice the precision, for the long polynomials with
// large alternating coefficients whose value is far smaller than their terms.
double polynomial_compensated(std::span<const double> c, double x);

// Binomial coefficient C(n, k) as a double (small arguments only).
constexpr double binomial(int n, int k) {
    if (k < 0 || k > n) return 0.0;
    double r = 1.0;
    for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
    return r;
}

// Taylor coefficients about u = 0, through u^4, of (1 - u)^(-n) and of
// (1 - u)^(-n) ln(1 - u), n = 0 ... 10: (1 - u)^(-n) = sum_k C(n + k - 1, k) u^k
// and ln(1 - u) = -sum_i u^i / i.
struct InversePowerTaylor {
    double plain[11][5];
    double log[11][5];
};

constexpr InversePowerTaylor make_inverse_power_taylor() {
    InversePowerTaylor t{};
    for (int n = 0; n <= 10; ++n)
        for (int k = 0; k < 5; ++k) {
            t.plain[n][k] = binomial(n + k - 1, k) + (n == 0 && k == 0 ? 1.0 : 0.0);
            double log_part = 0.0;
            for (int i = 1; i <= k; ++i) log_part -= (n == 0 ? (k == i ? 1.0 : 0.0) : binomial(n + k - i - 1, k - i)) / i;
            t.log[n][k] = log_part;
        }
    return t;
}

inline constexpr InversePowerTaylor kInversePowerTaylor = make_inverse_power_taylor();

// Coefficient of u^k in the Taylor series about u = 0 of
// (1 - u)^(-n) * (q + p * ln(1 - u)): the high-range form of a scale term
// q / s^n + p * ln(s) / s^n with s = 1 - u.
inline double inverse_power_log_taylor(int n, double q, double p, int k) {
    return q * kInversePowerTaylor.plain[n][k] + p * kInversePowerTaylor.log[n][k];
}

}  // namespace twoloop
