/*
 * Evaluates, inverts and samples a bell curve whose width differs on the two sides of its mode.
 * The constructor derives two constants from the widths: A, the height factor f_df_ddf uses, and
 * w, the mass at or below the mode, where cdf and ppf change branch. rvs feeds uniform numbers
 * through ppf, so the draws follow cdf and advance the generator that the seed started.
 */
#include "Statistic/domain/SplitGaussianMarginal.h"

#include "Statistic/domain/StatisticNumbers.h"

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_randist.h>

#include <cmath>
#include <stdexcept>

namespace {

// sqrt(2 / pi) and 1 - 2 / pi: the mean shift and the variance factor of a
// split normal.
constexpr double kSqrtTwoOverPi = 0.7978845608028654;
constexpr double kOneMinusTwoOverPi = 0.3633802276324186;

double normal_cdf(double z) { return gsl_cdf_gaussian_P(z, 1.0); }
double normal_ppf(double q) { return gsl_cdf_gaussian_Pinv(q, 1.0); }

}  // namespace

SplitGaussianMarginal::SplitGaussianMarginal(double mu_, double sigma_p_, double sigma_m_, unsigned int seed)
    : mu(mu_), sigma_p(sigma_p_), sigma_m(sigma_m_), A(2.0 / (sigma_p_ + sigma_m_)),
      w(sigma_m_ / (sigma_p_ + sigma_m_)) {
    // A and w are already computed here, but a zero width only gives them an infinity or NaN, and
    // the throw discards the object.
    if (!(is_finite_value(sigma_p) && sigma_p > 0.0 && is_finite_value(sigma_m) && sigma_m > 0.0)) {
        throw std::invalid_argument("SplitGaussianMarginal requires finite sigma_p > 0 and sigma_m > 0");
    }
    generator = make_seeded_mt19937(seed, "SplitGaussianMarginal could not allocate its GSL RNG");
}

std::vector<double> SplitGaussianMarginal::rvs(std::size_t n) {
    std::vector<double> draws(n);
    for (double& draw : draws) {
        draw = ppf(gsl_ran_flat(generator.get(), 0.0, 1.0));
    }
    return draws;
}

double SplitGaussianMarginal::logpdf(double x) {
    const double z = (x - mu) / width_at(x);
    return -0.5 * z * z;
}

std::array<double, 3> SplitGaussianMarginal::f_df_ddf(double x) {
    const double s = width_at(x);
    const double z = (x - mu) / s;
    const double f = (A / kSqrtTwoPi) * std::exp(-0.5 * z * z);
    // The slope is 0 at mu from both sides, while the second derivative jumps there, as s changes
    // from sigma_m to sigma_p.
    return {f, -(x - mu) / (s * s) * f, (z * z - 1.0) * f / (s * s)};
}

double SplitGaussianMarginal::cdf(double x) {
    if (x <= mu) {
        return 2.0 * w * normal_cdf((x - mu) / sigma_m);
    }
    return w + 2.0 * (1.0 - w) * (normal_cdf((x - mu) / sigma_p) - 0.5);
}

double SplitGaussianMarginal::ppf(double p) {
    if (p > w) {
        // This solves the upper branch of cdf for the normal probability. With sigma_p = 3 and
        // sigma_m = 1, w is 0.25, and p = 0.625 gives (1 - 0.5 + 0.625) / 1.5 = 0.75, so x = mu +
        // 3 * 0.674.
        return mu + sigma_p * normal_ppf((1.0 - 2.0 * w + p) / (2.0 * (1.0 - w)));
    }
    return mu + sigma_m * normal_ppf(p / (2.0 * w));
}

double SplitGaussianMarginal::mean() { return mu + kSqrtTwoOverPi * (sigma_p - sigma_m); }

double SplitGaussianMarginal::std() {
    const double d = sigma_p - sigma_m;
    // Equal widths make d zero and leave the common width; widths 3 and 1 give sqrt(0.363 * 4 +
    // 3), about 2.11.
    return std::sqrt(kOneMinusTwoOverPi * d * d + sigma_p * sigma_m);
}
