#pragma once

#include <cmath>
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

    scalar_t operator-() const { return std::complex<double>(-real(), -imag()); }

    // The real part. Warns when the dropped imaginary part is not negligible
    // relative to the real part (|imag / real| > 1e-10).
    operator double() const;
};

// The arithmetic below is inline: the physics sums call it in their
// innermost loops, where a call per operation costs more than the
// operation. Only the rare paths (NaN parts, the warning) stay out of line.
namespace scalar_arithmetic {

// The product of C's Annex G where the textbook formula gave a NaN part.
std::complex<double> annex_g_multiply(double a, double b, double c, double d);
// Logs the warning of a cast that drops a non-negligible imaginary part.
void warn_dropped_imaginary(double re, double im);

inline std::complex<double> multiply(double a, double b, double c, double d) {
    const double x = a * c - b * d;
    const double y = a * d + b * c;
    if (std::isnan(x) || std::isnan(y)) [[unlikely]]
        return annex_g_multiply(a, b, c, d);
    return {x, y};
}

}  // namespace scalar_arithmetic

inline scalar_t::operator double() const {
    const double r = std::complex<double>::real();
    const double i = std::complex<double>::imag();
    // Relative to the real part; a NaN quotient (0/0 or a NaN part) is silent.
    if (std::fabs(i / r) > 1e-10) [[unlikely]]
        scalar_arithmetic::warn_dropped_imaginary(r, i);
    return r;
}

inline double real(const scalar_t& z) { return z.std::complex<double>::real(); }
inline double imag(const scalar_t& z) { return z.std::complex<double>::imag(); }

// Mixed operands are promoted to d + 0i before the complex operation, so
// products and quotients follow the complex rules also for zeros and
// infinities (C Annex G semantics); the promoted 0i takes part in every
// sum and product, so signed zeros come out as the complex operation gives.
inline scalar_t operator+(scalar_t lhs, const scalar_t& rhs) {
    return std::complex<double>(lhs.real() + rhs.real(), lhs.imag() + rhs.imag());
}
inline scalar_t operator+(double lhs, const scalar_t& rhs) {
    return std::complex<double>(lhs + rhs.real(), 0.0 + rhs.imag());
}
inline scalar_t operator+(const scalar_t& lhs, double rhs) {
    return std::complex<double>(lhs.real() + rhs, lhs.imag() + 0.0);
}
inline scalar_t operator-(scalar_t lhs, const scalar_t& rhs) {
    return std::complex<double>(lhs.real() - rhs.real(), lhs.imag() - rhs.imag());
}
inline scalar_t operator-(double lhs, const scalar_t& rhs) {
    return std::complex<double>(lhs - rhs.real(), 0.0 - rhs.imag());
}
inline scalar_t operator-(const scalar_t& lhs, double rhs) {
    return std::complex<double>(lhs.real() - rhs, lhs.imag() - 0.0);
}
inline scalar_t operator*(scalar_t lhs, const scalar_t& rhs) {
    return scalar_arithmetic::multiply(lhs.real(), lhs.imag(), rhs.real(), rhs.imag());
}
inline scalar_t operator*(double lhs, const scalar_t& rhs) {
    return scalar_arithmetic::multiply(lhs, 0.0, rhs.real(), rhs.imag());
}
inline scalar_t operator*(const scalar_t& lhs, double rhs) {
    return scalar_arithmetic::multiply(lhs.real(), lhs.imag(), rhs, 0.0);
}
scalar_t operator/(scalar_t lhs, const scalar_t& rhs);
scalar_t operator/(double lhs, const scalar_t& rhs);
scalar_t operator/(const scalar_t& lhs, double rhs);

// Complex power exp(w log z) with the principal logarithm.
scalar_t pow(const scalar_t& z, const scalar_t& w);
// Real exponent: exact real power on the positive real axis, polar form
// through the principal logarithm elsewhere.
scalar_t pow(const scalar_t& z, double y);
