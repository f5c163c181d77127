#pragma once

#include "Statistic/domain/StatisticProgressMonitor.h"

#include "Common/ParamId.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

// The settings of one Monte Carlo run. The seed is not here: it seeds the
// nuisance distribution behind the sampler.
struct MCConfig {
    std::size_t draws = 10000;               // accepted draws wanted
    double skew_abs_threshold = 0.2;         // |skew| below it: symmetric summary
    double covariance_ridge_rel = 1e-8;      // ridges of the covariance inverse
    double covariance_ridge_abs = 1e-12;
    bool retry_failed_predictions = true;    // a failed draw is replaced, not fatal
    std::size_t max_prediction_failures = 20000;
    std::size_t threads = 1;                 // workers requested
    bool force_decay_threads_to_one = true;  // during a parallel run
    std::size_t forced_decay_threads = 1;
    bool print_progress = false;
    std::size_t progress_probe_draws = 5;
    std::size_t progress_update_every = 1;
    std::shared_ptr<StatisticProgressMonitor> progress_monitor;
    bool write_samples_csv = false;
    std::string samples_csv_path = "obs_samples.csv";
    // Says, for the message of a run that gives up, what the last rejected
    // draw set (given the draw, the number of rejected draws and the
    // failure's message, which stays first). Empty: the message alone.
    std::function<std::string(const std::map<ParamId, double>&, std::size_t, const std::string&)> describe_draw;
};
