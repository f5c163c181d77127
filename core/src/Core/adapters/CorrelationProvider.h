#pragma once

#include "Common/Mapper/BinnedObservableId.h"
#include "Common/Mapper/ExperimentObs.h"
#include "Common/Mapper/Observables.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/ParamId.h"
#include "Core/adapters/IDataProvider.h"

#include <string>

// The correlation coefficient of two parameters, or of two experimental
// measurements of observables, read from the database's correlation tables
// at every call. A key paired with itself is correlated 1 whatever is asked;
// a pair the tables do not hold is uncorrelated.
//
// COMBINED is the correlation of the total errors, sigma_tot^2 = sigma_stat^2
// + sigma_syst^2, with the statistical and the systematic parts added as
// covariances:
//   rho = (rho_stat s_i s_j + rho_syst y_i y_j) / (sigma_tot,i sigma_tot,j),
// s and y the two uncertainties of each key: the parameter's own, or the
// measurement's in the block "FOBS_<experiment>". It is signed and, for
// correlations within [-1, 1], within [-1, 1] itself. Where both parts are 0
// it is 0; otherwise, when a key's uncertainties are not in the database or
// are both zero, the combination is undefined and the lookup fails rather
// than guess a split.
//
// Stateless and lock-free: each lookup holds its own share of the tables
// and reads the uncertainties through the calling thread's parameters.
class CorrelationProvider : public IDataProvider<CorrelationProvider> {
public:
    enum class CorrelationType : int {
        STAT = 0,
        SYST = 1,
        COMBINED = 2,
    };

    double operator()(const ParamId& a, const ParamId& b, CorrelationType type) const;
    double operator()(const ExperimentObs& a, const ExperimentObs& b, CorrelationType type) const;
    // Two measurements of one experiment.
    double get_correlation(const std::string& experiment, const BinnedObservableId& a, const BinnedObservableId& b,
                           CorrelationType type) const;
    double operator()(const std::string& experiment, const BinnedObservableId& a, const BinnedObservableId& b,
                      CorrelationType type) const;
    double get_correlation(const std::string& experiment_a, const BinnedObservableId& a,
                           const std::string& experiment_b, const BinnedObservableId& b, CorrelationType type) const;
    double operator()(const std::string& experiment_a, const BinnedObservableId& a, const std::string& experiment_b,
                      const BinnedObservableId& b, CorrelationType type) const;
    // Observables without a bin: the measurements stored with the bin (0, 0).
    double operator()(const std::string& experiment, const SymbolId<ObservableTag>& a,
                      const SymbolId<ObservableTag>& b, CorrelationType type) const;
    double operator()(const std::string& experiment, Observables a, Observables b, CorrelationType type) const;

    // Whether the same lookup gives anything but 0.
    bool exists(const ParamId& a, const ParamId& b, CorrelationType type) const;
    bool exists(const ExperimentObs& a, const ExperimentObs& b, CorrelationType type) const;
    bool exists(const std::string& experiment, const BinnedObservableId& a, const BinnedObservableId& b,
                CorrelationType type) const;
    bool exists(const std::string& experiment_a, const BinnedObservableId& a, const std::string& experiment_b,
                const BinnedObservableId& b, CorrelationType type) const;
    bool exists(const std::string& experiment, const SymbolId<ObservableTag>& a, const SymbolId<ObservableTag>& b,
                CorrelationType type) const;
    bool exists(const std::string& experiment, Observables a, Observables b, CorrelationType type) const;
};
