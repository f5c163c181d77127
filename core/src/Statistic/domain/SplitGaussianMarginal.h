#pragma once

#include "Statistic/domain/GslRng.h"
#include "Statistic/domain/IMarginalDistribution.h"

// Two half normals joined at the mode mu: width sigma_p above it, sigma_m at
// and below it, each half carrying the mass that keeps the density
// continuous. logpdf leaves out the normalising constant.
class SplitGaussianMarginal : public IMarginalDistribution {
public:
    // Throws std::invalid_argument unless both widths are finite and > 0.
    SplitGaussianMarginal(double mu, double sigma_p, double sigma_m, unsigned int seed);

    std::vector<double> rvs(std::size_t n) override;
    double logpdf(double x) override;
    std::array<double, 3> f_df_ddf(double x) override;
    double cdf(double x) override;
    double ppf(double p) override;
    double mean() override;
    double std() override;

private:
    double width_at(double x) const { return x > mu ? sigma_p : sigma_m; }

    double mu;
    double sigma_p;
    double sigma_m;
    double A;  // 2 / (sigma_p + sigma_m): the density at the mode times sqrt(2 pi)
    double w;  // sigma_m / (sigma_p + sigma_m): the mass at or below the mode
    GslRngPtr generator;
};
