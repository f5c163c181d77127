#include "Statistic/domain/MCEngine/ModelWorkers.h"

#include "Common/DiagnosticTables.h"
#include "Common/RunStop.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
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

    // The workers of a workflow that defers the decays' diagnostic tables defer them too.
    const bool tables_deferred = diagnostic_tables::deferred();
    auto work = [&](std::size_t i) {
        // A worker's own long steps end once the run stops.
        const run_stop::StopFlagScope stops_with_the_run(state.stop);
        std::optional<diagnostic_tables::DeferScope> tables_left_out;
        if (tables_deferred) tables_left_out.emplace();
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

    // The calling thread waits for the workers while it looks for a stop
    // request, which it alone can see (a signal reaches the thread that
    // started the run): on one, the workers stop at their next check.
    std::mutex done_mutex;
    std::condition_variable done_changed;
    std::size_t done = 0;
    auto run = [&](std::size_t i) {
        work(i);
        std::lock_guard<std::mutex> lock(done_mutex);
        ++done;
        done_changed.notify_one();
    };
    std::vector<std::thread> threads;
    threads.reserve(workers);
    auto stop_and_join = [&] {
        state.stop.store(true);
        for (std::thread& thread : threads) {
            thread.join();
        }
    };
    try {
        for (std::size_t i = 0; i < workers; ++i) {
            threads.emplace_back(run, i);
        }
        std::unique_lock<std::mutex> lock(done_mutex);
        while (done < threads.size()) {
            done_changed.wait_for(lock, std::chrono::milliseconds(20));
            lock.unlock();
            run_stop::poll();
            lock.lock();
        }
    } catch (...) {
        // A worker that could not start, or a stop request: the workers
        // already running stop at their next check.
        stop_and_join();
        throw;
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (state.error) {
        std::rethrow_exception(state.error);
    }
}
