/*
 * Lookup interface with one call operator per way of naming a pair: two parameters, two
 * experiment-tagged observables, or two observables with their experiment given by name. The
 * caller also chooses the correlation type for each lookup. The operators are not const, so a
 * caller needs mutable access to the proxy.
 */
#pragma once

#include "Common/Mapper/BinnedObservableId.h"
#include "Common/Mapper/ExperimentObs.h"
#include "Common/Mapper/Observables.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/ParamId.h"
#include "Core/adapters/CorrelationProvider.h"

#include <string>

// Correlation coefficients between parameters or between measurements.
class IStatCorrelationProxy {
public:
    using CorrelationType = CorrelationProvider::CorrelationType;
    virtual ~IStatCorrelationProxy() = default;
    virtual double operator()(const ParamId& a, const ParamId& b, CorrelationType type) = 0;
    virtual double operator()(const ExperimentObs& a, const ExperimentObs& b, CorrelationType type) = 0;
    // One experiment name covers both observables, so this form cannot express a correlation
    // across experiments.
    virtual double operator()(const std::string& experiment, const Observables& a, const Observables& b,
                              CorrelationType type) = 0;
    virtual double operator()(const std::string& experiment, const SymbolId<ObservableTag>& a,
                              const SymbolId<ObservableTag>& b, CorrelationType type) = 0;
    virtual double operator()(const std::string& experiment, const BinnedObservableId& a, const BinnedObservableId& b,
                              CorrelationType type) = 0;
    // Each observable carries its own experiment here, which allows pairs measured by different
    // experiments.
    virtual double operator()(const std::string& experiment_a, const BinnedObservableId& a,
                              const std::string& experiment_b, const BinnedObservableId& b, CorrelationType type) = 0;
};
