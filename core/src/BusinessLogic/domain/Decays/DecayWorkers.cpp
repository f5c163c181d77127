#include "BusinessLogic/domain/Decays/DecayWorkers.h"

#include <algorithm>
#include <exception>
#include <mutex>

namespace decay_workers {

std::vector<Range> split(std::size_t items, std::size_t workers) {
    std::vector<Range> ranges;
    if (items == 0 || workers == 0) {
        return ranges;
    }
    const std::size_t chunk = (items + workers - 1) / workers;
    for (std::size_t t = 0; t < workers; ++t) {
        const std::size_t first = t * chunk;
        const std::size_t end = std::min(items, first + chunk);
        if (first >= end) {
            break;
        }
        ranges.emplace_back(first, end);
    }
    return ranges;
}

std::thread start_thread(std::function<void()> work) { return std::thread(std::move(work)); }

void run(const std::vector<Range>& ranges, const std::function<void(std::size_t, std::size_t, std::size_t)>& work,
         Starter start) {
    std::mutex failure_lock;
    std::exception_ptr failure;
    std::vector<std::thread> threads;
    threads.reserve(ranges.size());
    std::exception_ptr start_failure;
    for (std::size_t t = 0; t < ranges.size(); ++t) {
        const auto [first, end] = ranges[t];
        try {
            threads.push_back(start([&, t, first = first, end = end] {
                try {
                    work(t, first, end);
                } catch (...) {
                    const std::lock_guard<std::mutex> guard(failure_lock);
                    if (!failure) {
                        failure = std::current_exception();
                    }
                }
            }));
        } catch (...) {
            // The workers already running write into the caller's tables:
            // every one of them is joined before the failure leaves.
            start_failure = std::current_exception();
            break;
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (start_failure) {
        std::rethrow_exception(start_failure);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace decay_workers
