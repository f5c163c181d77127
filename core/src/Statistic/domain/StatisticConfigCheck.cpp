/*
 * Tests the settings one after the other and throws on the first that is out of range, so a
 * configuration with two bad fields reports only the earlier one. The require helpers cover the
 * plain numeric bounds, other rules are written out in place, and all of them end in
 * refuse_setting, which builds the message. The number of draws has a check of its own, which a
 * caller must make separately.
 */
#include "Statistic/domain/StatisticConfigCheck.h"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Never returns, so the checks need no else branch. A NaN tolerance reads
// "StatisticConfig.advanced.MLE_tol takes a finite number > 0, not nan".
template <typename T>
[[noreturn]] void refuse_setting(const char* field, const char* takes, const T& given) {
    std::ostringstream message;
    message << "StatisticConfig." << field << " takes " << takes << ", not " << given;
    throw std::invalid_argument(message.str());
}

// "a finite number > 0", followed by what the field means when given.
std::string finite_number(const char* bound, const char* meaning) {
    std::string takes = std::string("a finite number ") + bound;
    // Without a meaning the text ends at the bound; with one it reads like "a finite number > 0
    // (the smallest scale a shift is divided by)".
    if (meaning != nullptr) takes += std::string(" (") + meaning + ")";
    return takes;
}

void require_positive(const char* field, double value, const char* meaning = nullptr) {
    // The temporary string behind c_str() lives until the whole call ends, by which time
    // refuse_setting has copied it into its message.
    if (!(std::isfinite(value) && value > 0.0)) refuse_setting(field, finite_number("> 0", meaning).c_str(), value);
}

void require_non_negative(const char* field, double value, const char* meaning = nullptr) {
    if (!(std::isfinite(value) && value >= 0.0)) refuse_setting(field, finite_number(">= 0", meaning).c_str(), value);
}

}  // namespace

void check_statistic_config(const StatisticConfig& config) {
    const AdvancedStatisticConfig& adv = config.advanced;
    require_positive("advanced.MLE_tol", adv.MLE_tol);
    // An unset limit is valid and must be tested first, since reading an empty optional is
    // undefined. Only an explicit 0 is refused.
    if (adv.MLE_max_iter && *adv.MLE_max_iter == 0) {
        refuse_setting("advanced.MLE_max_iter",
                       "a number of likelihood evaluations >= 1 (None: scaled with the number of parameters)", 0);
    }
    // The field is unsigned, so the upper bound is the only one to test.
    if (adv.MLE_strategy > 2) {
        refuse_setting("advanced.MLE_strategy", "a Minuit strategy level 0, 1 or 2", adv.MLE_strategy);
    }
    // Unlike the tolerance, a ridge may be exactly 0; negative, infinite and NaN values are
    // refused.
    require_non_negative("advanced.chi2_covariance_ridge_rel", adv.chi2_covariance_ridge_rel);
    require_non_negative("advanced.chi2_covariance_ridge_abs", adv.chi2_covariance_ridge_abs);
    // A candidate is kept when its relative uncertainty over the largest one
    // exceeds the cut-off: from 1 on, the largest is pruned too, and so is
    // every nuisance.
    if (!(adv.nuisance_relevance_cutoff >= 0.0 && adv.nuisance_relevance_cutoff < 1.0)) {
        // NaN fails both comparisons, so the negated range brings it here too. 0 is accepted and 1
        // is not.
        refuse_setting("advanced.nuisance_relevance_cutoff",
                       "a number in [0, 1) (the fraction of the largest relative uncertainty below which a nuisance "
                       "is dropped; 1 or more drops every nuisance)",
                       adv.nuisance_relevance_cutoff);
    }
    // |skew| strictly below it marks a summary symmetric: infinity marks all.
    if (std::isnan(config.skew_abs_threshold) || config.skew_abs_threshold < 0.0) {
        // NaN needs its own test because NaN < 0 is false. The helpers above do not fit here, as
        // they would refuse the infinity this field allows.
        refuse_setting("skew_abs_threshold",
                       "a number >= 0 (a summary whose |skewness| lies below it is symmetric; inf: every one)",
                       config.skew_abs_threshold);
    }
    // A probe of zero half-width would move nothing, so 0 is refused here, while the cut-offs that
    // follow accept it.
    require_positive("advanced.nuisance_sensitivity_probe_sigmas", adv.nuisance_sensitivity_probe_sigmas,
                     "the half-width of a nuisance's probe in units of its uncertainty");
    require_non_negative("advanced.nuisance_sensitivity_rel_cutoff", adv.nuisance_sensitivity_rel_cutoff,
                         "the relative shift of a prediction that keeps a nuisance");
    require_non_negative("advanced.nuisance_sensitivity_abs_cutoff", adv.nuisance_sensitivity_abs_cutoff,
                         "the absolute shift of a prediction that keeps a nuisance");
    // This is a divisor, so it must stay above 0 to keep the ratio defined where a prediction
    // vanishes.
    require_positive("advanced.nuisance_sensitivity_scale_floor", adv.nuisance_sensitivity_scale_floor,
                     "the smallest scale a shift is divided by");
    require_non_negative("advanced.nuisance_sensitivity_context_sigma", adv.nuisance_sensitivity_context_sigma,
                         "the spread of the probe contexts in units of each uncertainty");
    require_non_negative("advanced.fit_parameter_sensitivity_rel_cutoff", adv.fit_parameter_sensitivity_rel_cutoff,
                         "the relative shift of a prediction that makes a fit parameter active");
    require_non_negative("advanced.fit_parameter_sensitivity_abs_cutoff", adv.fit_parameter_sensitivity_abs_cutoff,
                         "the absolute shift of a prediction that makes a fit parameter active");
    require_positive("advanced.MLE_profile_hessian_step_scale", adv.MLE_profile_hessian_step_scale,
                     "the step scale of the profile's numerical Hessian");
    require_non_negative("advanced.MLE_profile_hessian_eig_floor_rel", adv.MLE_profile_hessian_eig_floor_rel,
                         "the relative floor of the eigenvalues of that Hessian");
    require_positive("advanced.fit_parameter_sensitivity_probe_fraction", adv.fit_parameter_sensitivity_probe_fraction);
    if (config.mc_progress_update_every == 0) {
        refuse_setting("mc_progress_update_every", "a number of draws >= 1", 0);
    }
    // Tested even when MC_force_decay_threads_to_one is off, so the count has to be valid in
    // either case.
    if (adv.MC_forced_decay_threads == 0) {
        refuse_setting("advanced.MC_forced_decay_threads", "a number of threads >= 1", 0);
    }
    // Found empty only once every draw is made, the path would lose the run.
    if (config.write_mc_samples_csv && config.mc_samples_csv_path.empty()) {
        // Only emptiness is tested, and only when the file is asked for; a path that cannot be
        // opened passes this check.
        refuse_setting("mc_samples_csv_path", "the path of the CSV file the samples go to when write_mc_samples_csv is True",
                       "an empty path");
    }
}

// check_statistic_config lets 0 or 1 draws through, so a configuration with too few is refused
// only where this is called.
void check_mc_draws(const StatisticConfig& config) {
    if (config.MC_draws < 2) {
        refuse_setting("MC_draws", "a number of draws >= 2 (the sample covariance of the draws needs two)",
                       config.MC_draws);
    }
}
