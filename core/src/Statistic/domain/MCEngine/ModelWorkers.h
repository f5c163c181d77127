#pragma once

#include "Statistic/domain/MCEngine/IModel.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// How the workers of a run treat the decays' own thread pools.
struct ModelWorkerSettings {
    bool force_decay_threads = false;
    std::size_t decay_threads = 1;
};

// Runs `body` on `workers` threads. Each worker owns a copy of the parameter
// database (its runtime context, copied from one snapshot of the shared
// database taken before the threads start) and a clone of `source` bound to that copy,
// so that the workers' predictions neither see nor move each other's values
// nor the caller's. The first exception thrown by a body, or by a worker's
// setup, raises `stop` for the others and is rethrown once every worker has
// joined; `label` names the run in the message of a failed clone.
//
// `source` must be able to clone itself for workers.
void run_model_workers(const std::shared_ptr<IModel>& source, std::size_t workers,
                       const ModelWorkerSettings& settings, const std::string& label,
                       const std::function<void(std::size_t worker, IModel& model, const std::atomic<bool>& stop)>& body);
