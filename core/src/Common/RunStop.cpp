#include "Common/RunStop.h"

#include <chrono>
#include <memory>
#include <utility>

namespace {

// Written once at start-up and only read afterwards.
std::shared_ptr<const run_stop::Poller>& installed_poller() {
    static std::shared_ptr<const run_stop::Poller> poller;
    return poller;
}

// Well below the 100 ms within which a stop request must be seen, and long
// enough that a loop of cheap steps spends no time here.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

thread_local const std::atomic<bool>* run_stop_flag = nullptr;

}  // namespace

namespace run_stop {

void set_poller(Poller poller) {
    installed_poller() = poller ? std::make_shared<const Poller>(std::move(poller)) : nullptr;
}

void poll() {
    if (run_stop_flag != nullptr && run_stop_flag->load(std::memory_order_relaxed)) {
        throw RunStopped("the run this thread worked for has stopped");
    }
    const std::shared_ptr<const Poller>& poller = installed_poller();
    if (!poller) return;
    thread_local std::chrono::steady_clock::time_point last{};
    const auto now = std::chrono::steady_clock::now();
    if (now - last < kPollInterval) return;
    last = now;
    (*poller)();
}

StopFlagScope::StopFlagScope(const std::atomic<bool>& flag) : outer_(run_stop_flag) { run_stop_flag = &flag; }

StopFlagScope::~StopFlagScope() { run_stop_flag = outer_; }

}  // namespace run_stop
