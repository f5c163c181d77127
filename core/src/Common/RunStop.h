#pragma once

#include <atomic>
#include <functional>
#include <string>

// Thrown to end a whole computation (a Monte Carlo run, a fit, a scan, a
// contour) rather than one draw or one evaluation of it: the user asked to
// stop (Ctrl-C), or a user's callable raised something that is no ordinary
// failure of that draw (a request to exit, an exhausted memory). It derives
// from no standard exception on purpose: the code that counts a failed draw
// as a rejection, or turns a failed evaluation into a penalty, catches
// std::exception and so lets it through; code that catches everything
// rethrows it first.
class RunStopped {
public:
    explicit RunStopped(std::string reason) : reason_(std::move(reason)) {}
    virtual ~RunStopped() = default;
    virtual const char* what() const noexcept { return reason_.c_str(); }

private:
    std::string reason_;
};

// The check for a pending stop request, which the long loops call between
// their steps (every draw, every evaluation of an objective, every point of
// a scan). The poller, installed by the embedding (the Python module), throws
// a RunStopped when the run must end; without one nothing is ever pending.
namespace run_stop {

using Poller = std::function<void()>;

// Installs the process-wide poller (an empty one removes it). Set once at
// start-up, before any computation runs.
void set_poller(Poller poller);

// Throws a RunStopped when the run this thread works for has been told to
// stop (see StopFlagScope); else calls the poller, at most once every few
// milliseconds on each thread, so that a loop may call it on every step
// whatever its step costs.
void poll();

// Ties the calling thread, for its lifetime, to the stop flag of the run it
// works for (a worker of a Monte Carlo run): once the flag is set, because
// another worker failed or the caller saw a stop request, the thread's next
// poll ends its work. Scopes nest; the innermost flag counts.
class StopFlagScope {
public:
    explicit StopFlagScope(const std::atomic<bool>& flag);
    ~StopFlagScope();
    StopFlagScope(const StopFlagScope&) = delete;
    StopFlagScope& operator=(const StopFlagScope&) = delete;

private:
    const std::atomic<bool>* outer_;
};

}  // namespace run_stop
