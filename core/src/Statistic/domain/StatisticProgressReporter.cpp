/*
 * Turns counts of finished units into progress lines on a stream and events for a monitor, either
 * of which may be left out. Construction starts the clock and publishes a zero event, accepted
 * thins out the calls made during the work, and finish writes the closing line. Elapsed and
 * remaining times count from construction, so time spent between it and the first unit enters the
 * estimate.
 */
#include "Statistic/domain/StatisticProgressReporter.h"

#include "Statistic/domain/ProgressText.h"

#include <iomanip>
#include <sstream>
#include <utility>

namespace {

// Carriage return and the terminal's erase-to-end-of-line: each line
// overwrites the one before.
constexpr const char* kProgressRedraw = "\r\x1b[K";

}  // namespace

StatisticProgressReporter::StatisticProgressReporter(bool enabled_, unsigned long total_, unsigned long probe_draws_,
                                                     unsigned long update_every_, std::ostream& out_,
                                                     std::string label_, std::string unit_,
                                                     std::shared_ptr<StatisticProgressMonitor> monitor_,
                                                     std::string phase_, bool on_terminal_)
    : enabled(enabled_), total(total_), probe_draws(probe_draws_ == 0 ? 1 : probe_draws_),
      update_every(update_every_ == 0 ? 1 : update_every_), out(out_), start(std::chrono::steady_clock::now()),
      label(std::move(label_)), unit(std::move(unit_)), monitor(std::move(monitor_)), phase(std::move(phase_)),
      on_terminal(on_terminal_) {
    // Called from the body because publish reads the total, the clock, the phase and the monitor,
    // which must be set by then.
    publish(0, 0, 0, false, "Starting Monte-Carlo sampling");
}

double StatisticProgressReporter::fraction(unsigned long completed) const {
    // An empty job counts as complete, which also avoids 0/0.
    return total == 0 ? 1.0 : static_cast<double>(completed) / static_cast<double>(total);
}

void StatisticProgressReporter::accepted(unsigned long completed, unsigned long attempts, unsigned long rejected) {
    // The total == 0 test also protects the divisions by total further down.
    if ((!enabled && !monitor) || total == 0) {
        return;
    }
    // With a total of 1000, update_every 300 and probe_draws 50, the counts 50, 300, 600, 900 and
    // 1000 get through. The probe count is included because it is the first with a time estimate.
    if (!(completed == total || completed % update_every == 0 || completed == probe_draws)) {
        return;
    }
    // Zero attempts stands for a caller that does not count them; the accepted units are the least
    // there can have been.
    if (attempts == 0) {
        attempts = completed;
    }
    std::ostringstream message;
    message << label << ": " << completed << "/" << total << " " << unit;
    publish(completed, attempts, rejected, false, message.str());
    if (enabled && !on_terminal) {
        // Integer division: with a total of 250, count 24 gives 0, 25 gives 1 and 60 gives 2. A
        // late, lower count falls at or below tenths_shown and writes nothing. The event above has
        // already been published either way.
        const std::uint64_t tenths = static_cast<std::uint64_t>(completed) * 10 / total;
        if (tenths <= tenths_shown || tenths >= 10) {
            return;
        }
        tenths_shown = tenths;
    }
    if (enabled) {
        // Formatted apart so that the caller's stream keeps its own number format.
        std::ostringstream line;
        line << (on_terminal ? kProgressRedraw : "") << "[" << label << "] " << bar(completed) << " " << completed << "/" << total << " " << unit
             << " (" << std::fixed << std::setprecision(1)
             << static_cast<double>(completed) * 100.0 / static_cast<double>(total) << "%)"
             << " | ETA " << eta_string(completed) << (on_terminal ? "" : "\n");
        out << line.str();
        out.flush();
    }
}

void StatisticProgressReporter::finish(unsigned long completed, unsigned long attempts, unsigned long rejected) {
    std::ostringstream message;
    message << label << " completed: " << completed << "/" << total << " " << unit;
    // Published even for a total of 0, where accepted stays silent, so a poller still sees the
    // workflow end.
    publish(completed, attempts, rejected, true, message.str());
    if (enabled) {
        std::ostringstream line;
        line << (on_terminal ? kProgressRedraw : "") << "[" << label << "] " << bar(completed) << " " << completed
             << "/" << total << " " << unit << " completed in " << progress_text::format_duration(elapsed_seconds()) << " (attempts=" << attempts
             << ", rejected=" << rejected << ")\n";
        out << line.str();
    }
}

void StatisticProgressReporter::publish(unsigned long completed, unsigned long attempts, unsigned long failures,
                                        bool finished, const std::string& message) {
    if (!monitor) {
        return;
    }
    StatisticProgressEvent event;
    event.phase = phase;
    event.message = message;
    event.completed = completed;
    event.total = total;
    event.attempts = attempts;
    event.failures = failures;
    event.fraction = fraction(completed);
    event.elapsed_seconds = elapsed_seconds();
    // A finished run reports 0 even when it stopped short of the total; otherwise -1 may pass
    // through as "no estimate".
    event.eta_seconds = finished ? 0.0 : eta_seconds(completed);
    event.finished = finished;
    // Only a placeholder: the monitor stamps its own number.
    event.sequence = 0;
    monitor->update(std::move(event));
}

std::string StatisticProgressReporter::bar(unsigned long completed) const {
    return progress_text::bar(fraction(completed));
}

std::string StatisticProgressReporter::eta_string(unsigned long completed) const {
    const double eta = eta_seconds(completed);
    return eta < 0.0 ? "estimating" : progress_text::format_duration(eta);
}

double StatisticProgressReporter::elapsed_seconds() const {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1e9;
}

double StatisticProgressReporter::eta_seconds(unsigned long completed) const {
    // Besides the missing estimate, this guards the arithmetic below: 0 would divide by zero, and
    // a count above total would wrap the unsigned subtraction.
    if (completed == 0 || completed < probe_draws || completed >= total) {
        return -1.0;
    }
    // Mean time per unit times the units left: 20 of 100 after 5 s gives 5 / 20 * 80 = 20 s.
    return elapsed_seconds() / static_cast<double>(completed) * static_cast<double>(total - completed);
}
