#pragma once

#include "Core/adapters/ParameterProvider.h"
#include "Statistic/domain/IStatParameterProxy.h"

// Reads parameters and measurements through the calling thread's parameter
// instances (a worker's own copy when a runtime context is installed).
// Measurements live in the OBSERVABLE blocks "FOBS_<experiment>", keyed by
// the observable's FLHA code (binned with the q² bounds for a binned id).
// Every parameter type but PASSTHROUGH may be read by value. Holds no
// mutable state and takes no lock.
class StatParameterProxy : public IStatParameterProxy {
public:
    // Fails ("ValueError") for PASSTHROUGH, and as the database does for a
    // type it does not hold.
    explicit StatParameterProxy(ParameterType type);

    std::shared_ptr<Parameter> get_param(const ParamId& id) const override;
    std::shared_ptr<Parameter> get_param(const std::string& block, const LhaID& id) const override;
    // A missing WILSON entry reads 0.
    scalar_t operator()(const ParamId& id, DataType what) const override;
    // Experiments whose block lacks the entry are left out, as for a binned id.
    std::map<ExperimentObs, double> operator()(const SymbolId<ObservableTag>& obs, DataType what) const override;
    std::map<ExperimentObs, double> operator()(const BinnedObservableId& obs, DataType what) const override;
    scalar_t operator()(const std::string& block, const LhaID& id, DataType what) const override;
    std::map<ExperimentObs, std::shared_ptr<Parameter>> get_obs_param(const BinnedObservableId& obs) const override;
    // An identifier without a type (a nuisance file's) is looked for in
    // every type that the block is routed to.
    bool holds(const ParamId& id) const override;
    // The names after "FOBS_" of the OBSERVABLE blocks.
    std::optional<std::set<std::string>> experiments() const override;
    // The parameter file that last gave the entry errors other than 0.
    std::string error_origin(const ParamId& id) const override;

private:
    ParameterProvider untyped;  // reads by ParamId, whose own type picks the instance
    ParameterProvider typed;    // reads by block name and entry in the proxy's type
};
