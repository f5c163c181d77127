#pragma once

// Monte Carlo-style workers for the tests: each thread installs a parameter
// runtime context of its own and works on its own clone of one facade, as the
// statistics layer's workers do.

#include "BusinessLogic/adapters/ObservableInterface.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"

#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace own_context_workers {

// Runs `work(w, clone, failures)` on `count` threads and joins them all.
// Returns, per worker, what `work` appended to its `failures` and the message
// of anything it threw: "" for a worker that saw nothing wrong.
inline std::vector<std::string> run(const ObservableInterface& source, int count,
                                    const std::function<void(int, ObservableInterface&, std::string&)>& work) {
    std::vector<std::string> failures(static_cast<std::size_t>(count));
    std::vector<std::thread> workers;
    for (int w = 0; w < count; ++w) {
        workers.emplace_back([&, w] {
            std::string& failed = failures[static_cast<std::size_t>(w)];
            try {
                ParameterRuntimeContext context;
                ScopedParameterRuntimeContext installed(context);
                const auto clone = source.clone_for_worker();
                work(w, *clone, failed);
            } catch (const std::exception& e) {
                failed += e.what();
            }
        });
    }
    for (auto& worker : workers) worker.join();
    return failures;
}

}  // namespace own_context_workers
