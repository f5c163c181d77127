/*
 * Decides how many build steps may run at once and runs them on a small pool of threads. runSteps
 * gives the calling thread a share of the work, hands out indices through one atomic counter and
 * gathers exceptions by index, so one failing step does not stop the others. The caller inspects
 * the returned list.
 */
#include "ExternalIntegration/MartyInterface/MartyBuildJobs.h"

#include "ExternalIntegration/MartyInterface/CommandExecution.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include <sched.h>

namespace marty_build_jobs {

std::size_t usableCores() {
    cpu_set_t cores;
    // The affinity mask counts the cores granted to this process, which can be fewer than the
    // machine has. The fallback may report 0 when unknown, hence the floor of 1.
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0) {
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&cores)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t configuredJobs() {
    const char* text = std::getenv("TOLVARIN_JOBS");
    if (text == nullptr || *text == '\0') return usableCores();
    const std::string value(text);
    std::size_t jobs = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
    // from_chars stops at the first foreign character, so "8x" parses as 8 but leaves end short of
    // the text's end and is refused. "-2", " 4" and an overflowing number fail too.
    if (error != std::errc() || end != value.data() + value.size() || jobs == 0) {
        throw std::invalid_argument("TOLVARIN_JOBS must be a whole number of parallel jobs from 1 up, got '" + value +
                                    "'");
    }
    return jobs;
}

std::vector<std::exception_ptr> runSteps(std::size_t count, std::size_t jobs,
                                         const std::function<void(std::size_t)>& step) {
    std::vector<std::exception_ptr> failures(count);
    // Must be read here, on the calling thread, before the workers start; each worker then
    // registers the same descriptors for the commands it starts itself.
    const std::vector<int> inherited = descriptorsInheritedByCommands();
    std::atomic<std::size_t> next{0};
    // Each worker writes only the failures of the steps it took.
    const auto work = [&] {
        std::vector<std::unique_ptr<InheritedByCommands>> held;
        for (int descriptor : inherited) held.push_back(std::make_unique<InheritedByCommands>(descriptor));
        // fetch_add gives each index to exactly one worker, and a worker ends once its number
        // reaches count.
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            try {
                step(i);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
        while (!held.empty()) held.pop_back();  // in the reverse order of their making
    };
    std::vector<std::thread> threads;
    const std::size_t workers = std::min(count, std::max<std::size_t>(jobs, 1));
    try {
        // Counting starts at 1 because this thread is a worker too: 3 steps with 8 jobs make 2
        // extra threads. With count 0 none start and work() returns at once.
        for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads: the ones running and this one take every step.
    }
    work();
    for (std::thread& thread : threads) thread.join();
    return failures;
}

}  // namespace marty_build_jobs
