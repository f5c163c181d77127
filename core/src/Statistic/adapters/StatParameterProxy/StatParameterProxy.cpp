/*
 * Answers reads of parameters and measurements from the parameter database. Reads by ParamId go
 * through `untyped`, where the identifier picks the type; reads by block name go through `typed`,
 * fixed to the constructor's type. The measurement reads share walk_experiments, which visits the
 * OBSERVABLE blocks while the caller supplies the key and collects existing entries by experiment.
 * A missing measurement is left out, whereas a missing WILSON value reads as zero.
 */
#include "Statistic/adapters/StatParameterProxy/StatParameterProxy.h"

#include "Common/Logger.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Common/Mapper/ParameterTypeMapper.h"
#include "Core/adapters/BlockProvider.h"
#include "Core/adapters/ParamBlockLoader.h"
#include "Core/domain/ParamRouter.h"
#include "Core/domain/Parameters.h"

#include <optional>
#include <stdexcept>

namespace {

bool readable_type(ParameterType type) { return type != ParameterType::PASSTHROUGH; }

[[noreturn]] void refuse_type(ParameterType type) {
    TOLVARIN_FAIL(std::invalid_argument, "ValueError", "BusinessLogic cannot access parameter type",
                  ParameterTypeMapper::str(type));
}

// Calls visit(experiment, pid) for the observable's entry in every
// OBSERVABLE block. The entry key is worked out at the first block, so that
// without any block an observable without an FLHA code fails nothing.
template <class MakeKey, class Visit>
void walk_experiments(MakeKey&& make_key, Visit&& visit) {
    std::optional<LhaID> key;
    for (const std::string& name : BlockProvider().get_all_blocks(ParameterType::OBSERVABLE)) {
        // Relies on the block name having at least five characters, as substr throws
        // std::out_of_range past the end; FOBS_A gives A.
        const std::string experiment = name.substr(5);  // after "FOBS_"
        if (!key) {
            key = make_key();
        }
        visit(experiment, ParamId(ParameterType::OBSERVABLE, BlockName(name), *key));
    }
}

}  // namespace

// A typed identifier is asked for directly, and an exception from that lookup reaches the caller.
// Without a type, the routed types are tried in turn until one has the entry, and a type whose
// lookup throws counts as not having it.
bool StatParameterProxy::holds(const ParamId& id) const {
    if (id.parameter_type()) {
        return untyped.exists(id);
    }
    for (ParameterType type : ParamRouter::GetType(id.block())) {
        // PASSTHROUGH is passed over here rather than refused, since the block may also be routed
        // to a type that can be read.
        if (!readable_type(type)) {
            continue;
        }
        try {
            if (untyped.exists(ParamId(type, id.block(), id.id()))) {
                return true;
            }
        } catch (const std::exception&) {
            // A type the running model does not hold holds nothing.
        }
    }
    return false;
}

// Without OBSERVABLE blocks the caller gets an empty set, not nullopt.
std::optional<std::set<std::string>> StatParameterProxy::experiments() const {
    std::set<std::string> names;
    for (const std::string& name : BlockProvider().get_all_blocks(ParameterType::OBSERVABLE)) {
        names.insert(name.substr(5));  // after "FOBS_"
    }
    return names;
}

StatParameterProxy::StatParameterProxy(ParameterType type) {
    if (!readable_type(type)) {
        refuse_type(type);
    }
    // The returned instance is not used; asking for it makes a type the database does not hold
    // fail here and not at the first read.
    Parameters::GetInstance(type);
    typed = ParameterProvider(type);
}

std::shared_ptr<Parameter> StatParameterProxy::get_param(const ParamId& id) const {
    return untyped.get_parameter(id);
}

std::shared_ptr<Parameter> StatParameterProxy::get_param(const std::string& block, const LhaID& id) const {
    return typed.get_parameter(ParamId(typed.get_type(), BlockName(block), id));
}

scalar_t StatParameterProxy::operator()(const ParamId& id, DataType what) const {
    if (!id.parameter_type()) {
        TOLVARIN_LOG(WARN, "", "LogicError", "Use of untyped ParamId in ParameterProvider.");
        throw std::bad_optional_access();
    }
    const ParameterType type = *id.parameter_type();
    if (!readable_type(type)) {
        refuse_type(type);
    }
    // Existence is tested first, so a missing entry gives 0 whatever `what` asks for.
    if (type == ParameterType::WILSON && !untyped.exists(id)) {
        return scalar_t(0.0, 0.0);
    }
    return untyped(id, what);
}

// Needs no PASSTHROUGH check, because the constructor already refused that type.
scalar_t StatParameterProxy::operator()(const std::string& block, const LhaID& id, DataType what) const {
    if (typed.get_type() == ParameterType::WILSON && !typed.exists(block, id)) {
        return scalar_t(0.0, 0.0);
    }
    return typed(block, id, what);
}

std::map<ExperimentObs, double> StatParameterProxy::operator()(const BinnedObservableId& obs, DataType what) const {
    std::map<ExperimentObs, double> result;
    walk_experiments([&] { return ObservableMapper::binned_flha_or_throw(obs); },
                     [&](const std::string& experiment, const ParamId& pid) {
                         if (untyped.exists(pid)) {
                             // The requested bin goes into the result key together with the
                             // experiment, so FOBS_A and FOBS_B yield two entries for one
                             // observable.
                             result.insert_or_assign(ExperimentObs(experiment, obs),
                                                     static_cast<double>(untyped(pid, what)));
                         }
                     });
    return result;
}

std::map<ExperimentObs, double> StatParameterProxy::operator()(const SymbolId<ObservableTag>& obs,
                                                               DataType what) const {
    std::map<ExperimentObs, double> result;
    walk_experiments([&] { return ObservableMapper::flha(obs); },
                     [&](const std::string& experiment, const ParamId& pid) {
                         // An experiment that did not measure the observable is
                         // skipped: some shipped measurements exist under one
                         // experiment only.
                         if (untyped.exists(pid)) {
                             // The identifier carries no bin, so the result key gets the bounds 0
                             // and 0 to fit the same map type as the binned read.
                             result.insert_or_assign(ExperimentObs(experiment, BinnedObservableId{obs, 0.0, 0.0}),
                                                     static_cast<double>(untyped(pid, what)));
                         }
                     });
    return result;
}

std::map<ExperimentObs, std::shared_ptr<Parameter>> StatParameterProxy::get_obs_param(
    const BinnedObservableId& obs) const {
    std::map<ExperimentObs, std::shared_ptr<Parameter>> result;
    walk_experiments([&] { return ObservableMapper::binned_flha_or_throw(obs); },
                     [&](const std::string& experiment, const ParamId& pid) {
                         if (untyped.exists(pid)) {
                             result.insert_or_assign(ExperimentObs(experiment, obs), untyped.get_parameter(pid));
                         }
                     });
    return result;
}

// Only the block and entry are passed on; the identifier's type plays no part.
std::string StatParameterProxy::error_origin(const ParamId& id) const {
    return ParamBlockLoader::error_origin(id.block(), id.id());
}
