#pragma once

#include "Statistic/domain/StatisticProgressEvent.h"

#include <cstdint>
#include <mutex>
#include <string>

// The one statistics object that a script polls while a workflow runs on
// other threads: a current event behind a mutex. Every reset and update
// stamps a sequence number larger than any before, so a poller sees a change
// by comparing `sequence`.
class StatisticProgressMonitor {
public:
    // The current event becomes a default event with this phase and message.
    void reset(const std::string& phase, const std::string& message);
    // Stores the event with its fraction clamped into [0, 1].
    void update(StatisticProgressEvent event);
    StatisticProgressEvent snapshot() const;

private:
    mutable std::mutex mutex;           // guards the two members below
    StatisticProgressEvent current;
    std::uint64_t next_sequence = 1;
};
