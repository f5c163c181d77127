/*
 * Writes trees with the JSON and YAML parsers, reads them back and compares text renderings of the
 * trees. Further tests check what happens to a file that already exists: a write that breaks off,
 * permissions that must survive, and a file the user may not write. All output goes to the working
 * directory, while the source files come from the test data directory. One test changes the file
 * size limit and a signal handler of the whole process, and has to restore both for the tests
 * after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "DataBase/adapters/JsonParser.h"
#include "DataBase/adapters/YAMLParser.h"
#include "TreeText.h"
#include "support/TestDataDir.h"

namespace round_trip_test {

namespace {

using NodePtr = std::shared_ptr<DBNode>;

std::string data_file(const std::string& name) { return std::string(TOLVARIN_TEST_DATA_DIR) + "/" + name; }

// Binary mode keeps the bytes as stored, which the exact comparisons need. A file that cannot be
// opened gives empty text and no error, so a missing file shows up as a failed comparison.
std::string slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream out;
    out << file.rdbuf();
    return out.str();
}

// Reads a file, writes the tree, reads it again and returns both trees' texts.
std::pair<std::string, std::string> round_trip(const IParser& parser, const std::string& source,
                                               const std::string& copy) {
    // Comparing trees and not file texts leaves the writer free to lay out the copy differently
    // from the source.
    const NodePtr first = parser.readFromFile(source);
    parser.writeToFile(copy, first);
    const NodePtr second = parser.readFromFile(copy);
    return {tree_text::of(first), tree_text::of(second)};
}

}  // namespace

TEST(RoundTrip, JsonFileReadsBackToTheSameTree) {
    const auto [first, second] = round_trip(JSONParser(), data_file("roundtrip.json"), "roundtrip.json");
    EXPECT_EQ(first, second);
    // Spot checks that the reading itself went as written in the file.
    const NodePtr tree = JSONParser().readFromFile(data_file("roundtrip.json"));
    // Equal trees would not reveal a mistake made on both reads, hence these fixed values. The
    // expected text holds one backslash, then a line feed before "ew" and a tab before "file".
    EXPECT_EQ(std::get<BlockName>(tree->get("path")).canonical(), "C:\\data\new\tfile");
    EXPECT_EQ(std::get<BlockName>(tree->get("unicode")).canonical(), "\xc3\xa9\xf0\x9f\x98\x80");
    // Negative zero compares equal to zero, so only the sign bit can show that the sign was kept.
    EXPECT_TRUE(std::signbit(std::get<double>(tree->get("negative zero"))));
    EXPECT_EQ(std::get<double>(tree->getGroup({"FWCOEF", "4422_0_0"}).at(BlockName("imaginary_value"))),
              0.001234567890123);
}

TEST(RoundTrip, YamlFileReadsBackToTheSameTree) {
    const auto [first, second] = round_trip(YAMLParser(), data_file("roundtrip.yaml"), "roundtrip.yaml");
    EXPECT_EQ(first, second);
    const NodePtr tree = YAMLParser().readFromFile(data_file("roundtrip.yaml"));
    // A sequence becomes a node keyed by position from 0. The quotes around 12 show that it stayed
    // text, and the colon in 'second: quoted' did not split the value.
    EXPECT_EQ(tree_text::of(std::get<NodePtr>(tree->get("names"))), "{0='first',1='second: quoted',2='12',3=''}");
    EXPECT_EQ(tree_text::of_value(tree->get("key with blanks")), "'value with blanks'");
    EXPECT_EQ(tree_text::of_value(tree->get("-11")), "'negative id'");
}

// A tree built in memory, with the value kinds the readers never produce,
// reads back with integers as reals (JSON) and lists as position-keyed nodes.
TEST(RoundTrip, BuiltTreeKeepsEveryValueThroughJson) {
    auto root = std::make_shared<DBNode>();
    // The sum is 0.30000000000000004, which needs 17 significant digits; a writer that printed 15
    // would read back 0.3 and fail.
    root->set(0.1 + 0.2, "FMASS", "5_1", "central_value");
    root->set(2, "FMASS", "5_1", "renormalization_scheme");
    root->set(std::string("quote \" and backslash \\"), "FMASS", "5_1", "comment");
    auto element = std::make_shared<DBNode>();
    element->set(1e-300, "");
    // The same node stands in the list twice and must be written out in full both times.
    root->set(std::vector<NodePtr>{element, element}, "list");
    JSONParser().writeToFile("built.json", root);
    EXPECT_EQ(tree_text::of(JSONParser().readFromFile("built.json")),
              "{FMASS={5_1={central_value=d0.30000000000000004,comment='quote \" and backslash \\',"
              "renormalization_scheme=d2}},list={0=d1e-300,1=d1e-300}}");
}

// A write that fails half way leaves the old file in place and no
// temporary file behind, and says so.
TEST(RoundTrip, FailedWritesKeepTheOldFile) {
    // A directory of its own lets the count at the end see only the files of this test.
    std::filesystem::create_directory("limited");
    auto big = std::make_shared<DBNode>();
    // The keys alone take more than 4096 bytes, so the write is sure to hit the limit set below.
    for (int i = 0; i < 2000; ++i) big->set(i * 1.5, "entry_" + std::to_string(i));
    const std::string old_text = "{\n  \"old\": 1\n}";

    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process. When it is ignored, a write beyond the limit fails with
    // an ordinary error that the writer can report.
    const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct Case {
        std::unique_ptr<IParser> parser;
        std::string path;
        std::string message;
    };
    std::vector<Case> cases;
    cases.push_back({std::make_unique<JSONParser>(), "limited/db.json", "Error while writing JSON file: limited/db.json"});
    cases.push_back({std::make_unique<YAMLParser>(), "limited/db.yaml", "Error while writing YAML file: limited/db.yaml"});
    for (auto& c : cases) {
        std::ofstream(c.path) << old_text;
        struct rlimit small = saved;
        // Only the soft limit is lowered. The hard limit keeps its saved value, because a process
        // without privileges could not raise it again.
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        std::string message = "<no error>";
        try {
            c.parser->writeToFile(c.path, big);
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        // Restored before the checks, so that neither test output nor the next case's file falls
        // under the small limit.
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(slurp(c.path), old_text);
    }
    std::signal(SIGXFSZ, saved_handler);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("limited")) ++entries;
    // Just db.json and db.yaml may remain; a leftover temporary file would raise the count.
    EXPECT_EQ(entries, 2);
}

// Replacing a file keeps its permissions.
TEST(RoundTrip, ReplacedFilesKeepTheirPermissions) {
    std::filesystem::create_directory("modes");
    auto tree = std::make_shared<DBNode>();
    tree->set(1.5, "x");
    const JSONParser parser;
    std::ofstream("modes/private.json") << "{}";
    // Owner-only access differs from the usual mode of a new file, which lets others read it, so a
    // replacement that did not take over the mode would be noticed.
    std::filesystem::permissions("modes/private.json", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    parser.writeToFile("modes/private.json", tree);
    EXPECT_EQ(std::filesystem::status("modes/private.json").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The new content proves that the file was really written, so the unchanged mode is not just
    // that of an untouched file.
    EXPECT_EQ(slurp("modes/private.json"), "{\n  \"x\": 1.5\n}");
}

TEST(RoundTrip, FilesTheUserMayNotWriteAreNotReplaced) {
    // Root passes the permission check, so the expected exception would not come.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    std::filesystem::create_directory("modes");
    auto tree = std::make_shared<DBNode>();
    tree->set(1.5, "x");
    const JSONParser parser;
    std::ofstream("modes/locked.json") << "{}";
    // Renaming a temporary file over this one needs write permission on the directory only, so the
    // file's own mode would not stop such a replacement. The test demands that the writer refuses
    // and leaves the content as it was.
    std::filesystem::permissions("modes/locked.json", std::filesystem::perms::owner_read);
    EXPECT_THROW(parser.writeToFile("modes/locked.json", tree), std::runtime_error);
    EXPECT_EQ(slurp("modes/locked.json"), "{}");
}

}  // namespace round_trip_test
