#include "BusinessLogic/domain/DecayParent.h"
#include "BusinessLogic/domain/ObsManager.h"
#include "BusinessLogic/domain/Observable.h"
#include "BusinessLogic/domain/ObsWilsonHelper.h"
#include "Common/DependenciesHelper.h"
#include "Common/Logger.h"
#include "Common/Mapper/DecayMapper.h"
#include "Common/Mapper/ObservableMapper.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <stdexcept>

std::vector<std::shared_ptr<DecayParent>> ObsManager::selected_decays() {
    std::vector<DecayId> parents;
    for (const auto& [id, record] : observables) {
        const std::optional<DecayId> unrecorded = record ? std::nullopt : DecayMapper::get_decay_id(id);
        const std::optional<DecayId>& parent = record ? record->linked_decay() : unrecorded;
        if (!parent) {
            TOLVARIN_FAIL(std::invalid_argument, "ValueError", "DecayId does not exist for", id.name);
        }
        if (std::find(parents.begin(), parents.end(), *parent) == parents.end()) {
            parents.push_back(*parent);
        }
    }
    std::vector<std::shared_ptr<DecayParent>> selected;
    for (const DecayId& parent : parents) {
        const auto found = decays.find(parent);
        if (found == decays.end() || !found->second) {
            TOLVARIN_FAIL(std::out_of_range, "KeyError", "Decay", parent.name, "not present in ObsManager.");
        }
        selected.push_back(found->second);
    }
    return selected;
}

void ObsManager::enable_obs() {
    for (const std::shared_ptr<DecayParent>& decay : selected_decays()) {
        decay->enable();
    }
    active_decay.reset();
}

std::vector<ObservableValue> ObsManager::evaluate(ObservableId id) {
    // Checked first: enabling the decay of an observable never selected
    // would build its groups at an order nobody asked for.
    ensure_present(id, true);
    select_decay(id);
    return observables.at(id)->compute();
}

std::vector<ObservableValue> ObsManager::evaluate(Observables observable) {
    return evaluate(ObservableMapper::to_id(observable));
}

ObservableValue ObsManager::evaluate(const BinnedObservableId& binned) {
    if (!is_observable_binned(binned.id)) {
        TOLVARIN_FAIL(std::invalid_argument, "APIError", "Observable", binned.id.name,
                      "does not accept q² bins. Use compute_observable(ObservableId) instead.");
    }
    // As evaluate(binned.id), asking the decay for the one bin.
    ensure_present(binned.id, true);
    select_decay(binned.id);
    if (std::optional<ObservableValue> value =
            observables.at(binned.id)->compute_in_bin({binned.q2_min, binned.q2_max})) {
        return std::move(*value);
    }
    // Another bin's value would pass for this one's.
    TOLVARIN_FAIL(std::out_of_range, "KeyError", "Observable", binned.id.name, "has no value for bin [",
                  binned.q2_min, ",", binned.q2_max, "]");
}

std::map<ObsManager::ObservableId, std::vector<ObservableValue>> ObsManager::evaluate_all() {
    // A callback computing an observable may change the selection: the pass
    // walks the records it started with.
    std::vector<std::pair<ObservableId, std::shared_ptr<Observable>>> selection(observables.begin(),
                                                                                observables.end());
    // Fails, enabling nothing, for an observable without a registered decay.
    selected_decays();
    active_decay.reset();
    // The decays in the order of their first observable, each with its
    // observables (positions in the selection) in identifier order.
    std::vector<std::pair<DecayParent*, std::vector<std::size_t>>> by_decay;
    for (std::size_t i = 0; i < selection.size(); ++i) {
        DecayParent* decay = selection[i].second->get_decay().get();
        auto found =
            std::find_if(by_decay.begin(), by_decay.end(), [&](const auto& row) { return row.first == decay; });
        if (found == by_decay.end()) {
            by_decay.push_back({decay, {}});
            found = std::prev(by_decay.end());
        }
        found->second.push_back(i);
    }
    // Decays at the same scales do not freeze each other's groups in turn.
    const auto at_first_scales = [&](const auto& row) {
        const WilsonBuildConfig& config = row.first->get_wilson_config();
        const WilsonBuildConfig& first = by_decay.front().first->get_wilson_config();
        return config.matching_scale == first.matching_scale && config.hadronic_scale == first.hadronic_scale;
    };
    std::optional<ObsWilsonHelper::FreezingHeld> held;
    if (by_decay.size() > 1 && ports.wilson_group_state &&
        std::all_of(by_decay.begin(), by_decay.end(), at_first_scales)) {
        held.emplace(*ports.wilson_group_state);
    }
    std::vector<std::vector<ObservableValue>> computed(selection.size());
    for (const auto& [decay, positions] : by_decay) {
        // A decay computed before may have rebuilt groups they share at its
        // own scales or order, frozen this one's or moved the builder's
        // scales: enabling puts them back for this decay. Its first load is
        // made for the first observable computed next.
        decay->configure_first_load(selection[positions.front()].first);
        decay->begin_observable_series();
        try {
            decay->enable();
            for (std::size_t i : positions) {
                computed[i] = selection[i].second->compute();
            }
        } catch (...) {
            decay->end_observable_series();
            throw;
        }
        decay->end_observable_series();
    }
    // The selection is in the results' own order: each goes in at the end,
    // with its identifier moved rather than copied.
    std::map<ObservableId, std::vector<ObservableValue>> results;
    for (std::size_t i = 0; i < selection.size(); ++i) {
        results.emplace_hint(results.end(), std::move(selection[i].first), std::move(computed[i]));
    }
    return results;
}

std::shared_ptr<Observable> ObsManager::get_obs(ObservableId id) {
    ensure_present(id, true);
    return observables.at(id);
}

std::shared_ptr<Observable> ObsManager::get_obs(Observables observable) {
    return get_obs(ObservableMapper::to_id(observable));
}

namespace obs_manager_evaluation {

// `allowed` is the observable's allowed set, built only when needed.
template <class AllowedSet>
bool rejected_dependence(const SymbolId<ObservableTag>& id, const ParamId& parameter, AllowedSet allowed) {
    if (!ObservableMapper::enum_of(id) || DependenciesHelper::is_param_allowed(allowed(), parameter)) {
        return false;
    }
    TOLVARIN_LOG(WARN, "", "Observable", id.name, "doesn't depend on parameter (", parameter.block(), ",",
                 parameter.id(), "). Ignoring.");
    return true;
}

bool rejected_dependence(const SymbolId<ObservableTag>& id, const ParamId& parameter) {
    return rejected_dependence(id, parameter, [&] { return DependenciesHelper::get_allowed_parameters(id); });
}

}  // namespace obs_manager_evaluation

void ObsManager::add_obs_dep(ObservableId id, ParamId parameter) {
    if (obs_manager_evaluation::rejected_dependence(id, parameter)) {
        return;
    }
    ensure_present(id, true);
    observables.at(id)->add_dependence(parameter);
}

void ObsManager::add_obs_dep(Observables observable, ParamId parameter) {
    add_obs_dep(ObservableMapper::to_id(observable), std::move(parameter));
}

void ObsManager::add_obs_deps(ObservableId id, std::unordered_set<ParamId> parameters) {
    std::unordered_set<ParamId> accepted;
    // Built at the first parameter that needs it, then read for the others.
    std::optional<DependenciesHelper::ParamSet> allowed;
    const auto allowed_set = [&]() -> const DependenciesHelper::ParamSet& {
        if (!allowed) {
            allowed = DependenciesHelper::get_allowed_parameters(id);
        }
        return *allowed;
    };
    for (const ParamId& parameter : parameters) {
        if (!obs_manager_evaluation::rejected_dependence(id, parameter, allowed_set)) {
            accepted.insert(parameter);
        }
    }
    ensure_present(id, true);
    observables.at(id)->add_dependences(accepted);
}

void ObsManager::add_obs_deps(Observables observable, std::unordered_set<ParamId> parameters) {
    add_obs_deps(ObservableMapper::to_id(observable), std::move(parameters));
}

void ObsManager::add_all_obs_deps(ObservableId id) {
    std::unordered_set<ParamId> allowed;
    try {
        allowed = DependenciesHelper::get_allowed_parameters(id);
    } catch (const std::out_of_range&) {
        TOLVARIN_LOG(WARN, "", "No dependency map for observable", id.name,
                     "- adding it without automatic dependencies. Use add_obs_deps(...) or "
                     "LambdaObservableConfig::dependencies for runtime observables.");
        return;
    }
    TOLVARIN_LOG(DEBUG, "", "Found", allowed.size(), "allowed parameters for observable", id.name);
    ensure_present(id, true);
    observables.at(id)->add_dependences(allowed);
}

void ObsManager::add_all_obs_deps(Observables observable) { add_all_obs_deps(ObservableMapper::to_id(observable)); }

std::unordered_set<ParamId> ObsManager::get_all_ops_deps(ObservableId id) {
    const auto found = observables.find(id);
    if (found != observables.end() && found->second && !found->second->get_dependences().empty()) {
        return found->second->get_dependences();
    }
    try {
        return DependenciesHelper::get_allowed_parameters(id);
    } catch (const std::out_of_range&) {
        TOLVARIN_LOG(WARN, "", "No dependency map for observable", id.name, "- returning an empty dependency set.");
        return {};
    }
}
