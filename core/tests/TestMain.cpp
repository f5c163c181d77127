// Runs every test program inside a fresh temporary directory, removed at
// exit, so that log files and exports written relative to the working
// directory never reach the source tree. A death test's child inherits the
// exit handler; only the process that made the directory removes it, or a
// child ending with exit() would pull the directory from under the tests
// that follow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path g_work_dir;
pid_t g_owner = 0;

void remove_work_dir() {
    if (getpid() != g_owner) {
        return;
    }
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
    std::filesystem::remove_all(g_work_dir, ec);
}

}  // namespace

int main(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvarin-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        perror("mkdtemp");
        return 2;
    }
    g_work_dir = pattern;
    g_owner = getpid();
    std::filesystem::current_path(g_work_dir);
    // Registered before any library singleton exists, so it runs after their
    // destructors (the logger drains its queue into this directory first).
    std::atexit(remove_work_dir);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
