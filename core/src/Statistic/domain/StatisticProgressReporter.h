#pragma once

#include "Statistic/domain/StatisticProgressMonitor.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

// Progress of counted work (Monte Carlo draws): a bar redrawn in place on a
// stream when enabled, and events for a monitor when one is given. Holds no
// lock: one reporter is called from one thread at a time.
class StatisticProgressReporter {
public:
    // Publishes the first event, "Starting Monte-Carlo sampling"; probe_draws
    // and update_every of 0 act as 1. on_terminal: whether out shows each
    // line over the one before (a terminal); elsewhere (a file, a pipe, a
    // notebook's captured output) every line stays, so few are written.
    StatisticProgressReporter(bool enabled, unsigned long total, unsigned long probe_draws, unsigned long update_every,
                              std::ostream& out, std::string label, std::string unit,
                              std::shared_ptr<StatisticProgressMonitor> monitor, std::string phase,
                              bool on_terminal = true);

    // After a unit was accepted: an event when the count is the total, a
    // multiple of update_every or the probe count, and then a line redrawn
    // in place on a terminal. Off a terminal a line, ended, only when the
    // count first reaches a further tenth of the total short of all of it
    // (finish writes the last). Counts may arrive out of order from several
    // workers; calls come one at a time.
    void accepted(unsigned long completed, unsigned long attempts, unsigned long rejected);
    void finish(unsigned long completed, unsigned long attempts, unsigned long rejected);
    void publish(unsigned long completed, unsigned long attempts, unsigned long failures, bool finished,
                 const std::string& message);

    std::string bar(unsigned long completed) const;
    std::string eta_string(unsigned long completed) const;
    double elapsed_seconds() const;
    // -1 while no estimate is made: before probe_draws units and once all are done.
    double eta_seconds(unsigned long completed) const;

private:
    double fraction(unsigned long completed) const;

    bool enabled;
    std::uint64_t total;
    std::uint64_t probe_draws;
    std::uint64_t update_every;
    std::ostream& out;
    std::chrono::steady_clock::time_point start;
    std::string label;
    std::string unit;
    std::shared_ptr<StatisticProgressMonitor> monitor;
    std::string phase;
    bool on_terminal;
    // The highest tenth of the total written off a terminal.
    std::uint64_t tenths_shown = 0;
};
