#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Common/TemporaryFile.h"

namespace temporary_file_test {

namespace {

namespace fs = std::filesystem;

void touch(const fs::path& path) { std::ofstream(path) << "x"; }

std::vector<std::string> names_in(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A process that creates the temporary file of an export and is then killed
// (kill -9), so that no destructor removes the file: what it leaves behind,
// and its process id, gone once reaped.
pid_t killed_while_writing(const std::string& destination, bool keep_extension) {
    const pid_t child = ::fork();
    if (child == 0) {
        TemporaryFile temporary(destination, keep_extension);
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    return child;
}

TEST(TemporaryFile, FilesOfKilledWritersGoWhenTheDirectoryIsWrittenNext) {
    const fs::path dir = fs::absolute("killed");
    const fs::path cache = fs::absolute("killed-cache");
    fs::create_directories(dir);
    fs::create_directories(cache);
    const pid_t dead = killed_while_writing((dir / "export.flha").string(), false);
    const pid_t dead_spectrum = killed_while_writing((cache / "card.slha").string(), true);
    const std::string dead_text = std::to_string(dead);
    ASSERT_EQ(names_in(dir), std::vector<std::string>{"export.flha.tmp-" + dead_text + "-0"})
        << "the reproducer leaves its temporary file";
    ASSERT_EQ(names_in(cache), std::vector<std::string>{"card.tmp-" + std::to_string(dead_spectrum) + "-0.slha"});

    // Beside them: what must stay. A file of a live writer (this process's
    // parent), names not made by the class, and a link with a stale name
    // whose target lies elsewhere.
    const std::string live = "other.flha.tmp-" + std::to_string(::getppid()) + "-0";
    touch(dir / live);
    touch(dir / ("notes.tmp-" + dead_text + "-x"));
    touch(dir / ("notes.tmp-" + dead_text));
    touch(dir / "export.flha.tmp");
    touch("target.txt");
    fs::create_symlink(fs::absolute("target.txt"), dir / ("link.flha.tmp-" + dead_text + "-1"));

    {
        TemporaryFile next((dir / "other.json").string());
        ASSERT_TRUE(next.created());
    }
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"export.flha.tmp", "link.flha.tmp-" + dead_text + "-1",
                                                       "notes.tmp-" + dead_text, "notes.tmp-" + dead_text + "-x",
                                                       live}));
    EXPECT_TRUE(fs::exists("target.txt"));
    {
        TemporaryFile spectrum((cache / "card.slha").string(), true);
    }
    EXPECT_TRUE(names_in(cache).empty());
    EXPECT_EQ(TemporaryFile::remove_stale_beside((dir / "any").string()), 0);
}

TEST(TemporaryFile, OwnFilesInUseStay) {
    const fs::path dir = fs::absolute("in-use");
    fs::create_directories(dir);
    TemporaryFile first((dir / "a.flha").string());
    TemporaryFile second((dir / "a.flha").string());
    ASSERT_TRUE(first.created());
    ASSERT_TRUE(second.created());
    EXPECT_TRUE(fs::exists(first.path()));
    EXPECT_NE(first.path(), second.path());
}

}  // namespace

}  // namespace temporary_file_test
