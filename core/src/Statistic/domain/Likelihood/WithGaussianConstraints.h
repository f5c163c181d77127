#pragma once

#include "Statistic/domain/JointDistribution.h"
#include "Statistic/domain/Likelihood/ILikelihood.h"

#include <memory>

// base.nll(θ) - log p(θ_k for k in constrained_params): a prior on chosen
// components of θ, in the order of the distribution's dimensions.
class WithGaussianConstraints : public ILikelihood {
public:
    // Throws std::invalid_argument for a missing base or distribution, a
    // count of indices other than the distribution's dimension, or an index
    // at or beyond the base's dim(): either would read outside θ.
    WithGaussianConstraints(std::shared_ptr<ILikelihood> base, std::shared_ptr<JointDistribution> constraints_dist,
                            std::vector<std::size_t> constrained_params);

    double nll(const std::vector<double>& theta) const override;
    std::vector<fit_app::ParameterDefinition> get_param_defs() const override { return base->get_param_defs(); }
    std::size_t dim() const override { return base->dim(); }

private:
    std::shared_ptr<ILikelihood> base;
    std::shared_ptr<JointDistribution> constraints_dist;
    std::vector<std::size_t> constrained_params;
};
