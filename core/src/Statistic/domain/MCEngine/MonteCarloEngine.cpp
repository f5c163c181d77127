#include "Statistic/domain/MCEngine/MonteCarloEngine.h"

#include "Common/ErrorLocation.h"
#include "Common/Logger.h"
#include "Common/RunStop.h"
#include "Common/StringUtils.h"
#include "Statistic/domain/MCEngine/ModelWorkers.h"
#include "Statistic/domain/ProgressText.h"
#include "Statistic/domain/StatisticNumbers.h"
#include "Statistic/domain/StatisticProgressReporter.h"
#include "Statistic/infrastructure/McSamplesCsv.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

StatisticProgressReporter make_reporter(const MCConfig& config) {
    return StatisticProgressReporter(config.print_progress, config.draws, config.progress_probe_draws,
                                     config.progress_update_every, std::cout, "Monte-Carlo", "accepted",
                                     config.progress_monitor, "monte_carlo", progress_text::stdout_is_terminal());
}

// The run goes on after a counted rejection only while retries are allowed
// and the run-wide total stays within the tolerated number.
bool goes_on_after(const MCConfig& config, std::size_t rejected) {
    return config.retry_failed_predictions && rejected <= config.max_prediction_failures;
}

// The end of a run that gives up on the failure being handled: its message,
// with what the draw set after it when the run can say. A failure of the
// model on inputs the draw made comes from the uncertainties drawn from,
// which the message alone does not name.
[[noreturn]] void give_up(const MCConfig& config, const std::map<ParamId, double>& draw, std::size_t rejected,
                          const std::exception& failure) {
    if (config.describe_draw) {
        rethrow_with_location(config.describe_draw(draw, rejected, failure.what()));
    }
    throw;
}

// The key of one value: the prediction's key with the value's bin, (0, 0)
// for a value without one.
BinnedObservableId binned_key(const SymbolId<ObservableTag>& id, const ObservableValue& value) {
    BinnedObservableId key{id};
    if (value.bin) {
        key.q2_min = value.bin->first;
        key.q2_max = value.bin->second;
    }
    return key;
}

// The sample map of one prediction, as zip(flatten(prediction)) makes it
// (one key per value, the first of equal keys kept), built without the two
// intermediate vectors; a value that is not finite rejects the draw.
std::map<BinnedObservableId, double> to_sample(const ObservablePrediction& prediction) {
    std::map<BinnedObservableId, double> sample;
    for (const auto& [id, values] : prediction) {
        for (const ObservableValue& value : values) {
            const bool kept = sample.emplace(binned_key(id, value), value.value).second;
            if (kept && !is_finite_value(value.value)) {
                throw std::runtime_error("MC prediction contains non-finite observable: " +
                                         binned_key(id, value).to_string() + " = " + shortest_real(value.value));
            }
        }
    }
    return sample;
}

void log_end_of_run(std::size_t rejected, std::size_t attempts) {
    if (rejected > 0) {
        TOLVARIN_LOG(WARN, "", "MC sampling finished with", rejected, "rejected nuisance samples over", attempts,
                     "attempts.");
    }
}

// What the workers of one parallel run share. The two mutexes are never
// held together by the engine.
struct RunState {
    std::mutex sampler_mutex;   // held only around the sampler's draw
    std::size_t drawn = 0;      // the next draw's place in the sampler's order; under sampler_mutex
    std::mutex progress_mutex;  // held only around the reporter's accepted
    std::atomic<std::size_t> accepted{0};
    std::atomic<std::size_t> attempts{0};
    std::atomic<std::size_t> rejected{0};
};

struct WorkerBuffer {
    std::vector<std::map<BinnedObservableId, double>> obss;
    std::vector<std::map<ParamId, double>> params;
    std::vector<std::size_t> places;  // each accepted draw's place in the sampler's order
};

// The workers' accepted draws in the sampler's order, which is the order a
// serial run keeps: a covariance summed over them then has the same bits
// whatever the number of workers.
MCRealization in_draw_order(std::vector<WorkerBuffer>& buffers, std::size_t draws) {
    std::vector<std::pair<std::size_t, std::pair<std::size_t, std::size_t>>> order;  // place, (worker, index)
    order.reserve(draws);
    for (std::size_t w = 0; w < buffers.size(); ++w) {
        for (std::size_t k = 0; k < buffers[w].places.size(); ++k) {
            order.push_back({buffers[w].places[k], {w, k}});
        }
    }
    std::sort(order.begin(), order.end());
    MCRealization result;
    result.sampled_obss.reserve(order.size());
    result.sampled_params.reserve(order.size());
    for (const auto& [place, at] : order) {
        result.sampled_obss.push_back(std::move(buffers[at.first].obss[at.second]));
        result.sampled_params.push_back(std::move(buffers[at.first].params[at.second]));
    }
    return result;
}

// The workers of a run: at most one per draw, and no more than the machine
// runs at once, since each one copies the whole parameter database.
std::size_t worker_count(const MCConfig& config) {
    std::size_t n = std::max<std::size_t>(1, std::min(config.draws, config.threads));
    const std::size_t hardware = std::thread::hardware_concurrency();
    if (hardware > 0 && n > hardware) {
        TOLVARIN_LOG(WARN, "", "Parallel MC requested with", config.threads, "threads; running", hardware,
                     "workers, the hardware concurrency.");
        n = hardware;
    }
    return n;
}

}  // namespace

UnzipResult1D<BinnedObservableId, double> flatten(ObservablePrediction prediction) {
    UnzipResult1D<BinnedObservableId, double> result;
    for (const auto& [id, values] : prediction) {
        for (const ObservableValue& value : values) {
            result.keys.push_back(binned_key(id, value));
            result.values.push_back(value.value);
        }
    }
    return result;
}

std::vector<std::size_t> worker_quotas(std::size_t draws, std::size_t workers) {
    std::vector<std::size_t> quotas(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        quotas[i] = draws / workers + (i < draws % workers ? 1 : 0);
    }
    return quotas;
}

MCRealization MonteCarloEngine::sample_predictions(const std::map<ParamId, double>& fixed) const {
    if (config.threads > 1 && config.draws > 1) {
        if (model->can_clone_for_worker()) {
            return sample_predictions_parallel(fixed);
        }
        TOLVARIN_LOG(WARN, "", "Parallel MC requested with", config.threads,
                     "threads, but the model cannot be cloned for workers. Falling back to serial MC.");
    }
    return sample_predictions_serial(fixed);
}

MCRealization MonteCarloEngine::sample_predictions_serial(const std::map<ParamId, double>& fixed) const {
    MCRealization result;
    result.sampled_obss.reserve(config.draws);
    result.sampled_params.reserve(config.draws);
    StatisticProgressReporter reporter = make_reporter(config);
    // The draws edit the shared database; every edited entry is put back when
    // the run ends, successful or not, so later computations read the
    // central values again.
    const std::unique_ptr<IModelEditGuard> edits = model->guard_parameter_edits();
    model->prepare_for_prediction();

    std::size_t accepted = 0;
    std::size_t attempts = 0;
    std::size_t rejected = 0;
    while (accepted < config.draws) {
        run_stop::poll();
        ++attempts;
        std::map<ParamId, double> params = sampler.sample();
        try {
            if (edits) {
                edits->remember(fixed);
                edits->remember(params);
            }
            std::map<BinnedObservableId, double> sample = to_sample(model->predict_optimized(fixed, params));
            result.sampled_obss.push_back(std::move(sample));
            result.sampled_params.push_back(std::move(params));
            ++accepted;
            reporter.accepted(accepted, attempts, rejected);
        } catch (const RunStopped&) {
            throw;  // the whole run ends, not this draw
        } catch (const std::exception& e) {
            ++rejected;
            TOLVARIN_LOG(WARN, "", "Rejected MC nuisance sample", rejected, "while trying to fill accepted sample",
                         accepted + 1, "of", config.draws, ":", e.what());
            if (!goes_on_after(config, rejected)) {
                give_up(config, params, rejected, e);
            }
        } catch (...) {
            ++rejected;
            TOLVARIN_LOG(WARN, "", "Rejected MC nuisance sample", rejected,
                         "with unknown exception while trying to fill accepted sample", accepted + 1, "of",
                         config.draws);
            if (!goes_on_after(config, rejected)) {
                throw;
            }
        }
    }
    reporter.finish(accepted, attempts, rejected);
    log_end_of_run(rejected, attempts);
    return result;
}

MCRealization MonteCarloEngine::sample_predictions_parallel(const std::map<ParamId, double>& fixed) const {
    const std::size_t n = worker_count(config);
    const std::vector<std::size_t> quotas = worker_quotas(config.draws, n);
    RunState state;
    std::vector<WorkerBuffer> buffers(n);
    StatisticProgressReporter reporter = make_reporter(config);

    auto work = [&](std::size_t i, IModel& clone, const std::atomic<bool>& stop) {
        WorkerBuffer& buffer = buffers[i];
        const std::size_t quota = quotas[i];
        buffer.obss.reserve(quota);
        buffer.params.reserve(quota);
        buffer.places.reserve(quota);
        while (buffer.obss.size() < quota) {
            if (stop.load()) {
                break;
            }
            state.attempts.fetch_add(1);
            std::map<ParamId, double> params;
            std::size_t place = 0;
            {
                std::lock_guard<std::mutex> lock(state.sampler_mutex);
                params = sampler.sample();
                place = state.drawn++;
            }
            try {
                std::map<BinnedObservableId, double> sample = to_sample(clone.predict_optimized(fixed, params));
                buffer.obss.push_back(std::move(sample));
                buffer.params.push_back(std::move(params));
                buffer.places.push_back(place);
                const std::size_t accepted = state.accepted.fetch_add(1) + 1;
                std::lock_guard<std::mutex> lock(state.progress_mutex);
                reporter.accepted(accepted, state.attempts.load(), state.rejected.load());
            } catch (const RunStopped&) {
                throw;  // the whole run ends, not this draw
            } catch (const std::exception& e) {
                const std::size_t r = state.rejected.fetch_add(1) + 1;
                TOLVARIN_LOG(WARN, "", "Rejected MC nuisance sample", r, "in worker", i,
                             "while trying to fill local accepted sample", buffer.obss.size() + 1, "of", quota, ":",
                             e.what());
                if (!goes_on_after(config, r)) {
                    give_up(config, params, r, e);
                }
            } catch (...) {
                const std::size_t r = state.rejected.fetch_add(1) + 1;
                TOLVARIN_LOG(WARN, "", "Rejected MC nuisance sample", r, "with unknown exception in worker", i);
                if (!goes_on_after(config, r)) {
                    throw;
                }
            }
        }
    };
    run_model_workers(model, n, ModelWorkerSettings{config.force_decay_threads_to_one, config.forced_decay_threads},
                      "MC", work);

    MCRealization result = in_draw_order(buffers, config.draws);
    const std::size_t attempts = state.attempts.load();
    const std::size_t rejected = state.rejected.load();
    reporter.finish(state.accepted.load(), attempts, rejected);
    log_end_of_run(rejected, attempts);
    return result;
}

MCResult MonteCarloEngine::summarize_without_covariance(const std::map<ParamId, double>& fixed) const {
    MCResult result;
    result.mc_real = sample_predictions(fixed);
    const ObservableSamples& samples = result.mc_real.sampled_obss;
    if (config.write_samples_csv && !samples.empty()) {
        write_mc_samples_csv(samples, config.samples_csv_path);
    }
    for (const auto& [id, stats] : summarize_columns_obs(samples)) {
        result.summary.push_back(GaussianSummary{id, stats.mean, stats.std, stats.sigma_p, stats.sigma_m, stats.mode,
                                                 stats.skew, std::fabs(stats.skew) < config.skew_abs_threshold});
    }
    return result;
}

MCResult MonteCarloEngine::summarize(const std::map<ParamId, double>& fixed) const {
    MCResult result = summarize_without_covariance(fixed);
    const ObservableSamples& samples = result.mc_real.sampled_obss;
    result.covariance = covariance_from_obs_samples(samples, covariance_ids_from_first_sample(samples),
                                                    config.covariance_ridge_rel, config.covariance_ridge_abs);
    return result;
}
