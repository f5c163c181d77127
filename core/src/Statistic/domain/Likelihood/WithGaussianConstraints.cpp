/*
 * Adds a penalty to a base likelihood by subtracting the log-density of selected θ components from
 * its NLL. The constructor checks that the indices fit both the distribution and the base, and
 * each evaluation then gathers those components and combines the two terms.
 */
#include "Statistic/domain/Likelihood/WithGaussianConstraints.h"

#include <stdexcept>
#include <string>

WithGaussianConstraints::WithGaussianConstraints(std::shared_ptr<ILikelihood> base_,
                                                 std::shared_ptr<JointDistribution> constraints_dist_,
                                                 std::vector<std::size_t> constrained_params_)
    : base(std::move(base_)),
      constraints_dist(std::move(constraints_dist_)),
      constrained_params(std::move(constrained_params_)) {
    // Both null checks come before the size checks, which call dim() on the two objects.
    if (!base) {
        throw std::invalid_argument("WithGaussianConstraints: base likelihood is null");
    }
    if (!constraints_dist) {
        throw std::invalid_argument("WithGaussianConstraints: constraints_dist is null");
    }
    if (constrained_params.size() != constraints_dist->dim()) {
        throw std::invalid_argument("WithGaussianConstraints: " + std::to_string(constrained_params.size()) +
                                    " constrained_params for a distribution of dimension " +
                                    std::to_string(constraints_dist->dim()));
    }
    for (std::size_t k : constrained_params) {
        if (k >= base->dim()) {
            throw std::invalid_argument("WithGaussianConstraints: constrained index " + std::to_string(k) +
                                        " is not below the base likelihood's dimension " +
                                        std::to_string(base->dim()));
        }
    }
}

double WithGaussianConstraints::nll(const std::vector<double>& theta) const {
    const double b = base->nll(theta);
    // The order of constrained_params decides which component meets which dimension: indices {4,
    // 1} give c = (θ_4, θ_1), so sorting them would pair values with the wrong marginals.
    std::vector<double> c;
    c.reserve(constrained_params.size());
    for (std::size_t k : constrained_params) {
        // θ shorter than the base's dim() is outside the contract; at() keeps
        // such a call from reading past it.
        c.push_back(theta.at(k));
    }
    // An NLL is a negative logarithm, so multiplying by a density means subtracting its log: a
    // base of 10 and a logpdf of -2 give 12.
    return b - constraints_dist->logpdf(c);
}
