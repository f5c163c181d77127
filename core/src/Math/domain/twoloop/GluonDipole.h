#pragma once

#include <complex>

// Two-loop matrix elements of the chromomagnetic dipole operator O8 in
// b -> s l l. Pure functions: no state, no checks, no logs.
namespace BV {

// F_8^(7)(s, L), s = q^2/m_b^2, L = ln(mu/m_b). Linear form for |1 - s| < 0.005,
// the s -> 0 limit for s within ten subnormal units of zero. The imaginary part
// is -8 pi/9 for every argument.
std::complex<double> f_87(double s, double L);

// F_8^(9)(s). Linear form for |1 - s| < 0.005. Imaginary part exactly 0; the
// real part is NaN for s <= 0 and s > 4.
std::complex<double> f_89(double s);

}  // namespace BV
