/*
 * Lays out correlations as square tables, either nested vectors in list order or nested maps by
 * key, and filters parameters by their uncertainty. The transform overloads differ in key type and
 * container; each wraps the correlation port in a lambda and leaves the double loop to one of two
 * shared templates. The filter uses the parameter port instead, and neither route changes any
 * state here.
 */
#include "Statistic/domain/CovarianceTransformer.h"

namespace {

using CorrelationKind = IStatCorrelationProxy::CorrelationType;

// Row and column k both belong to ids[k]. An empty list gives an empty table, and an id listed
// twice gets two equal places, each looked up anew.
template <class K, class Correlation>
std::vector<std::vector<double>> correlation_rows(const std::vector<K>& ids, Correlation&& correlation) {
    std::vector<std::vector<double>> rows;
    rows.reserve(ids.size());
    for (const K& a : ids) {
        // The reference holds while its row is filled, because the outer vector grows only at the
        // next turn of the loop.
        std::vector<double>& row = rows.emplace_back();
        row.reserve(ids.size());
        for (const K& b : ids) {
            row.push_back(correlation(a, b));
        }
    }
    return rows;
}

// Keys p and q yield the entries pp, pq, qp and qq, so the diagonal is asked of the port like the
// rest.
template <class K, class Correlation>
std::map<K, std::map<K, double>> correlation_map(const std::map<K, double>& values, Correlation&& correlation) {
    std::map<K, std::map<K, double>> result;
    for (const auto& [a, ignored_a] : values) {
        for (const auto& [b, ignored_b] : values) {
            result[a][b] = correlation(a, b);
        }
    }
    return result;
}

}  // namespace

std::vector<std::vector<double>> CovarianceTransformer::transform(const std::vector<ParamId>& ids) const {
    return correlation_rows(ids, [this](const ParamId& a, const ParamId& b) { return (*correlations)(a, b, CorrelationKind::STAT); });
}

std::vector<std::vector<double>> CovarianceTransformer::transform(const std::vector<ExperimentObs>& ids) const {
    return correlation_rows(ids,
                   [this](const ExperimentObs& a, const ExperimentObs& b) { return (*correlations)(a, b, CorrelationKind::STAT); });
}

std::vector<std::vector<double>> CovarianceTransformer::transform(const std::string& experiment,
                                                                  const std::vector<BinnedObservableId>& ids) const {
    // The experiment goes along with each pair, so one call covers the observables of a single
    // experiment. Capturing it by reference is enough, as the lambda is used up before the method
    // returns.
    return correlation_rows(ids, [&](const BinnedObservableId& a, const BinnedObservableId& b) {
        return (*correlations)(experiment, a, b, CorrelationKind::STAT);
    });
}

std::map<ParamId, std::map<ParamId, double>> CovarianceTransformer::transform(
    const std::map<ParamId, double>& values) const {
    return correlation_map(values, [this](const ParamId& a, const ParamId& b) { return (*correlations)(a, b, CorrelationKind::STAT); });
}

std::map<BinnedObservableId, std::map<BinnedObservableId, double>> CovarianceTransformer::transform(
    const std::string& experiment, const std::map<BinnedObservableId, double>& values) const {
    return correlation_map(values, [&](const BinnedObservableId& a, const BinnedObservableId& b) {
        return (*correlations)(experiment, a, b, CorrelationKind::STAT);
    });
}

std::map<ExperimentObs, std::map<ExperimentObs, double>> CovarianceTransformer::transform(
    const std::map<ExperimentObs, double>& values) const {
    return correlation_map(values,
                  [this](const ExperimentObs& a, const ExperimentObs& b) { return (*correlations)(a, b, CorrelationKind::STAT); });
}

// No correlation is looked up, so an id may pass and still be uncorrelated with the others. An id
// given twice is tested twice and, if it passes, kept twice.
std::vector<ParamId> CovarianceTransformer::check_if_corr(const std::vector<ParamId>& ids) const {
    std::vector<ParamId> result;
    for (const ParamId& id : ids) {
        if (static_cast<double>((*parameters)(id, DataType::STD_STAT)) > 0.0) {
            result.push_back(id);
        }
    }
    return result;
}
