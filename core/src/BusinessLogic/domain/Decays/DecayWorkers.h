#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Worker threads of the decays' tables: threads the process keeps, or one
// thread per range started for the call; either way no call returns or
// throws while a thread is still in its items.
namespace decay_workers {

using Range = std::pair<std::size_t, std::size_t>;
using Starter = std::thread (*)(std::function<void()>);

// `items` split into at most `workers` consecutive ranges [first, end) of
// ceil(items / workers) items, the last one shorter; none for no items or
// no workers.
std::vector<Range> split(std::size_t items, std::size_t workers);

// A thread running `work`.
std::thread start_thread(std::function<void()> work);

// Runs work(t, first, end) for range t on a thread started by `start`. The
// first exception of a worker is kept (the others finish their ranges);
// when a thread cannot be started, no further one is, those running are
// joined and the start failure is raised. Otherwise the kept exception is
// raised after all are joined.
void run(const std::vector<Range>& ranges, const std::function<void(std::size_t, std::size_t, std::size_t)>& work,
         Starter start = start_thread);

// work(slot, item) for one item on the participant holding `slot`.
using ItemWork = std::function<void(std::size_t, std::size_t)>;

// What a thread of the pool does once it has left a call: wait awake a little
// while for the caller's next call (one that follows at once, as a table read
// by the next follows the grid), or sleep at once (the last call of a load:
// waiting awake would only keep a core busy).
enum class AfterCall { AWAIT_NEXT, SLEEP };

// Threads kept between calls, shared by every caller. A call hands its items
// out one at a time from a shared counter, so that items of very different
// cost (the q² nodes of a grid) keep every participant busy to the end, and
// a small call (a few bins) pays no thread start. The calling thread takes
// part under slot 0; each helper that joins gets the next slot, below
// `workers`, so that what a slot owns (a calculator) is used by one thread
// at a time. Which slot computes an item never changes its value.
class Pool {
  public:
    // At most `max_threads` threads, each started by `start` when first
    // needed.
    Pool(Starter start, std::size_t max_threads);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // work(slot, item) for every item of [0, items) on at most `workers`
    // participants. The first exception is kept and no further item is
    // handed out; it is raised once every helper has left the call. A thread
    // the pool cannot start stops the call the same way: no further item,
    // the helpers already in it finish theirs, then the start failure is
    // raised.
    void run(std::size_t items, std::size_t workers, const ItemWork& work, AfterCall after = AfterCall::AWAIT_NEXT);

    // Threads started so far.
    std::size_t size() const;

  private:
    struct Job;
    void serve();
    Job* open_job() const;

    Starter start;
    std::size_t max_threads;
    // Guards everything below, and the helper counts of every open job.
    mutable std::mutex lock;
    std::condition_variable wake;
    std::vector<std::thread> threads;
    std::vector<Job*> jobs;
    std::size_t idle = 0;
    bool stopping = false;
    // Jobs posted so far, read without the lock by threads waiting awake: a
    // thread done with its items waits for the next job, not for the end of
    // the one whose last items others are still computing.
    std::atomic<std::size_t> posted_jobs{0};
    // How long a thread done with a call waits awake for the next one.
    static constexpr std::chrono::microseconds spin{100};
};

// The pool of the process, with as many threads as the platform has cores
// (one, if it does not say). A child process after fork gets a pool of its
// own: the threads of the parent's are not in it.
Pool& shared_pool();

// work(slot, item) for every item of [0, items) on at most `workers`
// threads. Without a starter the shared pool runs the items; a starter (a
// stand-in for the platform, which counts or refuses threads) gets the
// consecutive ranges of split(items, workers), one thread per range started
// by it per call, as `run` does (`after` is then moot).
void run_items(std::size_t items, std::size_t workers, const ItemWork& work, Starter start = nullptr,
               AfterCall after = AfterCall::AWAIT_NEXT);

}  // namespace decay_workers
