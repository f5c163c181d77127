/*
 * Interpolates tabulated function values in s and z by two schemes that share the row lookup, the
 * z check, the stencil choice and the Lagrange weights. grid_middle reads an 8 by 8 block of nodes
 * through node_value and interpolates along s, then along z. grid_high takes its quartics from
 * high_fits, which builds them for each column and z node on first use, and interpolates their
 * coefficients in z. Both check z first, because the stencil is clamped to the table and would
 * otherwise extrapolate without notice.
 */
#include "Math/domain/twoloop/TwoLoopGrid.h"

#include <gsl/gsl_multifit.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "Common/Logger.h"
#include "Common/StringUtils.h"
#include "Math/domain/linalg/GslErrorHandler.h"
#include "Math/domain/twoloop/TwoLoopSeries.h"

namespace twoloop_grid {

namespace {

// Node j lies at s = 0.03 j. The two ranges share no node: 30 is the last of the middle stencils
// and 31 the first of the fit.
constexpr std::size_t kMiddleFirst = 14;  // s = 0.42
constexpr std::size_t kMiddleLast = 30;   // s = 0.90
constexpr std::size_t kHighFirst = 31;    // s = 0.93
constexpr std::size_t kHighNodes = kSNodes - kHighFirst;  // 20 nodes, up to s = 1.5
constexpr std::size_t kMiddleStencil = 8;
constexpr std::size_t kZStencilMiddle = 8;
constexpr std::size_t kZStencilHigh = 6;
constexpr double kZFirst = 0.05;
constexpr double kZStep = 0.01;
constexpr double kSStep = 0.03;

bool is_sf_column(Column c) { return c == kSReF19 || c == kSImF19 || c == kSReF29 || c == kSImF29; }

// The table is stored by z first, with s running fastest, so neighbouring s nodes of one z are
// adjacent.
const GridRow& row(std::size_t z_index, std::size_t s_index) { return kSlice[z_index * kSNodes + s_index]; }

// First index of a stencil of n consecutive nodes out of count, centred on x.
std::size_t stencil_start(double x, double first, double step, std::size_t lo, std::size_t hi, std::size_t n) {
    const double cell = std::floor((x - first) / step);
    // Puts half of the nodes on each side of x. For s = 0.61 the cell is 20 and an 8-node stencil
    // starts at 17, covering 0.51 ... 0.72.
    const double start = cell - static_cast<double>(n / 2 - 1);
    // Near an edge the stencil keeps its size and shifts inward: s = 0.40 gives cell 13 and start
    // 10, raised to 14. The clamp comes before the cast because start can be negative, which
    // size_t cannot hold.
    const double clamped = std::clamp(start, static_cast<double>(lo), static_cast<double>(hi + 1 - n));
    return static_cast<std::size_t>(clamped);
}

// Lagrange weights of x on n nodes; exactly 1 and 0 when x is one of them.
template <std::size_t N>
std::array<double, N> lagrange_weights(double x, const std::array<double, N>& nodes) {
    std::array<double, N> w{};
    for (std::size_t i = 0; i < N; ++i) {
        double num = 1.0, den = 1.0;
        for (std::size_t k = 0; k < N; ++k) {
            if (k == i) continue;
            num *= x - nodes[k];
            den *= nodes[i] - nodes[k];
        }
        // At a node, num and den of its own weight are the same product, and every other num has a
        // zero factor; stored values are thus reproduced. The nodes must be distinct.
        w[i] = num / den;
    }
    return w;
}

// A z outside the grid would be extrapolated into values no one checked (a
// Monte Carlo on m_c easily reaches z = 0.049): refuse it, and a NaN z alike.
void require_z_on_grid(double z) {
    const double first = row(0, 0).z, last = row(kZNodes - 1, 0).z;
    // Both bounds are included. Comparisons with NaN are false, so a NaN z falls through to the
    // failure; the reversed test (z < first || z > last) would let it pass.
    if (z >= first && z <= last) return;
    TOLVARIN_FAIL(std::domain_error, "ValueError",
                  "z = " + shortest_real(z) + " is outside the grid of the two-loop functions (" +
                      shortest_real(first) + " <= z <= " + shortest_real(last) + ")");
}

// Quartic in u = 1 - s fitted by least squares to the high-range nodes of one
// column at one z node: coefficients of u^0 ... u^4.
using Quartic = std::array<double, 5>;

Quartic fit_high(Column column, std::size_t z_index) {
    gsl_matrix* design = gsl_matrix_alloc(kHighNodes, 5);
    gsl_vector* values = gsl_vector_alloc(kHighNodes);
    gsl_vector* coeffs = gsl_vector_alloc(5);
    gsl_matrix* cov = gsl_matrix_alloc(5, 5);
    gsl_multifit_linear_workspace* work = gsl_multifit_linear_alloc(kHighNodes, 5);
    for (std::size_t i = 0; i < kHighNodes; ++i) {
        const std::size_t j = kHighFirst + i;
        // u runs from 0.07 at s = 0.93 to -0.5 at s = 1.5; grid_high must use the same variable.
        const double u = 1.0 - row(z_index, j).s;
        double p = 1.0;
        for (std::size_t k = 0; k < 5; ++k, p *= u) gsl_matrix_set(design, i, k, p);
        gsl_vector_set(values, i, node_value(column, z_index, j));
    }
    // GSL requires the covariance and chi2 as outputs; only the coefficients are kept.
    double chi2 = 0.0;
    gsl_multifit_linear(design, values, coeffs, cov, &chi2, work);
    Quartic q{};
    for (std::size_t k = 0; k < 5; ++k) q[k] = gsl_vector_get(coeffs, k);
    gsl_multifit_linear_free(work);
    gsl_matrix_free(cov);
    gsl_vector_free(coeffs);
    gsl_vector_free(values);
    gsl_matrix_free(design);
    return q;
}

using HighFits = std::array<std::array<Quartic, kZNodes>, kColumns>;

const HighFits& high_fits() {
    // Initialisation of a function-local static runs once even with concurrent first callers;
    // later calls only read the table.
    static const HighFits fits = [] {
        HighFits f{};
        for (std::size_t c = 0; c < kColumns; ++c)
            for (std::size_t i = 0; i < kZNodes; ++i) f[c][i] = fit_high(static_cast<Column>(c), i);
        return f;
    }();
    return fits;
}

}  // namespace

double node_value(Column column, std::size_t z_index, std::size_t s_index) {
    const GridRow& r = row(z_index, s_index);
    // The division is done at each node, before any fit or interpolation, so both schemes work on
    // F and not on s * F.
    return is_sf_column(column) ? r.value[column] / r.s : r.value[column];
}

double grid_middle(Column column, double s, double z) {
    require_z_on_grid(z);
    const std::size_t j0 = stencil_start(s, 0.0, kSStep, kMiddleFirst, kMiddleLast, kMiddleStencil);
    const std::size_t i0 = stencil_start(z, kZFirst, kZStep, 0, kZNodes - 1, kZStencilMiddle);
    std::array<double, kMiddleStencil> s_nodes{};
    // The grid is rectangular: s nodes are read from the first z and z nodes from the first s, and
    // serve the whole block.
    for (std::size_t k = 0; k < kMiddleStencil; ++k) s_nodes[k] = row(0, j0 + k).s;
    std::array<double, kZStencilMiddle> z_nodes{};
    for (std::size_t k = 0; k < kZStencilMiddle; ++k) z_nodes[k] = row(i0 + k, 0).z;
    const auto ws = lagrange_weights(s, s_nodes);
    const auto wz = lagrange_weights(z, z_nodes);
    double result = 0.0;
    for (std::size_t a = 0; a < kZStencilMiddle; ++a) {
        double along_s = 0.0;
        for (std::size_t b = 0; b < kMiddleStencil; ++b) along_s += ws[b] * node_value(column, i0 + a, j0 + b);
        result += wz[a] * along_s;
    }
    return result;
}

double grid_high(Column column, double s, double z) {
    require_z_on_grid(z);
    const auto& fits = high_fits()[column];
    const std::size_t i0 = stencil_start(z, kZFirst, kZStep, 0, kZNodes - 1, kZStencilHigh);
    std::array<double, kZStencilHigh> z_nodes{};
    for (std::size_t k = 0; k < kZStencilHigh; ++k) z_nodes[k] = row(i0 + k, 0).z;
    const auto wz = lagrange_weights(z, z_nodes);
    const double u = 1.0 - s;
    double result = 0.0;
    // Horner from u^4 down to u^0. Interpolating each coefficient in z equals interpolating the
    // quartics' values at u, since both steps are linear.
    for (std::size_t k = 5; k-- > 0;) {
        double coeff = 0.0;
        for (std::size_t a = 0; a < kZStencilHigh; ++a) coeff += wz[a] * fits[i0 + a][k];
        result = result * u + coeff;
    }
    return result;
}

}  // namespace twoloop_grid
