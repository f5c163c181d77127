#pragma once

#include "Statistic/domain/IMarginalDistribution.h"

#include <random>

// A discrete distribution over tabulated values, drawn in constant time by
// Vose's alias method. Optionally standardised: each draw is shifted by the
// weighted mean and divided by the weighted standard deviation. Only rvs is
// provided; every other operation throws std::logic_error.
class LikelihoodMarginal : public IMarginalDistribution {
public:
    // Throws std::invalid_argument for no values, a weight count other than
    // the value count, a weight that is negative or not finite, or weights
    // that sum to 0.
    LikelihoodMarginal(std::vector<double> values, std::vector<double> weights, unsigned int seed, bool standardize);

    std::vector<double> rvs(std::size_t n) override;
    double logpdf(double x) override;
    std::array<double, 3> f_df_ddf(double x) override;
    double cdf(double x) override;
    double ppf(double p) override;
    double mean() override;
    double std() override;

private:
    void build_alias_tables(const std::vector<double>& weights);

    std::mt19937 engine;
    std::uniform_real_distribution<double> uniform{0.0, 1.0};
    std::vector<double> values;
    std::vector<double> prob;
    std::vector<std::size_t> alias;
    bool standardize;
    double standard_mean = 0.0;
    double standard_deviation = 1.0;
};
