#include "Statistic/domain/StatisticConfigCheck.h"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

template <typename T>
[[noreturn]] void refuse_setting(const char* field, const char* takes, const T& given) {
    std::ostringstream message;
    message << "StatisticConfig." << field << " takes " << takes << ", not " << given;
    throw std::invalid_argument(message.str());
}

void require_positive(const char* field, double value) {
    if (!(std::isfinite(value) && value > 0.0)) refuse_setting(field, "a finite number > 0", value);
}

void require_non_negative(const char* field, double value) {
    if (!(std::isfinite(value) && value >= 0.0)) refuse_setting(field, "a finite number >= 0", value);
}

}  // namespace

void check_statistic_config(const StatisticConfig& config) {
    const AdvancedStatisticConfig& adv = config.advanced;
    require_positive("advanced.MLE_tol", adv.MLE_tol);
    if (adv.MLE_max_iter && *adv.MLE_max_iter == 0) {
        refuse_setting("advanced.MLE_max_iter",
                       "a number of likelihood evaluations >= 1 (None: scaled with the number of parameters)", 0);
    }
    if (adv.MLE_strategy > 2) {
        refuse_setting("advanced.MLE_strategy", "a Minuit strategy level 0, 1 or 2", adv.MLE_strategy);
    }
    require_non_negative("advanced.chi2_covariance_ridge_rel", adv.chi2_covariance_ridge_rel);
    require_non_negative("advanced.chi2_covariance_ridge_abs", adv.chi2_covariance_ridge_abs);
    require_non_negative("advanced.nuisance_relevance_cutoff", adv.nuisance_relevance_cutoff);
    require_positive("advanced.fit_parameter_sensitivity_probe_fraction", adv.fit_parameter_sensitivity_probe_fraction);
    if (config.mc_progress_update_every == 0) {
        refuse_setting("mc_progress_update_every", "a number of draws >= 1", 0);
    }
    if (adv.MC_forced_decay_threads == 0) {
        refuse_setting("advanced.MC_forced_decay_threads", "a number of threads >= 1", 0);
    }
}
