#pragma once

#include "Statistic/domain/GslRng.h"
#include "Statistic/domain/IMarginalDistribution.h"

// The uniform distribution on [a, b], both bounds included.
class FlatMarginal : public IMarginalDistribution {
public:
    // Throws std::invalid_argument "FlatMarginal requires finite bounds with
    // a < b", std::runtime_error when no generator can be allocated.
    FlatMarginal(double a, double b, unsigned int seed);

    std::vector<double> rvs(std::size_t n) override;
    double logpdf(double x) override;
    std::array<double, 3> f_df_ddf(double x) override;
    double cdf(double x) override;
    double ppf(double p) override;
    double mean() override { return (a + b) * 0.5; }
    double std() override;

private:
    bool inside(double x) const { return a <= x && x <= b; }

    double a;
    double b;
    GslRngPtr generator;
};
