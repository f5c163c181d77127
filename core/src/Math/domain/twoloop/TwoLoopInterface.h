#pragma once

#include <complex>

// The two-loop functions F_1^(7), F_2^(7), F_1^(9) and F_2^(9) of b -> s l l as
// complex numbers, the latter two in the pole (PS) and the 1S mass scheme.
// All take (s, L, z, depth) as the part functions of TwoLoopFunctions.h do and
// share one signature, so callers can tabulate them through one pointer type.
// Pure and reentrant. Where the parts are served by the grid of the full
// functions (s >= 0.4), a z outside it throws std::domain_error as they do.
namespace BV {

std::complex<double> f_17(double s, double L, double z, unsigned long depth);
// At s = 0 (|s| <= 10 * 2^-1074) a closed polynomial in z; elsewhere the parts.
std::complex<double> f_27(double s, double L, double z, unsigned long depth);
std::complex<double> f_19_PS(double s, double L, double z, unsigned long depth);
std::complex<double> f_19_1S(double s, double L, double z, unsigned long depth);
std::complex<double> f_29_PS(double s, double L, double z, unsigned long depth);
std::complex<double> f_29_1S(double s, double L, double z, unsigned long depth);

}  // namespace BV
