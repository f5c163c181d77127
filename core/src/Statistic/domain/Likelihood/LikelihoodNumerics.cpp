/*
 * Small numerical helpers for profiling: a step length for central differences, a checked
 * matrix-vector product, and a matrix rebuilt from its eigenvalues after the low ones are raised.
 */
#include "Statistic/domain/Likelihood/LikelihoodNumerics.h"

#include "Statistic/domain/StatisticNumbers.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

double nuisance_fd_step(const fit_app::ParameterDefinition& def, double x) {
    double h = 1e-5 * std::max(std::fabs(x), 1.0);
    const double scale = std::fabs(def.error);
    if (is_finite_value(scale) && scale > 0.0) {
        // For x = 2 and an error of 1e-4 the step falls from 2e-5 to 1e-6. The 1e-8 floor stops a
        // tiny error from shrinking it into rounding noise.
        h = std::max(1e-8, std::min(0.01 * scale, h));
    }
    if (def.limits) {
        const auto [lower, upper] = *def.limits;
        // A factor below one half keeps both x + h and x - h inside the limits when x is strictly
        // between them: for limits 0 and 1 and x = 1e-6, h becomes 4.5e-7.
        const double g = 0.45 * std::min(upper - x, x - lower);
        if (g > 0.0 && is_finite_value(g) && g < h) {
            h = g;
        }
    }
    if (!(h > 0.0) || !is_finite_value(h)) {
        throw std::runtime_error("Invalid finite-difference step for nuisance derivative");
    }
    return h;
}

std::vector<double> matvec(const RealMatrix& M, const std::vector<double>& v) {
    if (M.cols() != v.size()) {
        throw std::runtime_error("matvec: dimension mismatch");
    }
    std::vector<double> y(M.rows(), 0.0);
    for (std::size_t i = 0; i < M.rows(); ++i) {
        for (std::size_t j = 0; j < M.cols(); ++j) {
            y[i] = v[j] * M.unchecked_at(i, j) + y[i];
        }
    }
    return y;
}

// Eigenvectors stay as they are: eigenvalues 4 and -1 with a floor of 0.01 become 4 and 0.01.
RealMatrix rebuild_with_eigenvalue_floor(const EigenSystem& es, double floor) {
    const std::size_t n = es.D.rows();
    RealMatrix R(n, n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            double s = 0.0;
            for (std::size_t k = 0; k < n; ++k) {
                s += es.P.unchecked_at(i, k) * std::max(es.D.unchecked_at(k, k), floor) * es.P.unchecked_at(j, k);
            }
            R.unchecked_at(i, j) = s;
        }
    }
    return R;
}
