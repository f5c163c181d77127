/*
 * Tests the process-wide Logger from the outside, by its captured terminal output and by the files
 * its writer thread leaves in the logs directory. A logged line reaches the terminal before the
 * call returns but goes to the file through a queue, so file checks flush first. Tests share one
 * logger and often one file, so they tell their lines apart by marker texts and put changed
 * settings back. Stamps change with the hour, so expected texts are tried with the stamp before
 * and after. Behaviour at process exit is tested by starting this same program again as a child.
 */
#include "Common/BlockName.h"
#include "Common/LhaID.h"
#include "Common/Logger.h"
#include "Common/ParamId.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; run_child_in copies the parent's environment from
// it.
extern char** environ;

namespace logger_test {

namespace fs = std::filesystem;

namespace {

// The stamp computed independently of the logger: local date and hour.
std::string stamp_at(std::time_t when) {
    std::tm local{};
    // localtime_r fills the caller's own struct, while localtime may share one between threads.
    localtime_r(&when, &local);
    char text[32];
    // The stamp takes 13 characters, as in 2025-01-31_14, so the buffer has ample room.
    std::strftime(text, sizeof text, "%Y-%m-%d_%H", &local);
    return text;
}

std::string stamp_now() { return stamp_at(std::time(nullptr)); }

// The stamps read before and after the calls that make one: what they show
// is one of the two, also when the calls span the turn of an hour.
class StampWindow {
public:
    StampWindow() : before_(stamp_now()) {}
    // Call once the stamped text has been produced (for a file, flushed).
    void close() { after_ = stamp_now(); }

    // Passes when actual equals make(stamp) for the stamp before or after.
    template <class Make>
    ::testing::AssertionResult matches(const std::string& actual, Make make) const {
        // A stamp is never empty, so an empty after_ means that close() was not called; without
        // this check half of the comparison would be lost unnoticed.
        if (after_.empty()) return ::testing::AssertionFailure() << "window not closed";
        // The make callback builds the whole expected text from a stamp, so one window serves
        // terminal lines, file lines and file names.
        if (actual == make(before_) || actual == make(after_)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "'" << actual << "' is neither '" << make(before_) << "' nor '"
                                             << make(after_) << "'";
    }

private:
    std::string before_;
    std::string after_;
};

// Waits until the current hour has at least `margin` seconds left, so that
// a test about one file per hour runs inside a single hour.
void keep_clear_of_the_hour_turn(int margin) {
    for (;;) {
        const std::time_t now = std::time(nullptr);
        // With a margin of 30 at 14:59:40 the later stamp already shows hour 15, so the loop
        // sleeps until 15:00:00. The wait is about as long as the margin at worst.
        if (stamp_at(now + margin) == stamp_at(now)) return;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

std::vector<std::string> read_lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    // A last line without a newline is still returned, and a file that cannot be opened gives an
    // empty list.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The current log file of the process under directory (not one moved aside).
fs::path current_log_file(const fs::path& directory) {
    // The whole name must match, so log_2025-01-31_14_thread_139_1.log is passed over because of
    // its extra suffix. The regex is static so that it is built once.
    static const std::regex name(R"(log_\d{4}-\d{2}-\d{2}_\d{2}_thread_\d+\.log)");
    fs::path found;
    fs::file_time_type newest{};
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string file = entry.path().filename().string();
        // The first match is taken whatever its time, since the epoch of the file clock is
        // unspecified and a default time is no sure minimum. After that the latest write wins,
        // which picks the current hour's file over older ones.
        if (std::regex_match(file, name) && (found.empty() || entry.last_write_time() > newest)) {
            found = entry.path();
            newest = entry.last_write_time();
        }
    }
    // The path is empty if no name matched; a directory that does not exist makes the iterator
    // throw.
    return found;
}

std::vector<std::string> lines_containing(const std::string& marker) {
    // The flush comes first because lines still in the queue are not in the file yet.
    Logger::getInstance()->flush();
    std::vector<std::string> matching;
    // Only the current file in logs is searched, from its beginning, so it also finds matching
    // lines from earlier calls. A marker that begins with another marker is found under the
    // shorter one as well.
    const fs::path file = current_log_file("logs");
    if (file.empty()) return matching;
    for (const std::string& line : read_lines(file)) {
        if (line.find(marker) != std::string::npos) matching.push_back(line);
    }
    return matching;
}

// The writer thread's id as the log file name shows it.
std::string writer_thread_tag() {
    // The probe line makes sure that a file with this thread's id exists. It needs the logger
    // enabled at INFO or lower, and it also prints to the terminal.
    TOLVARIN_LOG(INFO, "", "writer thread tag probe");
    Logger::getInstance()->flush();
    const std::string file = current_log_file("logs").filename().string();
    const auto at = file.find("_thread_");
    // 8 is the length of "_thread_" and 4 that of ".log". In log_2025-01-31_14_thread_139.log the
    // mark is at 17 and the size is 32, so 3 characters from 25 on give 139.
    return file.substr(at + 8, file.size() - at - 8 - 4);
}

class LoggerTest : public ::testing::Test {
protected:
    // The logger outlives each test, so a raised level or a disabled logger would silence the
    // tests that follow. This also runs after a failed ASSERT.
    void TearDown() override {
        Logger::getInstance()->setLevel(Logger::INFO);
        Logger::getInstance()->setEnabled(true);
    }
};

TEST_F(LoggerTest, TerminalAndFileLinesHaveTheirExactFormat) {
    // The tag is fetched before the capture starts, so that the probe line stays out of the
    // compared terminal text.
    const std::string tag = writer_thread_tag();
    StampWindow window;
    ::testing::internal::CaptureStdout();
    // This number is passed to log and expected back in the file line.
    const int line = __LINE__ + 1;
    Logger::getInstance()->log(Logger::WARN, "src/Core/Memory.cpp", line, "init", "", "MARKER-format", "x", 3, 2.5);
    // No flush is needed here: the terminal line is written by the time log returns.
    const std::string terminal = ::testing::internal::GetCapturedStdout();
    const auto lines = lines_containing("MARKER-format");
    const std::string file = current_log_file("logs").filename().string();
    window.close();

    EXPECT_TRUE(window.matches(terminal, [](const std::string& stamp) {
        // The terminal line leaves out source position and thread, which stand in the file line
        // alone. The parts are joined by single blanks.
        return "[" + stamp + "] [WARN] MARKER-format x 3 2.5\n";
    }));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(window.matches(lines[0], [&](const std::string& stamp) {
        return "[" + stamp + "] [WARN] [src/Core/Memory.cpp:" + std::to_string(line) + " init] [Thread " + tag +
               "] MARKER-format x 3 2.5";
    }));
    EXPECT_TRUE(window.matches(file, [&](const std::string& stamp) { return "log_" + stamp + "_thread_" + tag + ".log"; }));
}

// A recorded line is the file line alone: nothing reaches the terminal, and
// the level filter holds for it as for a logged line.
TEST_F(LoggerTest, RecordedLinesGoToTheFileOnly) {
    ::testing::internal::CaptureStdout();
    Logger::getInstance()->record(Logger::INFO, "src/Fit.cpp", 7, "fit", "MARKER-record", 2.5);
    Logger::getInstance()->setLevel(Logger::WARN);
    // This marker begins with MARKER-record, so if the line got past the filter the search below
    // would find two lines and not one.
    Logger::getInstance()->record(Logger::INFO, "src/Fit.cpp", 8, "fit", "MARKER-record-filtered");
    const std::string terminal = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(terminal, "");
    const auto lines = lines_containing("MARKER-record");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[INFO] [src/Fit.cpp:7 fit] [Thread "), std::string::npos) << lines[0];
    const std::string tail = "] MARKER-record 2.5";
    // The std::min keeps the subtraction from wrapping around when the line is shorter than the
    // expected ending; the comparison then fails normally.
    EXPECT_EQ(lines[0].substr(lines[0].size() - std::min(lines[0].size(), tail.size())), tail) << lines[0];
}

TEST_F(LoggerTest, LevelFilterNamesAndCategories) {
    // With the default minimum level INFO; the category shows only at ERROR.
    struct Case {
        // A plain int, so that the table can also hold -1 and 6, which are not enumerators.
        int level;
        const char* category;
        bool written;
        std::string terminal_tail;  // after "[stamp] "
    };
    // An ERROR line keeps its brackets when the category is empty. The value 6 lies above the
    // minimum, so it is written although it has no name, while -1 is filtered out.
    const std::vector<Case> cases = {
        {-1, "Cat", false, ""},
        {0, "", false, ""},
        {1, "", false, ""},
        {2, "", false, ""},
        {3, "Ignored", true, "[INFO] MARKER-level"},
        {4, "", true, "[WARN] MARKER-level"},
        {5, "KeyError", true, "[ERROR] [KeyError] MARKER-level"},
        {5, "", true, "[ERROR] [] MARKER-level"},
        {6, "Ignored", true, "[UNKNOWN] MARKER-level"},
    };
    for (const Case& c : cases) {
        const std::string marker = "MARKER-level";
        // The cases share one marker, so the lines add up in the file; a case is judged by the
        // difference to this count.
        const std::size_t before = lines_containing(marker).size();
        StampWindow window;
        ::testing::internal::CaptureStdout();
        Logger::getInstance()->log(static_cast<Logger::LogLevel>(c.level), "f.cpp", 1, "fn", c.category, marker);
        const std::string terminal = ::testing::internal::GetCapturedStdout();
        window.close();
        const auto lines = lines_containing(marker);
        EXPECT_EQ(lines.size(), before + (c.written ? 1 : 0)) << "level " << c.level;
        if (!c.written) {
            EXPECT_EQ(terminal, "") << "level " << c.level;
        } else {
            EXPECT_TRUE(window.matches(terminal, [&](const std::string& stamp) {
                return "[" + stamp + "] " + c.terminal_tail + "\n";
            })) << "level " << c.level;
            ASSERT_FALSE(lines.empty());
            const std::string& last = lines.back();
            // From "[ERROR] [KeyError] MARKER-level" this cuts "[ERROR]". The file line puts
            // position and thread between the level and the rest, so the two pieces are looked for
            // separately.
            const std::string level_name = c.terminal_tail.substr(0, c.terminal_tail.find(']') + 1);
            EXPECT_NE(last.find("] " + level_name + " [f.cpp:1 fn] [Thread "), std::string::npos) << last;
            // One more character is skipped for the blank after the level, which leaves
            // "[KeyError] MARKER-level" as the line's ending.
            const std::string tail = c.terminal_tail.substr(level_name.size() + 1);
            EXPECT_TRUE(last.size() >= tail.size() && last.compare(last.size() - tail.size(), tail.size(), tail) == 0)
                << last;
        }
    }
    EXPECT_EQ(Logger::toString(Logger::TRACE), "TRACE");
    EXPECT_EQ(Logger::toString(Logger::VERBOSE), "VERBOSE");
    EXPECT_EQ(Logger::toString(Logger::DEBUG), "DEBUG");
    EXPECT_EQ(Logger::toString(static_cast<Logger::LogLevel>(-3)), "UNKNOWN");
}

TEST_F(LoggerTest, DisabledOrRaisedLevelSilencesBothOutputs) {
    Logger* logger = Logger::getInstance();
    ::testing::internal::CaptureStdout();
    logger->setEnabled(false);
    // Even an ERROR line is dropped while the logger is disabled, so the switch stands above the
    // level filter.
    logger->log(Logger::ERROR, "f.cpp", 1, "fn", "KeyError", "MARKER-silenced-disabled");
    logger->setEnabled(true);
    logger->setLevel(Logger::ERROR);
    logger->log(Logger::WARN, "f.cpp", 1, "fn", "", "MARKER-silenced-warn");
    // A line at exactly the minimum level passes; the filter drops only what lies below it.
    logger->log(Logger::ERROR, "f.cpp", 1, "fn", "ValueError", "MARKER-silenced-error");
    const std::string terminal = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(terminal.find("MARKER-silenced-disabled"), std::string::npos);
    EXPECT_EQ(terminal.find("MARKER-silenced-warn"), std::string::npos);
    EXPECT_NE(terminal.find("[ValueError] MARKER-silenced-error"), std::string::npos);
    EXPECT_TRUE(lines_containing("MARKER-silenced-disabled").empty());
    EXPECT_TRUE(lines_containing("MARKER-silenced-warn").empty());
    EXPECT_EQ(lines_containing("MARKER-silenced-error").size(), 1u);
}

TEST_F(LoggerTest, MessagePartsUseTheirStreamInsertion) {
    Logger* logger = Logger::getInstance();
    const auto tail = [&](auto&&... parts) {
        std::ostringstream out;
        // logToTerminal writes to the given stream, so this test needs no capture and adds nothing
        // to the log file.
        logger->logToTerminal(out, Logger::INFO, "", parts...);
        const std::string text = out.str();
        // 9 is the length of "] [INFO] ", so only the message remains and the stamp does not
        // matter.
        return text.substr(text.find("] [INFO] ") + 9);
    };
    EXPECT_EQ(tail("alone"), "alone");
    // The default stream precision of 6 digits applies, so a value is shortened in the log: 1.0 /
    // 3.0 becomes 0.333333.
    EXPECT_EQ(tail(1.0 / 3.0, 1e20, -7), "0.333333 1e+20 -7");
    // std::filesystem::path prints itself in double quotes, unlike a std::string.
    EXPECT_EQ(tail(fs::path("logs/a b")), "\"logs/a b\"");
    EXPECT_EQ(tail(BlockName("SMINPUTS"), LhaID{5, -6}, ParamId(MASS, LhaID(25))), "SMINPUTS 5_-6 MASS:25");
    // Without std::boolalpha, true is written as 1.
    EXPECT_EQ(tail(std::string("s"), 'c', true), "s c 1");
}

TEST_F(LoggerTest, FailLogsAtErrorThenThrowsTheSameMessage) {
    StampWindow window;
    ::testing::internal::CaptureStdout();
    try {
        TOLVARIN_FAIL(std::out_of_range, "IndexError", "MARKER-fail index", 7, "past", LhaID{1, 2});
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        // The exception carries the joined message alone; stamp, level and category belong to the
        // log line.
        EXPECT_STREQ(e.what(), "MARKER-fail index 7 past 1_2");
    }
    const std::string terminal = ::testing::internal::GetCapturedStdout();
    window.close();
    EXPECT_TRUE(window.matches(terminal, [](const std::string& stamp) {
        return "[" + stamp + "] [ERROR] [IndexError] MARKER-fail index 7 past 1_2\n";
    }));
    const auto lines = lines_containing("MARKER-fail");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::string("LoggerTest.cpp:")), std::string::npos);
    // Google Test puts the code of a test into a member function called TestBody, and that is the
    // function name recorded at the call.
    EXPECT_NE(lines[0].find(" TestBody] [Thread "), std::string::npos);
}

TEST_F(LoggerTest, ConcurrentWritersLoseNoLineAndKeepTheirOrder) {
    constexpr int kThreads = 8;
    constexpr int kLines = 1500;
    ::testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    // The vectors are sized before the threads start and a thread writes only to its own index, so
    // no lock is needed.
    std::vector<Logger*> seen(kThreads);
    std::vector<std::string> caller_ids(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen, &caller_ids] {
            seen[t] = Logger::getInstance();
            std::ostringstream id;
            id << std::this_thread::get_id();
            caller_ids[t] = id.str();
            for (int i = 0; i < kLines; ++i) {
                TOLVARIN_LOG(INFO, "", "MARKER-concurrent", t, i);
            }
        });
    }
    // The threads must be joined before the capture ends, since they write their terminal lines
    // themselves.
    for (auto& thread : threads) thread.join();
    const std::string terminal = ::testing::internal::GetCapturedStdout();
    // Threads that ask for the logger at the same time must get the same instance.
    for (Logger* logger : seen) EXPECT_EQ(logger, Logger::getInstance());

    const auto lines = lines_containing("MARKER-concurrent");
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    // next[t] is the number expected next from thread t. Lines of different threads may mix in any
    // order, but those of one thread must count up from 0 without a gap or a repeat.
    std::vector<int> next(kThreads, 0);
    const std::regex tail(R"(MARKER-concurrent (\d+) (\d+)$)");
    // Every line names the writer thread, never the thread that logged it.
    const std::string writer = "] [Thread " + writer_thread_tag() + "] ";
    for (const std::string& id : caller_ids) EXPECT_NE(writer, "] [Thread " + id + "] ");
    for (const std::string& line : lines) {
        ASSERT_NE(line.find(writer), std::string::npos) << line;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, tail)) << line;
        const int t = std::stoi(m[1]);
        // A lost line shows as a number too high and a repeated one as a number too low.
        EXPECT_EQ(std::stoi(m[2]), next[t]++) << "thread " << t;
    }
    // Terminal lines are whole lines, never interleaved.
    std::istringstream term(terminal);
    int terminal_lines = 0;
    for (std::string line; std::getline(term, line);) {
        if (line.find("MARKER-concurrent") == std::string::npos) continue;
        ++terminal_lines;
        // The pattern is tied to the end of the line, so text of another thread running into it
        // would fail the match.
        EXPECT_TRUE(std::regex_search(line, tail)) << line;
    }
    EXPECT_EQ(terminal_lines, kThreads * kLines);
}

TEST_F(LoggerTest, RotatesToNumberedFilesAndAnnouncesTheNewFile) {
    Logger* logger = Logger::getInstance();
    const fs::path dir = fs::current_path() / "rotation" / "nested";
    // The parent directory must be absent too, because the test shows that setLogDirectory creates
    // the nested path.
    ASSERT_FALSE(fs::exists(dir));
    // Lines still queued from earlier tests are written to the old directory before the switch, so
    // the new files hold this test's lines alone.
    logger->flush();
    logger->setLogDirectory(dir.string(), 600);
    EXPECT_TRUE(fs::is_directory(dir));
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 40; ++i) TOLVARIN_LOG(INFO, "", "MARKER-rotation", i);
    // The flush has to come before the capture ends, because a move is announced when the writer
    // handles a line, not when the line is logged.
    logger->flush();
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The shared logger is set back before the first ASSERT that could leave the test early, so
    // later tests write to logs again.
    logger->setLogDirectory("logs", Logger::kDefaultMaxFileSize);

    const std::string current = current_log_file(dir).string();
    ASSERT_FALSE(current.empty());
    // The last 4 characters are ".log"; the suffix goes in before them.
    const std::string base = current.substr(0, current.size() - 4);
    // Every line once, in order, across _1, _2, ... and the current file.
    std::vector<std::string> all;
    int rotations = 0;
    // Suffixes are given in rising order without gaps, so the first missing number ends the list
    // and the files are read from oldest to newest.
    for (int n = 1; fs::exists(Logger::getLogFilenameWithSuffix(base, n)); ++n) {
        const auto lines = read_lines(Logger::getLogFilenameWithSuffix(base, n));
        // A file is moved once it has reached the threshold, so it may be larger than 600 bytes
        // but not smaller.
        EXPECT_GE(fs::file_size(Logger::getLogFilenameWithSuffix(base, n)), 600u);
        all.insert(all.end(), lines.begin(), lines.end());
        ++rotations;
    }
    const auto last = read_lines(current);
    all.insert(all.end(), last.begin(), last.end());
    ASSERT_EQ(all.size(), 40u);
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(all[i].size() > 0 && all[i].find("MARKER-rotation " + std::to_string(i)) != std::string::npos)
            << all[i];
    }
    // With at least two moves, both the first suffix and the step to the next one are covered.
    EXPECT_GE(rotations, 2);
    // One announcement per rotation: the file's name, a blank and 0.
    std::string expected_announcements;
    for (int r = 0; r < rotations; ++r) expected_announcements += current + " 0\n";
    std::string announcements;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // What is left after dropping the logged lines must be the announcements and nothing else.
        if (line.find("MARKER-rotation") == std::string::npos) announcements += line + "\n";
    }
    EXPECT_EQ(announcements, expected_announcements);
}

TEST_F(LoggerTest, DefaultThresholdIs10048576Bytes) {
    // A file one byte short of the threshold takes the next line; one at the
    // threshold is moved aside first.
    // The file is the one of the current hour: the test must not see the
    // logger move on to the next hour's file.
    keep_clear_of_the_hour_turn(30);
    const std::string tag = writer_thread_tag();
    const std::string base = "logs/log_" + stamp_now() + "_thread_" + tag;
    const fs::path current = base + ".log";
    // The sizes below are set on this path, so it has to be the file the writer is using.
    ASSERT_EQ(current_log_file("logs"), current);
    Logger* logger = Logger::getInstance();
    // Moved files from earlier in the same hour may still be there, so the suffix the next move
    // will take is looked up and not taken to be 1.
    int first_free = 1;
    while (fs::exists(Logger::getLogFilenameWithSuffix(base, first_free))) ++first_free;

    // The file is stretched with zero bytes to one byte short, which avoids logging 10 MB.
    fs::resize_file(current, 10048576 - 1);
    TOLVARIN_LOG(INFO, "", "MARKER-threshold-below");
    logger->flush();
    EXPECT_FALSE(fs::exists(Logger::getLogFilenameWithSuffix(base, first_free)));
    // The line was appended to this file and took it over the threshold; the move waits for the
    // next line.
    EXPECT_GT(fs::file_size(current), 10048576u);

    // Cutting the file back to exactly the threshold shows that equality is enough for a move.
    fs::resize_file(current, 10048576);
    ::testing::internal::CaptureStdout();
    TOLVARIN_LOG(INFO, "", "MARKER-threshold-at");
    logger->flush();
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The moved file has kept its exact size, so the new line was not added before the move.
    EXPECT_EQ(fs::file_size(Logger::getLogFilenameWithSuffix(base, first_free)), 10048576u);
    // The search covers the current file alone, so one hit means that the line went into the new
    // file.
    EXPECT_EQ(lines_containing("MARKER-threshold-at").size(), 1u);
    EXPECT_NE(out.find(current.string() + " 0\n"), std::string::npos) << out;
}

TEST_F(LoggerTest, FileNamesFollowTheDirectoryStampAndThreadId) {
    Logger* logger = Logger::getInstance();
    std::ostringstream id;
    id << std::this_thread::get_id();
    StampWindow window;
    // The name is asked for the calling thread, not the writer thread, and comes back without
    // ".log".
    const std::string name = logger->getLogFilenameForThread(std::this_thread::get_id());
    const std::string stamp = Logger::currentDateTime();
    window.close();
    EXPECT_TRUE(window.matches(name, [&](const std::string& s) { return "logs/log_" + s + "_thread_" + id.str(); }));
    EXPECT_EQ(Logger::getLogFilenameWithSuffix("logs/log_x_thread_1", 3), "logs/log_x_thread_1_3.log");
    EXPECT_TRUE(window.matches(stamp, [](const std::string& s) { return s; }));
    EXPECT_TRUE(std::regex_match(Logger::currentDateTime(), std::regex(R"(\d{4}-\d{2}-\d{2}_\d{2})")));
}

// Runs only as the child process of the tests below, in the directory they
// name: several threads make their first logger call at once and log, then
// the main thread logs an ERROR line and ends the process at once.
TEST(LoggerExitChild, LogsThenExits) {
    const char* dir = std::getenv("TOLVARIN_LOGGER_EXIT_DIR");
    if (dir == nullptr) GTEST_SKIP() << "runs only as a child process";
    // The logs directory is a relative path, so the working directory has to change before the
    // first logger call.
    fs::current_path(dir);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 600; ++i) TOLVARIN_LOG(INFO, "", "child line", t, i);
        });
    }
    for (auto& thread : threads) thread.join();
    TOLVARIN_LOG(ERROR, "ValueError", "child failed");
    // std::exit runs the destructors of static objects and the atexit handlers, which is the last
    // chance for queued lines, as there is no flush here. The code 3 differs from the 0 and 1 of a
    // normal Google Test run, so the parent can tell that this statement was reached.
    std::exit(3);
}

struct ChildRun {
    // This stays -1 if the child could not be started or was ended by a signal.
    int exit_code = -1;
    std::string out;
    std::string err;
};

ChildRun run_child_in(const fs::path& dir) {
    // On Linux this link points to the running program, so the child is the same test binary,
    // limited by the filter to one test.
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args = {exe, "--gtest_filter=LoggerExitChild.LogsThenExits"};
    std::vector<char*> argv;
    // The pointers refer into args, which must stay alive and unchanged until the spawn; the list
    // has to end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = {"TOLVARIN_LOGGER_EXIT_DIR=" + dir.string()};
    // The child runs its one test whichever shard of this program's tests the
    // parent belongs to.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        if (entry.rfind("GTEST_TOTAL_SHARDS=", 0) == 0 || entry.rfind("GTEST_SHARD_INDEX=", 0) == 0 ||
            entry.rfind("GTEST_SHARD_STATUS_FILE=", 0) == 0) {
            continue;
        }
        env_text.emplace_back(*e);
    }
    // The pointers are taken only once env_text is complete, since a growing vector may move its
    // strings and leave earlier pointers dangling.
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    // The output files lie beside the child's directory, not in it, and carry its name, as in
    // child_run.out.
    const fs::path out = fs::current_path() / (dir.filename().string() + ".out");
    const fs::path err = fs::current_path() / (dir.filename().string() + ".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child before the program starts, so its output goes to the files
    // while the parent's own streams stay as they are.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ChildRun run;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number and not -1. The result then keeps exit code -1, which
    // the callers' checks reject.
    if (spawned != 0) return run;
    int status = 0;
    // Waiting before the files are read makes sure that the child's output is complete, and it
    // also frees the finished process entry. The exit status is valid only if WIFEXITED holds.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    std::ifstream out_file(out), err_file(err);
    std::stringstream out_text, err_text;
    out_text << out_file.rdbuf();
    err_text << err_file.rdbuf();
    run.out = out_text.str();
    run.err = err_text.str();
    return run;
}

TEST(LoggerAtExit, QueuedLinesAreWrittenBeforeTheProcessEnds) {
    const fs::path dir = fs::current_path() / "child_run";
    fs::create_directories(dir);
    const ChildRun run = run_child_in(dir);
    ASSERT_EQ(run.exit_code, 3) << run.err;

    // One writer thread, so one log file, holding every line.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir / "logs")) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    const auto lines = read_lines(files[0]);
    // 8 threads with 600 lines each and the final ERROR line make 4801.
    ASSERT_EQ(lines.size(), 8u * 600u + 1u);
    std::vector<int> next(8, 0);
    const std::regex tail(R"(\] child line (\d) (\d+)$)");
    // The bound leaves out the last line, which is checked by itself below. Adding to i avoids
    // subtracting from an unsigned size.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(lines[i], m, tail)) << lines[i];
        const int t = std::stoi(m[1]);
        ASSERT_EQ(std::stoi(m[2]), next[t]++) << lines[i];
    }
    const std::string error_tail = "] [ValueError] child failed";
    EXPECT_NE(lines.back().find("] [ERROR] ["), std::string::npos);
    // The ERROR line was logged after the threads were joined, so a queue that keeps its order
    // puts it last.
    EXPECT_EQ(lines.back().substr(lines.back().size() - error_tail.size()), error_tail);
}

TEST(LoggerAtExit, UncreatableDirectoryIsReportedAndTheTerminalStillWorks) {
    const fs::path dir = fs::current_path() / "child_blocked";
    fs::create_directories(dir);
    // A regular file that already has the name logs makes creating the directory fail, whatever
    // rights the user has.
    std::ofstream(dir / "logs") << "a file where the directory should be\n";
    const ChildRun run = run_child_in(dir);
    // The exit code is still 3, so a logger without its file neither throws into the caller nor
    // ends the program early.
    EXPECT_EQ(run.exit_code, 3) << run.err;
    // rfind with position 0 looks only at the start, so the report must be the first text on the
    // error stream.
    EXPECT_EQ(run.err.rfind("Error during logDirectory creation. \n", 0), 0u) << run.err;
    // This is the final line of the last thread, so logging to the terminal went on to the end.
    EXPECT_NE(run.out.find("] [INFO] child line 7 599\n"), std::string::npos);
    EXPECT_NE(run.out.find("] [ERROR] [ValueError] child failed\n"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(dir / "logs"));
    // The lines that cannot reach a file are reported once, not line by line.
    std::size_t reports = 0;
    // Each search starts one character after the last hit, so the loop moves forward and counts
    // the reports; the 4801 unwritable lines must share a single one.
    for (auto at = run.err.find("Logger: "); at != std::string::npos; at = run.err.find("Logger: ", at + 1)) ++reports;
    EXPECT_EQ(reports, 1u) << run.err;
}

}  // namespace

}  // namespace logger_test
