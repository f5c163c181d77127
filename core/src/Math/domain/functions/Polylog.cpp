#include "Math/domain/functions/Polylog.h"

#include <gsl/gsl_sf_clausen.h>
#include <gsl/gsl_sf_dilog.h>
#include <gsl/gsl_sf_result.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <numbers>

#include "Math/domain/linalg/GslErrorHandler.h"
#include "Math/domain/functions/ComplexLog.h"
#include "Math/domain/functions/Hpl.h"
#include "Math/domain/functions/PolylogChebyshevTable.h"

namespace {

constexpr double polylogZeta2 = 1.6449340668482264;
constexpr double twoZeta2 = 3.289868133696453;
constexpr double polylogZeta3 = 1.202056903159594;
constexpr double li3AtMinusOne = -0.9015426773696955;  // -3/4 zeta3

constexpr int kFactorial[5] = {1, 1, 2, 6, 24};
constexpr double kSign[5] = {1.0, -1.0, 1.0, -1.0, 1.0};

// Column of the Chebyshev table for the pair (n, p), 1-based; 0 when the pair
// is not tabulated.
int column(int n, int p) {
    if (n < 1 || p < 1 || n + p > 5) return 0;
    constexpr int kColumnStart[5] = {0, 0, 4, 7, 9};  // columns before those of n
    return kColumnStart[n] + p;
}

// S_{n,p}(1).
constexpr double kValueAtOne[11] = {0.0,
                                    1.6449340668482,   1.2020569031596, 1.0823232337111,
                                    1.0369277551434,   1.2020569031596, 0.27058080842778,
                                    0.096551159989444, 1.0823232337111, 0.096551159989444,
                                    1.0369277551434};

// Constant terms of the inversion x -> 1/x.
constexpr double kInversionConstant[11] = {0.0,
                                           1.6449340668482,  1.2020569031596,  1.0823232337111,
                                           1.0369277551434,  0.0,              -1.8940656589945,
                                           -3.0142321054407, 1.8940656589945,  3.0142321054407,
                                           0.0};

double valueAtOne(int n, int p) { return kValueAtOne[column(n, p)]; }
double inversionConstant(int n, int p) { return kInversionConstant[column(n, p)]; }

// Clenshaw sum of the Chebyshev series of column L at h; every kept term enters.
double chebyshevSum(int L, double h) {
    const int c = L - 1;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    for (int i = polylog_tables::kChebyshevLastIndex[c]; i >= 0; --i) {
        b0 = polylog_tables::kChebyshev[i][c] + 2.0 * h * b1 - b2;
        b2 = b1;
        b1 = b0;
    }
    return b0 - h * b2;
}

double chebyshevSum(int n, int p, double h) { return chebyshevSum(column(n, p), h); }

// Powers ln^l(a)/l! for l = 0..count, a complex.
void logPowers(scalar_t logarithm, int count, scalar_t* v) {
    v[0] = scalar_t(1.0, 0.0);
    v[1] = logarithm;
    for (int l = 2; l <= count; ++l) v[l] = v[1] * v[l - 1] / static_cast<double>(l);
}

// |x| > 1 mapped into the table's range by x -> 1/x.
scalar_t polylogInverted(int n, int p, double x) {
    const double y = 1.0 / x;
    const double h = (4.0 / 3.0) * y + 1.0 / 3.0;
    scalar_t v[6];
    logPowers(scalar_t(std::log(std::complex<double>(-x, 0.0))), n + p, v);
    scalar_t a(0.0, 0.0);
    for (int k = 0; k < p; ++k) {
        const int m = p - k;
        scalar_t inner(0.0, 0.0);
        for (int j = 0; j <= k; ++j) {
            const int n1 = n + k - j;
            const double ratio = static_cast<double>(kFactorial[n1 - 1] / kFactorial[k - j]);
            const double q = ratio * chebyshevSum(n1, m, h) * std::pow(y, m)
                             / (kFactorial[m] * kFactorial[n - 1]) / std::pow(m, n1);
            inner = inner + v[j] * q;
        }
        a = a + kSign[k] * inner;
    }
    scalar_t b(0.0, 0.0);
    for (int j = 0; j < n; ++j) b = b + v[j] * inversionConstant(n - j, p);
    return kSign[n] * a + kSign[p] * (b + v[n + p]);
}

// 1/2 < x <= 2 mapped by x -> 1 - x.
scalar_t polylogReflected(int n, int p, double x) {
    const double y = 1.0 - x;
    const double h = (4.0 / 3.0) * y + 1.0 / 3.0;
    scalar_t v[6];
    logPowers(scalar_t(std::log(std::complex<double>(y, 0.0))), p, v);
    double w[6];
    w[0] = 1.0;
    w[1] = std::log(x);
    for (int l = 2; l <= n; ++l) w[l] = w[1] * w[l - 1] / l;
    scalar_t total(0.0, 0.0);
    for (int k = 0; k < n; ++k) {
        const int m = n - k;
        scalar_t inner(0.0, 0.0);
        for (int j = 0; j < p; ++j) {
            const double term = chebyshevSum(p - j, m, h) * std::pow(y, m)
                                / (kFactorial[m] * std::pow(m, p - j));
            inner = inner + v[j] * (kSign[j] * term);
        }
        total = total + w[k] * (valueAtOne(m, p) - inner);
    }
    return total + (kSign[p] * w[n]) * v[p];
}

// Series of Li3 = H(0,0,1) in u = -ln(1 - x) through u^14, in nested form with
// the ratios of successive coefficients.
double li3Series(double x) {
    constexpr double kRatio[15] = {0.0,
                                   0.0,
                                   -3.0 / 8.0,
                                   -17.0 / 81.0,
                                   -15.0 / 136.0,
                                   -28.0 / 1875.0,
                                   5.0 / 8.0,
                                   -304.0 / 7203.0,
                                   945.0 / 2432.0,
                                   -44.0 / 675.0,
                                   7.0 / 24.0,
                                   -26104.0 / 307461.0,
                                   1925.0 / 8032.0,
                                   -53598548.0 / 524808375.0,
                                   22232925.0 / 107197096.0};
    const double u = -std::log1p(-x);
    double nested = 1.0;
    for (int k = 14; k >= 2; --k) nested = 1.0 + kRatio[k] * u * nested;
    return u * nested;
}

// B_{2k}/(2k+1)! for k = 1..10: the coefficients of the odd powers of the
// dilogarithm's series in u = -ln(1 - z),
//   Li2(z) = u - u^2/4 + sum_k B_{2k} u^(2k+1)/(2k+1)!,
// which converges for |u| < 2 pi. The maps below keep |u| <= pi/3, where
// the first omitted term is below 1e-18 of the sum.
constexpr double kDilogBernoulli[10] = {
    1.0 / 36.0,
    -1.0 / 3600.0,
    1.0 / 211680.0,
    -1.0 / 10886400.0,
    1.0 / 526901760.0,
    -4.0647616451442256e-11,  // -691/16999766784000
    8.921691020456452e-13,    // 7/7846046208000
    -1.9939295860721074e-14,  // -3617/181400588328960000
    4.518980029619918e-16,    // 43867/97072790726247936000
    -1.0356517612181247e-17,  // -174611/16860010916664115200000
};

double dilogSeries(double u) {
    const double v = u * u;
    double p = kDilogBernoulli[9];
    for (int k = 8; k >= 0; --k) p = p * v + kDilogBernoulli[k];
    return u - 0.25 * v + u * v * p;
}

std::complex<double> dilogSeries(std::complex<double> u) {
    const double ur = u.real(), ui = u.imag();
    const double vr = ur * ur - ui * ui, vi = 2.0 * ur * ui;
    double pr = kDilogBernoulli[9], pi = 0.0;
    // Unrolled: the loop's own counting and branching cost about a third of
    // each step, and the complex dilogarithms of a spectator integral call
    // this some hundred thousand times.
#pragma GCC unroll 9
    for (int k = 8; k >= 0; --k) {
        const double next = pr * vr - pi * vi + kDilogBernoulli[k];
        pi = pr * vi + pi * vr;
        pr = next;
    }
    const double wr = ur * vr - ui * vi, wi = ur * vi + ui * vr;  // u^3
    return {ur - 0.25 * vr + (wr * pr - wi * pi), ui - 0.25 * vi + (wr * pi + wi * pr)};
}

// ln(1 + w) for w = a + ib with 1 + w away from 0, accurate for small |w|;
// the sign of a zero b is kept.
std::complex<double> dilogLog1p(double a, double b) {
    return {0.5 * std::log1p(a * (2.0 + a) + b * b), std::atan2(b, 1.0 + a)};
}

// 1/(x + iy) by Smith's method: no overflow or underflow of |z|^2.
std::complex<double> dilogInverse(double x, double y) {
    if (std::fabs(x) >= std::fabs(y)) {
        const double r = y / x, d = x + y * r;
        return {1.0 / d, -r / d};
    }
    const double r = x / y, d = x * r + y;
    return {r / d, -1.0 / d};
}

// Re Li2(x) for real x, maps as in CLi2 in real arithmetic; above 1 the real
// part on either side of the cut.
double dilogRealPart(double x) {
    if (x == 1.0) return polylogZeta2;
    if (x <= 0.5 && x >= -1.0) return dilogSeries(-std::log1p(-x));
    if (x > 0.5 && x < 2.0) {
        // x - 1 is exact here.
        const double log_x = std::log1p(x - 1.0);
        return polylogZeta2 - dilogSeries(-log_x) - log_x * std::log(std::fabs(x - 1.0));
    }
    // Inversion; Re ln^2(-x -+ i0) = ln^2 x - pi^2 above 1.
    const double log_abs = std::log(std::fabs(x));
    const double inverted = dilogSeries(-std::log1p(-1.0 / x));
    if (x < 0.0) return -inverted - polylogZeta2 - 0.5 * log_abs * log_abs;
    return -inverted + twoZeta2 - 0.5 * log_abs * log_abs;
}

}  // namespace

scalar_t polylog(unsigned long n, unsigned long p, double x) {
    if (n < 1 || n > 4 || p < 1 || p > 4 || n + p > 5) return scalar_t(0.0, 0.0);
    const int ni = static_cast<int>(n);
    const int pi = static_cast<int>(p);
    if (x == 1.0) return scalar_t(valueAtOne(ni, pi), 0.0);
    if (x > 2.0 || x < -1.0) return polylogInverted(ni, pi, x);
    if (x > 0.5) return polylogReflected(ni, pi, x);
    const double h = (4.0 / 3.0) * x + 1.0 / 3.0;
    return scalar_t(chebyshevSum(ni, pi, h) * std::pow(x, pi) / (kFactorial[pi] * std::pow(pi, ni)),
                    0.0);
}

double Li2(double x) {
    // GSL answers 0 for a NaN argument, which would pass for a value.
    if (std::isnan(x)) return x;
    return gsl_sf_dilog(x);
}

double Li3(double x) {
    // Every comparison below fails for NaN, which would recurse without end.
    if (std::isnan(x)) return x;
    const double smallest = std::fmin(std::fabs(x), 1.0);
    const int exponent = smallest < DBL_MIN ? -1022 : std::ilogb(smallest);
    const double tolerance = 10.0 * DBL_EPSILON * std::ldexp(1.0, exponent);
    if (std::fabs(x - 1.0) <= tolerance) return polylogZeta3;
    if (std::fabs(x + 1.0) <= tolerance) return li3AtMinusOne;
    if (x <= -1.0) {
        const double l = std::log(-x);
        return Li3(1.0 / x) - polylogZeta2 * l - l * l * l / 6.0;
    }
    if (x < -0.85) return Li3(x * x) / 4.0 - Li3(-x);
    if (x < 0.25) return li3Series(x);
    if (x < 0.63) return Li3(x * x) / 4.0 - Li3(-x);
    if (x < 1.0) {
        const double l1 = std::log(1.0 - x);
        const double l2 = std::log(x);
        return polylogZeta3 - Li3(1.0 - x) - Li3(-x / (1.0 - x)) + polylogZeta2 * l1 - l2 * l1 * l1 / 2.0
               + l1 * l1 * l1 / 6.0;
    }
    const double l = std::log(x);
    return Li3(1.0 / x) + twoZeta2 * l - l * l * l / 6.0;
}

scalar_t Li4(double x) { return polylog(3, 1, x); }

namespace {

// With `record`, arg_z receives the angle of z when the value takes it; the
// plain CLi2 compiles without the stores.
template <bool record>
scalar_t complexDilog(scalar_t z, ComputedAngle* arg_z) {
    const double x = z.real(), y = z.imag();
    if (std::isnan(x) || std::isnan(y)) return scalar_t(NAN, NAN);
    if (y == 0.0) {
        // The real axis as the numerical library's complex dilogarithm has
        // it, which callers rely on: above 1 the value below the cut for
        // either sign of the zero, and +0 as imaginary part below 1.
        return scalar_t(dilogRealPart(x), x >= 1.0 ? -std::numbers::pi * std::log(x) : 0.0);
    }
    if (std::isinf(x) || std::isinf(y)) {
        // Li2(z) ~ -ln^2(-z)/2: the real part falls without bound, the
        // imaginary part grows with the side of the real axis.
        return scalar_t(-INFINITY, std::copysign(INFINITY, y));
    }
    // |z| <= 1 and Re z <= 1/2: the series in u = -ln(1 - z) directly.
    const double a = x - 1.0;
    if (x <= 0.5 && x * x + y * y <= 1.0) return dilogSeries(-dilogLog1p(-x, -y));
    // |z - 1| < 1 (then Re z > 1/2): Li2(z) = zeta2 - Li2(1 - z) - ln z ln(1 - z),
    // with 1 - z in the first region and z - 1 exact.
    if (x > 0.5 && a * a + y * y < 1.0) {
        const std::complex<double> log_z = dilogLog1p(a, y);
        if constexpr (record) {
            // The point dilogLog1p took the angle at: x itself, as x - 1 and
            // 1 + (x - 1) are exact for x in (1/2, 2).
            *arg_z = ComputedAngle{y, 1.0 + a, log_z.imag(), true};
        }
        const std::complex<double> log_1mz = principal_log({-a, -y});
        const std::complex<double> reflected = dilogSeries(-log_z);
        const std::complex<double> product = log_z * log_1mz;
        return scalar_t(polylogZeta2 - reflected.real() - product.real(), -reflected.imag() - product.imag());
    }
    // Otherwise Li2(z) = -Li2(1/z) - zeta2 - ln^2(-z)/2, with 1/z in the first
    // region because |z - 1| >= 1 means Re(1/z) <= 1/2.
    const std::complex<double> inverse = dilogInverse(x, y);
    const std::complex<double> log_mz = principal_log({-x, -y});
    const std::complex<double> inverted = dilogSeries(-dilogLog1p(-inverse.real(), -inverse.imag()));
    return scalar_t(-inverted.real() - polylogZeta2 - 0.5 * (log_mz.real() * log_mz.real() - log_mz.imag() * log_mz.imag()),
                    -inverted.imag() - log_mz.real() * log_mz.imag());
}

}  // namespace

scalar_t CLi2(scalar_t z) { return complexDilog<false>(z, nullptr); }

scalar_t CLi2(scalar_t z, ComputedAngle& arg_z) {
    arg_z.known = false;
    return complexDilog<true>(z, &arg_z);
}

scalar_t CLi3(scalar_t z) { return hpl3(0, 0, 1, z); }

scalar_t CLi4(scalar_t z) { return hpl4(0, 0, 0, 1, z); }

double Cl2(double x) { return gsl_sf_clausen(x); }

double Cl3(double x) {
    const scalar_t onCircle(std::cos(x), std::sin(x));
    return CLi3(onCircle).real();
}

double kron(int i, int j) { return i == j ? 1.0 : 0.0; }
