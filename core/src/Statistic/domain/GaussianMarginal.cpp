/*
 * Normal distribution evaluated through closed formulas and GSL's zero-centred routines, with mu
 * added or subtracted around each call. The width is validated before the generator is allocated,
 * since every density formula divides by it.
 */
#include "Statistic/domain/GaussianMarginal.h"

#include "Statistic/domain/StatisticNumbers.h"

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_randist.h>

#include <cmath>
#include <stdexcept>

GaussianMarginal::GaussianMarginal(double mu_, double sigma_, unsigned int seed)
    : mu(mu_), sigma(sigma_) {
    // The negated test means that zero, a negative width and a non-finite one all take the
    // throwing path.
    if (!(is_finite_value(sigma) && sigma > 0.0)) {
        throw std::invalid_argument("GaussianMarginal requires a finite sigma > 0");
    }
    generator = make_seeded_mt19937(seed, "GaussianMarginal could not allocate its GSL RNG");
}

std::vector<double> GaussianMarginal::rvs(std::size_t n) {
    std::vector<double> draws(n);
    for (double& draw : draws) {
        draw = mu + gsl_ran_gaussian(generator.get(), sigma);
    }
    return draws;
}

double GaussianMarginal::logpdf(double x) {
    const double z = (x - mu) / sigma;
    // Computed directly rather than as the log of the density, which would underflow to log 0 far
    // out in the tails.
    return -0.5 * (z * z + std::log(kTwoPi * sigma * sigma));
}

std::array<double, 3> GaussianMarginal::f_df_ddf(double x) {
    const double z = (x - mu) / sigma;
    const double f = std::exp(-0.5 * z * z) / (sigma * kSqrtTwoPi);
    const double s2 = sigma * sigma;
    // The second derivative changes sign at one sigma: for z = 1 the factor z * z - 1 is 0.
    return {f, -(x - mu) / s2 * f, (z * z - 1.0) / s2 * f};
}

double GaussianMarginal::cdf(double x) { return gsl_cdf_gaussian_P(x - mu, sigma); }

double GaussianMarginal::ppf(double p) { return mu + gsl_cdf_gaussian_Pinv(p, sigma); }
