#pragma once

#include "Statistic/domain/StatisticConfig.h"

// Refuses settings the workflows would otherwise take silently for
// something else (a NaN tolerance, a zero call limit, strategy 7, a
// negative ridge...): std::invalid_argument naming the field, what it takes
// and what it was given. Settings not checked here mean what they say for
// every value of their type.
void check_statistic_config(const StatisticConfig& config);

// The Monte Carlo workflows (uncertainties, the chi-square fit) summarise
// the draws by their sample covariance, which needs two of them at least.
void check_mc_draws(const StatisticConfig& config);
