#pragma once

#include <exception>
#include <functional>
#include <limits>

#include "Math/domain/linalg/GslCallback.h"
#include "Math/domain/linalg/scalar.h"

// Adaptive 21-point Gauss–Kronrod quadrature of f from a to b to the relative
// precision prec (b < a gives the negated integral). Safe to call from several
// threads at once (each thread integrates in workspaces of its own). An
// exception thrown by f leaves this call unchanged once GSL has returned.
double integrate(std::function<double(double)> f, double a, double b, double prec);

// The same for a complex integrand, imaginary part first, then real part.
scalar_t c_integrate(std::function<scalar_t(double)> f, double a, double b, double prec);

// integrate() of a function GSL calls as it is, f(x, params), with no
// std::function between the rule and the integrand. f must not throw: it
// keeps what it caught in `error` (and returns NaN), which is rethrown once
// GSL has returned.
double integrate(double (*f)(double, void*), void* params, const std::exception_ptr& error, double a, double b,
                 double prec);

namespace quadrature_detail {
template <class Integrand, bool imaginary>
double part_of(double x, void* params) {
    auto* callback = static_cast<GslCallback<Integrand>*>(params);
    if (callback->failed()) return std::numeric_limits<double>::quiet_NaN();
    try {
        const scalar_t value = (*callback->function)(x);
        return imaginary ? value.imag() : value.real();
    } catch (...) {
        callback->error = std::current_exception();
        return std::numeric_limits<double>::quiet_NaN();
    }
}
}  // namespace quadrature_detail

// c_integrate(f, a, b, prec) for an integrand called where it is, neither
// copied nor wrapped: the same rule, points, results and errors. The
// imaginary part is integrated over `imaginary_pass`, the real part then
// over `real_pass`: two functions with the same values, of which the second
// may read back what the first computed.
template <class First, class Second>
scalar_t c_integrate_in_place(const First& imaginary_pass, const Second& real_pass, double a, double b, double prec) {
    GslCallback<First> imaginary{&imaginary_pass, {}};
    const double im = integrate(&quadrature_detail::part_of<First, true>, &imaginary, imaginary.error, a, b, prec);
    GslCallback<Second> real{&real_pass, {}};
    const double re = integrate(&quadrature_detail::part_of<Second, false>, &real, real.error, a, b, prec);
    return scalar_t(re, im);
}

template <class Integrand>
scalar_t c_integrate_in_place(const Integrand& f, double a, double b, double prec) {
    return c_integrate_in_place(f, f, a, b, prec);
}

// Scans n sub-intervals of [a, b] from the left for the first exact zero or
// sign change of f; false (lo and hi untouched) when none is found or f is not
// finite on the grid.
bool find_bracket(const std::function<double(double)>& f, double a, double b, double& lo, double& hi, int n);

// Brent's method: a zero of f inside the bracket [a, b].
double brent_root(const std::function<double(double)>& f, double a, double b, double xtol, double ftol,
                  int max_iter);
