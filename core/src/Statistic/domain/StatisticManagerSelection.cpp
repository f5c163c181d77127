/*
 * Narrows the measurements a fit uses by two independent filters, a set of experiment names and a
 * set of experiment-observable pairs, and reads out the central values and errors of what passes.
 * An unset filter restricts nothing, and an empty set is refused, so a stored filter names at
 * least one entry. The setters that take a set check all of it before storing, so a refused
 * argument leaves the earlier selection in place; every change then invalidates the fit state.
 * Both collectors walk the model's observable ids and put each measurement through
 * accepts_experiment_observable, so their maps share the same keys.
 */
#include "Statistic/domain/StatisticManager.h"

#include "Core/domain/Parameter.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

// Selection of experiments and observables, and the measurements it passes.

namespace statistic_manager_selection {

// The combined error of a measurement a fit uses: its statistical and
// systematic errors must not be negative and must not both be zero, else
// the measurement would weigh without bound (or take a sign that the
// combination hides).
double measurement_sigma(const ExperimentObs& obs, const std::shared_ptr<Parameter>& parameter) {
    const auto [stat, syst] = parameter->get_std();
    const double s = real(stat);
    const double y = real(syst);
    // fabs and the combination lose the signs of the two parts, so s and y have to be tested on
    // their own below.
    const double combined = std::fabs(real(parameter->get_combined_std()));
    // Written as conditions that must hold, so a NaN in any of them makes the test false and ends
    // in the throw; isfinite is still needed because infinity passes combined > 0.0.
    if (s >= 0.0 && y >= 0.0 && combined > 0.0 && std::isfinite(combined)) {
        return combined;
    }
    std::ostringstream message;
    message << "StatisticManager: the measurement " << obs.experiment << " :: " << obs.observable << " has "
            << (s < 0.0 || y < 0.0 ? "a negative error" : combined > 0.0 ? "an error that is not finite" : "no error")
            << " (stat_error " << s << ", syst_error " << y << "); a fit needs a positive one";
    throw std::invalid_argument(message.str());
}

}  // namespace statistic_manager_selection

void StatisticManager::select_experiments(const std::set<std::string>& experiments) {
    if (experiments.empty()) {
        throw std::invalid_argument("StatisticManager::select_experiments: empty experiment set.");
    }
    // A name no measurement carries would select nothing, and the fit would
    // only say later that no observable is available.
    if (const auto known = parameter_proxy->experiments()) {
        // Reached only when the proxy can list its experiments; without a list the names are
        // stored unchecked. One unknown name refuses the whole set.
        for (const std::string& name : experiments) {
            if (known->count(name) == 0) {
                std::string names;
                for (const std::string& k : *known) names += (names.empty() ? "" : ", ") + k;
                throw std::invalid_argument("StatisticManager::select_experiments: unknown experiment '" + name +
                                            "'; the database holds measurements of: " +
                                            (names.empty() ? std::string("none") : names));
            }
        }
    }
    experiment_selection = experiments;
    invalidate_fit_state();
}

void StatisticManager::select_experiments(const std::vector<std::string>& experiments) {
    // Duplicates collapse in the set, and an empty vector becomes an empty set, which the overload
    // refuses.
    select_experiments(std::set<std::string>(experiments.begin(), experiments.end()));
}

void StatisticManager::select_experiment(const std::string& experiment) {
    select_experiments(std::set<std::string>{experiment});
}

void StatisticManager::select_experiments_all() {
    experiment_selection.reset();
    invalidate_fit_state();
}

bool StatisticManager::has_experiment_selection() const { return experiment_selection.has_value(); }

std::set<std::string> StatisticManager::selected_experiments() const {
    // No selection reads as an empty set. As an empty set can't be stored, an empty result here
    // means that every experiment is accepted, not none.
    return experiment_selection.value_or(std::set<std::string>{});
}

void StatisticManager::select_experiment_observables(const std::set<ExperimentObs>& observables) {
    if (observables.empty()) {
        throw std::invalid_argument("StatisticManager::select_experiment_observables: empty observable set.");
    }
    // A pair no measurement carries would select nothing, and the fit would
    // only say later that no observable is available.
    std::set<ExperimentObs> measured;
    // Gathers every pair the model's observables have, regardless of an active experiment
    // selection. A pair can therefore pass this check and still be shut out later by the
    // experiment filter.
    for (const BinnedObservableId& id : model->get_obs_ids()) {
        for (const auto& [obs, parameter] : parameter_proxy->get_obs_param(id)) {
            (void)parameter;
            measured.insert(obs);
        }
    }
    for (const ExperimentObs& obs : observables) {
        if (measured.count(obs) == 0) {
            std::ostringstream message;
            message << "StatisticManager::select_experiment_observables: " << obs.experiment << " :: "
                    << obs.observable << " is no measurement of the observables of this facade; they have: ";
            const char* separator = "";
            for (const ExperimentObs& known : measured) {
                message << separator << known.experiment << " :: " << known.observable;
                separator = ", ";
            }
            if (measured.empty()) message << "none";
            throw std::invalid_argument(message.str());
        }
    }
    // Replaces the former pairs rather than adding to them, and leaves the experiment selection as
    // it is.
    experiment_observable_selection = observables;
    invalidate_fit_state();
}

void StatisticManager::select_experiment_observables(const std::vector<ExperimentObs>& observables) {
    select_experiment_observables(std::set<ExperimentObs>(observables.begin(), observables.end()));
}

void StatisticManager::select_experiment_observables_all() {
    experiment_observable_selection.reset();
    invalidate_fit_state();
}

bool StatisticManager::has_experiment_observable_selection() const {
    return experiment_observable_selection.has_value();
}

std::set<ExperimentObs> StatisticManager::selected_experiment_observables() const {
    return experiment_observable_selection.value_or(std::set<ExperimentObs>{});
}

bool StatisticManager::accepts_experiment_observable(const ExperimentObs& obs) const {
    // Both filters must agree. With experiments {A} and pairs {B :: x}, B :: x fails this test and
    // A :: x fails the next, so nothing is accepted.
    if (experiment_selection && experiment_selection->count(obs.experiment) == 0) {
        return false;
    }
    if (experiment_observable_selection) {
        return experiment_observable_selection->count(obs) > 0;
    }
    return true;
}

std::map<ExperimentObs, double> StatisticManager::get_obs_exp() {
    std::map<ExperimentObs, double> result;
    for (const BinnedObservableId& id : model->get_obs_ids()) {
        for (const auto& [obs, parameter] : parameter_proxy->get_obs_param(id)) {
            if (accepts_experiment_observable(obs)) {
                // If two ids carry the same pair, the later id wins. The error collector walks in
                // the same order with the same rule, so a value and its error come from the same
                // measurement.
                result.insert_or_assign(obs, real_value(parameter->get_val()));
            }
        }
    }
    return result;
}

std::map<ExperimentObs, double> StatisticManager::collect_experimental_sigmas() {
    std::map<ExperimentObs, double> sigmas;
    for (const BinnedObservableId& id : model->get_obs_ids()) {
        for (const auto& [obs, parameter] : parameter_proxy->get_obs_param(id)) {
            if (accepts_experiment_observable(obs)) {
                // Throws at the first accepted measurement with an unusable error. Those the
                // selection leaves out are never checked, so excluding such a measurement lets the
                // rest be collected.
                sigmas.insert_or_assign(obs, statistic_manager_selection::measurement_sigma(obs, parameter));
            }
        }
    }
    return sigmas;
}
