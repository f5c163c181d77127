// The check for a stop request: the flag of the run a thread works for, and
// the embedding's poller, called at a bounded rate.
#include "Common/RunStop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

namespace run_stop_test {

namespace {

// Removes the poller a case installed, whatever the case's end.
struct PollerInstalled {
    explicit PollerInstalled(run_stop::Poller poller) { run_stop::set_poller(std::move(poller)); }
    ~PollerInstalled() { run_stop::set_poller(nullptr); }
};

bool stops() {
    try {
        run_stop::poll();
    } catch (const RunStopped&) {
        return true;
    }
    return false;
}

}  // namespace

TEST(RunStop, AThreadStopsWithTheRunItWorksForOnly) {
    EXPECT_FALSE(stops());  // no run, no poller: nothing is ever pending
    std::atomic<bool> outer{false}, inner{false};
    {
        const run_stop::StopFlagScope working(outer);
        EXPECT_FALSE(stops());
        {
            const run_stop::StopFlagScope nested(inner);
            outer.store(true);
            EXPECT_FALSE(stops()) << "the innermost run counts";
            inner.store(true);
            EXPECT_TRUE(stops());
        }
        EXPECT_TRUE(stops()) << "back to the outer run, which stopped";
    }
    EXPECT_FALSE(stops()) << "the thread works for no run any more";
    // A RunStopped is no standard exception: what counts failed draws lets it through.
    bool standard = false;
    try {
        const run_stop::StopFlagScope stopped(outer);
        run_stop::poll();
    } catch (const std::exception&) {
        standard = true;
    } catch (const RunStopped& e) {
        EXPECT_STREQ(e.what(), "the run this thread worked for has stopped");
    }
    EXPECT_FALSE(standard);
}

// A loop may poll at every step: the poller runs at most once per 10 ms on a
// thread, so 50 ms of polling calls it at most 6 times, and at least once.
TEST(RunStop, ThePollerIsCalledAtABoundedRateAndItsStopLeaves) {
    int calls = 0;
    bool pending = false;
    const PollerInstalled installed([&] {
        ++calls;
        if (pending) throw RunStopped("stop requested");
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    long polls = 0;
    while (std::chrono::steady_clock::now() < end) {
        run_stop::poll();
        ++polls;
    }
    EXPECT_GE(calls, 1);
    EXPECT_LE(calls, 6);
    EXPECT_GT(polls, calls);
    pending = true;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool stopped = false;
    while (!stopped && std::chrono::steady_clock::now() < give_up) stopped = stops();
    EXPECT_TRUE(stopped);
}

}  // namespace run_stop_test
