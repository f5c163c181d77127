#pragma once

#include <functional>

#include "Math/domain/linalg/scalar.h"

// Adaptive 21-point Gauss–Kronrod quadrature of f from a to b to the relative
// precision prec (b < a gives the negated integral). Safe to call from several
// threads at once. An exception thrown by f leaves this call unchanged after
// GSL's workspace has been freed.
double integrate(std::function<double(double)> f, double a, double b, double prec);

// The same for a complex integrand, imaginary part first, then real part.
scalar_t c_integrate(std::function<scalar_t(double)> f, double a, double b, double prec);

// Scans n sub-intervals of [a, b] from the left for the first exact zero or
// sign change of f; false (lo and hi untouched) when none is found or f is not
// finite on the grid.
bool find_bracket(const std::function<double(double)>& f, double a, double b, double& lo, double& hi, int n);

// Brent's method: a zero of f inside the bracket [a, b].
double brent_root(const std::function<double(double)>& f, double a, double b, double xtol, double ftol,
                  int max_iter);
