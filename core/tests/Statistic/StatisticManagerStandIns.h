/*
 * One Store, held by shared pointer, links the parts: the test fills it, StoreParameters reads it,
 * and LinearStoreModel both reads its inputs from it and overwrites them at every prediction.
 * Values drawn for one prediction therefore stay visible to later reads through the proxy until
 * something writes them again. Parameters must be added before a prediction names them, since the
 * model looks them up and does not create them. The correlation, source, pruner and reader classes
 * keep their own state or none, and a test sets or inspects it through public members.
 */
#pragma once

// Stand-ins for the statistics manager's ports: parameters and measurements
// in a small store, correlations the test sets, identity leaf sources, a
// pruner that records its calls, a fixed nuisance reader, and a linear
// model y = A x whose predictions write the store as the real model writes
// the database. Shared by the manager's tests and benchmarks.
#include "Core/domain/Parameter.h"
#include "Statistic/domain/StatisticManager.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace statistic_test {

// The type is fixed to SM, so block and entry alone tell two of these ids apart.
inline ParamId pid(const std::string& block, int entry) { return ParamId(ParameterType::SM, BlockName(block), LhaID{entry}); }
// Both numbers are fixed at zero, so equal names give equal keys: what measure() files is found
// again under the ids of get_obs_ids().
inline BinnedObservableId obs_id(const std::string& name) { return BinnedObservableId{SymbolId<ObservableTag>(name), 0.0, 0.0}; }

// Parameters by id: value and (statistical) uncertainty; measurements by
// observable and experiment.
struct Store {
    std::map<ParamId, std::shared_ptr<Parameter>> params;
    std::map<BinnedObservableId, std::map<ExperimentObs, std::shared_ptr<Parameter>>> measurements;
    // A second call for the same id puts a new Parameter in place; a pointer handed out earlier
    // still refers to the old one.
    void add(const ParamId& id, double value, double sigma) {
        params[id] = std::make_shared<Parameter>(id, value, sigma, 0.0);
    }
    // One entry per observable and experiment: measuring "O" in "E" as 1.0 and then 2.0 leaves 2.0
    // alone, while experiment "F" adds a second entry. The parameter id carries only the
    // experiment, so the map keys are what separate two observables of one experiment.
    void measure(const std::string& experiment, const std::string& observable, double value, double sigma) {
        const ExperimentObs key(experiment, obs_id(observable));
        measurements[obs_id(observable)].insert_or_assign(
            key, std::make_shared<Parameter>(ParamId(BlockName("FOBS_" + experiment), LhaID{1}), value, sigma, 0.0));
    }
    double value(const ParamId& id) const { return real(params.at(id)->get_val()); }
};

class StoreParameters : public IStatParameterProxy {
public:
    explicit StoreParameters(std::shared_ptr<Store> s) : store(std::move(s)) {}
    // Hands out the stored object itself, so a holder sees the values that later predictions
    // write.
    std::shared_ptr<Parameter> get_param(const ParamId& id) const override {
        const auto found = store->params.find(id);
        if (found == store->params.end()) throw std::out_of_range("no parameter " + param_name(id));
        return found->second;
    }
    std::shared_ptr<Parameter> get_param(const std::string& block, const LhaID& id) const override {
        return get_param(ParamId(ParameterType::SM, BlockName(block), id));
    }
    // Any data type other than VALUE gives the combined uncertainty.
    scalar_t operator()(const ParamId& id, DataType what) const override {
        const auto p = get_param(id);
        if (what == DataType::VALUE) return p->get_val();
        return p->get_combined_std();
    }
    std::map<ExperimentObs, double> operator()(const SymbolId<ObservableTag>&, DataType) const override { return {}; }
    std::map<ExperimentObs, double> operator()(const BinnedObservableId& obs, DataType) const override {
        std::map<ExperimentObs, double> out;
        for (const auto& [key, p] : get_obs_param(obs)) out[key] = real(p->get_combined_std());
        return out;
    }
    scalar_t operator()(const std::string&, const LhaID&, DataType) const override { return 0.0; }
    // An observable without measurements gives an empty map, whereas an unknown parameter throws
    // in get_param.
    std::map<ExperimentObs, std::shared_ptr<Parameter>> get_obs_param(const BinnedObservableId& obs) const override {
        const auto found = store->measurements.find(obs);
        return found == store->measurements.end() ? std::map<ExperimentObs, std::shared_ptr<Parameter>>{}
                                                  : found->second;
    }
    // An identifier without a type names every typed one of its block and entry.
    bool holds(const ParamId& id) const override {
        for (const auto& [stored, p] : store->params) {
            if (stored == id || (!id.parameter_type() && stored.block() == id.block() && stored.id() == id.id())) {
                return true;
            }
        }
        return false;
    }
    // The optional is always engaged: a store without measurements gives an empty set. An
    // experiment that measured several observables appears once.
    std::optional<std::set<std::string>> experiments() const override {
        std::set<std::string> names;
        for (const auto& [obs, by_experiment] : store->measurements)
            for (const auto& [key, p] : by_experiment) names.insert(key.experiment);
        return names;
    }
    std::shared_ptr<Store> store;
};

// Correlations: 1 on the diagonal, else what the test put in.
class StoreCorrelations : public IStatCorrelationProxy {
public:
    // The pair is looked up in the order given: with only {a, b} set to 0.3, asking for (b, a)
    // gives 0. The diagonal is answered first, so an entry for {a, a} has no effect.
    double operator()(const ParamId& a, const ParamId& b, CorrelationType) override {
        if (a == b) return 1.0;
        const auto found = param_rho.find({a, b});
        return found == param_rho.end() ? 0.0 : found->second;
    }
    // Keyed by experiment names alone, so one entry holds for every pair of observables across the
    // two experiments. Two different observables of one experiment "E" read the entry {"E", "E"},
    // or 0 without it.
    double operator()(const ExperimentObs& a, const ExperimentObs& b, CorrelationType) override {
        if (a == b) return 1.0;
        const auto found = obs_rho.find({a.experiment, b.experiment});
        return found == obs_rho.end() ? 0.0 : found->second;
    }
    double operator()(const std::string&, const Observables&, const Observables&, CorrelationType) override { return 0; }
    double operator()(const std::string&, const SymbolId<ObservableTag>&, const SymbolId<ObservableTag>&,
                      CorrelationType) override {
        return 0;
    }
    double operator()(const std::string&, const BinnedObservableId&, const BinnedObservableId&,
                      CorrelationType) override {
        return 0;
    }
    double operator()(const std::string&, const BinnedObservableId&, const std::string&, const BinnedObservableId&,
                      CorrelationType) override {
        return 0;
    }
    std::map<std::pair<std::string, std::string>, double> obs_rho;
    std::map<std::pair<ParamId, ParamId>, double> param_rho;  // both orders, as the test sets them
};

class IdentitySources : public IStatSourcesProxy {
public:
    std::unordered_set<ParamId> get_all_leaf_sources(const std::unordered_set<ParamId>& ids) const override {
        return ids;
    }
};

// Calls of all four kinds share one log in call order, "+" for reattaching and "-" for detaching:
// detaching and then reattaching block "B" leaves "-block B", "+block B". The parameter type is
// not recorded.
class RecordingPruner : public IStatDependencyPruner {
public:
    void reattach_block(ParameterType, const std::string& b) override { log.push_back("+block " + b); }
    void detach_block(ParameterType, const std::string& b) override { log.push_back("-block " + b); }
    void reattach_parameter(ParameterType, const std::string& b, const LhaID& id) override {
        log.push_back("+param " + b + ":" + id.to_string());
    }
    void detach_parameter(ParameterType, const std::string& b, const LhaID& id) override {
        log.push_back("-param " + b + ":" + id.to_string());
    }
    std::vector<std::string> log;
};

class FixedReader : public INuisanceReader {
public:
    NuisanceRegistry load_default() const override { return defaults; }
    NuisanceRegistry load_user() const override { return user; }
    // The disk is never consulted: an empty path means no user file and gives an empty registry,
    // not the member `user`, and any other path fails as a missing file.
    NuisanceRegistry load_user(const std::filesystem::path& path) const override {
        if (path.empty()) return {};
        throw std::runtime_error("NuisanceReader: user file not found: " + path.string());
    }
    NuisanceRegistry defaults, user;
};

// y_k = sum_j A[k][j] x_j over the parameters named in `inputs`; the values
// given to a prediction are written into the store, as the real model
// writes the database.
class LinearStoreModel : public IModel {
public:
    // A needs a row for each name and, in each row, a coefficient for each input, in the same
    // orders; predict_optimized indexes it without checking.
    LinearStoreModel(std::shared_ptr<Store> s, std::vector<std::string> names_, std::vector<ParamId> inputs_,
                     std::vector<std::vector<double>> A_)
        : store(std::move(s)), names(std::move(names_)), inputs(std::move(inputs_)), A(std::move(A_)) {}
    ObservablePrediction predict_optimized(const std::map<ParamId, double>& fixed,
                                           const std::map<ParamId, double>& draw) override {
        // All writes come before the first sum, and the draw comes second, so it wins for an id in
        // both maps: fixed 1.0 and drawn 2.0 evaluates at 2.0. An input in neither map keeps its
        // last stored value.
        for (const auto* m : {&fixed, &draw})
            for (const auto& [id, v] : *m) store->params.at(id)->set_expected_silent(v);
        ObservablePrediction out;
        for (std::size_t k = 0; k < names.size(); ++k) {
            double y = 0.0;
            // With the row {1, 2} and stored inputs 3 and 4, y = 1*3 + 2*4 = 11.
            for (std::size_t j = 0; j < inputs.size(); ++j) y += A[k][j] * store->value(inputs[j]);
            out[SymbolId<ObservableTag>(names[k])].push_back(ObservableValue{SymbolId<ObservableTag>(names[k]), y, {}});
        }
        return out;
    }
    std::size_t n_observables() const override { return names.size(); }
    // Every observable reports all inputs, even those whose coefficient in its row is zero.
    std::unordered_set<ParamId> get_obs_deps(SymbolId<ObservableTag>) override {
        return {inputs.begin(), inputs.end()};
    }
    std::vector<BinnedObservableId> get_obs_ids() override {
        std::vector<BinnedObservableId> ids;
        for (const auto& n : names) ids.push_back(obs_id(n));
        return ids;
    }
    // Only counts the calls, in a mutable member because the method is const; the store stays
    // untouched.
    void compute_observables() const override { ++computed; }
    std::shared_ptr<Store> store;
    std::vector<std::string> names;
    std::vector<ParamId> inputs;
    std::vector<std::vector<double>> A;
    mutable int computed = 0;
};

}  // namespace statistic_test
