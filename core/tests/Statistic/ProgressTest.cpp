// Progress lines byte for byte, their throttling, and the monitor.
#include "Statistic/domain/EvaluationProgress.h"
#include "Statistic/domain/ProgressText.h"
#include "Statistic/domain/StatisticProgressMonitor.h"
#include "Statistic/domain/StatisticProgressReporter.h"
#include "Statistic/domain/StatisticStageProgressReporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace progress_test {

namespace {

const std::string kRedraw = "\r\x1b[K";

std::vector<std::string> redrawn_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = text.find(kRedraw);
    while (start != std::string::npos) {
        const std::size_t next = text.find(kRedraw, start + kRedraw.size());
        lines.push_back(text.substr(start + kRedraw.size(), next == std::string::npos ? next : next - start - kRedraw.size()));
        start = next;
    }
    return lines;
}

// The lines of a text written off a terminal, which must hold no redraw.
std::vector<std::string> plain_lines(const std::string& text) {
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    std::vector<std::string> lines;
    std::istringstream read(text);
    for (std::string line; std::getline(read, line);) lines.push_back(line);
    return lines;
}

TEST(Progress, DurationsAreWrittenInSecondsMinutesOrHours) {
    struct Case {
        double seconds;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{{5, "5.0s"},
                                           {12.34, "12.3s"},
                                           {59.96, "60.0s"},
                                           {60, "1m00s"},
                                           {125.7, "2m05s"},
                                           {3599, "59m59s"},
                                           {3600, "1h00m00s"},
                                           {3725, "1h02m05s"}}) {
        EXPECT_EQ(progress_text::format_duration(c.seconds), c.text) << c.seconds;
    }
}

// Evaluations come by the thousand a second: the line and the event are
// renewed only when the interval has passed (here never) and at the last
// unit of a known total; the final line ends the line, and so does the
// reporter when a workflow leaves without finishing.
TEST(Progress, EvaluationLinesAreThrottledAndEndTheirLine) {
    struct Case {
        std::uint64_t total;
        std::string at_total;  // after `total` units (3 when unknown)
        std::string finished;
    };
    const std::vector<Case> cases{
        {4, kRedraw + "[Likelihood scan] [############################] 4/4 grid points (100.0%) | ETA estimating",
         kRedraw + "[Likelihood scan] [############################] 4/4 grid points completed in 0.0s\n"},
        {0, "", kRedraw + "[Likelihood scan] 3 grid points completed in 0.0s\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        auto monitor = std::make_shared<StatisticProgressMonitor>();
        EvaluationProgress progress(true, "Likelihood scan", "grid points", c.total, out, monitor, "likelihood_scan", 1e9);
        EXPECT_EQ(monitor->snapshot().phase, "likelihood_scan");
        EXPECT_EQ(monitor->snapshot().total, c.total);
        for (int k = 0; k < (c.total ? static_cast<int>(c.total) : 3); ++k) progress.evaluated();
        EXPECT_EQ(out.str(), c.at_total) << c.total;
        out.str("");
        progress.finish();
        EXPECT_EQ(out.str(), c.finished) << c.total;
        const StatisticProgressEvent last = monitor->snapshot();
        EXPECT_TRUE(last.finished);
        EXPECT_EQ(last.completed, c.total ? c.total : 3u);
        EXPECT_EQ(last.fraction, 1.0);
        EXPECT_EQ(last.message, std::string("Likelihood scan: ") + (c.total ? "4/4" : "3") + " grid points completed");
    }
    std::ostringstream out;
    {
        EvaluationProgress progress(true, "Profiled fit", "likelihood evaluations", 0, out, nullptr, "profiled_fit", 0.0);
        progress.evaluated();
    }
    EXPECT_EQ(out.str(), kRedraw + "[Profiled fit] 1 likelihood evaluations | elapsed 0.0s\n");
}

// Off a terminal the lines of a scan, a fit or a contour stay in the file or
// pipe: however often the clock allows a line (here at every unit), a known
// total leaves one line per tenth and the closing one, an unknown total
// only the closing one; the monitor still follows the clock.
TEST(Progress, OffATerminalEvaluationsLeaveALinePerTenthOnly) {
    std::ostringstream out;
    auto monitor = std::make_shared<StatisticProgressMonitor>();
    {
        EvaluationProgress scan(true, "Likelihood scan", "grid points", 1000, out, monitor, "likelihood_scan", 0.0,
                                false);
        for (int k = 0; k < 1000; ++k) scan.evaluated();
        EXPECT_EQ(monitor->snapshot().completed, 1000u);
        scan.finish();
    }
    const std::string text = out.str();
    const std::vector<std::string> lines = plain_lines(text);
    ASSERT_EQ(lines.size(), 10u) << text;
    for (int tenth = 1; tenth <= 9; ++tenth) {
        const std::string count = " " + std::to_string(tenth * 100) + "/1000 grid points (" +
                                  std::to_string(tenth * 10) + ".0%) | ETA ";
        EXPECT_EQ(lines[tenth - 1].rfind("[Likelihood scan] [", 0), 0u) << lines[tenth - 1];
        EXPECT_NE(lines[tenth - 1].find(count), std::string::npos) << lines[tenth - 1];
    }
    EXPECT_NE(lines[9].find("] 1000/1000 grid points completed in "), std::string::npos) << lines[9];
    EXPECT_TRUE(monitor->snapshot().finished);

    std::ostringstream fit_out;
    {
        EvaluationProgress fit(true, "Profiled fit", "likelihood evaluations", 0, fit_out, nullptr, "profiled_fit",
                               0.0, false);
        for (int k = 0; k < 500; ++k) fit.evaluated();
        EXPECT_EQ(fit_out.str(), "");
        fit.finish();
    }
    const std::string fit_text = fit_out.str();
    EXPECT_EQ(fit_text.rfind("[Profiled fit] 500 likelihood evaluations completed in ", 0), 0u) << fit_text;
    EXPECT_EQ(std::count(fit_text.begin(), fit_text.end(), '\n'), 1);
    // Left without finishing, nothing is left open to end.
    std::ostringstream left_out;
    {
        EvaluationProgress left(true, "Confidence contour", "likelihood evaluations", 0, left_out, nullptr, "contour",
                                0.0, false);
        left.evaluated();
    }
    EXPECT_EQ(left_out.str(), "");
}

TEST(Progress, CountedLinesByteForByte) {
    std::ostringstream out;
    StatisticProgressReporter reporter(true, 10, 5, 1, out, "Monte-Carlo", "accepted", nullptr, "monte_carlo");
    reporter.accepted(1, 0, 0);
    EXPECT_EQ(out.str(), kRedraw + "[Monte-Carlo] [##..........................] 1/10 accepted (10.0%) | ETA estimating");
    out.str("");
    reporter.accepted(10, 12, 2);
    EXPECT_EQ(out.str(), kRedraw + "[Monte-Carlo] [############################] 10/10 accepted (100.0%) | ETA estimating");
    out.str("");
    reporter.finish(10, 12, 2);
    EXPECT_EQ(out.str(),
              kRedraw + "[Monte-Carlo] [############################] 10/10 accepted completed in 0.0s (attempts=12, rejected=2)\n");
    // The line leaves the stream's own number format alone.
    out.str("");
    out << 1e-5;
    EXPECT_EQ(out.str(), "1e-05");
}

// Probe 5 and period 1000 over 2500 units: lines at 5 (with an estimate),
// 1000, 2000 and the total; each publishes an event as well.
TEST(Progress, LinesAreThrottledToTheProbeThePeriodAndTheTotal) {
    std::ostringstream out;
    auto monitor = std::make_shared<StatisticProgressMonitor>();
    StatisticProgressReporter reporter(true, 2500, 5, 1000, out, "Monte-Carlo", "accepted", monitor, "monte_carlo");
    const auto first = monitor->snapshot();
    EXPECT_EQ(first.message, "Starting Monte-Carlo sampling");
    for (unsigned long k = 1; k <= 2500; ++k) reporter.accepted(k, k, 0);
    const auto lines = redrawn_lines(out.str());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find(" 5/2500 accepted (0.2%) | ETA "), std::string::npos);
    EXPECT_EQ(lines[0].find("estimating"), std::string::npos);
    EXPECT_NE(lines[1].find(" 1000/2500 accepted (40.0%)"), std::string::npos);
    EXPECT_NE(lines[2].find(" 2000/2500 accepted (80.0%)"), std::string::npos);
    EXPECT_NE(lines[3].find(" 2500/2500 accepted (100.0%) | ETA estimating"), std::string::npos);
    EXPECT_EQ(monitor->snapshot().sequence, first.sequence + 4);
    EXPECT_EQ(monitor->snapshot().message, "Monte-Carlo: 2500/2500 accepted");

    // Period 0 acts as 1; below the probe count no estimate is made.
    std::ostringstream every;
    StatisticProgressReporter each(true, 7, 5, 0, every, "L", "u", nullptr, "p");
    for (unsigned long k = 1; k <= 5; ++k) each.accepted(k, k, 0);
    const auto each_lines = redrawn_lines(every.str());
    ASSERT_EQ(each_lines.size(), 5u);
    for (int k = 0; k < 4; ++k) EXPECT_NE(each_lines[k].find("ETA estimating"), std::string::npos) << k;
    EXPECT_EQ(each_lines[4].find("estimating"), std::string::npos);
}

// Off a terminal nothing is redrawn: each line stays in the file or pipe, so
// 1,000 draws reported one by one leave a line at each tenth from 10 % to
// 90 % and the closing one, whatever order the counts arrive in; the monitor
// still sees every draw.
TEST(Progress, OffATerminalALineIsWrittenPerTenthOnly) {
    for (bool reversed_pairs : {false, true}) {
        std::ostringstream out;
        auto monitor = std::make_shared<StatisticProgressMonitor>();
        StatisticProgressReporter reporter(true, 1000, 5, 1, out, "Monte-Carlo", "accepted", monitor, "monte_carlo",
                                           false);
        const auto first = monitor->snapshot().sequence;
        for (unsigned long k = 1; k <= 1000; k += 2) {
            // Two workers: the later count may be reported first.
            for (unsigned long c : reversed_pairs ? std::vector<unsigned long>{k + 1, k}
                                                  : std::vector<unsigned long>{k, k + 1}) {
                reporter.accepted(c, c, 0);
            }
        }
        reporter.finish(1000, 1000, 0);
        const std::string text = out.str();
        const std::vector<std::string> lines = plain_lines(text);
        ASSERT_EQ(lines.size(), 10u) << text;
        for (int tenth = 1; tenth <= 9; ++tenth) {
            const std::string count = " " + std::to_string(tenth * 100) + "/1000 accepted (" + std::to_string(tenth * 10) +
                                      ".0%)";
            EXPECT_NE(lines[tenth - 1].find(count), std::string::npos) << lines[tenth - 1];
        }
        EXPECT_NE(lines[9].find("1000/1000 accepted completed in "), std::string::npos) << lines[9];
        EXPECT_EQ(text.back(), '\n');
        EXPECT_EQ(monitor->snapshot().sequence, first + 1000 + 1);
    }
}

TEST(Progress, EventsOfTheCountedReporter) {
    auto monitor = std::make_shared<StatisticProgressMonitor>();
    std::ostringstream out;
    StatisticProgressReporter reporter(false, 4, 5, 1, out, "Monte-Carlo", "accepted", monitor, "monte_carlo");
    reporter.accepted(2, 0, 1);
    auto event = monitor->snapshot();
    EXPECT_EQ(event.phase, "monte_carlo");
    EXPECT_EQ(event.completed, 2u);
    EXPECT_EQ(event.attempts, 2u);  // 0 attempts publish the completed count
    EXPECT_EQ(event.failures, 1u);
    EXPECT_EQ(event.fraction, 0.5);
    EXPECT_EQ(event.eta_seconds, -1.0);
    EXPECT_FALSE(event.finished);
    reporter.finish(4, 6, 2);
    event = monitor->snapshot();
    EXPECT_EQ(event.message, "Monte-Carlo completed: 4/4 accepted");
    EXPECT_TRUE(event.finished);
    EXPECT_EQ(event.eta_seconds, 0.0);
    EXPECT_EQ(out.str(), "");  // disabled: no text
    // A total of 0: nothing on accepted, a full bar and a fraction of 1 at the end.
    StatisticProgressReporter empty(true, 0, 5, 1, out, "Monte-Carlo", "accepted", monitor, "monte_carlo");
    empty.accepted(0, 0, 0);
    EXPECT_EQ(out.str(), "");
    empty.finish(0, 0, 0);
    EXPECT_EQ(monitor->snapshot().fraction, 1.0);
    EXPECT_NE(out.str().find("[############################] 0/0 accepted completed in "), std::string::npos);
}

TEST(Progress, MonitorClampsFractionsAndStampsSequenceNumbers) {
    StatisticProgressMonitor monitor;
    EXPECT_EQ(monitor.snapshot().phase, "idle");
    EXPECT_EQ(monitor.snapshot().sequence, 0u);
    StatisticProgressEvent event;
    event.fraction = -0.5;
    monitor.update(event);
    EXPECT_EQ(monitor.snapshot().fraction, 0.0);
    const auto n = monitor.snapshot().sequence;
    event.fraction = 1.7;
    monitor.update(event);
    EXPECT_EQ(monitor.snapshot().fraction, 1.0);
    EXPECT_EQ(monitor.snapshot().sequence, n + 1);
    monitor.reset("preparing", "Preparing chi-square fit");
    const auto reset = monitor.snapshot();
    EXPECT_EQ(reset.sequence, n + 2);
    EXPECT_EQ(reset.phase, "preparing");
    EXPECT_EQ(reset.message, "Preparing chi-square fit");
    EXPECT_EQ(reset.eta_seconds, -1.0);
    monitor.update(event);
    EXPECT_EQ(monitor.snapshot().sequence, n + 3);
}

TEST(Progress, StageLinesByteForByte) {
    std::ostringstream out;
    auto monitor = std::make_shared<StatisticProgressMonitor>();
    StatisticStageProgressReporter stages(true, "Chi2", 0, out, monitor, "chi2_pipeline");
    stages.start("Preparing");
    stages.step(3, "Sampling");
    stages.finish("Done");
    EXPECT_EQ(out.str(),
              "[Chi2] Preparing\n"
              "[Chi2] [############################] 1/1 | Sampling | elapsed 0.0s\n"
              "[Chi2] [############################] 1/1 | Done | total 0.0s\n");
    const auto event = monitor->snapshot();
    EXPECT_TRUE(event.finished);
    EXPECT_EQ(event.completed, 1u);
    EXPECT_EQ(event.total, 1u);
    std::ostringstream half;
    StatisticStageProgressReporter four(true, "S", 4, half, nullptr, "p");
    four.step(2, "two");
    EXPECT_EQ(half.str(), "[S] [##############..............] 2/4 | two | elapsed 0.0s\n");
}

}  // namespace

}  // namespace progress_test
