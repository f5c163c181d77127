#include "Statistic/domain/DiagnosticLog.h"

#include "Common/Logger.h"

#include <gtest/gtest.h>

#include <sstream>

namespace diagnostic_log_test {

// Each finished line is one log line, the unfinished last one too when the
// stream goes; none reaches the terminal. A capture takes them instead.
TEST(DiagnosticLog, EveryLineGoesToTheLogNotToTheTerminal) {
    const std::uint64_t before = Logger::messages_on_thread();
    testing::internal::CaptureStdout();
    {
        DiagnosticLog log("DiagnosticLogTest");
        log << "[FIT] first " << 1.5 << "\n[FIT] second";
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Logger::messages_on_thread() - before, 2u);

    std::ostringstream captured;
    {
        const DiagnosticLog::Capture capture(captured);
        DiagnosticLog log("DiagnosticLogTest");
        log << "a\n" << 'b' << "c";
        {
            std::ostringstream inner;
            const DiagnosticLog::Capture nested(inner);
            DiagnosticLog("DiagnosticLogTest") << "inner\n";
            EXPECT_EQ(inner.str(), "inner\n");
        }
    }
    EXPECT_EQ(captured.str(), "a\nbc\n");
    EXPECT_EQ(Logger::messages_on_thread() - before, 2u) << "captured lines are not logged";
}

}  // namespace diagnostic_log_test
