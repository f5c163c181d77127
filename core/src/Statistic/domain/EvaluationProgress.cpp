/*
 * Counts finished units of work and reports them as text on a stream, as events to a monitor, or
 * both. Each call to evaluated raises the count, then decides separately whether an event and a
 * line are due; finish sends the closing pair. Both outputs take their elapsed time, fraction and
 * ETA from snapshot. The destructor only ends an open terminal line, so the owner must call finish
 * to get the closing report.
 */
#include "Statistic/domain/EvaluationProgress.h"

#include "Statistic/domain/ProgressText.h"

#include <iomanip>
#include <sstream>
#include <utility>

// The members are declared with start before shown_at, which is copied from it. The body reads the
// members because the string and monitor parameters have been moved from.
EvaluationProgress::EvaluationProgress(bool enabled_, std::string label_, std::string unit_, std::uint64_t total_,
                                       std::ostream& out_, std::shared_ptr<StatisticProgressMonitor> monitor_,
                                       std::string phase_, double interval_, bool on_terminal_)
    : enabled(enabled_), label(std::move(label_)), unit(std::move(unit_)), total(total_), out(out_),
      monitor(std::move(monitor_)), phase(std::move(phase_)), interval(interval_),
      start(std::chrono::steady_clock::now()), shown_at(start), on_terminal(on_terminal_) {
    if (monitor) {
        StatisticProgressEvent event;
        event.phase = phase;
        event.message = label + ": starting";
        event.total = total;
        monitor->update(std::move(event));
    }
}

EvaluationProgress::~EvaluationProgress() {
    if (line_open) {
        out << "\n";
        out.flush();
    }
}

double EvaluationProgress::elapsed_seconds() const {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1e9;
}

void EvaluationProgress::evaluated() {
    ++done;
    if (!enabled && !monitor) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const double since = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - shown_at).count()) / 1e9;
    // The second test lets the last unit through before the interval has passed. An unknown total
    // of 0 cannot match, since done is at least 1 by now.
    const bool due = since >= interval || done == total;
    if (due) {
        shown_at = now;
        publish(false);
    }
    if (!enabled) {
        return;
    }
    if (on_terminal) {
        if (due) write_line(false);
        return;
    }
    // Off a terminal the count, not the clock, decides: each tenth once,
    // and the whole total only in the closing line.
    if (total == 0) {
        return;
    }
    // With a total of 40, unit 7 gives 70 / 40 = 1 and unit 8 gives 2. A small total skips tenths:
    // 4 units give 2, 5, 7 and then 10.
    const std::uint64_t tenths = done >= total ? 10 : done * 10 / total;
    if (tenths > tenths_shown && tenths < 10) {
        tenths_shown = tenths;
        write_line(false);
    }
}

void EvaluationProgress::finish() {
    // A repeated call would otherwise send a second closing line and event.
    if (finished) {
        return;
    }
    finished = true;
    publish(true);
    if (enabled) write_line(true);
}

EvaluationProgress::Snapshot EvaluationProgress::snapshot(bool last) const {
    Snapshot now;
    now.elapsed = elapsed_seconds();
    now.fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
    // Assumes the remaining units take as long on average as those done: 30 of 120 in 10 s leaves
    // 10 / 30 * 90 = 30 s.
    now.eta = total > 0 && done > 0 && done < total && !last
                  ? now.elapsed / static_cast<double>(done) * static_cast<double>(total - done)
                  : -1.0;
    return now;
}

void EvaluationProgress::publish(bool last) const {
    if (!monitor) {
        return;
    }
    const Snapshot now = snapshot(last);
    const bool counted = total > 0;
    std::ostringstream message;
    message << label << ": " << done;
    if (counted) message << "/" << total;
    message << " " << unit << (last ? " completed" : "");
    StatisticProgressEvent event;
    event.phase = phase;
    event.message = message.str();
    event.completed = done;
    event.total = total;
    event.attempts = done;
    // The closing event reports a full fraction and no time left even when the total is unknown or
    // was not reached; completed still carries the real count.
    event.fraction = last ? 1.0 : now.fraction;
    event.elapsed_seconds = now.elapsed;
    event.eta_seconds = last ? 0.0 : now.eta;
    event.finished = last;
    monitor->update(std::move(event));
}

void EvaluationProgress::write_line(bool last) {
    const Snapshot now = snapshot(last);
    const bool counted = total > 0;
    // Formatted apart so that the caller's stream keeps its own number format.
    std::ostringstream line;
    // Returns to the first column and erases the line, so a shorter text leaves no remains of a
    // longer one.
    if (on_terminal) line << "\r\x1b[K";
    line << "[" << label << "] ";
    if (counted) line << progress_text::bar(now.fraction) << " ";
    line << done;
    if (counted) line << "/" << total;
    line << " " << unit;
    if (last) {
        line << " completed in " << progress_text::format_duration(now.elapsed) << "\n";
    } else if (counted) {
        line << " (" << std::fixed << std::setprecision(1) << now.fraction * 100.0 << "%) | ETA "
             << (now.eta < 0.0 ? std::string("estimating") : progress_text::format_duration(now.eta));
    } else {
        line << " | elapsed " << progress_text::format_duration(now.elapsed);
    }
    if (!on_terminal && !last) line << "\n";
    out << line.str();
    out.flush();
    // Only a redrawn terminal line lacks its line end, and the destructor relies on this flag to
    // add it.
    line_open = on_terminal && !last;
}
