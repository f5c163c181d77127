#include "Statistic/domain/GenericCopula.h"

#include <gsl/gsl_randist.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>

GenericCopula::GenericCopula(unsigned int seed)
    : generator(make_seeded_mt19937(seed, "Copula could not allocate its GSL RNG")) {}

namespace {

[[noreturn]] void refuse_entry(std::size_t i, std::size_t j, double value, const std::string& why) {
    std::ostringstream message;
    message << std::setprecision(17) << "Copula correlation matrix: entry (" << i << ", " << j << ") = " << value
            << " " << why;
    throw std::invalid_argument(message.str());
}

// A correlation matrix is symmetric, with ones on its diagonal
// and finite entries within [-1, 1]. The nearest positive semi-definite
// matrix is taken below for one that is not (rounding in a table of
// correlations), never for one of another kind: a covariance, a NaN or a
// transposed half would be turned into some other correlation silently.
void check_correlation_matrix(const RealMatrix& R) {
    if (R.rows() != R.cols()) {
        return;  // refused by nearest_psd
    }
    constexpr double tolerance = 1e-9;
    for (std::size_t i = 0; i < R.rows(); ++i) {
        for (std::size_t j = 0; j < R.cols(); ++j) {
            const double value = R.unchecked_at(i, j);
            if (!std::isfinite(value)) refuse_entry(i, j, value, "is not a finite number");
            if (i == j && std::fabs(value - 1.0) > tolerance) {
                refuse_entry(i, j, value, "lies on the diagonal, which holds ones");
            }
            if (std::fabs(value) > 1.0 + tolerance) refuse_entry(i, j, value, "lies outside [-1, 1]");
            if (j > i && std::fabs(value - R.unchecked_at(j, i)) > tolerance) {
                std::ostringstream other;
                other << std::setprecision(17) << "differs from entry (" << j << ", " << i
                      << ") = " << R.unchecked_at(j, i) << "; the matrix must be symmetric";
                refuse_entry(i, j, value, other.str());
            }
        }
    }
}

}  // namespace

void GenericCopula::set_correlation(const RealMatrix& R) {
    check_correlation_matrix(R);
    P = nearest_psd(R, 1e-12);
    L = cholesky_L(P);
    P_inv = P.inv();
}

std::vector<std::vector<double>> GenericCopula::sample_u(std::size_t n) {
    std::vector<std::vector<double>> draws;
    draws.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        draws.push_back(sample_u());
    }
    return draws;
}

std::vector<double> GenericCopula::correlated_normals() {
    const std::size_t d = L.cols();
    std::vector<double> g(d);
    for (double& x : g) {
        x = gsl_ran_ugaussian(generator.get());
    }
    std::vector<double> y(d, 0.0);
    for (std::size_t i = 0; i < d; ++i) {
        double sum = 0.0;
        for (std::size_t k = 0; k <= i; ++k) {
            sum += L.unchecked_at(i, k) * g[k];
        }
        y[i] = sum;
    }
    return y;
}
