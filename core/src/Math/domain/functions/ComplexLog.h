#pragma once

#include <cfloat>
#include <cmath>
#include <complex>

// ln|w| where |w|^2 overflows or underflows, or w is not finite.
double principal_log_modulus_scaled(double a, double b);

// The real part of principal_log(w) below, ln|w|, alone: for a caller that
// has the angle already.
inline double principal_log_modulus(std::complex<double> w) {
    const double a = w.real(), b = w.imag();
    const double norm = a * a + b * b;
    return (norm >= DBL_MIN && norm <= DBL_MAX) ? 0.5 * std::log(norm) : principal_log_modulus_scaled(a, b);
}

// ln w on the principal branch, imaginary part in [-pi, pi] taken from
// atan2 with the sign of a zero imaginary part kept, and the special values
// of std::log (ln 0 = -inf, an infinite part gives +inf, NaN otherwise
// propagates). The real part ln|w| is within a unit or two in the last place
// or about 1e-16, whichever is larger: unlike the platform's complex
// logarithm it spends nothing on the relative accuracy of a tiny ln|w| for
// |w| next to 1, which costs that one an exact sum of sorted partial
// products there.
inline std::complex<double> principal_log(std::complex<double> w) {
    return {principal_log_modulus(w), std::atan2(w.imag(), w.real())};
}
