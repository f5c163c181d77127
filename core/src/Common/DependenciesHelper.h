#pragma once

#include "Common/Mapper/Observables.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/ParamId.h"

#include <map>
#include <unordered_set>

// Which parameters an observable may depend on: the fixed list of its decay
// united with a common list of Standard-Model inputs and the two scales.
// Both tables are built when the library loads and only read afterwards, so
// every operation may be called from any thread.
class DependenciesHelper {
public:
    using ParamSet = std::unordered_set<ParamId>;

    DependenciesHelper() = delete;

    // One entry per built-in decay, keyed by the decay's name.
    static const std::map<SymbolId<DecayTag>, ParamSet> dep_lists;
    static const ParamSet common_deps;

    // The allowed set of an observable. An observable of no decay gives an
    // empty set (with a warning); an observable of a decay registered at run
    // time has no list: std::out_of_range "map::at".
    static ParamSet get_allowed_parameters(SymbolId<ObservableTag> obs);
    static ParamSet get_allowed_parameters(Observables obs);

    // Whether `param` equals a member of the allowed set, a block matching
    // through any shared alias; the parameter type must match too.
    static bool is_param_allowed(SymbolId<ObservableTag> obs, ParamId param);
    static bool is_param_allowed(Observables obs, ParamId param);
    // The same test against a set already built: checking many parameters
    // of one observable (a facade's clone re-adding its selection) builds
    // the set once.
    static bool is_param_allowed(const ParamSet& allowed, const ParamId& param);
};
