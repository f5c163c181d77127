#pragma once

#include "Statistic/domain/Likelihood/BaseLikelihood.h"

// nll(p) = ½ rᵀ C⁻¹ r with r = prediction(p) - x_exp: the nuisances are
// already integrated into C. The matrix is used as given (not symmetrised).
class ChiSquaredLikelihood : public BaseLikelihood {
public:
    ChiSquaredLikelihood(const PredictionFunction& model_fn, std::shared_ptr<LikelihoodContext> context,
                         std::size_t n_p, RealMatrix cov_inv);

    // Throws std::invalid_argument when θ does not hold exactly n_p values;
    // every other failure is 1e100.
    double nll(const std::vector<double>& theta) const override;
    std::size_t dim() const override { return p_dim; }
    RealMatrix observable_curvature(const std::vector<double>& r) const override;
    RealMatrix nuisance_curvature(const std::vector<double>& eta) const override;

private:
    RealMatrix cov_inv;
};
