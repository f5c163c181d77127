#pragma once

#include "Statistic/domain/FitBackend/ParameterDefinition.h"
#include "Statistic/domain/JointDistribution.h"

#include <memory>
#include <vector>

// The data a likelihood evaluates against, shared by the statistics manager,
// every likelihood built on it and the fitter. An absent distribution counts
// as zero-dimensional.
struct LikelihoodContext {
    std::unique_ptr<JointDistribution> eta_dist;  // prior of the nuisances
    std::unique_ptr<JointDistribution> obs_dist;  // distribution of prediction - experiment
    std::vector<double> x_exp;
    std::vector<fit_app::ParameterDefinition> eta_defs;
    std::vector<fit_app::ParameterDefinition> p_defs;
};
