#pragma once

// The pieces of the Laplace profile of the nuisances (Profiler's
// LAPLACE_NUISANCE mode) that decide which nuisances a Newton step refines,
// how far it may go and when a trial is kept.

#include "Statistic/domain/Likelihood/IProfileableLikelihood.h"

#include <cstddef>
#include <vector>

struct LaplaceWarmupConfig {
    double threshold = 0.05;
    std::size_t max_refine = 4;
    std::size_t max_iterations = 2;
    std::size_t max_backtracks = 8;
    double max_step_scale = 1.0;
    double eig_floor_rel = 1e-8;
};

struct LaplaceSubsetResult {
    double nll = 1e300;  // the quadratic model's minimum
    std::vector<double> eta;
    bool ok = false;
};

// The nuisances whose NLL gradient, in units of their error, is strictly
// above the threshold: at most max_refine of the largest, in ascending order.
std::vector<std::size_t> select_refine_subset(const IProfileableLikelihood& L,
                                              const std::vector<fit_app::ParameterDefinition>& defs,
                                              const std::vector<double>& p, const std::vector<double>& eta,
                                              const LaplaceWarmupConfig& config);

// Scales the Newton step d over the refined nuisances R as a whole so that no
// component exceeds max_step_scale times its nuisance's error.
void cap_newton_step(std::vector<double>& d, const std::vector<std::size_t>& R, std::size_t p_dimension,
                     const std::vector<fit_app::ParameterDefinition>& defs, const LaplaceWarmupConfig& config);

// A trial is kept when its direct NLL is finite and rises at most 1e-10
// above the current one (any finite value when the current one is not).
bool accept_laplace_trial(double trial_direct, double direct);
