#pragma once

#include <memory>
#include <string>
#include <utility>

#include "Common/Mapper/BinnedObservableId.h"
#include "Common/Mapper/ExperimentObs.h"
#include "Common/Mapper/Observables.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/ParamId.h"
#include "Core/domain/CorrelationMatrixPair.h"

// The correlation tables of the parameter database: parameters and
// experimental measurements of observables. Every lookup returns
// (statistical, systematic); a pair that is not stored reads as (0, 0).
//
// The tables are set and merged only during start-up and reload, which
// never overlap with lookups. An observable correlation whose observables
// were unknown when its file was read joins the observable tables at the
// first lookup after a script has defined them (under a lock that lookups
// share); until then a lookup for a measurement of its experiment fails,
// naming the entry, its file and the unknown id.
class CorrelationRepository {
public:
    // Installs the caller's pair (shared, not copied).
    void set_correlation_matrix(std::shared_ptr<CorrelationMatrixPair<ParamId>> pair);
    void set_correlation_matrix(std::shared_ptr<CorrelationMatrixPair<ExperimentObs>> pair);
    // Copies every entry of the given pair over the held one, replacing the
    // values of pairs already present.
    void merge_correlation_matrix(std::shared_ptr<CorrelationMatrixPair<ParamId>> pair);
    void merge_correlation_matrix(std::shared_ptr<CorrelationMatrixPair<ExperimentObs>> pair);

    std::pair<double, double> get_correlation(ParamId a, ParamId b) const;
    std::pair<double, double> get_correlation(const ExperimentObs& a, const ExperimentObs& b) const;
    std::pair<double, double> get_correlation(const std::string& experiment, const BinnedObservableId& a,
                                              const BinnedObservableId& b) const;
    std::pair<double, double> get_correlation(const std::string& experiment_1, const BinnedObservableId& a,
                                              const std::string& experiment_2, const BinnedObservableId& b) const;
    // Unbinned observables: the entries stored with the bin (0, 0).
    std::pair<double, double> get_correlation(const std::string& experiment, SymbolId<ObservableTag> a,
                                              SymbolId<ObservableTag> b) const;
    std::pair<double, double> get_correlation(const std::string& experiment, Observables a, Observables b) const;

    void print_content() const;

    const std::shared_ptr<CorrelationMatrixPair<ParamId>>& parameter_pairs() const { return param_correlations; }
    const std::shared_ptr<CorrelationMatrixPair<ExperimentObs>>& observable_pairs() const { return obs_correlations; }

private:
    std::shared_ptr<CorrelationMatrixPair<ParamId>> param_correlations;
    std::shared_ptr<CorrelationMatrixPair<ExperimentObs>> obs_correlations;
};
