/*
 * Uniform distribution whose draws come from its own seeded generator, while density, distribution
 * function and quantile are computed from the bounds alone. The constructor rejects bounds for
 * which the density 1 / (b - a) would be undefined.
 */
#include "Statistic/domain/FlatMarginal.h"

#include "Statistic/domain/StatisticNumbers.h"

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_randist.h>

#include <cmath>
#include <limits>
#include <stdexcept>

FlatMarginal::FlatMarginal(double a_, double b_, unsigned int seed)
    : a(a_), b(b_), generator(make_seeded_mt19937(seed, "FlatMarginal could not allocate its GSL RNG")) {
    // Equal bounds are refused too, because the density divides by b - a.
    if (!(is_finite_value(a) && is_finite_value(b) && a < b)) {
        throw std::invalid_argument("FlatMarginal requires finite bounds with a < b");
    }
}

std::vector<double> FlatMarginal::rvs(std::size_t n) {
    std::vector<double> draws(n);
    for (double& draw : draws) {
        draw = gsl_ran_flat(generator.get(), a, b);
    }
    return draws;
}

double FlatMarginal::logpdf(double x) {
    // For bounds 2 and 6 this gives -log 4, about -1.386, inside and minus infinity outside.
    return inside(x) ? -std::log(b - a) : -std::numeric_limits<double>::infinity();
}

std::array<double, 3> FlatMarginal::f_df_ddf(double x) {
    // Both derivatives are reported as zero everywhere, even at the bounds where the density
    // jumps.
    return {inside(x) ? 1.0 / (b - a) : 0.0, 0.0, 0.0};
}

double FlatMarginal::cdf(double x) { return gsl_cdf_flat_P(x, a, b); }

double FlatMarginal::ppf(double p) { return gsl_cdf_flat_Pinv(p, a, b); }

// sqrt(12) is the ratio of a flat interval's length to its standard deviation.
double FlatMarginal::std() { return (b - a) / 3.4641016151377544; }
