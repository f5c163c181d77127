#pragma once

#include "Statistic/domain/StatisticProgressMonitor.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

// Progress of a workflow made of a fixed number of named stages: one line
// per stage on a stream when enabled, and events for a monitor when one is
// given. Holds no lock.
class StatisticStageProgressReporter {
public:
    // A stage_count of 0 acts as 1. Publishes and writes nothing yet.
    StatisticStageProgressReporter(bool enabled, std::string label, unsigned long stage_count, std::ostream& out,
                                   std::shared_ptr<StatisticProgressMonitor> monitor, std::string phase);

    void start(const std::string& message);
    void step(unsigned long stage, const std::string& message);
    void finish(const std::string& message);
    void publish(unsigned long stage, const std::string& message, bool finished);

    std::string bar(unsigned long stage) const;
    double elapsed_seconds() const;
    std::string elapsed_string() const;

private:
    bool enabled;
    std::string label;
    std::uint64_t stage_count;
    std::ostream& out;
    std::chrono::steady_clock::time_point start_time;
    std::shared_ptr<StatisticProgressMonitor> monitor;
    std::string phase;
};
