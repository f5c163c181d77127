#pragma once

#include "Statistic/domain/StatisticProgressMonitor.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

// Progress of work counted in likelihood evaluations or grid points (a
// profiled fit, a likelihood scan, a confidence contour), shown as the Monte
// Carlo shows its draws: a line redrawn in place on a stream when enabled,
// the same state as an event for a monitor when one is given. Evaluations
// come by the thousand a second, so the line and the event are renewed at
// most every `interval` seconds, and at the last unit of a known total.
// Off a terminal (a file, a pipe) nothing is redrawn: a line, ended, at each
// tenth of a known total, none before the closing line when the total is
// unknown, so that a log holds a bounded number of lines however long the
// work. Holds no lock: one thread calls it.
class EvaluationProgress {
public:
    // Seconds between two redraws of the line on a terminal.
    static constexpr double kRedrawInterval = 0.2;

    // A total of 0 is unknown: no bar, no fraction (until the finished
    // event's 1), no ETA. Publishes the first event at once.
    EvaluationProgress(bool enabled, std::string label, std::string unit, std::uint64_t total, std::ostream& out,
                       std::shared_ptr<StatisticProgressMonitor> monitor, std::string phase,
                       double interval = kRedrawInterval, bool on_terminal = true);
    // Ends an unfinished line, so that what follows starts on a line of its own.
    ~EvaluationProgress();
    EvaluationProgress(const EvaluationProgress&) = delete;
    EvaluationProgress& operator=(const EvaluationProgress&) = delete;

    // One more unit done.
    void evaluated();
    // The final line and a finished event.
    void finish();

    std::uint64_t count() const { return done; }
    double elapsed_seconds() const;

private:
    struct Snapshot {
        double elapsed = 0.0;
        double fraction = 0.0;  // 0 when the total is unknown
        double eta = -1.0;      // -1: no estimate
    };
    Snapshot snapshot(bool finished) const;
    void publish(bool finished) const;
    void write_line(bool finished);

    bool enabled;
    std::string label;
    std::string unit;
    std::uint64_t total;
    std::ostream& out;
    std::shared_ptr<StatisticProgressMonitor> monitor;
    std::string phase;
    double interval;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point shown_at;
    bool on_terminal;
    std::uint64_t done = 0;
    // The highest tenth of the total written off a terminal.
    std::uint64_t tenths_shown = 0;
    bool line_open = false;
    bool finished = false;
};
