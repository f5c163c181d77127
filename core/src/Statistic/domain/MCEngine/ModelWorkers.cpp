#include "Statistic/domain/MCEngine/ModelWorkers.h"

#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"

#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// The first error of a run; the later ones only confirm the stop.
struct FirstError {
    std::mutex mutex;
    std::exception_ptr error;  // read by the calling thread after the join only
    std::atomic<bool> stop{false};

    void sink(std::exception_ptr e) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!error) {
            error = std::move(e);
        }
        stop.store(true);
    }
};

}  // namespace

void run_model_workers(const std::shared_ptr<IModel>& source, std::size_t workers,
                       const ModelWorkerSettings& settings, const std::string& label,
                       const std::function<void(std::size_t, IModel&, const std::atomic<bool>&)>& body) {
    std::unique_ptr<IModelThreadGuard> forced;
    if (settings.force_decay_threads) {
        forced = source->force_decay_threads(settings.decay_threads);
    }
    FirstError state;
    // Taken once here, so that the workers copy it at the same time: each
    // cloning the shared database itself would clone one after another, and
    // the last would start its work that many copies late.
    const std::shared_ptr<const ParameterRuntimeContext::Snapshot> database = ParameterRuntimeContext::take_snapshot();

    auto work = [&](std::size_t i) {
        try {
            // The context comes first: the clone binds its parameter ports to
            // the thread's own copy of the database when it is made.
            ParameterRuntimeContext context(*database);
            ScopedParameterRuntimeContext installed(context);
            std::shared_ptr<IModel> clone = source->clone_for_worker();
            if (!clone) {
                throw std::runtime_error(label + " worker could not clone model");
            }
            std::unique_ptr<IModelThreadGuard> guard;
            if (settings.force_decay_threads) {
                guard = clone->force_decay_threads(settings.decay_threads);
            }
            clone->prepare_for_prediction();
            body(i, *clone, state.stop);
        } catch (...) {
            state.sink(std::current_exception());
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(workers);
    try {
        for (std::size_t i = 0; i < workers; ++i) {
            threads.emplace_back(work, i);
        }
    } catch (...) {
        // The workers already running stop at their next check.
        state.stop.store(true);
        for (std::thread& thread : threads) {
            thread.join();
        }
        throw;
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (state.error) {
        std::rethrow_exception(state.error);
    }
}
