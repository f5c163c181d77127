/*
 * Exercises LogFile on real files: how names are built, when a full file is moved aside, and how
 * writing goes on across hours, earlier runs and a missing directory. The stamp and thread tag are
 * passed in as fixed text, so the outcome does not depend on the clock. A write measures the
 * current file first, renames it to a numbered name if it has reached the threshold, and then
 * appends the line to the plain name. The tests close the file before reading it back.
 */
#include "Common/LogFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace log_file_test {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as empty text, so a missing file shows up as a failed
// comparison.
std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void make_file(const fs::path& path, std::uintmax_t size) {
    // Opening the stream creates the file or empties an existing one; resize_file then extends it
    // with zero bytes, so a large file needs no writing.
    std::ofstream(path).close();
    fs::resize_file(path, size);
}

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory takes the name of the running test, which keeps the tests from meeting
        // each other's files.
        dir = fs::current_path() / ("logfile_" + std::string(
            ::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir);
    }
    std::string base(const std::string& stamp) const {
        // The tag 77 must be the one given to set_thread_tag in the tests, or the paths built here
        // would name other files than those written.
        return LogFile::base_name(dir.string(), stamp, "77");
    }
    fs::path dir;
};

TEST_F(LogFileTest, NamesCarryStampThreadAndSuffix) {
    // base_name leaves out the extension, so that a suffix can go in before ".log".
    EXPECT_EQ(LogFile::base_name("logs", "2025-01-31_14", "139"), "logs/log_2025-01-31_14_thread_139");
    EXPECT_EQ(LogFile::name_with_suffix("logs/log_2025-01-31_14_thread_139", 2),
              "logs/log_2025-01-31_14_thread_139_2.log");
}

TEST_F(LogFileTest, FileAtTheThresholdIsMovedAsideBeforeTheNextLine) {
    // Threshold 10048576 bytes; a file one byte shorter takes the line.
    struct Case {
        std::uintmax_t existing;
        bool rotated;
    };
    for (const Case& c : {Case{10048576 - 1, false}, Case{10048576, true}, Case{10048576 + 5, true}}) {
        // Starting from an empty directory keeps suffix 1 free in each round. The directory is
        // made again because LogFile does not create it.
        fs::remove_all(dir);
        fs::create_directories(dir);
        LogFile file(dir.string(), 10048576);
        file.set_thread_tag("77");
        const std::string current = base("2025-01-31_14") + ".log";
        make_file(current, c.existing);
        file.write("next", "2025-01-31_14", false);
        file.close();
        if (c.rotated) {
            EXPECT_EQ(fs::file_size(LogFile::name_with_suffix(base("2025-01-31_14"), 1)), c.existing);
            EXPECT_EQ(read_file(current), "next\n");
        } else {
            EXPECT_FALSE(fs::exists(LogFile::name_with_suffix(base("2025-01-31_14"), 1)));
            // The file grows by the 5 bytes of "next" and its newline, which takes it past the
            // threshold; the size is looked at before a write, not after it.
            EXPECT_EQ(fs::file_size(current), c.existing + 5);
        }
    }
}

TEST_F(LogFileTest, RotationTakesTheFirstFreeSuffix) {
    struct Case {
        std::vector<int> taken;
        int expected;
    };
    // The search starts at 1 and fills gaps: with 1 and 3 taken the file becomes 2, and with only
    // 2 taken it becomes 1.
    for (const Case& c : {Case{{}, 1}, Case{{1, 2}, 3}, Case{{2}, 1}, Case{{1, 3}, 2}}) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string b = base("2025-01-31_14");
        // The files already there hold 1 byte and the one to be moved holds 10, so the size alone
        // shows below which name it ended up.
        for (int n : c.taken) make_file(LogFile::name_with_suffix(b, n), 1);
        make_file(b + ".log", 10);
        LogFile file(dir.string(), 10);
        file.set_thread_tag("77");
        file.write("x", "2025-01-31_14", false);
        file.close();
        EXPECT_EQ(fs::file_size(LogFile::name_with_suffix(b, c.expected)), 10u)
            << "expected suffix " << c.expected;
    }
}

TEST_F(LogFileTest, RotationsAnnounceTheNewFileAndKeepEveryLine) {
    // 4-byte lines ("ab\n" is 3, "abc\n" is 4) against a 10-byte threshold: the
    // file is moved aside once it holds 3 lines (12 bytes >= 10).
    LogFile file(dir.string(), 10);
    file.set_thread_tag("77");
    const std::string b = base("2025-01-31_14");
    ::testing::internal::CaptureStdout();
    // The moves happen before L3_ and L6_, when the file holds 12 bytes. The last argument turns
    // on the announcement on standard output.
    for (int i = 0; i < 8; ++i) file.write("L" + std::to_string(i) + "_", "2025-01-31_14", true);
    const std::string out = ::testing::internal::GetCapturedStdout();
    file.close();
    EXPECT_EQ(read_file(LogFile::name_with_suffix(b, 1)), "L0_\nL1_\nL2_\n");
    EXPECT_EQ(read_file(LogFile::name_with_suffix(b, 2)), "L3_\nL4_\nL5_\n");
    EXPECT_EQ(read_file(b + ".log"), "L6_\nL7_\n");
    // Two moves give two announcements, each with the plain name of the new file and its size 0,
    // not the numbered name of the old one.
    EXPECT_EQ(out, b + ".log 0\n" + b + ".log 0\n");
}

TEST_F(LogFileTest, NewHourStartsANewFileThatRotatesInTurn) {
    LogFile file(dir.string(), 10);
    file.set_thread_tag("77");
    const std::string first = base("2025-01-31_14");
    const std::string second = base("2025-01-31_15");
    // The fourth line finds 12 bytes and moves the file, so A3_ starts a new one.
    for (int i = 0; i < 4; ++i) file.write("A" + std::to_string(i) + "_", "2025-01-31_14", false);
    // The hour changes: lines go to the new hour's file, and that file is the
    // one measured, so it is moved aside in its turn.
    for (int i = 0; i < 7; ++i) file.write("B" + std::to_string(i) + "_", "2025-01-31_15", false);
    file.close();
    EXPECT_EQ(read_file(LogFile::name_with_suffix(first, 1)), "A0_\nA1_\nA2_\n");
    EXPECT_EQ(read_file(first + ".log"), "A3_\n");
    EXPECT_EQ(read_file(LogFile::name_with_suffix(second, 1)), "B0_\nB1_\nB2_\n");
    EXPECT_EQ(read_file(LogFile::name_with_suffix(second, 2)), "B3_\nB4_\nB5_\n");
    EXPECT_EQ(read_file(second + ".log"), "B6_\n");
}

TEST_F(LogFileTest, ExistingFileOfTheHourIsContinued) {
    const std::string current = base("2025-01-31_14") + ".log";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // LogFile opens the file.
    std::ofstream(current) << "earlier run\n";
    LogFile file(dir.string(), 10048576);
    file.set_thread_tag("77");
    file.write("this run", "2025-01-31_14", false);
    file.close();
    EXPECT_EQ(read_file(current), "earlier run\nthis run\n");
}

TEST_F(LogFileTest, MissingDirectoryFailsTheLineAndTheNextLineTriesAgain) {
    const fs::path missing = dir / "not_yet";
    LogFile file(missing.string(), 10048576);
    file.set_thread_tag("77");
    try {
        // The failed line is not kept for later: once the directory exists, the file holds the
        // next line alone.
        file.write("lost", "2025-01-31_14", false);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot open log file for thread");
    }
    fs::create_directories(missing);
    // The same object is used again, so a failed open must not leave it in a state that blocks
    // later writes.
    file.write("kept", "2025-01-31_14", false);
    file.close();
    EXPECT_EQ(read_file(LogFile::base_name(missing.string(), "2025-01-31_14", "77") + ".log"), "kept\n");
}

}  // namespace

}  // namespace log_file_test
