#include "Statistic/domain/SensitivityProbes.h"

#include "Common/RunStop.h"
#include "Statistic/domain/StatisticManager.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace {

// Runs `predict` and records, instead of throwing, why it failed.
template <class Predict>
bool evaluate_recorded(ProbeFailure& failure, Predict&& predict) {
    try {
        predict();
        return true;
    } catch (const std::exception& e) {
        failure = ProbeFailure{true, false, e.what()};
    } catch (const RunStopped&) {
        throw;
    } catch (...) {
        failure = ProbeFailure{true, true, ""};
    }
    return false;
}

}  // namespace

SensitivityEvaluations evaluate_sensitivity_probes(const std::shared_ptr<IModel>& model,
                                                   const std::map<ParamId, double>& fixed,
                                                   const std::vector<std::map<ParamId, double>>& contexts,
                                                   const std::vector<ExperimentObs>& measurements,
                                                   const std::vector<SensitivityProbe>& probes, std::size_t workers,
                                                   const ModelWorkerSettings& settings) {
    SensitivityEvaluations result;
    result.bases.resize(contexts.size());
    result.probes.resize(probes.size());
    // A context no probe uses is never evaluated: its failure would be nobody's.
    std::vector<std::size_t> used;
    {
        std::vector<bool> seen(contexts.size(), false);
        for (const SensitivityProbe& probe : probes) {
            if (!seen.at(probe.context)) {
                seen[probe.context] = true;
                used.push_back(probe.context);
            }
        }
        std::sort(used.begin(), used.end());
    }
    const std::size_t tasks = used.size() + probes.size();
    // Context by context, each base before its probes: a context's probes
    // move one input from the same point, so a model keeping what its
    // previous evaluation computed (a decay's kept tables) finds nearly all
    // of it, where alternating contexts would move every input at each task.
    // Each task writes its own slot, so the order changes no result.
    std::vector<std::size_t> order;
    order.reserve(tasks);
    for (std::size_t b = 0; b < used.size(); ++b) {
        order.push_back(b);
        for (std::size_t p = 0; p < probes.size(); ++p) {
            if (probes[p].context == used[b]) {
                order.push_back(used.size() + p);
            }
        }
    }

    auto evaluate = [&](std::size_t task, IModel& m) {
        if (task < used.size()) {
            const std::size_t j = used[task];
            ContextBase& base = result.bases[j];
            evaluate_recorded(base.failure,
                              [&] { base.values = align_predictions(measurements, m.predict_optimized(fixed, contexts[j])); });
            return;
        }
        const SensitivityProbe& probe = probes[task - used.size()];
        ProbeOutcome& outcome = result.probes[task - used.size()];
        evaluate_recorded(outcome.failure, [&] {
            std::map<ParamId, double> moved = contexts[probe.context];
            moved[probe.id] = probe.hi;
            outcome.up = align_predictions(measurements, m.predict_optimized(fixed, moved));
            moved[probe.id] = probe.lo;
            outcome.down = align_predictions(measurements, m.predict_optimized(fixed, moved));
        });
    };

    std::size_t n = std::min(workers, tasks);
    const std::size_t hardware = std::thread::hardware_concurrency();
    if (hardware > 0) {
        n = std::min(n, static_cast<std::size_t>(hardware));
    }
    if (n <= 1 || !model->can_clone_for_worker()) {
        for (const std::size_t task : order) {
            evaluate(task, *model);
        }
        return result;
    }
    // Each task writes only its own slot; which worker takes it does not
    // change what it holds.
    std::atomic<std::size_t> next{0};
    run_model_workers(model, n, settings, "Sensitivity pruning",
                      [&](std::size_t, IModel& clone, const std::atomic<bool>& stop) {
                          for (std::size_t k = next.fetch_add(1); k < tasks && !stop.load(); k = next.fetch_add(1)) {
                              evaluate(order[k], clone);
                          }
                      });
    return result;
}
