#include "BusinessLogic/domain/Decays/DecayWorkers.h"

#include <exception>
#include <mutex>

namespace decay_workers {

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
