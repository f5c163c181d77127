#include "BusinessLogic/domain/Decays/DecayWorkers.h"

#include "Common/RunStop.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

namespace {

// A pause of the spinning core, which leaves its pipeline to a sibling.
void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

struct Pool::Job {
    Job(std::size_t items, std::size_t helpers, const ItemWork& work, AfterCall after)
        : items(items), helpers(helpers), work(work), after(after) {}

    // Takes items until none is left; the first exception stops the hand-out.
    // The caller (slot 0) looks for a stop request before each of its items.
    void take_part(std::size_t slot) {
        for (;;) {
            const std::size_t item = next.fetch_add(1, std::memory_order_relaxed);
            if (item >= items) {
                return;
            }
            try {
                if (slot == 0) {
                    run_stop::poll();
                }
                work(slot, item);
            } catch (...) {
                stop(std::current_exception());
                return;
            }
        }
    }

    void stop(std::exception_ptr error) {
        next.store(items, std::memory_order_relaxed);
        const std::lock_guard<std::mutex> guard(failure_lock);
        if (!failure) {
            failure = std::move(error);
        }
    }

    bool wants_helper() const { return joined < helpers && next.load(std::memory_order_relaxed) < items; }

    const std::size_t items;
    const std::size_t helpers;
    const ItemWork& work;
    const AfterCall after;
    std::atomic<std::size_t> next{0};
    // Guarded by the pool's lock; `active` is also read without it by a
    // caller waiting awake for its helpers.
    std::size_t joined = 0;
    std::atomic<std::size_t> active{0};
    std::condition_variable left;
    std::mutex failure_lock;
    std::exception_ptr failure;
};

Pool::Pool(Starter start, std::size_t max_threads) : start(start), max_threads(max_threads) {
    // A started thread is never dropped for want of room to keep it.
    threads.reserve(max_threads);
}

Pool::~Pool() {
    {
        const std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

std::size_t Pool::size() const {
    const std::lock_guard<std::mutex> guard(lock);
    return threads.size();
}

Pool::Job* Pool::open_job() const {
    for (Job* job : jobs) {
        if (job->wants_helper()) {
            return job;
        }
    }
    return nullptr;
}

void Pool::serve() {
    std::unique_lock<std::mutex> guard(lock);
    // Whether the call this thread left last wants it awake for the next.
    bool await_next = true;
    for (;;) {
        ++idle;
        if (!stopping && open_job() == nullptr && await_next) {
            // Waking a sleeping thread costs tens of microseconds, as much as
            // a whole small call: a thread just done waits awake a little
            // while for the next call before it sleeps.
            const std::size_t seen = posted_jobs.load(std::memory_order_relaxed);
            guard.unlock();
            const auto until = std::chrono::steady_clock::now() + spin;
            while (posted_jobs.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < until) {
                relax();
            }
            guard.lock();
        }
        wake.wait(guard, [&] { return stopping || open_job() != nullptr; });
        --idle;
        if (stopping) {
            return;
        }
        Job& job = *open_job();
        const std::size_t slot = ++job.joined;
        ++job.active;
        await_next = job.after == AfterCall::AWAIT_NEXT;
        guard.unlock();
        job.take_part(slot);
        guard.lock();
        if (--job.active == 0) {
            job.left.notify_all();
        }
    }
}

void Pool::run(std::size_t items, std::size_t workers, const ItemWork& work, AfterCall after) {
    const std::size_t participants = std::min(items, workers);
    if (participants <= 1) {
        for (std::size_t item = 0; item < items; ++item) {
            run_stop::poll();
            work(0, item);
        }
        return;
    }
    Job job(items, participants - 1, work, after);
    std::exception_ptr start_failure;
    {
        const std::lock_guard<std::mutex> guard(lock);
        jobs.push_back(&job);
        posted_jobs.fetch_add(1, std::memory_order_release);
        // Threads already waiting serve first; new ones only for the rest.
        std::size_t wanted = job.helpers > idle ? job.helpers - idle : 0;
        while (wanted > 0 && threads.size() < max_threads) {
            try {
                threads.push_back(start([this] { serve(); }));
            } catch (...) {
                start_failure = std::current_exception();
                job.stop(nullptr);
                break;
            }
            --wanted;
        }
    }
    wake.notify_all();
    if (!start_failure) {
        job.take_part(0);
    }
    {
        std::unique_lock<std::mutex> guard(lock);
        // No helper joins once the job is off the list; those in it are
        // waited for, since they read the caller's work and items.
        jobs.erase(std::find(jobs.begin(), jobs.end(), &job));
        if (job.active.load(std::memory_order_relaxed) != 0) {
            // The helpers are most often in their last item: waking from a
            // sleep would cost the caller more than that item's rest.
            guard.unlock();
            const auto until = std::chrono::steady_clock::now() + spin;
            while (job.active.load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < until) {
                relax();
            }
            guard.lock();
        }
        // Seen under the lock: a helper leaves the job before it lets go.
        job.left.wait(guard, [&] { return job.active.load(std::memory_order_relaxed) == 0; });
    }
    if (start_failure) {
        std::rethrow_exception(start_failure);
    }
    if (job.failure) {
        std::rethrow_exception(job.failure);
    }
}

Pool& shared_pool() {
    static std::mutex guard_lock;
    // Never destroyed: a thread of the pool may still wait on its lock when
    // the process ends, and a child's copy has no threads to join.
    static Pool* pool = nullptr;
    static pid_t owner = 0;
    const std::lock_guard<std::mutex> guard(guard_lock);
    const pid_t self = ::getpid();
    if (pool == nullptr || owner != self) {
        const unsigned cores = std::thread::hardware_concurrency();
        pool = new Pool(start_thread, cores == 0 ? 1 : cores);
        owner = self;
    }
    return *pool;
}

void run_items(std::size_t items, std::size_t workers, const ItemWork& work, Starter start, AfterCall after) {
    if (start == nullptr) {
        shared_pool().run(items, workers, work, after);
        return;
    }
    run(split(items, workers), [&](std::size_t t, std::size_t first, std::size_t end) {
        for (std::size_t item = first; item < end; ++item) {
            work(t, item);
        }
    }, start);
}

}  // namespace decay_workers
