/*
 * Draws random samples from a finite set of weighted values, optionally shifted and scaled to mean
 * 0 and variance 1. The constructor validates the input, computes the scaling and builds alias
 * tables, after which each draw takes constant time however many values there are. Draws advance
 * the engine held by the object, so results depend on the seed and on earlier calls. Density,
 * quantile and moment queries throw std::logic_error.
 */
#include "Statistic/domain/LikelihoodMarginal.h"

#include "Statistic/domain/StatisticNumbers.h"

#include <cmath>
#include <stdexcept>
#include <string>

LikelihoodMarginal::LikelihoodMarginal(std::vector<double> values_, std::vector<double> weights, unsigned int seed,
                                       bool standardize_)
    : engine(seed), values(std::move(values_)), standardize(standardize_) {
    if (values.empty()) {
        throw std::invalid_argument("LikelihoodDiscrete: empty values.");
    }
    if (weights.size() != values.size()) {
        throw std::invalid_argument("LikelihoodDiscrete: weights size mismatch.");
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!is_finite_value(values[i])) {
            throw std::invalid_argument("LikelihoodDiscrete: invalid value at " + std::to_string(i) +
                                        " (must be finite).");
        }
    }
    double sum = 0.0;
    for (double weight : weights) {
        // Written as a negated condition so that NaN, which fails every comparison, is rejected
        // too.
        if (!(weight >= 0.0 && is_finite_value(weight))) {
            throw std::invalid_argument("LikelihoodDiscrete: invalid weight (must be finite >=0).");
        }
        sum += weight;
    }
    if (!(sum > 0.0)) {
        throw std::invalid_argument("LikelihoodDiscrete: sum(weights) must be > 0.");
    }
    // Weights need not sum to 1, so each is divided by the sum. Values {1, 3} with weights {1, 3}
    // give a mean of 2.5 and a variance of 0.75.
    if (standardize) {
        double m = 0.0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            m += weights[i] / sum * values[i];
        }
        double v = 0.0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            v += weights[i] / sum * (values[i] - m) * (values[i] - m);
        }
        standard_mean = m;
        // When all the weight sits on one value the variance is 0; a divisor of 1 then avoids
        // dividing by zero in rvs.
        standard_deviation = v > 0.0 ? std::sqrt(v) : 1.0;
    }
    build_alias_tables(weights);
}

void LikelihoodMarginal::build_alias_tables(const std::vector<double>& weights) {
    const std::size_t n = weights.size();
    prob.assign(n, 0.0);
    alias.assign(n, 0);
    double sum = 0.0;
    for (double weight : weights) {
        sum += weight;
    }
    if (n == 0 || !(sum > 0.0)) {
        throw std::invalid_argument("LikelihoodDiscrete: sum(weights) must be > 0.");
    }
    // Weights are rescaled to average 1, one unit per column. Each column below 1 is topped up by
    // a single donor from large. Weights {1, 3} give q = {0.5, 1.5}: column 0 keeps 0.5 and
    // borrows the rest from 1, whose q drops to 1.
    std::vector<double> q(n);
    std::vector<std::size_t> small;
    std::vector<std::size_t> large;
    for (std::size_t i = 0; i < n; ++i) {
        q[i] = weights[i] * static_cast<double>(n) / sum;
        (q[i] < 1.0 ? small : large).push_back(i);
    }
    while (!small.empty() && !large.empty()) {
        const std::size_t l = small.back();
        const std::size_t g = large.back();
        prob[l] = q[l];
        alias[l] = g;
        q[g] = (q[l] + q[g]) - 1.0;
        // The finished column must leave small before the donor is pushed, or the pop would remove
        // the donor instead.
        small.pop_back();
        if (q[g] < 1.0) {
            large.pop_back();
            small.push_back(g);
        }
    }
    for (std::size_t i : large) {
        prob[i] = 1.0;
        alias[i] = i;
    }
    // Rounding can leave columns here with q just under 1; they count as full and never use their
    // alias.
    for (std::size_t i : small) {
        prob[i] = 1.0;
        alias[i] = i;
    }
}

std::vector<double> LikelihoodMarginal::rvs(std::size_t n) {
    std::vector<double> draws(n);
    for (double& draw : draws) {
        // A column is picked evenly, then u chooses between it and its alias. In the {1, 3}
        // example index 0 comes up with probability 0.5 * 0.5 = 0.25, its share of the weight. The
        // strict comparison keeps a column with prob 0 from being chosen even when u is 0.
        const std::size_t k = std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(engine);
        const double u = uniform(engine);
        const double value = values[prob[k] > u ? k : alias[k]];
        draw = standardize ? (value - standard_mean) / standard_deviation : value;
    }
    return draws;
}

double LikelihoodMarginal::logpdf(double) { throw std::logic_error("LikelihoodMarginal::logpdf is not implemented"); }

std::array<double, 3> LikelihoodMarginal::f_df_ddf(double) {
    throw std::logic_error("LikelihoodMarginal::f_df_ddf is not implemented");
}

double LikelihoodMarginal::cdf(double) { throw std::logic_error("LikelihoodMarginal::cdf is not implemented"); }

double LikelihoodMarginal::ppf(double) { throw std::logic_error("LikelihoodMarginal::ppf is not implemented"); }

double LikelihoodMarginal::mean() { throw std::logic_error("LikelihoodMarginal::mean is not implemented"); }

double LikelihoodMarginal::std() { throw std::logic_error("LikelihoodMarginal::std is not implemented"); }
