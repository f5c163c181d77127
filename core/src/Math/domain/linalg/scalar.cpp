/*
 * Holds the complex arithmetic that has to give sensible results for infinite, zero and extreme
 * operands. Multiplication and division first use the plain formula and repair the result only if
 * both parts came out NaN. The division operators all go through one routine, a real operand being
 * promoted to a complex one with imaginary part 0. Powers with a real exponent are computed in
 * polar form.
 */
#include "Math/domain/linalg/scalar.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "Common/Logger.h"

// Complex multiplication of C's Annex G: recovers the infinite results that
// the textbook formula turns into NaN (an infinite factor times a non-zero
// one stays infinite).
std::complex<double> scalar_arithmetic::annex_g_multiply(double a, double b, double c, double d) {
    const double ac = a * c;
    const double bd = b * d;
    const double ad = a * d;
    const double bc = b * c;
    double x = ac - bd;
    double y = ad + bc;
    // One NaN part beside an infinite one already counts as an infinite result and is kept. (inf +
    // NaN·i)·(1 + i) gives NaN twice; the repair turns the factor into 1 ± 0i and returns infinity
    // in both parts.
    if (std::isnan(x) && std::isnan(y)) {
        bool recalc = false;
        if (std::isinf(a) || std::isinf(b)) {
            // Infinite parts shrink to ±1 and the others to ±0, which keeps the direction of the
            // infinity while making the products below finite.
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
        // No operand is infinite here, so an infinite partial product means overflow, as in
        // 1e200·1e200, next to a NaN operand.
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

void scalar_arithmetic::warn_dropped_imaginary(double re, double im) {
    Logger::getInstance()->log(Logger::WARN, __FILE__, __LINE__, "operator double", "",
                               "Casting complex values to double discards imaginary part: (", re, ",", im, ")");
}

namespace {

// 2^n for -1022 <= n <= 1022: a normal number, exactly.
double power_of_two(int n) { return std::bit_cast<double>(static_cast<std::uint64_t>(n + 1023) << 52); }

// Complex division of C's Annex G, scaled by the divisor's binary exponent so
// that large finite operands do not overflow; x / 0 gives infinite parts.
std::complex<double> divide(const std::complex<double>& z, const std::complex<double>& w) {
    double a = z.real(), b = z.imag(), c = w.real(), d = w.imag();
    int ilogbw = 0;
    double logbw = 0.0;
    double x = 0.0, y = 0.0, denom = 0.0;
    const double largest = std::fmax(std::fabs(c), std::fabs(d));
    // fabs has cleared the sign bit, so the shift leaves just the exponent field: 0 for zero and
    // subnormals, 2047 for infinity and NaN. The value 2046 also goes to the slower branch, since
    // it would need 2^-1023, which power_of_two cannot build.
    const int biased_exponent = static_cast<int>(std::bit_cast<std::uint64_t>(largest) >> 52);
    if (biased_exponent >= 1 && biased_exponent <= 2045) {
        // A normal divisor below 2^1023, the common case: its binary exponent
        // is read from the bits, and scaling by it is a product with an exact
        // normal power of two, rounded once as scalbn rounds it.
        ilogbw = biased_exponent - 1023;
        logbw = ilogbw;
        const double down = power_of_two(-ilogbw);
        c *= down;
        d *= down;
        // The larger of |c| and |d| is now in [1, 2), so denom lies in [1, 8) for numeric parts.
        // For 1 / (3 + 4i) the scale is 1/4, c = 0.75, d = 1 and denom = 1.5625, giving 0.12 -
        // 0.16i.
        denom = c * c + d * d;
        x = (a * c + b * d) / denom * down;
        y = (b * c - a * d) / denom * down;
    } else {
        // Handles zero, subnormal, huge, infinite and NaN divisors. For zero, infinity and NaN
        // logb is not finite, so ilogbw stays 0 and the scalbn calls below change nothing.
        logbw = std::logb(largest);
        if (std::isfinite(logbw)) {
            ilogbw = static_cast<int>(logbw);
            c = std::scalbn(c, -ilogbw);
            d = std::scalbn(d, -ilogbw);
        }
        denom = c * c + d * d;
        x = std::scalbn((a * c + b * d) / denom, -ilogbw);
        y = std::scalbn((b * c - a * d) / denom, -ilogbw);
    }
    if (std::isnan(x) && std::isnan(y)) {
        // Zero divisor: 1 / 0 gives inf·1 = inf and inf·0 = NaN, while 0 / 0 stays NaN in both
        // parts.
        if (denom == 0.0 && (!std::isnan(a) || !std::isnan(b))) {
            x = std::copysign(INFINITY, c) * a;
            y = std::copysign(INFINITY, c) * b;
        } else if ((std::isinf(a) || std::isinf(b)) && std::isfinite(c) && std::isfinite(d)) {
            // An infinite dividend over a finite divisor stays infinite, with its direction
            // reduced to ±1 and ±0 as in the multiplication.
            a = std::copysign(std::isinf(a) ? 1.0 : 0.0, a);
            b = std::copysign(std::isinf(b) ? 1.0 : 0.0, b);
            x = INFINITY * (a * c + b * d);
            y = INFINITY * (b * c - a * d);
        } else if (std::isinf(logbw) && std::isfinite(a) && std::isfinite(b)) {
            // A finite dividend over an infinite divisor gives signed zeros. logbw is also
            // infinite for a zero divisor, but the first case has already taken that one.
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

scalar_t operator/(scalar_t lhs, const scalar_t& rhs) { return divide(lhs, rhs); }
scalar_t operator/(double lhs, const scalar_t& rhs) { return divide(promote(lhs), rhs); }
scalar_t operator/(const scalar_t& lhs, double rhs) { return divide(lhs, promote(rhs)); }

scalar_t pow(const scalar_t& z, const scalar_t& w) {
    return std::pow(static_cast<const std::complex<double>&>(z), static_cast<const std::complex<double>&>(w));
}

scalar_t pow(const scalar_t& z, double y) {
    // A positive real base takes the real power, so the imaginary part is exactly 0 with no
    // trigonometric rounding.
    if (z.imag() == 0.0 && z.real() > 0.0) return std::complex<double>(std::pow(z.real(), y), 0.0);
    // Uses |z|^y and the angle y·arg(z). For z = -4 + 0i and y = 0.5, rho is 2 and theta π/2, so
    // the result is 2i up to rounding in the real part.
    const double rho = std::exp(y * std::log(std::abs(static_cast<const std::complex<double>&>(z))));
    const double theta = y * std::arg(static_cast<const std::complex<double>&>(z));
    return std::complex<double>(rho * std::cos(theta), rho * std::sin(theta));
}
