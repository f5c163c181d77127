#include "Common/AtomicFileWriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace atomic_file_writer_test {

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// The temporary file a writer for `destination` is using now, found beside it.
fs::path temporary_beside(const fs::path& destination) {
    const std::string prefix = destination.filename().native() + ".tmp-" + std::to_string(::getpid()) + "-";
    for (const auto& item : fs::directory_iterator(destination.parent_path())) {
        if (item.path().filename().native().rfind(prefix, 0) == 0) return item.path();
    }
    return {};
}

}  // namespace

// In a directory others can write to (an export to /tmp), someone who guesses
// the next temporary name can put a link there: the text must not go through
// it into the file it points at.
TEST(AtomicFileWriter, PlantedLinkAtTheNextTemporaryNameIsNotFollowed) {
    const fs::path dir = fs::absolute("atomic_shared");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path destination = dir / "export.json";
    const fs::path victim = dir / "victim.txt";
    write_text(victim, "someone else's data\n");

    // The names count up: the one after the name in use now comes next.
    std::string used;
    {
        AtomicFileWriter first(destination.native());
        ASSERT_TRUE(first.is_open());
        used = temporary_beside(destination).filename().native();
    }
    ASSERT_FALSE(used.empty());
    const std::size_t dash = used.rfind('-');
    const unsigned long next = std::stoul(used.substr(dash + 1)) + 1;
    const fs::path planted = dir / (used.substr(0, dash + 1) + std::to_string(next));
    fs::create_symlink(victim, planted);

    AtomicFileWriter writer(destination.native());
    ASSERT_TRUE(writer.is_open());
    writer.stream() << "{}\n";
    ASSERT_TRUE(writer.commit());

    EXPECT_EQ(slurp(victim), "someone else's data\n");
    EXPECT_EQ(slurp(destination), "{}\n");
    EXPECT_TRUE(fs::is_symlink(planted)) << "what someone else put there is left alone";
}

}  // namespace atomic_file_writer_test
