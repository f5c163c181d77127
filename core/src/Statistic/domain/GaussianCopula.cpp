/*
 * Works in normal scores: each uniform u is mapped to z = Phi^-1(u), where the log density is the
 * quadratic form -0.5 z^T A z. Construction fixes A once; sampling goes the other way, from
 * correlated normals through Phi to uniforms. The density, gradient and Hessian all start from the
 * same helper, so they agree on the clamped scores.
 */
#include "Statistic/domain/GaussianCopula.h"

#include "Statistic/domain/CopulaClamp.h"

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_randist.h>

#include <stdexcept>

GaussianCopula::GaussianCopula(unsigned int seed, RealMatrix R) : GenericCopula(seed) {
    // Must run first: it validates R and fills the inverse that A is built from.
    set_correlation(R);
    A = P_inv;
    // Taking off the identity removes the product of the standard normal marginals, leaving only
    // the dependence.
    A -= eye(P_inv.rows());
}

std::vector<double> GaussianCopula::sample_u() {
    std::vector<double> u = correlated_normals();
    for (double& x : u) {
        x = clamp_sampling(gsl_cdf_ugaussian_P(x));
    }
    return u;
}

GaussianCopula::Normals GaussianCopula::normals(const std::vector<double>& u) const {
    const std::size_t n = u.size();
    // Must precede the loops below, whose unchecked access to A relies on matching sizes.
    if (n != A.rows()) {
        throw std::invalid_argument("Matrices should have the same shape.");
    }
    Normals result{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n, 0.0)};
    for (std::size_t i = 0; i < n; ++i) {
        result.z[i] = gsl_cdf_ugaussian_Pinv(clamp_density(u[i]));
        result.phi[i] = gsl_ran_ugaussian_pdf(result.z[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            sum += A.unchecked_at(i, k) * result.z[k];
        }
        result.w[i] = sum;
    }
    return result;
}

double GaussianCopula::log_density(std::vector<double> u) {
    const Normals nz = normals(u);
    double quadratic = 0.0;
    for (std::size_t i = 0; i < u.size(); ++i) {
        quadratic += nz.z[i] * nz.w[i];
    }
    // With correlation 0.5 and z = (1, 1), A has 1/3 on and -2/3 off the diagonal, so w = (-1/3,
    // -1/3), the quadratic is -2/3 and the result 1/3.
    return -0.5 * quadratic;
}

RealMatrix GaussianCopula::dlog_density(std::vector<double> u) { return log_c_dc_ddc(std::move(u)).dlog_c; }

RealMatrix GaussianCopula::ddlog_density(std::vector<double> u) { return log_c_dc_ddc(std::move(u)).ddlog_c; }

CopulaLogDensity GaussianCopula::log_c_dc_ddc(std::vector<double> u) {
    const Normals nz = normals(u);
    const std::size_t n = u.size();
    CopulaLogDensity result{0.0, RealMatrix(n, 1), RealMatrix(n, n)};
    double quadratic = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        quadratic += nz.z[i] * nz.w[i];
        // The chain rule with dz/du = 1 / phi(z) turns the gradient -w in z into one in u.
        result.dlog_c.unchecked_at(i, 0) = -nz.w[i] / nz.phi[i];
        for (std::size_t j = 0; j < n; ++j) {
            // Differentiating 1 / phi(z_i) adds this term, which exists only on the diagonal
            // because z_i depends on u_i alone.
            const double diagonal = i == j ? nz.w[i] * nz.z[i] : 0.0;
            result.ddlog_c.unchecked_at(i, j) = (-A.unchecked_at(i, j) - diagonal) / (nz.phi[i] * nz.phi[j]);
        }
    }
    result.log_c = -0.5 * quadratic;
    return result;
}
