// Names of the MARTY cache, the checks on them, and the cache directory's
// ownership rule.

#include "Core/domain/MartyRuntimeConfig.h"
#include "ExternalIntegration/MartyInterface/FileNameManager.h"
#include "ExternalIntegration/MartyInterface/MartyGenerationMode.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace marty_layout_test {

namespace fs = std::filesystem;

// A port that fails for every key: the testing roots must make it unused.
class FailingPaths : public IMartyPathProxy {
public:
    fs::path get_path(MartyPath) const override { throw std::logic_error("port asked"); }
    std::optional<fs::path> get_optional_path(MartyPath) const override { throw std::logic_error("port asked"); }
};

class MartyLayout : public ::testing::Test {
protected:
    // Each test gets a directory named after itself, so files planted by one cannot change the
    // result of another.
    void SetUp() override {
        base = fs::current_path() / ("layout-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(base);
    }
    // The roots are static and would outlive the test. GoogleTest runs this after a failed
    // assertion too, so the next test starts without them.
    void TearDown() override { FileNameManager::clearTestingRoots(); }
    fs::path base;
};

// The layout of one task, by getter; the names are those the cache layout
// gives for coefficient C9 of model THDM.
TEST_F(MartyLayout, NamesOfOneTask) {
    const std::string O = (base / "cache/MartyTemp").native();
    // The roots must be set before the managers are made: bsm gets a port that throws, and works
    // only because the roots answer first.
    FileNameManager::setTestingRoots(O, "/assets/template/MARTY", "/scratch");
    const auto full = FileNameManager::getInstance("C9", "THDM");
    const auto bsm = std::make_shared<FileNameManager>("C7", "THDM", std::make_shared<FailingPaths>(), "bsm-only");
    struct Row {
        std::string got;
        std::string expected;
    };
    // Directories keep the case of the names, but the numeric program's name is in lower case: C9
    // and THDM give libs/C9_THDM and example_c9_thdm. A mode is added to the model after two
    // underscores, so "bsm-only" gives THDM__bsm_only.
    const Row rows[] = {
        {full->getOutputDir(), O + "/"},
        {full->getGeneratedFileName(), O + "/generated_THDM_C9.cpp"},
        {full->getExecutableFileName(), O + "/generated_THDM_C9"},
        {full->getLibDir(), O + "/libs/C9_THDM/"},
        {full->getNumParamFileName(), O + "/libs/C9_THDM/include/params.h"},
        {full->getParamFileName(), O + "/libs/C9_THDM/bin/paramlist.csv"},
        {full->getNumGeneratedFileName(), O + "/libs/C9_THDM/script/example_c9_thdm.cpp"},
        {full->getNumExecutableFileName(), O + "/libs/C9_THDM/bin/example_c9_thdm.x"},
        {full->getHelperFileName("h"), O + "/libs/C9_THDM/include/csv_helper.h"},
        {full->getHelperFileName("cpp"), O + "/libs/C9_THDM/src/csv_helper.cpp"},
        {full->getCsvWilsonFileName(), O + "/THDM_wilson.csv"},
        {full->getBaseHelperFileName("cpp"), "/assets/template/MARTY/csv_helper.cpp"},
        {full->getSmMappingFileName(), "/scratch/input_files/marty_mapping/sm.json"},
        {full->getjsondbmodel(), "/scratch/input_files/marty_mapping/thdm.json"},
        // Another mode keeps files of its own, but the model's table and
        // its mapping stay shared.
        {bsm->getGeneratedFileName(), O + "/generated_THDM__bsm_only_C7.cpp"},
        {bsm->getExecutableFileName(), O + "/generated_THDM__bsm_only_C7"},
        {bsm->getLibDir(), O + "/libs/C7_THDM__bsm_only/"},
        {bsm->getNumGeneratedFileName(), O + "/libs/C7_THDM__bsm_only/script/example_c7_thdm__bsm_only.cpp"},
        {bsm->getNumExecutableFileName(), O + "/libs/C7_THDM__bsm_only/bin/example_c7_thdm__bsm_only.x"},
        {bsm->getParamFileName(), O + "/libs/C7_THDM__bsm_only/bin/paramlist.csv"},
        {bsm->getCsvWilsonFileName(), O + "/THDM_wilson.csv"},
        {bsm->getjsondbmodel(), "/scratch/input_files/marty_mapping/thdm.json"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.got, row.expected);
    }
    // Hyphens of the mode become underscores, since the name also ends up in file names of
    // generated code.
    EXPECT_EQ(FileNameManager::modeQualifiedName("SM", "target-regprop-split"), "SM__target_regprop_split");
}

// Names reach paths that are emptied on invalidation and text of generated
// programs: only safe ones pass.
TEST_F(MartyLayout, RefusesNamesThatCouldLeaveTheCacheOrBreakGeneratedCode) {
    FileNameManager::setTestingRoots((base / "O").native(), "/t", "/a");
    struct Row {
        std::string wilson;
        std::string model;
        std::string refused;  // empty: accepted
    };
    // The model name is the looser of the two: it may hold blanks, a plus or a hyphen, which a
    // coefficient may not, and a coefficient may not start with a digit. Separators, dot names and
    // control characters are refused in a model. The message prints control characters as hex, so
    // a line feed shows as \x0a. The row with a null byte passes the length 3, because the string
    // would otherwise end after "a".
    const Row rows[] = {
        {"C9", "my model+", ""},
        {"C_9x", "THDM-II", ""},
        {"C9", ".", "."},
        {"C9", "..", ".."},
        {"C9", "../x", "../x"},
        {"C9", "a\\b", "a\\b"},
        {"C9", std::string("a\nb"), "a\\x0ab"},
        {"C9", std::string("a\0b", 3), "a\\x00b"},
        {"C9", std::string("a\x7f"), "a\\x7f"},
        {"9C", "THDM", "9C"},
        {"C9+", "THDM", "C9+"},
        {"C 9", "THDM", "C 9"},
        {"C9\"", "THDM", "C9\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.wilson + " / " + row.model);
        if (row.refused.empty()) {
            EXPECT_NO_THROW(FileNameManager::getInstance(row.wilson, row.model));
        } else {
            // The message names only the offending part, not the pair, so each row also shows
            // which of the two names was refused.
            expect_error<std::invalid_argument>([&] { FileNameManager::getInstance(row.wilson, row.model); },
                                                "Invalid MARTY name: '" + row.refused + "'");
        }
    }
    // An empty coefficient is reported as missing initialization with a runtime_error, unlike the
    // invalid names above, which give invalid_argument.
    expect_error<std::runtime_error>([&] { FileNameManager::getInstance("", "THDM"); },
                                     "FileNameManager must be initialized with Wilson and model parameters.");
    // An empty model name is no path component either.
    expect_error<std::invalid_argument>([&] { FileNameManager::getInstance("C9", ""); }, "Invalid MARTY name: ''");
    // This is where "../x" would have led from the cache directory.
    EXPECT_FALSE(fs::exists(base / "O" / ".."  / "x"));
    // The extension is matched exactly: "h" and "cpp" work, while "H" does not.
    for (const char* extension : {"H", "hpp", ""}) {
        expect_error<std::runtime_error>([&] { FileNameManager::getInstance("C9", "M")->getHelperFileName(extension); },
                                         "Unsupported extension");
    }
    // A null port is refused in the constructor, before a path is asked for.
    expect_error<std::invalid_argument>(
        [] { FileNameManager("C9", "M", nullptr); }, "FileNameManager requires a non-null IMartyPathProxy.");
}

// Whoever can write in the cache directory chooses what the bridge runs: it
// is made private, and refused when it is not the user's alone.
TEST_F(MartyLayout, CacheDirectoryIsTheUsersAlone) {
    // Neither this directory nor its parent exists yet, so getInstance has to create both.
    const fs::path made = base / "made" / "MartyTemp";
    FileNameManager::setTestingRoots(made.native(), "/t", "/a");
    FileNameManager::getInstance("C9", "SM");
    struct stat info {};
    // A failed stat would leave info without a mode to check, so the test stops here in that case.
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    // The mask drops the file type bits, which st_mode holds as well.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    struct Row {
        const char* name;
        void (*plant)(const fs::path&);
        const char* reason;
    };
    // The link points to a directory that does exist, so the check must look at the link itself
    // and not follow it. In the last row other users may only read and enter, not write, and that
    // is already enough to refuse. The mode is set in a separate step so that the umask cannot
    // narrow it.
    const Row rows[] = {
        {"link", [](const fs::path& dir) { fs::create_directory_symlink(dir.parent_path(), dir); },
         "it is a symbolic link"},
        {"file", [](const fs::path& dir) { std::ofstream(dir) << "x"; }, "it is not a directory"},
        {"open", [](const fs::path& dir) { fs::create_directory(dir); fs::permissions(dir, fs::perms(0755)); },
         "other users have access to it"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path dir = base / row.name / "MartyTemp";
        // Only the parent is made here; the last component is left for plant to create as a link,
        // file or directory.
        fs::create_directories(dir.parent_path());
        row.plant(dir);
        FileNameManager::setTestingRoots(dir.native(), "/t", "/a");
        expect_error<std::runtime_error>([] { FileNameManager::getInstance("C9", "SM"); },
                                         "Refusing the cache directory " + dir.native() + ": " + row.reason + ".");
    }
}

// Inside single quotes the shell interprets nothing, so only the single quote needs care: the word
// is closed, an escaped quote is added, and the word is opened again. Thus it's becomes 'it'\''s'.
// An empty path must still give '', or the argument would vanish from the command line.
TEST(MartyShellQuote, QuotesEveryPathAsOneWord) {
    const std::pair<std::string, std::string> rows[] = {
        {"it's", "'it'\\''s'"}, {"", "''"}, {"/a b/$(x)", "'/a b/$(x)'"}, {"''", "''\\'''\\'''"}};
    for (const auto& [path, quoted] : rows) {
        EXPECT_EQ(MartyRuntimeConfig::shell_quote(path), quoted);
    }
}

TEST(MartyGenerationModes, FlagsAndCoefficientSelectTheMode) {
    struct Row {
        std::string wilson;
        bool smLike, bsmOnly, target;
        std::string mode;
    };
    // The sm-like flag wins over both others. The regprop-split modes need the bsm-only flag and a
    // coefficient such as C9 or CP10; with C7 the same flags give bsm-only, or target-full when
    // target is set. The coefficient is compared exactly, so "c9" and "CP9 " with its trailing
    // blank fall back to bsm-only.
    const Row rows[] = {
        {"C7", false, false, false, "full"},           {"C7", false, false, true, "target-full"},
        {"C7", false, true, false, "bsm-only"},        {"C9", false, true, false, "bsm-regprop-split"},
        {"CP10", false, true, true, "target-regprop-split"}, {"C7", false, true, true, "target-full"},
        {"C9", true, true, true, "sm-like"},           {"c9", false, true, false, "bsm-only"},
        {"CP9 ", false, true, false, "bsm-only"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(marty_generation_mode::generationMode(row.wilson, row.smLike, row.bsmOnly, row.target), row.mode)
            << row.wilson;
    }
}

}  // namespace marty_layout_test
