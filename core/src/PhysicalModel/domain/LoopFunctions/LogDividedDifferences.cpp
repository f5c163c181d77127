#include "PhysicalModel/domain/LoopFunctions/LogDividedDifferences.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace log_divided_difference {

// With |d_i| <= kClusterSpread/2 = 1/8 the terms fall by a factor 8 or more
// each once past the binomial growth of h_m: 40 terms reach far below
// rounding for eight points.
constexpr std::size_t kTaylorTerms = 40;
constexpr std::size_t kCoefficients = kTaylorTerms + kMaxPoints;

// The coefficients b_m of (1 + d)^k ln(1 + d), k = 0, 1, 2: sum_j C(k, j)
// a_(m - j) with a_i = (-1)^(i-1)/i, the Taylor coefficients of ln(1 + d).
// The term ln c (1 + d)^k of the series is added where it is used.
constexpr std::array<std::array<double, kCoefficients>, 3> kSeriesCoefficients = [] {
    std::array<double, kCoefficients> a{};
    for (std::size_t i = 1; i < kCoefficients; ++i) a[i] = (i % 2 == 1 ? 1.0 : -1.0) / static_cast<double>(i);
    const double binomial[3][3] = {{1, 0, 0}, {1, 1, 0}, {1, 2, 1}};
    std::array<std::array<double, kCoefficients>, 3> b{};
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t m = 1; m < kCoefficients; ++m)
            for (std::size_t j = 0; j <= k && j < m; ++j) b[k][m] += binomial[k][j] * a[m - j];
    return b;
}();
constexpr double kBinomial[3][3] = {{1, 0, 0}, {1, 1, 0}, {1, 2, 1}};

// (n + m)/m = C(m + n, n)/C(m - 1 + n, n), for the bound on h_m below.
constexpr std::array<std::array<double, kTaylorTerms>, kMaxPoints> kBinomialSteps = [] {
    std::array<std::array<double, kTaylorTerms>, kMaxPoints> r{};
    for (std::size_t n = 0; n < kMaxPoints; ++n)
        for (std::size_t m = 1; m < kTaylorTerms; ++m) r[n][m] = static_cast<double>(n + m) / static_cast<double>(m);
    return r;
}();

// b_m of f(c (1 + d)) = c^k sum_m b_m d^m.
double coefficient(int k, std::size_t m, double log_c) {
    return kSeriesCoefficients[k][m] + (m <= static_cast<std::size_t>(k) ? kBinomial[k][m] * log_c : 0.0);
}

// The series of the header over points p[0] <= ... <= p[n], n >= 1, summed
// to the first term whose bound C(m + n, n) max|d|^m on h_m lies below
// 1e-18 (one term at coinciding points).
double series_about_centre(const double* p, std::size_t n, int k) {
    const double c = 0.5 * (p[0] + p[n]);
    const double log_c = k >= static_cast<int>(n) ? std::log(c) : 0.0;  // only b_m, m <= k, read it
    double scale = 1.0;  // c^(k - n)
    const double inverse = 1.0 / c;
    for (std::size_t i = 0; i < n; ++i) scale *= inverse;
    for (int i = 0; i < k; ++i) scale *= c;
    if (p[0] == p[n]) return scale * coefficient(k, n, log_c);  // f^(n)(c)/n!
    std::array<double, kMaxPoints> d{};
    double largest = 0.0;
    for (std::size_t i = 0; i <= n; ++i) {
        d[i] = (p[i] - c) * inverse;
        largest = std::fmax(largest, std::fabs(d[i]));
    }
    std::size_t terms = 1;
    for (double bound = 1.0; terms < kTaylorTerms; ++terms) {
        bound *= largest * kBinomialSteps[n][terms];
        if (bound < 1e-18) break;
    }
    std::array<double, kTaylorTerms> h{};
    h[0] = 1.0;
    for (std::size_t m = 1; m < terms; ++m) h[m] = h[m - 1] * d[0];
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t m = 1; m < terms; ++m) h[m] += d[i] * h[m - 1];
    double sum = 0.0;
    for (std::size_t m = terms; m-- > 0;) sum += coefficient(k, n + m, log_c) * h[m];
    return scale * sum;
}

double value_at(double u, int k) {
    double v = std::log(u);
    for (int i = 0; i < k; ++i) v *= u;
    return v;
}

double of(const double* points, std::size_t count, int power) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    if (count == 0 || count > kMaxPoints || power < 0 || power > 2) return kNaN;
    std::array<double, kMaxPoints> p{};
    for (std::size_t i = 0; i < count; ++i) {
        if (!(points[i] > 0.0) || !std::isfinite(points[i])) return kNaN;
        p[i] = points[i];
    }
    std::sort(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(count));
    // dd[i][j] = [p_i, ..., p_j] f, by growing ranges of the sorted points.
    std::array<std::array<double, kMaxPoints>, kMaxPoints> dd;
    for (std::size_t i = 0; i < count; ++i) dd[i][i] = value_at(p[i], power);
    for (std::size_t length = 2; length <= count; ++length) {
        for (std::size_t i = 0; i + length <= count; ++i) {
            const std::size_t j = i + length - 1;
            const double spread = p[j] - p[i];
            dd[i][j] = spread <= kClusterSpread * 0.5 * (p[i] + p[j]) ? series_about_centre(&p[i], j - i, power)
                                                                       : (dd[i + 1][j] - dd[i][j - 1]) / spread;
        }
    }
    return dd[0][count - 1];
}

}  // namespace log_divided_difference
