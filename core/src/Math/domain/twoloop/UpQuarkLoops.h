#pragma once

#include <complex>

// Two-loop matrix elements of the current-current operators for a loop of
// massless up quarks, built from the closed forms of A, B and C at every s (no
// series windows). Pure functions: no state, no checks, no logs. All three are
// NaN at s = 1, and the closed forms lose digits as s approaches 1.
namespace BV {

// F_2^(7)(u) = -6 A(s, L); s within ten subnormal units of zero takes the s = 0 value.
std::complex<double> f_27_u(double s, double L);

// F_1^(9)(u) = B(s, L) + 4 C(s, L); NaN at s = 0.
std::complex<double> f_19_u(double s, double L);

// F_2^(9)(u) = -6 B(s, L) + 3 C(s, L); NaN at s = 0.
std::complex<double> f_29_u(double s, double L);

}  // namespace BV
