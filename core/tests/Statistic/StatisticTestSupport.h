#pragma once

// Stand-ins for the statistics layer's collaborators: a linear model
// y = A x + b over parameters named X 1 ... X n, and samplers.

#include "Statistic/domain/MCEngine/IModel.h"
#include "Statistic/domain/MCEngine/INuisanceSampler.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace statistic_test {

inline ParamId x_id(int i) { return ParamId(ParameterType::SM, BlockName("X"), LhaID{i}); }
inline SymbolId<ObservableTag> y_name(std::size_t i) { return SymbolId<ObservableTag>("y" + std::to_string(i)); }
inline BinnedObservableId y_id(std::size_t i) { return BinnedObservableId{y_name(i), 0.0, 0.0}; }

// y = A x + b, x the draw's values in key order. Every clone shares the
// counters; `hook` may throw or return true to spoil the prediction with NaN.
class LinearModel : public IModel {
public:
    LinearModel(std::vector<std::vector<double>> A_, std::vector<double> b_) : A(std::move(A_)), b(std::move(b_)) {}

    std::shared_ptr<IModel> clone_for_worker() const override {
        clones->fetch_add(1);
        if (clone_fails) {
            return nullptr;
        }
        return std::make_shared<LinearModel>(*this);
    }
    bool can_clone_for_worker() const override { return clonable; }
    ObservablePrediction predict_optimized(const std::map<ParamId, double>&,
                                           const std::map<ParamId, double>& draw) override {
        predictions->fetch_add(1);
        const bool spoil = hook ? hook(draw) : false;
        std::vector<double> x;
        for (const auto& [id, value] : draw) {
            x.push_back(value);
        }
        ObservablePrediction result;
        for (std::size_t i = 0; i < A.size(); ++i) {
            double y = b[i];
            for (std::size_t j = 0; j < x.size() && j < A[i].size(); ++j) {
                y += A[i][j] * x[j];
            }
            result[y_name(i)].push_back(ObservableValue{y_name(i), spoil ? std::nan("") : y, std::nullopt});
        }
        return result;
    }
    std::size_t n_observables() const override { return A.size(); }
    std::unordered_set<ParamId> get_obs_deps(SymbolId<ObservableTag>) override { return {}; }
    std::vector<BinnedObservableId> get_obs_ids() override {
        std::vector<BinnedObservableId> ids;
        for (std::size_t i = 0; i < A.size(); ++i) ids.push_back(y_id(i));
        return ids;
    }
    void compute_observables() const override {}

    std::vector<std::vector<double>> A;
    std::vector<double> b;
    bool clonable = true;
    bool clone_fails = false;
    std::function<bool(const std::map<ParamId, double>&)> hook;
    std::shared_ptr<std::atomic<int>> clones = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> predictions = std::make_shared<std::atomic<int>>(0);
};

// Draw k (from 0) sets X 1 to k + 1 and X 2 to (k + 1)²; it throws once the
// limit is reached.
class CountingSampler : public INuisanceSampler {
public:
    explicit CountingSampler(long limit_ = -1) : limit(limit_) {}
    std::map<ParamId, double> sample() const override {
        if (limit >= 0 && drawn >= limit) {
            throw std::runtime_error("sampler exhausted");
        }
        const double k = static_cast<double>(++drawn);
        return {{x_id(1), k}, {x_id(2), k * k}};
    }
    std::vector<std::map<ParamId, double>> sample(unsigned long n) const override {
        std::vector<std::map<ParamId, double>> draws;
        for (unsigned long i = 0; i < n; ++i) draws.push_back(sample());
        return draws;
    }
    long limit;
    mutable long drawn = 0;
};

}  // namespace statistic_test
