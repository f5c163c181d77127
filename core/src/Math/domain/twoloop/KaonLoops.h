#pragma once

#include <complex>

// Loop functions of K -> l l. Pure functions: no state, no checks, no logs.
// A real argument enters as x + 0i, so for x < 0 and x > 4 the signed zeros
// put every square root and arcsine on the upper side of its cut.
namespace KP {

// F(x) = 1 - (4/x) asin^2(sqrt(x)/2); exactly 0 for x within ten subnormal
// units of zero.
std::complex<double> F(double x);

// G(x) = sqrt(4/x - 1) asin(sqrt(x)/2); exactly 1 for x within ten subnormal
// units of zero.
std::complex<double> G(double x);

// H(a, b) = [a F(a/b^2) - F(1/b^2) - 2a (G(a/b^2) - G(1/b^2))] / (2 (1 - a)^2);
// divides by zero at a = 1.
std::complex<double> H(double a, double b);

}  // namespace KP
