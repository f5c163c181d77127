#pragma once

#include "Statistic/domain/GslRng.h"
#include "Statistic/domain/IMarginalDistribution.h"

// The normal distribution N(mu, sigma²), fully normalised.
class GaussianMarginal : public IMarginalDistribution {
public:
    // Throws std::invalid_argument when sigma is not finite or not > 0: the
    // densities would not be finite (a zero-error measurement, or a failed
    // fit's NaN error used as a prior).
    GaussianMarginal(double mu, double sigma, unsigned int seed);

    std::vector<double> rvs(std::size_t n) override;
    double logpdf(double x) override;
    std::array<double, 3> f_df_ddf(double x) override;
    double cdf(double x) override;
    double ppf(double p) override;
    double mean() override { return mu; }
    double std() override { return sigma; }

private:
    double mu;
    double sigma;
    GslRngPtr generator;  // owned; advanced by rvs only
};
