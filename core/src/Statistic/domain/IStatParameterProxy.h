#pragma once

#include "Common/LhaID.h"
#include "Common/Mapper/BinnedObservableId.h"
#include "Common/Mapper/DataType.h"
#include "Common/Mapper/ExperimentObs.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/ParamId.h"
#include "Math/domain/linalg/scalar.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class Parameter;

// How the statistics layer reads the parameter database: parameters, and
// the measured values of observables per experiment.
class IStatParameterProxy {
public:
    virtual ~IStatParameterProxy() = default;
    virtual std::shared_ptr<Parameter> get_param(const ParamId& id) const = 0;
    virtual std::shared_ptr<Parameter> get_param(const std::string& block, const LhaID& id) const = 0;
    virtual scalar_t operator()(const ParamId& id, DataType what) const = 0;
    virtual std::map<ExperimentObs, double> operator()(const SymbolId<ObservableTag>& obs, DataType what) const = 0;
    virtual std::map<ExperimentObs, double> operator()(const BinnedObservableId& obs, DataType what) const = 0;
    virtual scalar_t operator()(const std::string& block, const LhaID& id, DataType what) const = 0;
    virtual std::map<ExperimentObs, std::shared_ptr<Parameter>> get_obs_param(const BinnedObservableId& obs) const = 0;
    // Whether the database holds the parameter; a port that cannot tell
    // quietly says yes and lets get_param answer.
    virtual bool holds(const ParamId&) const { return true; }
    // The experiments whose measurements the database holds; a port that
    // cannot tell gives none, and experiment names then go unchecked.
    virtual std::optional<std::set<std::string>> experiments() const { return std::nullopt; }
    // Where the parameter's errors were read ("a.yaml, line 4, entry 4 of
    // block SMINPUTS"); empty when that is unknown.
    virtual std::string error_origin(const ParamId&) const { return {}; }
};
