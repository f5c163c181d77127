/*
 * Works out which parameters an observable may depend on from two tables filled once during static
 * initialisation. The observable is mapped to its decay, that decay's set is copied, and the
 * common set is merged into the copy. The membership tests then run on the result, and the
 * overloads taking an Observables value convert it to an id first, so they follow the same path.
 */
#include "Common/DependenciesHelper.h"

#include "Common/DecayDependencies.h"
#include "Common/Logger.h"
#include "Common/Mapper/DecayMapper.h"
#include "Common/Mapper/ObservableMapper.h"

#include <algorithm>

namespace {

std::map<SymbolId<DecayTag>, DependenciesHelper::ParamSet> build_dep_lists() {
    std::map<SymbolId<DecayTag>, DependenciesHelper::ParamSet> lists;
    for (auto& [decay, params] : decay_dependency_lists()) {
        // The list becomes a hash set, so the usual membership test is a single lookup. If two
        // decays gave the same id, emplace would keep the first set.
        lists.emplace(DecayMapper::to_id(decay), DependenciesHelper::ParamSet(params.begin(), params.end()));
    }
    return lists;
}

DependenciesHelper::ParamSet build_common_deps() {
    const auto params = common_dependency_list();
    return DependenciesHelper::ParamSet(params.begin(), params.end());
}

}  // namespace

const DependenciesHelper::ParamSet DependenciesHelper::common_deps = build_common_deps();
const std::map<SymbolId<DecayTag>, DependenciesHelper::ParamSet> DependenciesHelper::dep_lists = build_dep_lists();

DependenciesHelper::ParamSet DependenciesHelper::get_allowed_parameters(SymbolId<ObservableTag> obs) {
    const auto decay = DecayMapper::get_decay_id(obs);
    if (!decay) {
        TOLVARIN_LOG(WARN, "", "No decay found for obs", obs.name);
        return {};
    }
    // Taken by value because the common parameters are merged into it, while the shared table must
    // stay as built.
    ParamSet allowed = dep_lists.at(*decay);
    allowed.insert(common_deps.begin(), common_deps.end());
    return allowed;
}

DependenciesHelper::ParamSet DependenciesHelper::get_allowed_parameters(Observables obs) {
    return get_allowed_parameters(ObservableMapper::to_id(obs));
}

// Builds the whole set on each call. An observable without a decay has an empty set, so every
// parameter is refused.
bool DependenciesHelper::is_param_allowed(SymbolId<ObservableTag> obs, ParamId param) {
    return is_param_allowed(get_allowed_parameters(std::move(obs)), param);
}

bool DependenciesHelper::is_param_allowed(const ParamSet& allowed, const ParamId& param) {
    // A member found by its hash is equal; one not found may still be equal
    // through an alias, so the members are compared one by one only then.
    return allowed.count(param) > 0 ||
           std::any_of(allowed.begin(), allowed.end(), [&](const ParamId& member) { return member == param; });
}

bool DependenciesHelper::is_param_allowed(Observables obs, ParamId param) {
    return is_param_allowed(ObservableMapper::to_id(obs), std::move(param));
}
