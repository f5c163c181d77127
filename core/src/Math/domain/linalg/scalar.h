#pragma once

#include <complex>

// The number type of the physics: a double-precision complex number that
// mixes freely with real numbers. It adds no data to std::complex<double>,
// so it keeps its layout and costs exactly two doubles.
class scalar_t : public std::complex<double> {
public:
    scalar_t() = default;
    // Not explicit: results of the standard complex functions come back as
    // scalar_t wherever one is expected, and a real x becomes x + 0i.
    scalar_t(std::complex<double> value) : std::complex<double>(value) {}
    // So that `scalar_t c = 0.5;` and `c = 2.0;` read as in a formula.
    scalar_t(double re, double im = 0.0) : std::complex<double>(re, im) {}
    scalar_t(const scalar_t&) = default;
    scalar_t& operator=(const scalar_t&) = default;

    using std::complex<double>::operator/=;
    // Divides by d + 0i with the full complex rules, like the free quotient.
    scalar_t& operator/=(double d);

    scalar_t operator-() const;

    // The real part. Warns when the dropped imaginary part is not negligible
    // relative to the real part (|imag / real| > 1e-10).
    operator double() const;
};

double real(const scalar_t& z);
double imag(const scalar_t& z);

// Mixed operands are promoted to d + 0i before the complex operation, so
// products and quotients follow the complex rules also for zeros and
// infinities (C Annex G semantics).
scalar_t operator+(scalar_t lhs, const scalar_t& rhs);
scalar_t operator+(double lhs, const scalar_t& rhs);
scalar_t operator+(const scalar_t& lhs, double rhs);
scalar_t operator-(scalar_t lhs, const scalar_t& rhs);
scalar_t operator-(double lhs, const scalar_t& rhs);
scalar_t operator-(const scalar_t& lhs, double rhs);
scalar_t operator*(scalar_t lhs, const scalar_t& rhs);
scalar_t operator*(double lhs, const scalar_t& rhs);
scalar_t operator*(const scalar_t& lhs, double rhs);
scalar_t operator/(scalar_t lhs, const scalar_t& rhs);
scalar_t operator/(double lhs, const scalar_t& rhs);
scalar_t operator/(const scalar_t& lhs, double rhs);

// Complex power exp(w log z) with the principal logarithm.
scalar_t pow(const scalar_t& z, const scalar_t& w);
// Real exponent: exact real power on the positive real axis, polar form
// through the principal logarithm elsewhere.
scalar_t pow(const scalar_t& z, double y);
