#include "Math/domain/functions/Polylog.h"

#include <gsl/gsl_sf_clausen.h>
#include <gsl/gsl_sf_dilog.h>
#include <gsl/gsl_sf_result.h>

#include <cfloat>
#include <cmath>
#include <complex>

#include "Math/domain/linalg/GslErrorHandler.h"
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

scalar_t CLi2(scalar_t z) {
    gsl_sf_result re, im;
    gsl_sf_complex_dilog_xy_e(z.real(), z.imag(), &re, &im);
    return scalar_t(re.val, im.val);
}

scalar_t CLi3(scalar_t z) { return hpl3(0, 0, 1, z); }

scalar_t CLi4(scalar_t z) { return hpl4(0, 0, 0, 1, z); }

double Cl2(double x) { return gsl_sf_clausen(x); }

double Cl3(double x) {
    const scalar_t onCircle(std::cos(x), std::sin(x));
    return CLi3(onCircle).real();
}

double kron(int i, int j) { return i == j ? 1.0 : 0.0; }
