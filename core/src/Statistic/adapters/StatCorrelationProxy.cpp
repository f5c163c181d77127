/*
 * Forwards each correlation lookup to the matching overload of the one provider member, with
 * arguments and result unchanged. The overloads differ only in how the two quantities are named,
 * so the argument types at the call select the lookup.
 */
#include "Statistic/adapters/StatCorrelationProxy.h"

double StatCorrelationProxy::operator()(const ParamId& a, const ParamId& b, CorrelationType type) {
    return provider(a, b, type);
}

double StatCorrelationProxy::operator()(const ExperimentObs& a, const ExperimentObs& b, CorrelationType type) {
    return provider(a, b, type);
}

// The single experiment name applies to both observables; a pair from two experiments needs the
// overload that takes two names.
double StatCorrelationProxy::operator()(const std::string& experiment, const Observables& a, const Observables& b,
                                        CorrelationType type) {
    return provider(experiment, a, b, type);
}

double StatCorrelationProxy::operator()(const std::string& experiment, const SymbolId<ObservableTag>& a,
                                        const SymbolId<ObservableTag>& b, CorrelationType type) {
    return provider(experiment, a, b, type);
}

double StatCorrelationProxy::operator()(const std::string& experiment, const BinnedObservableId& a,
                                        const BinnedObservableId& b, CorrelationType type) {
    return provider(experiment, a, b, type);
}

// Each experiment name comes just before its own observable, and the provider expects the same
// interleaved order.
double StatCorrelationProxy::operator()(const std::string& experiment_a, const BinnedObservableId& a,
                                        const std::string& experiment_b, const BinnedObservableId& b,
                                        CorrelationType type) {
    return provider(experiment_a, a, experiment_b, b, type);
}
