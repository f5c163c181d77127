#pragma once

#include <cstdint>
#include <string>

// One snapshot of a workflow's progress, as a poller reads it.
struct StatisticProgressEvent {
    std::string phase = "idle";  // "monte_carlo", "chi2_pipeline", ...
    std::string message;
    std::uint64_t completed = 0;
    std::uint64_t total = 0;
    std::uint64_t attempts = 0;  // Monte Carlo: draws attempted
    std::uint64_t failures = 0;  // Monte Carlo: draws rejected
    double fraction = 0.0;       // completed share, within [0, 1]
    double elapsed_seconds = 0.0;
    double eta_seconds = -1.0;   // -1: no estimate
    bool finished = false;
    std::uint64_t sequence = 0;  // stamped by the monitor; grows with every change
};
