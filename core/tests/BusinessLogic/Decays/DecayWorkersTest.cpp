// The threads the decays fill their tables on: the pool kept by the process,
// which hands items out one at a time. Every item runs once, a slot (what a
// worker owns, its calculator) is held by one thread at a time, threads are
// kept between calls, failures and refused threads surface after every
// thread has left the caller's items, and a forked child gets threads of
// its own.
#include "BusinessLogic/domain/Decays/DecayWorkers.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace decay_workers_test {

namespace {

using decay_workers::Pool;

std::atomic<int> g_starts{0};
std::atomic<int> g_refused_start{-1};

// The platform's thread, counted; the start numbered g_refused_start fails.
std::thread counted_start(std::function<void()> work) {
    if (g_starts++ == g_refused_start.load()) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return std::thread(std::move(work));
}

struct CountedStarts {
    CountedStarts() {
        g_starts = 0;
        g_refused_start = -1;
    }
    ~CountedStarts() { g_refused_start = -1; }
};

void busy_for(std::chrono::microseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
    }
}

// What the items of one call saw: how often each ran, which slots they ran
// on, and whether a slot was ever held by two threads at once.
struct Record {
    explicit Record(std::size_t items, std::size_t slots) : runs(items), holders(slots) {
        for (auto& r : runs) r = 0;
        for (auto& h : holders) h = 0;
    }
    // A slot past the call's participants throws, and the call with it.
    void enter(std::size_t slot, std::size_t item) {
        if (holders.at(slot)++ != 0) shared_slot = true;
        ++runs.at(item);
        const std::lock_guard<std::mutex> guard(lock);
        slots.insert(slot);
        threads.insert(std::this_thread::get_id());
    }
    void leave(std::size_t slot) { --holders.at(slot); }

    std::vector<std::atomic<int>> runs;
    std::vector<std::atomic<int>> holders;
    std::atomic<bool> shared_slot{false};
    std::mutex lock;
    std::set<std::size_t> slots;
    std::set<std::thread::id> threads;
};

// Items of unequal cost (the first ones dearer, as the low-q² nodes are) on
// pools of several sizes: each item once, on a slot below the participant
// count, no slot shared, and never more participants than the pool's
// threads and the caller.
TEST(DecayWorkerPool, EveryItemRunsOnceOnASlotHeldByOneThreadAtATime) {
    struct Case {
        std::size_t items, workers, pool_threads;
    };
    for (const Case& c : std::vector<Case>{
             {0, 4, 3}, {1, 4, 3}, {5, 1, 3}, {7, 3, 3}, {100, 4, 3}, {100, 100, 3}, {3, 8, 8}, {40, 4, 1}}) {
        Pool pool(decay_workers::start_thread, c.pool_threads);
        const std::size_t slots = std::max<std::size_t>(1, std::min(c.items, c.workers));
        Record record(c.items, slots);
        pool.run(c.items, c.workers, [&](std::size_t slot, std::size_t item) {
            record.enter(slot, item);
            busy_for(std::chrono::microseconds(item < c.items / 4 ? 400 : 50));
            record.leave(slot);
        });
        const std::string name = std::to_string(c.items) + " items, " + std::to_string(c.workers) + " workers";
        for (std::size_t i = 0; i < c.items; ++i) EXPECT_EQ(record.runs[i].load(), 1) << name << ", item " << i;
        EXPECT_FALSE(record.shared_slot) << name;
        EXPECT_LE(record.threads.size(), std::min(slots, c.pool_threads + 1)) << name;
        EXPECT_EQ(record.slots.size(), record.threads.size()) << name;
        EXPECT_LE(pool.size(), c.pool_threads) << name;
    }
}

// Ten calls of four workers start three threads in all: the later calls find
// them waiting.
TEST(DecayWorkerPool, ThreadsAreKeptBetweenCalls) {
    CountedStarts counted;
    Pool pool(counted_start, 3);
    for (int call = 0; call < 10; ++call) {
        Record record(40, 4);
        pool.run(40, 4, [&](std::size_t slot, std::size_t item) {
            record.enter(slot, item);
            busy_for(std::chrono::microseconds(100));
            record.leave(slot);
        });
        for (std::size_t i = 0; i < 40; ++i) ASSERT_EQ(record.runs[i].load(), 1) << call << " " << i;
    }
    EXPECT_EQ(g_starts.load(), 3);
    EXPECT_EQ(pool.size(), 3u);
}

// Calls after which the threads wait awake for the next, or sleep at once,
// coming at once or after a pause: each call's four items wait for one
// another, so every call finishes only if all three threads come to it.
TEST(DecayWorkerPool, ThreadsComeToEveryCallWhetherTheyWaitedAwakeOrSlept) {
    using decay_workers::AfterCall;
    struct Case {
        AfterCall after;
        std::chrono::microseconds pause;
    };
    for (const Case& c : std::vector<Case>{{AfterCall::AWAIT_NEXT, std::chrono::microseconds(0)},
                                           {AfterCall::AWAIT_NEXT, std::chrono::microseconds(2000)},
                                           {AfterCall::SLEEP, std::chrono::microseconds(0)},
                                           {AfterCall::SLEEP, std::chrono::microseconds(2000)}}) {
        const std::string name = std::string(c.after == AfterCall::SLEEP ? "sleep" : "await") + ", pause " +
                                 std::to_string(c.pause.count()) + " us";
        Pool pool(decay_workers::start_thread, 3);
        for (int call = 0; call < 20; ++call) {
            std::atomic<int> arrived{0};
            std::atomic<bool> met{true};
            pool.run(4, 4, [&](std::size_t, std::size_t) {
                ++arrived;
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (arrived.load() < 4) {
                    if (std::chrono::steady_clock::now() > until) {
                        met = false;
                        return;
                    }
                    std::this_thread::yield();
                }
            }, c.after);
            ASSERT_TRUE(met) << name << ", call " << call;
            std::this_thread::sleep_for(c.pause);
        }
        EXPECT_EQ(pool.size(), 3u) << name;
    }
}

// Items that fail: the first failure leaves the call, and only after no
// thread of the pool is in an item any more (they read the caller's tables);
// no item starts after the call has returned.
TEST(DecayWorkerPool, TheFirstFailureSurfacesAfterEveryThreadHasLeftTheItems) {
    Pool pool(decay_workers::start_thread, 3);
    std::atomic<int> inside{0};
    std::atomic<bool> returned{false};
    std::atomic<bool> late{false};
    try {
        pool.run(64, 4, [&](std::size_t, std::size_t item) {
            if (returned) late = true;
            ++inside;
            busy_for(std::chrono::microseconds(300));
            --inside;
            if (item == 9) throw std::runtime_error("node 9 failed");
        });
        ADD_FAILURE() << "the failure was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "node 9 failed");
        EXPECT_EQ(inside.load(), 0);
    }
    returned = true;
    busy_for(std::chrono::microseconds(2000));
    EXPECT_FALSE(late);
    // The pool serves the next call as before.
    Record record(16, 4);
    pool.run(16, 4, [&](std::size_t slot, std::size_t item) {
        record.enter(slot, item);
        record.leave(slot);
    });
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(record.runs[i].load(), 1) << i;
}

// The platform refuses the second thread: the call stops (no item is handed
// out any more), the thread already started leaves its item, then the
// refusal is raised. Once the platform gives threads again, a call grows the
// pool and runs every item.
TEST(DecayWorkerPool, AThreadThePlatformRefusesIsRaisedAfterTheStartedOnesLeave) {
    CountedStarts counted;
    g_refused_start = 1;
    Pool pool(counted_start, 4);
    std::atomic<int> inside{0};
    EXPECT_THROW(pool.run(20, 4,
                          [&](std::size_t, std::size_t) {
                              ++inside;
                              busy_for(std::chrono::microseconds(500));
                              --inside;
                          }),
                 std::system_error);
    EXPECT_EQ(inside.load(), 0);
    EXPECT_EQ(pool.size(), 1u);
    g_refused_start = -1;
    Record record(20, 4);
    pool.run(20, 4, [&](std::size_t slot, std::size_t item) {
        record.enter(slot, item);
        busy_for(std::chrono::microseconds(200));
        record.leave(slot);
    });
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(record.runs[i].load(), 1) << i;
    EXPECT_FALSE(record.shared_slot);
}

// Eight callers at once (Monte Carlo workers each filling a decay's grid) on
// a pool smaller than they ask for: each call runs all its items, its slots
// are its own, and every caller finishes.
TEST(DecayWorkerPool, CallersAtOnceEachRunTheirOwnItems) {
    Pool pool(decay_workers::start_thread, 3);
    constexpr std::size_t callers = 8;
    std::vector<std::unique_ptr<Record>> records;
    for (std::size_t w = 0; w < callers; ++w) records.push_back(std::make_unique<Record>(50, 4));
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < callers; ++w) {
        threads.emplace_back([&, w] {
            Record& record = *records[w];
            pool.run(50, 4, [&](std::size_t slot, std::size_t item) {
                record.enter(slot, item);
                busy_for(std::chrono::microseconds(50));
                record.leave(slot);
            });
        });
    }
    for (std::thread& t : threads) t.join();
    for (std::size_t w = 0; w < callers; ++w) {
        for (std::size_t i = 0; i < 50; ++i) EXPECT_EQ(records[w]->runs[i].load(), 1) << w << " " << i;
        EXPECT_FALSE(records[w]->shared_slot) << w;
    }
    EXPECT_LE(pool.size(), 3u);
}

// A child forked after the process's pool has threads (a Monte Carlo driver
// forking its workers) has none of them: it gets a pool of its own and
// still fills on several threads.
TEST(DecayWorkerPool, AForkedChildGetsThreadsOfItsOwn) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer does not follow a fork of a process with threads";
#endif
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "a single core: the pool has no thread";
    decay_workers::run_items(8, 2, [](std::size_t, std::size_t) { busy_for(std::chrono::milliseconds(5)); });
    ASSERT_GE(decay_workers::shared_pool().size(), 1u);
    // The parent's threads are asleep, waiting for the next call.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::mutex lock;
        std::set<std::thread::id> threads;
        decay_workers::run_items(8, 2, [&](std::size_t, std::size_t) {
            {
                const std::lock_guard<std::mutex> guard(lock);
                threads.insert(std::this_thread::get_id());
            }
            busy_for(std::chrono::milliseconds(20));
        });
        ::_exit(threads.size() == 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child filled on one thread";
}

}  // namespace

}  // namespace decay_workers_test
