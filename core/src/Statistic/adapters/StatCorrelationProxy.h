/*
 * Declares one call operator per way of naming a pair of quantities, all served by a single
 * provider held by value. The proxy keeps no other state, and a lookup needs no earlier call.
 */
#pragma once

#include "Core/adapters/CorrelationProvider.h"
#include "Statistic/domain/IStatCorrelationProxy.h"

// The correlation port over the database's correlation tables.
class StatCorrelationProxy : public IStatCorrelationProxy {
public:
    double operator()(const ParamId& a, const ParamId& b, CorrelationType type) override;
    double operator()(const ExperimentObs& a, const ExperimentObs& b, CorrelationType type) override;
    double operator()(const std::string& experiment, const Observables& a, const Observables& b,
                      CorrelationType type) override;
    double operator()(const std::string& experiment, const SymbolId<ObservableTag>& a, const SymbolId<ObservableTag>& b,
                      CorrelationType type) override;
    double operator()(const std::string& experiment, const BinnedObservableId& a, const BinnedObservableId& b,
                      CorrelationType type) override;
    // The one overload with a separate experiment for each binned observable, for example bins of
    // one observable measured by two experiments.
    double operator()(const std::string& experiment_a, const BinnedObservableId& a, const std::string& experiment_b,
                      const BinnedObservableId& b, CorrelationType type) override;

private:
    // Default-constructed with the proxy and lives as long as it does.
    CorrelationProvider provider;
};
