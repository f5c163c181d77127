#include "Core/domain/CorrelationRepository.h"

#include <sstream>

#include "Common/Logger.h"

namespace {

template <class T>
double value_or_zero(const std::map<std::pair<T, T>, double>& table, const std::pair<T, T>& key) {
    const auto found = table.find(key);
    return found == table.end() ? 0.0 : found->second;
}

template <class T>
std::pair<double, double> lookup(const std::shared_ptr<CorrelationMatrixPair<T>>& tables, const T& a, const T& b) {
    if (!tables) {
        return {0.0, 0.0};
    }
    const auto key = std::make_pair(a, b);
    return {value_or_zero(tables->stat, key), value_or_zero(tables->syst, key)};
}

template <class T>
void merge_into(std::shared_ptr<CorrelationMatrixPair<T>>& held, const std::shared_ptr<CorrelationMatrixPair<T>>& given) {
    if (!given) {
        return;
    }
    if (!held) {
        held = std::make_shared<CorrelationMatrixPair<T>>();
    }
    for (const auto& [key, value] : given->stat) {
        held->stat[key] = value;
    }
    for (const auto& [key, value] : given->syst) {
        held->syst[key] = value;
    }
}

// One line per stored pair, each orientation listed once (first < second).
template <class T>
std::string listing(const std::shared_ptr<CorrelationMatrixPair<T>>& tables) {
    std::ostringstream out;
    if (!tables) {
        return "(none)";
    }
    for (const auto& [key, stat] : tables->stat) {
        if (key.second < key.first) {
            continue;
        }
        const auto syst = tables->syst.find(key);
        out << '\n' << key.first << " , " << key.second << " : stat " << stat << ", syst "
            << (syst == tables->syst.end() ? 0.0 : syst->second);
    }
    return out.str();
}

}  // namespace

void CorrelationRepository::set_correlation_matrix(std::shared_ptr<CorrelationMatrixPair<ParamId>> pair) {
    param_correlations = std::move(pair);
}

void CorrelationRepository::set_correlation_matrix(std::shared_ptr<CorrelationMatrixPair<ExperimentObs>> pair) {
    obs_correlations = std::move(pair);
}

void CorrelationRepository::merge_correlation_matrix(std::shared_ptr<CorrelationMatrixPair<ParamId>> pair) {
    merge_into(param_correlations, pair);
}

void CorrelationRepository::merge_correlation_matrix(std::shared_ptr<CorrelationMatrixPair<ExperimentObs>> pair) {
    merge_into(obs_correlations, pair);
}

std::pair<double, double> CorrelationRepository::get_correlation(ParamId a, ParamId b) const {
    return lookup(param_correlations, a, b);
}

std::pair<double, double> CorrelationRepository::get_correlation(const ExperimentObs& a, const ExperimentObs& b) const {
    return lookup(obs_correlations, a, b);
}

std::pair<double, double> CorrelationRepository::get_correlation(const std::string& experiment,
                                                                 const BinnedObservableId& a,
                                                                 const BinnedObservableId& b) const {
    return get_correlation(ExperimentObs(experiment, a), ExperimentObs(experiment, b));
}

std::pair<double, double> CorrelationRepository::get_correlation(const std::string& experiment_1,
                                                                 const BinnedObservableId& a,
                                                                 const std::string& experiment_2,
                                                                 const BinnedObservableId& b) const {
    return get_correlation(ExperimentObs(experiment_1, a), ExperimentObs(experiment_2, b));
}

std::pair<double, double> CorrelationRepository::get_correlation(const std::string& experiment,
                                                                 SymbolId<ObservableTag> a,
                                                                 SymbolId<ObservableTag> b) const {
    return get_correlation(experiment, BinnedObservableId{std::move(a), 0.0, 0.0},
                           BinnedObservableId{std::move(b), 0.0, 0.0});
}

std::pair<double, double> CorrelationRepository::get_correlation(const std::string& experiment, Observables a,
                                                                 Observables b) const {
    const auto& names = observable_mapping();
    return get_correlation(experiment, SymbolId<ObservableTag>(names.at(a)), SymbolId<ObservableTag>(names.at(b)));
}

void CorrelationRepository::print_content() const {
    TOLVARIN_LOG(INFO, "", "------- Parameter correlations (off-diagonal) -------");
    TOLVARIN_LOG(INFO, "", listing(param_correlations));
    TOLVARIN_LOG(INFO, "", "------- Observable correlations by experiment (off-diagonal) -------");
    TOLVARIN_LOG(INFO, "", listing(obs_correlations));
}
