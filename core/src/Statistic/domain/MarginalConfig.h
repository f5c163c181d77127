#pragma once

#include "Core/domain/AbstractConfig.h"

#include <variant>
#include <vector>

// Flat on [a, b].
struct FlatMarginalCfg : AbstractConfig {
    double a = 0.0;
    double b = 1.0;
    FlatMarginalCfg() = default;
    FlatMarginalCfg(double lower, double upper) : a(lower), b(upper) {}
};

struct GaussianMarginalCfg : AbstractConfig {
    double mu = 0.0;
    double sigma = 1.0;
    GaussianMarginalCfg() = default;
    GaussianMarginalCfg(double mean, double width) : mu(mean), sigma(width) {}
};

// Mode mu, width sigma_p above it and sigma_m below it.
struct SplitGaussianMarginalCfg : AbstractConfig {
    double mu = 0.0;
    double sigma_p = 1.0;
    double sigma_m = 1.0;
    SplitGaussianMarginalCfg() = default;
    SplitGaussianMarginalCfg(double mode, double upper, double lower) : mu(mode), sigma_p(upper), sigma_m(lower) {}
};

// A discrete distribution over the values with one weight per value.
struct LikelihoodMarginalCfg : AbstractConfig {
    std::vector<double> values;
    std::vector<double> weights;
    LikelihoodMarginalCfg() = default;
    LikelihoodMarginalCfg(std::vector<double> v, std::vector<double> w) : values(std::move(v)), weights(std::move(w)) {}
};

// The alternative held, not the MarginalType passed beside it, decides the
// class a factory builds.
using MarginalConfig = std::variant<FlatMarginalCfg, GaussianMarginalCfg, SplitGaussianMarginalCfg, LikelihoodMarginalCfg>;
