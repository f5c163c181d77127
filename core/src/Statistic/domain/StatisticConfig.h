#pragma once

#include "Common/Mapper/ExperimentObs.h"
#include "Common/ParamId.h"
#include "Statistic/domain/CopulaType.h"
#include "Statistic/domain/MarginalType.h"
#include "Statistic/domain/StatisticProgressMonitor.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// Which likelihood the fit workflow builds.
enum class StatisticLikelihoodMode : std::int32_t {
    PROFILED_NUISANCE = 0,   // fit and nuisance parameters minimised together
    CHI2_MC_COVARIANCE = 1,  // chi-square over the fit parameters, nuisances in the MC covariance
};

// The expert knobs of the statistics workflows.
struct AdvancedStatisticConfig {
    std::map<ParamId, MarginalType> override_nuisance_marginals;
    std::map<ExperimentObs, MarginalType> override_exp_data_marginals;
    CopulaType nuisance_copula_type = CopulaType::GAUSSIAN;
    CopulaType exp_data_copula_type = CopulaType::GAUSSIAN;

    // Likelihood evaluations allowed to the fit; unset, Minuit's own limit
    // for the number n of fitted parameters (nuisances included),
    // 200 + 100 n + 5 n².
    std::optional<std::uint64_t> MLE_max_iter;
    // MIGRAD stops at a distance to the minimum of 0.001 times this (the
    // error definition being 0.5): 0.01 lies within the precision of the
    // predictions, 1e-8 below it.
    double MLE_tol = 0.01;
    std::uint32_t MLE_strategy = 2;
    bool MLE_run_hesse = true;
    bool MLE_request_minos = false;
    bool MLE_verbose = false;

    double nuisance_relevance_cutoff = 1e-8;
    bool nuisance_sensitivity_pruning = true;
    double nuisance_sensitivity_probe_sigmas = 1.0;
    double nuisance_sensitivity_rel_cutoff = 1e-6;
    double nuisance_sensitivity_abs_cutoff = 1e-12;
    double nuisance_sensitivity_scale_floor = 0.001;
    std::int32_t nuisance_sensitivity_contexts = 2;  // negative: no sensitivity pruning
    double nuisance_sensitivity_context_sigma = 0.35;
    std::uint32_t nuisance_sensitivity_seed = 12345;
    bool nuisance_sensitivity_keep_on_failure = true;

    bool fit_parameter_sensitivity_check = true;
    double fit_parameter_sensitivity_probe_fraction = 0.05;
    double fit_parameter_sensitivity_rel_cutoff = 1e-10;
    double fit_parameter_sensitivity_abs_cutoff = 1e-12;
    bool fit_parameter_sensitivity_keep_on_failure = true;

    bool MLE_trace_first_evals = false;
    std::uint64_t MLE_trace_max_evals = 25;
    bool MLE_allow_profile_hessian_fallback = true;
    double MLE_profile_hessian_step_scale = 1.0;
    double MLE_profile_hessian_eig_floor_rel = 1e-8;

    StatisticLikelihoodMode likelihood_mode = StatisticLikelihoodMode::CHI2_MC_COVARIANCE;
    double chi2_covariance_ridge_rel = 1e-8;
    double chi2_covariance_ridge_abs = 1e-12;

    bool MC_force_decay_threads_to_one = true;
    std::uint64_t MC_forced_decay_threads = 1;
};

// The everyday controls of the statistics workflows; the expert ones sit in
// `advanced`. Copies share the progress monitor and nothing else.
struct StatisticConfig {
    std::uint64_t MC_draws = 100;
    std::uint64_t MC_threads = 1;
    std::uint32_t MC_seed = 123456;  // seeds the distributions, never the MC run itself
    double skew_abs_threshold = 0.2;
    bool print_mc_progress = true;
    bool print_chi2_pipeline_progress = false;
    bool print_mc_config = false;
    bool print_fit_summary = false;
    bool print_scan_summary = false;
    bool print_cache_summary = false;
    bool print_debug = false;  // implies every other print flag
    bool write_mc_samples_csv = false;
    std::string mc_samples_csv_path = "obs_samples.csv";
    std::uint64_t mc_progress_probe_draws = 5;
    std::uint64_t mc_progress_update_every = 1;
    std::shared_ptr<StatisticProgressMonitor> progress_monitor;
    std::map<ParamId, std::pair<double, double>> fit_parameter_bounds;  // in fit coordinates
    std::map<ParamId, double> fit_parameter_offsets;  // fit variable = value + offset
    AdvancedStatisticConfig advanced;
};
