#pragma once

#include "Common/Mapper/BinnedObservableId.h"
#include "Common/Mapper/ExperimentObs.h"
#include "Common/ParamId.h"
#include "Statistic/domain/IStatCorrelationProxy.h"
#include "Statistic/domain/IStatParameterProxy.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// The statistical correlation matrix of a list or of the keys of a map, as
// the correlation port answers every ordered pair (nothing is computed or
// symmetrised here; a map's values are not read), and the parameters that
// carry a positive statistical uncertainty.
struct CovarianceTransformer {
    std::shared_ptr<IStatCorrelationProxy> correlations;
    std::shared_ptr<IStatParameterProxy> parameters;

    std::vector<std::vector<double>> transform(const std::vector<ParamId>& ids) const;
    std::vector<std::vector<double>> transform(const std::vector<ExperimentObs>& ids) const;
    std::vector<std::vector<double>> transform(const std::string& experiment,
                                               const std::vector<BinnedObservableId>& ids) const;
    std::map<ParamId, std::map<ParamId, double>> transform(const std::map<ParamId, double>& values) const;
    std::map<BinnedObservableId, std::map<BinnedObservableId, double>> transform(
        const std::string& experiment, const std::map<BinnedObservableId, double>& values) const;
    std::map<ExperimentObs, std::map<ExperimentObs, double>> transform(
        const std::map<ExperimentObs, double>& values) const;
    // The ids, in order, whose statistical uncertainty is > 0 (not NaN).
    std::vector<ParamId> check_if_corr(const std::vector<ParamId>& ids) const;
};
