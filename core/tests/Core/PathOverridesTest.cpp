/*
 * Checks which path overrides are refused before initialisation, which are accepted with or
 * without a warning, and in what form a path is stored. Each test first builds an OverrideFiles
 * tree on disk, then passes paths from it to validate_pre_init_path_override or
 * normalize_path_override. The tree has a fixed name under the current directory and is wiped on
 * construction, so tests running at the same time need separate working directories.
 */
#include "Core/adapters/PathOverrides.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace path_overrides_test {

namespace fs = std::filesystem;

namespace {

// The part of the warning common to all keys. The test that uses it adds the log level in front
// and the key name behind.
const std::string kDefaultWarning =
    "TolvarinMaster Overriding a Tolvarin default path is not the expected runtime behavior. "
    "Make sure you know what you are doing:";

// Provides a directory, files with accepted and refused extensions, and a file without one. Their
// content is a dummy, as the checks here turn on existence, kind and extension.
struct OverrideFiles {
    fs::path dir;
    OverrideFiles() : dir(fs::current_path() / "overrides") {
        // Nothing removes the tree after a test, so leftovers from an earlier one, such as created
        // cache directories or the symlink, must go first.
        fs::remove_all(dir);
        fs::create_directories(dir / "assets");
        for (const char* name : {"p.json", "P.JSON", "noext", "sm.yaml", "sm.YML", "sm.txt"}) {
            std::ofstream(dir / name) << "x";
        }
    }
    std::string operator()(const char* name) const { return (dir / name).native(); }
};

}  // namespace

// Expected texts are the refusals written out by hand from the parts of each
// message, joined by single blanks.
TEST(PathOverrides, RefusalsNameTheKeyAndTheTextAsGiven) {
    const OverrideFiles f;
    struct Row {
        APIPath key;
        std::string text;
        std::string message;
    };
    // The order of checks shows in the rows. LHA_PATH is refused for its key although the file
    // exists. The unknown key 18 given a directory fails the file check, and only with a real file
    // does it get as far as being called unsupported. SPECTRUM_DIR is placed below a regular file,
    // so the directory cannot be created and the system's error text ends the message.
    const std::vector<Row> rows = {
        {APIPath::LHA_PATH, f("p.json"),
         "LHA_PATH is provided through init()/switch_lha() and cannot be overridden through "
         "pre_init_set_paths."},
        {APIPath::USER_SM_PARAMS, f("absent.yaml"),
         "Path override for USER_SM_PARAMS does not exist: " + f("absent.yaml")},
        {APIPath::ASSETS_ROOT, f("p.json"),
         "Path override for ASSETS_ROOT must be an existing directory: " + f("p.json")},
        {APIPath::TEMPLATE_DIR, f("sm.yaml"),
         "Path override for TEMPLATE_DIR must be an existing directory: " + f("sm.yaml")},
        {APIPath::DEFAULT_OBS_VALUES, f("assets"),
         "Path override for DEFAULT_OBS_VALUES must be an existing file: " + f("assets")},
        {APIPath::DEFAULT_PARAM_VALUES, f("noext"),
         "Path override for DEFAULT_PARAM_VALUES must use the .json extension: " + f("noext")},
        {APIPath::DEFAULT_NUISANCES, f("sm.yaml"),
         "Path override for DEFAULT_NUISANCES must use the .json extension: " + f("sm.yaml")},
        {APIPath::USER_NUISANCES, f("sm.txt"),
         "Path override for USER_NUISANCES must use the .yaml or .yml extension: " + f("sm.txt")},
        {APIPath::SPECTRUM_DIR, f("p.json") + "/below",
         "Cannot create cache directory for SPECTRUM_DIR : " + f("p.json") + "/below Not a directory"},
        {static_cast<APIPath>(18), f("p.json"), "Unsupported APIPath override: UNKNOWN_API_PATH"},
        {static_cast<APIPath>(18), f("assets"),
         "Path override for UNKNOWN_API_PATH must be an existing file: " + f("assets")},
    };
    for (const Row& row : rows) {
        expect_error<std::runtime_error>([&] { validate_pre_init_path_override(row.key, row.text); },
                                         row.message);
    }
}

TEST(PathOverrides, AcceptedOverridesWarnOnlyForDefaultInputs) {
    const OverrideFiles f;
    struct Row {
        APIPath key;
        std::string text;
        bool warns;
    };
    const std::vector<Row> rows = {
        {APIPath::DEFAULT_PARAM_VALUES, f("p.json"), true},
        {APIPath::DEFAULT_OBS_CORR, f("P.JSON"), true},  // extension compared lower-cased
        {APIPath::USER_SM_PARAMS, f("sm.yaml"), false},
        {APIPath::USER_OBS_CORR, f("sm.YML"), false},
        {APIPath::ASSETS_ROOT, f("assets"), false},
        {APIPath::PARAM_MAPPING_DIR, f("assets"), false},
    };
    for (const Row& row : rows) {
        // Names the key in a failure message, since the rows share the same checks.
        SCOPED_TRACE(api_path_name(row.key));
        // Capturing has to start before the call and ends when the text is fetched, so that the
        // output of one row is not counted for the next.
        testing::internal::CaptureStdout();
        EXPECT_NO_THROW(validate_pre_init_path_override(row.key, row.text));
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string warning = "[WARN] " + kDefaultWarning + " " + api_path_name(row.key) + "\n";
        // Searches for the full warning line including its key, so other output does not matter,
        // and rows with `warns` false must not contain it.
        EXPECT_EQ(out.find(warning) != std::string::npos, row.warns) << out;
    }
}

TEST(PathOverrides, MissingCacheDirectoriesAreCreatedWithTheirParents) {
    const OverrideFiles f;
    for (APIPath key : {APIPath::SPECTRUM_DIR, APIPath::MARTY_TEMP_DIR}) {
        // The key name, `a` and `b` are three levels that do not exist yet, so creating only the
        // last one would fail.
        const fs::path dir = f.dir / api_path_name(key) / "a" / "b";
        EXPECT_NO_THROW(validate_pre_init_path_override(key, dir.native()));
        EXPECT_TRUE(fs::is_directory(dir));
    }
    // The MARTY cache holds programs that are run: only its user may enter.
    const fs::path marty = f.dir / api_path_name(APIPath::MARTY_TEMP_DIR) / "a" / "b";
    // Masking with perms::all keeps the nine read, write and execute bits and drops special ones
    // such as set-group-id. What is left must be 0700.
    EXPECT_EQ(fs::status(marty).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(PathOverrides, StoredFormIsAbsoluteAndNormalised) {
    const OverrideFiles f;
    // Creating the link would throw if it already existed, which is why the wiped tree matters
    // here.
    fs::create_directory_symlink(f.dir / "assets", f.dir / "link");
    // A relative text is resolved against the current directory, where the tree lives. Here `.`
    // drops out and `assets/..` cancels, leaving p.json directly under the tree.
    EXPECT_EQ(normalize_path_override("overrides/./assets/../p.json"), f.dir / "p.json");
    // The link is followed, so the stored path names the real directory.
    EXPECT_EQ(normalize_path_override((f.dir / "link").native()), f.dir / "assets");
    // Nothing below `overrides/new` exists, so the form must be worked out without the path being
    // on disk: `x/..` cancels and `new/y` remains.
    EXPECT_EQ(normalize_path_override("overrides/new/x/../y"), f.dir / "new" / "y");
}

}  // namespace path_overrides_test
