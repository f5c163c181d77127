#include "Math/domain/linalg/scalar.h"

#include <cmath>

#include "Common/Logger.h"

namespace {

// Complex multiplication of C's Annex G: recovers the infinite results that
// the textbook formula turns into NaN (an infinite factor times a non-zero
// one stays infinite).
std::complex<double> annex_g_multiply(double a, double b, double c, double d) {
    const double ac = a * c;
    const double bd = b * d;
    const double ad = a * d;
    const double bc = b * c;
    double x = ac - bd;
    double y = ad + bc;
    if (std::isnan(x) && std::isnan(y)) {
        bool recalc = false;
        if (std::isinf(a) || std::isinf(b)) {
            a = std::copysign(std::isinf(a) ? 1.0 : 0.0, a);
            b = std::copysign(std::isinf(b) ? 1.0 : 0.0, b);
            if (std::isnan(c)) c = std::copysign(0.0, c);
            if (std::isnan(d)) d = std::copysign(0.0, d);
            recalc = true;
        }
        if (std::isinf(c) || std::isinf(d)) {
            c = std::copysign(std::isinf(c) ? 1.0 : 0.0, c);
            d = std::copysign(std::isinf(d) ? 1.0 : 0.0, d);
            if (std::isnan(a)) a = std::copysign(0.0, a);
            if (std::isnan(b)) b = std::copysign(0.0, b);
            recalc = true;
        }
        if (!recalc && (std::isinf(ac) || std::isinf(bd) || std::isinf(ad) || std::isinf(bc))) {
            if (std::isnan(a)) a = std::copysign(0.0, a);
            if (std::isnan(b)) b = std::copysign(0.0, b);
            if (std::isnan(c)) c = std::copysign(0.0, c);
            if (std::isnan(d)) d = std::copysign(0.0, d);
            recalc = true;
        }
        if (recalc) {
            x = INFINITY * (a * c - b * d);
            y = INFINITY * (a * d + b * c);
        }
    }
    return {x, y};
}

std::complex<double> multiply(const std::complex<double>& z, const std::complex<double>& w) {
    const double a = z.real(), b = z.imag(), c = w.real(), d = w.imag();
    const double x = a * c - b * d;
    const double y = a * d + b * c;
    if (std::isnan(x) || std::isnan(y)) return annex_g_multiply(a, b, c, d);
    return {x, y};
}

// Complex division of C's Annex G, scaled by the divisor's binary exponent so
// that large finite operands do not overflow; x / 0 gives infinite parts.
std::complex<double> divide(const std::complex<double>& z, const std::complex<double>& w) {
    double a = z.real(), b = z.imag(), c = w.real(), d = w.imag();
    int ilogbw = 0;
    const double logbw = std::logb(std::fmax(std::fabs(c), std::fabs(d)));
    if (std::isfinite(logbw)) {
        ilogbw = static_cast<int>(logbw);
        c = std::scalbn(c, -ilogbw);
        d = std::scalbn(d, -ilogbw);
    }
    const double denom = c * c + d * d;
    double x = std::scalbn((a * c + b * d) / denom, -ilogbw);
    double y = std::scalbn((b * c - a * d) / denom, -ilogbw);
    if (std::isnan(x) && std::isnan(y)) {
        if (denom == 0.0 && (!std::isnan(a) || !std::isnan(b))) {
            x = std::copysign(INFINITY, c) * a;
            y = std::copysign(INFINITY, c) * b;
        } else if ((std::isinf(a) || std::isinf(b)) && std::isfinite(c) && std::isfinite(d)) {
            a = std::copysign(std::isinf(a) ? 1.0 : 0.0, a);
            b = std::copysign(std::isinf(b) ? 1.0 : 0.0, b);
            x = INFINITY * (a * c + b * d);
            y = INFINITY * (b * c - a * d);
        } else if (std::isinf(logbw) && std::isfinite(a) && std::isfinite(b)) {
            c = std::copysign(std::isinf(c) ? 1.0 : 0.0, c);
            d = std::copysign(std::isinf(d) ? 1.0 : 0.0, d);
            x = 0.0 * (a * c + b * d);
            y = 0.0 * (b * c - a * d);
        }
    }
    return {x, y};
}

std::complex<double> promote(double d) { return {d, 0.0}; }

}  // namespace

scalar_t& scalar_t::operator/=(double d) {
    *this = divide(*this, promote(d));
    return *this;
}

scalar_t scalar_t::operator-() const { return std::complex<double>(-real(), -imag()); }

scalar_t::operator double() const {
    const double r = std::complex<double>::real();
    const double i = std::complex<double>::imag();
    // Relative to the real part; a NaN quotient (0/0 or a NaN part) is silent.
    if (std::fabs(i / r) > 1e-10) {
        Logger::getInstance()->log(Logger::WARN, __FILE__, __LINE__, "operator double", "",
                                   "Casting complex values to double discards imaginary part: (", r, ",", i, ")");
    }
    return r;
}

double real(const scalar_t& z) { return z.std::complex<double>::real(); }
double imag(const scalar_t& z) { return z.std::complex<double>::imag(); }

scalar_t operator+(scalar_t lhs, const scalar_t& rhs) {
    return std::complex<double>(lhs.real() + rhs.real(), lhs.imag() + rhs.imag());
}
scalar_t operator+(double lhs, const scalar_t& rhs) { return scalar_t(promote(lhs)) + rhs; }
scalar_t operator+(const scalar_t& lhs, double rhs) { return lhs + scalar_t(promote(rhs)); }

scalar_t operator-(scalar_t lhs, const scalar_t& rhs) {
    return std::complex<double>(lhs.real() - rhs.real(), lhs.imag() - rhs.imag());
}
scalar_t operator-(double lhs, const scalar_t& rhs) { return scalar_t(promote(lhs)) - rhs; }
scalar_t operator-(const scalar_t& lhs, double rhs) { return lhs - scalar_t(promote(rhs)); }

scalar_t operator*(scalar_t lhs, const scalar_t& rhs) { return multiply(lhs, rhs); }
scalar_t operator*(double lhs, const scalar_t& rhs) { return multiply(promote(lhs), rhs); }
scalar_t operator*(const scalar_t& lhs, double rhs) { return multiply(lhs, promote(rhs)); }

scalar_t operator/(scalar_t lhs, const scalar_t& rhs) { return divide(lhs, rhs); }
scalar_t operator/(double lhs, const scalar_t& rhs) { return divide(promote(lhs), rhs); }
scalar_t operator/(const scalar_t& lhs, double rhs) { return divide(lhs, promote(rhs)); }

scalar_t pow(const scalar_t& z, const scalar_t& w) {
    return std::pow(static_cast<const std::complex<double>&>(z), static_cast<const std::complex<double>&>(w));
}

scalar_t pow(const scalar_t& z, double y) {
    if (z.imag() == 0.0 && z.real() > 0.0) return std::complex<double>(std::pow(z.real(), y), 0.0);
    const double rho = std::exp(y * std::log(std::abs(static_cast<const std::complex<double>&>(z))));
    const double theta = y * std::arg(static_cast<const std::complex<double>&>(z));
    return std::complex<double>(rho * std::cos(theta), rho * std::sin(theta));
}
