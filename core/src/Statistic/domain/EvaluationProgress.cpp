#include "Statistic/domain/EvaluationProgress.h"

#include "Statistic/domain/ProgressText.h"

#include <iomanip>
#include <sstream>
#include <utility>

EvaluationProgress::EvaluationProgress(bool enabled_, std::string label_, std::string unit_, std::uint64_t total_,
                                       std::ostream& out_, std::shared_ptr<StatisticProgressMonitor> monitor_,
                                       std::string phase_, double interval_)
    : enabled(enabled_), label(std::move(label_)), unit(std::move(unit_)), total(total_), out(out_),
      monitor(std::move(monitor_)), phase(std::move(phase_)), interval(interval_),
      start(std::chrono::steady_clock::now()), shown_at(start) {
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
    if (since >= interval || done == total) {
        shown_at = now;
        show(false);
    }
}

void EvaluationProgress::finish() {
    if (finished) {
        return;
    }
    finished = true;
    show(true);
}

void EvaluationProgress::show(bool last) {
    const double elapsed = elapsed_seconds();
    const bool counted = total > 0;
    const double fraction = counted ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
    const double eta = counted && done > 0 && done < total && !last
                           ? elapsed / static_cast<double>(done) * static_cast<double>(total - done)
                           : -1.0;
    std::ostringstream message;
    message << label << ": " << done;
    if (counted) message << "/" << total;
    message << " " << unit << (last ? " completed" : "");
    if (monitor) {
        StatisticProgressEvent event;
        event.phase = phase;
        event.message = message.str();
        event.completed = done;
        event.total = total;
        event.attempts = done;
        event.fraction = last ? 1.0 : fraction;
        event.elapsed_seconds = elapsed;
        event.eta_seconds = last ? 0.0 : eta;
        event.finished = last;
        monitor->update(std::move(event));
    }
    if (!enabled) {
        return;
    }
    // Formatted apart so that the caller's stream keeps its own number format.
    std::ostringstream line;
    line << "\r\x1b[K[" << label << "] ";
    if (counted) line << progress_text::bar(fraction) << " ";
    line << done;
    if (counted) line << "/" << total;
    line << " " << unit;
    if (last) {
        line << " completed in " << progress_text::format_duration(elapsed) << "\n";
    } else if (counted) {
        line << " (" << std::fixed << std::setprecision(1) << fraction * 100.0 << "%) | ETA "
             << (eta < 0.0 ? std::string("estimating") : progress_text::format_duration(eta));
    } else {
        line << " | elapsed " << progress_text::format_duration(elapsed);
    }
    out << line.str();
    out.flush();
    line_open = !last;
}
