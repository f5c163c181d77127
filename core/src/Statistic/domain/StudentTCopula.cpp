/*
 * Samples and evaluates a Student t copula by moving between uniforms and t quantiles with GSL.
 * The constructor passes the correlation matrix to set_correlation; sample_u then starts from
 * correlated normals, and log_density works with P_inv.
 */
#include "Statistic/domain/StudentTCopula.h"

#include "Statistic/domain/CopulaClamp.h"

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_randist.h>
#include <gsl/gsl_sf_log.h>

#include <cmath>
#include <stdexcept>

StudentTCopula::StudentTCopula(unsigned int seed, RealMatrix R, int nu_) : GenericCopula(seed), nu(nu_) {
    if (nu < 2) {
        throw std::invalid_argument("Number of DoF should be at least 2 for finite variance.");
    }
    set_correlation(R);
}

std::vector<double> StudentTCopula::sample_u() {
    const double dof = static_cast<double>(nu);
    std::vector<double> y = correlated_normals();
    // One chi-square draw is shared by all components. This common scale makes the vector jointly
    // t distributed; a separate draw for each would break the joint law.
    const double scale = std::sqrt(gsl_ran_chisq(generator.get(), dof) / dof);
    for (double& x : y) {
        x = clamp_sampling(gsl_cdf_tdist_P(x / scale, dof));
    }
    return y;
}

double StudentTCopula::log_density(std::vector<double> u) {
    const std::size_t n = u.size();
    if (n != P_inv.cols()) {
        throw std::invalid_argument("Matrices don't have the right shape to be multiplied.");
    }
    const double dof = static_cast<double>(nu);
    std::vector<double> t(n);
    double log_marginals = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // The t quantile is infinite at 0 and 1, hence the clamp before inverting.
        t[i] = gsl_cdf_tdist_Pinv(clamp_sampling(u[i]), dof);
        log_marginals += std::log(gsl_ran_tdist_pdf(t[i], dof));
    }
    double q = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < n; ++k) {
            q += t[i] * P_inv.unchecked_at(i, k) * t[k];
        }
    }
    // Joint log density minus the marginal ones leaves the copula's. The log(1 + x) form keeps
    // precision when q / dof is small.
    return -((dof + static_cast<double>(n)) / 2.0) * gsl_sf_log_1plusx(q / dof) - log_marginals;
}

RealMatrix StudentTCopula::dlog_density(std::vector<double>) {
    throw std::logic_error("StudentTCopula::dlog_density is not implemented");
}

RealMatrix StudentTCopula::ddlog_density(std::vector<double>) {
    throw std::logic_error("StudentTCopula::ddlog_density is not implemented");
}

CopulaLogDensity StudentTCopula::log_c_dc_ddc(std::vector<double>) {
    throw std::logic_error("StudentTCopula::log_c_dc_ddc is not implemented");
}
