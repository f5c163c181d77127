/*
 * Joins one-dimensional marginals with a copula into a multivariate distribution. Sampling draws
 * correlated uniforms from the copula and sends each through its marginal's quantile function;
 * evaluation runs the other way, from x through the marginal cdf to u. Position i means the same
 * dimension in the marginals, the copula and every vector, which the constructor secures by
 * matching their sizes. The methods are const but still advance the copula's generator when
 * sampling, so one object must not be sampled concurrently.
 */
#include "Statistic/domain/JointDistribution.h"

#include "Statistic/domain/CopulaClamp.h"
#include "Statistic/domain/StatisticNumbers.h"

#include <sstream>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void fail_curvature(const std::string& what) {
    throw std::runtime_error("JointDistribution::curvature " + what);
}

void check_curvature_finite(double value, const char* name, std::size_t i) {
    if (!is_finite_value(value)) {
        std::ostringstream message;
        message << "non-finite " << name << " at index " << i;
        fail_curvature(message.str());
    }
}

}  // namespace

JointDistribution::JointDistribution(std::vector<std::unique_ptr<IMarginalDistribution>> marginals_,
                                     std::unique_ptr<ICopula> copula_)
    : marginals(std::move(marginals_)), copula(std::move(copula_)) {
    // Null checks come before the dimension check, which dereferences the copula.
    if (!copula) {
        throw std::invalid_argument("JointDistribution: copula is null");
    }
    for (std::size_t i = 0; i < marginals.size(); ++i) {
        if (!marginals[i]) {
            throw std::invalid_argument("JointDistribution: marginal " + std::to_string(i) + " is null");
        }
    }
    if (copula->dim() != marginals.size()) {
        throw std::invalid_argument("JointDistribution: copula dimension " + std::to_string(copula->dim()) +
                                    " does not match the number of marginals " + std::to_string(marginals.size()));
    }
}

std::vector<double> JointDistribution::sample() const {
    const std::vector<double> u = copula->sample_u();
    std::vector<double> x(u.size(), 0.0);
    for (std::size_t i = 0; i < marginals.size(); ++i) {
        // Quantile transform: a uniform u gives a value with this marginal's distribution, and
        // since ppf is monotonic the rank dependence between dimensions survives.
        x[i] = marginals[i]->ppf(u[i]);
    }
    return x;
}

std::vector<std::vector<double>> JointDistribution::sample(std::size_t n) const {
    const std::vector<std::vector<double>> U = copula->sample_u(n);
    std::vector<std::vector<double>> x(n);
    for (std::size_t r = 0; r < n; ++r) {
        // Reading U[0] is fine for n = 0, because the loop body is then not entered.
        x[r].assign(U[0].size(), 0.0);
    }
    for (std::size_t j = 0; j < marginals.size(); ++j) {
        for (std::size_t r = 0; r < n; ++r) {
            x[r][j] = marginals[j]->ppf(U[r][j]);
        }
    }
    return x;
}

double JointDistribution::logpdf(std::vector<double> x) const {
    if (x.size() != marginals.size()) {
        throw std::invalid_argument("Wrong size of random vector.");
    }
    std::vector<double> u(x.size());
    double s = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Clamped so that a cdf rounded to exactly 0 or 1 far in a tail does not give the copula
        // an infinite normal score.
        u[i] = clamp_density(marginals[i]->cdf(x[i]));
        s += marginals[i]->logpdf(x[i]);
    }
    // The log of a joint density is the log copula density at u plus the marginal log densities at
    // x. A constant the copula leaves out is left out here as well.
    return copula->log_density(std::move(u)) + s;
}

std::vector<double> JointDistribution::get_stds() const {
    std::vector<double> stds;
    stds.reserve(marginals.size());
    for (const auto& marginal : marginals) {
        stds.push_back(marginal->std());
    }
    return stds;
}

// Returns the negative Hessian of logpdf at x, built by the chain rule from the marginal and
// copula derivatives. For uncorrelated Gaussian marginals it is diagonal with entries 1 / sigma^2,
// so sigma = 2 gives 0.25. Throws std::runtime_error as soon as an intermediate value is not
// finite.
RealMatrix JointDistribution::curvature(std::vector<double> x) const {
    const std::size_t n = marginals.size();
    if (x.size() != n) {
        throw std::invalid_argument("Wrong size of random vector.");
    }
    std::vector<double> u(n), f(n), df(n), d2logf(n);
    for (std::size_t i = 0; i < n; ++i) {
        u[i] = clamp_density(marginals[i]->cdf(x[i]));
        // The marginal is evaluated at the point matching the clamped u, not at x itself, so both
        // factors describe the same place. Far in a tail f(x) could underflow to 0, and the
        // divisions by it below would fail.
        const double x_eff = marginals[i]->ppf(u[i]);
        const auto [fi, dfi, ddfi] = marginals[i]->f_df_ddf(x_eff);
        if (!is_finite_value(fi) || fi <= 0.0) {
            std::ostringstream message;
            message << "invalid marginal density at index " << i << " x=" << x[i] << " x_eff=" << x_eff
                    << " u=" << u[i] << " f=" << fi;
            fail_curvature(message.str());
        }
        check_curvature_finite(dfi, "marginal df", i);
        check_curvature_finite(ddfi, "marginal ddf", i);
        f[i] = fi;
        df[i] = dfi;
        // Second derivative of log f. For a standard normal at 1, f'' is 0 and f' / f is -1, which
        // gives -1.
        d2logf[i] = ddfi / fi - (dfi / fi) * (dfi / fi);
        check_curvature_finite(d2logf[i], "marginal d2logf", i);
    }
    const CopulaLogDensity c = copula->log_c_dc_ddc(u);
    RealMatrix W(n, n);
    for (std::size_t i = 0; i < n; ++i) {
        const double g = c.dlog_c.at(i, 0);
        check_curvature_finite(g, "copula dlog_c", i);
        for (std::size_t k = 0; k < n; ++k) {
            const double h = c.ddlog_c.at(i, k);
            if (!is_finite_value(h)) {
                std::ostringstream message;
                message << "non-finite copula ddlog_c at (" << i << "," << k << ")";
                fail_curvature(message.str());
            }
            // Since du/dx = f, the copula Hessian in u picks up one density factor per index; the
            // minus sign makes this a curvature.
            double w = -h * f[i] * f[k];
            if (k == i) {
                // Diagonal only: u_i depends on x_i alone, so its second derivative df[i]
                // multiplies the copula gradient here, and the marginal adds its own log
                // curvature.
                w += -g * df[i] - d2logf[i];
            }
            if (!is_finite_value(w)) {
                std::ostringstream message;
                message << "produced non-finite W at (" << i << "," << k << ") u_i=" << u[i] << " u_j=" << u[k]
                        << " f_i=" << f[i] << " f_j=" << f[k] << " df_i=" << df[i] << " d2logf_i=" << d2logf[i]
                        << " dlogc_i=" << g << " ddlogc_ij=" << h;
                fail_curvature(message.str());
            }
            W.unchecked_at(i, k) = w;
        }
    }
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t col = r + 1; col < n; ++col) {
            // Averages mirrored entries so that W is exactly symmetric despite rounding; both
            // halves must be filled before this step.
            const double mean = 0.5 * (W.unchecked_at(r, col) + W.unchecked_at(col, r));
            W.unchecked_at(r, col) = mean;
            W.unchecked_at(col, r) = mean;
        }
    }
    return W;
}
