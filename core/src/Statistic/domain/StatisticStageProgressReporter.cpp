/*
 * Reports a workflow's stages as lines on a stream and events for a monitor, either of which may
 * be left out. The expected order is start, then step with the number of the stage reached, then
 * finish, but no state enforces it. Times count from construction, not from start.
 */
#include "Statistic/domain/StatisticStageProgressReporter.h"

#include "Statistic/domain/ProgressText.h"

#include <algorithm>
#include <sstream>
#include <utility>

StatisticStageProgressReporter::StatisticStageProgressReporter(bool enabled_, std::string label_,
                                                               unsigned long stage_count_, std::ostream& out_,
                                                               std::shared_ptr<StatisticProgressMonitor> monitor_,
                                                               std::string phase_)
    : enabled(enabled_), label(std::move(label_)), stage_count(stage_count_ == 0 ? 1 : stage_count_), out(out_),
      start_time(std::chrono::steady_clock::now()), monitor(std::move(monitor_)), phase(std::move(phase_)) {}

void StatisticStageProgressReporter::publish(unsigned long stage, const std::string& message, bool finished) {
    if (!monitor) {
        return;
    }
    StatisticProgressEvent event;
    event.phase = phase;
    event.message = message;
    // Capped so that a stage number past the end shows as full: with 4 stages, stage 6 gives 4/4
    // and fraction 1.0. The division is sound because the constructor turns a stage_count of 0
    // into 1.
    event.completed = std::min<std::uint64_t>(stage, stage_count);
    event.total = stage_count;
    event.fraction = static_cast<double>(event.completed) / static_cast<double>(stage_count);
    event.elapsed_seconds = elapsed_seconds();
    // No remaining time is derived from the stages: it stays at -1, "no estimate", until finish
    // sets it to 0.
    event.eta_seconds = finished ? 0.0 : -1.0;
    event.finished = finished;
    monitor->update(std::move(event));
}

void StatisticStageProgressReporter::start(const std::string& message) {
    publish(0, message, false);
    if (enabled) {
        out << "[" << label << "] " << message << "\n";
    }
}

void StatisticStageProgressReporter::step(unsigned long stage, const std::string& message) {
    publish(stage, message, false);
    if (enabled) {
        // The same cap as in publish, so the line and the event show the same count.
        const std::uint64_t k = std::min<std::uint64_t>(stage, stage_count);
        std::ostringstream line;
        line << "[" << label << "] " << bar(k) << " " << k << "/" << stage_count << " | " << message << " | elapsed "
             << elapsed_string() << "\n";
        out << line.str();
    }
}

void StatisticStageProgressReporter::finish(const std::string& message) {
    // Reports all stages as done, even if step was never called for some of them.
    publish(stage_count, message, true);
    if (enabled) {
        std::ostringstream line;
        line << "[" << label << "] " << bar(stage_count) << " " << stage_count << "/" << stage_count << " | " << message
             << " | total " << elapsed_string() << "\n";
        out << line.str();
    }
}

std::string StatisticStageProgressReporter::bar(unsigned long stage) const {
    // Does not cap its argument; step and finish pass a value of at most stage_count.
    return progress_text::bar(static_cast<double>(stage) / static_cast<double>(stage_count));
}

double StatisticStageProgressReporter::elapsed_seconds() const {
    const auto elapsed = std::chrono::steady_clock::now() - start_time;
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1e9;
}

std::string StatisticStageProgressReporter::elapsed_string() const {
    return progress_text::format_duration(elapsed_seconds());
}
