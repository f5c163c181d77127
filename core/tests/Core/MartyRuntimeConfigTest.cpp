/*
 * Checks how a path is resolved to a MARTY installation, using trees of empty files in place of a
 * real one. A candidate is first reduced to its prefix, then inspect_install_path fills a record
 * of the derived paths and collects the problems in its message. register_install_path keeps a
 * path only if that inspection succeeds, and require_available inspects the registered path again,
 * or the build-time default when there is none. The registration is one static optional shared by
 * the whole process, so the fixture clears it before and after each test.
 */
#include "BuildInfo.h"
#include "Core/domain/MartyRuntimeConfig.h"
#include "MartyStandIn.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace marty_runtime_config_test {

namespace fs = std::filesystem;

class MartyRuntimeConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The accessor returns the stored optional itself, so resetting it here really
        // unregisters. A path left over from another test would hide the default that the last
        // test checks.
        MartyRuntimeConfig::external_install_path().reset();
        // Named after the running test, so that tests of this suite do not see each other's trees.
        base = fs::current_path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The tree is not removed in TearDown. A stale libmarty.so from an earlier run would
        // change which library is found, so it is cleared here.
        fs::remove_all(base);
        fs::create_directories(base);
    }
    void TearDown() override { MartyRuntimeConfig::external_install_path().reset(); }

    fs::path base;
};

TEST_F(MartyRuntimeConfigTest, EveryFormOfAPathLeadsToItsPrefix) {
    // All three library names are planted because each of them is used below as a candidate in its
    // own right.
    const fs::path p = make_install(base / "P", {"libmarty.so", "libmarty.dylib", "libmarty.a"});
    make_install(base / "Q" / "MARTY_INSTALL");
    make_install(base / "R" / "install");
    const fs::path s = make_install(base / "S");
    make_install(base / "S" / "MARTY_INSTALL");
    // This lib directory holds a library, but not libmarty, so its name alone must not make the
    // parent a prefix.
    fs::create_directories(base / "T" / "lib");
    touch(base / "T" / "lib" / "libother.a");
    touch(p / "include" / "other.h");

    struct Row {
        fs::path candidate;
        fs::path prefix;
    };
    // Candidates are reduced before they are matched: P/include/../lib/. becomes P/lib and from
    // there P. A relative candidate comes back absolute, so sub/.. gives the working directory,
    // while the empty path stays empty and is left for the inspection to report. A file other than
    // marty.h in include is returned unchanged.
    const std::vector<Row> rows = {
        {p, p},
        {p / "include" / "marty.h", p},
        {p / "lib" / "libmarty.so", p},
        {p / "lib" / "libmarty.dylib", p},
        {p / "lib" / "libmarty.a", p},
        {p / "include", p},
        {p / "lib", p},
        {p / "include" / ".." / "lib" / ".", p},
        {p.native() + "/lib/", p},
        {p.native() + "/include/", p},
        {p.native() + "/", p},
        {base / "Q", base / "Q" / "MARTY_INSTALL"},
        {base / "R", base / "R" / "install"},
        {s, s},  // its own include/marty.h wins over MARTY_INSTALL
        {base / "T" / "lib", base / "T" / "lib"},  // no libmarty: not climbed out of
        {p / "include" / "other.h", p / "include" / "other.h"},
        {fs::path("sub") / "..", fs::current_path()},
        {"", ""},
    };
    for (const Row& row : rows) {
        // std::filesystem compares paths element by element and P/ has an empty last element, so
        // it differs from P. The rows with a trailing slash therefore do check that the slash is
        // dropped.
        EXPECT_EQ(MartyRuntimeConfig::normalize_prefix_candidate(row.candidate), row.prefix)
            << row.candidate;
    }
}

TEST_F(MartyRuntimeConfigTest, SharedLibraryIsPreferredToTheArchive) {
    // The archive is listed first, so the shared library cannot win merely by having been created
    // first.
    const fs::path both = make_install(base / "both", {"libmarty.a", "libmarty.so"});
    const fs::path archive = make_install(base / "archive", {"libmarty.a"});
    EXPECT_EQ(MartyRuntimeConfig::find_marty_library(both / "lib"), both / "lib" / "libmarty.so");
    EXPECT_EQ(MartyRuntimeConfig::find_marty_library(archive / "lib"),
              archive / "lib" / "libmarty.a");
    // A directory that does not exist yields nullopt, not a filesystem exception.
    EXPECT_EQ(MartyRuntimeConfig::find_marty_library(base / "nowhere"), std::nullopt);

    const auto info = MartyRuntimeConfig::inspect_install_path(archive / "lib", "user-provided MARTY path");
    EXPECT_TRUE(info.available);
    EXPECT_EQ(info.prefix, archive);
    EXPECT_EQ(info.library, archive / "lib" / "libmarty.a");
}

TEST_F(MartyRuntimeConfigTest, CompleteInstallationIsDescribedFieldByField) {
    const fs::path p = make_install(base / "P", {"libmarty.so"});
    const auto info =
        MartyRuntimeConfig::inspect_install_path(p / "include" / "marty.h", "user-provided MARTY path");
    EXPECT_TRUE(info.available);
    EXPECT_EQ(info.message, "");
    // The requested path is kept as given, here the header file, while the fields below are
    // derived from the prefix two levels above it.
    EXPECT_EQ(info.requested, p / "include" / "marty.h");
    EXPECT_EQ(info.prefix, p);
    EXPECT_EQ(info.include_dir, p / "include");
    EXPECT_EQ(info.lib_dir, p / "lib");
    EXPECT_EQ(info.header, p / "include" / "marty.h");
    EXPECT_EQ(info.library, p / "lib" / "libmarty.so");
    // The path is filled in although make_install planted no bin/marty here; has_executable tells
    // whether the file is there.
    EXPECT_EQ(info.executable, p / "bin" / "marty");
    EXPECT_EQ(info.source, "user-provided MARTY path");
}

TEST_F(MartyRuntimeConfigTest, ExecutableIsOptionalAndMustNotBeADirectory) {
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        // Each one adds its variant of bin/marty to an installation that is otherwise complete.
        void (*plant)(const fs::path& prefix);
        bool has_executable;
    };
    const std::vector<Row> rows = {
        {"none", [](const fs::path&) {}, false},
        {"directory", [](const fs::path& prefix) { fs::create_directories(prefix / "bin" / "marty"); },
         false},
        {"file", [](const fs::path& prefix) { touch(prefix / "bin" / "marty"); }, true},
    };
    for (const Row& row : rows) {
        const fs::path prefix = make_install(base / row.name);
        row.plant(prefix);
        const auto info = MartyRuntimeConfig::inspect_install_path(prefix, "user-provided MARTY path");
        // The executable never decides availability: header and library suffice in all three rows.
        EXPECT_TRUE(info.available) << row.name;
        EXPECT_EQ(info.has_executable, row.has_executable) << row.name;
    }
}

TEST_F(MartyRuntimeConfigTest, IncompleteInstallationsListEveryProblem) {
    const fs::path missing = base / "missing";
    const fs::path header_only = base / "header_only";
    touch(header_only / "include" / "marty.h");
    const fs::path library_only = base / "library_only";
    touch(library_only / "lib" / "libmarty.so");
    // Without libmarty this directory is taken as the prefix itself, so the expected message looks
    // for the library in bare/lib/lib.
    const fs::path bare_lib = base / "bare" / "lib";
    fs::create_directories(bare_lib);
    const fs::path cwd = fs::current_path();

    struct Row {
        fs::path candidate;
        std::string message;
    };
    const std::string checked = "Checked user-provided MARTY path at ";
    // The message starts with the path as requested and then appends the findings in a fixed
    // order: empty path, missing prefix, missing header, missing library. For library_only the
    // first part names libmarty.so, but the header is looked for under the prefix. With the empty
    // candidate the prefix is empty too, so the remaining paths appear as the relative
    // include/marty.h and lib.
    const std::vector<Row> rows = {
        {missing, checked + missing.native() + ". prefix does not exist: " + missing.native() +
                      ". missing header: " + missing.native() + "/include/marty.h." +
                      " missing libmarty in: " + missing.native() + "/lib."},
        {header_only, checked + header_only.native() + ". missing libmarty in: " +
                          header_only.native() + "/lib."},
        {library_only / "lib" / "libmarty.so",
         checked + library_only.native() + "/lib/libmarty.so. missing header: " +
             library_only.native() + "/include/marty.h."},
        {bare_lib, checked + bare_lib.native() + ". missing header: " + bare_lib.native() +
                       "/include/marty.h. missing libmarty in: " + bare_lib.native() + "/lib."},
        {"", checked + ". empty path. prefix does not exist: . missing header: include/marty.h." +
                 " missing libmarty in: lib."},
    };
    for (const Row& row : rows) {
        const auto info = MartyRuntimeConfig::inspect_install_path(row.candidate, "user-provided MARTY path");
        EXPECT_FALSE(info.available) << row.candidate;
        EXPECT_EQ(info.message, row.message);
    }
}

TEST_F(MartyRuntimeConfigTest, InvalidPathDoesNotReplaceAValidRegistration) {
    const fs::path good = make_install(base / "good");
    const auto registered = MartyRuntimeConfig::register_install_path(good / "include");
    EXPECT_TRUE(registered.available);
    // The path is stored as the user gave it and not as the prefix; require_available reduces it
    // to good again below.
    EXPECT_EQ(MartyRuntimeConfig::external_install_path(), good / "include");

    const fs::path bad = base / "bad";
    // The check comes before the assignment, so a rejected path throws and leaves the earlier
    // registration usable.
    expect_error<std::runtime_error>(
        [&] { MartyRuntimeConfig::register_install_path(bad); },
        "Checked user-provided MARTY path at " + bad.native() + ". prefix does not exist: " +
            bad.native() + ". missing header: " + bad.native() +
            "/include/marty.h. missing libmarty in: " + bad.native() + "/lib.");
    EXPECT_EQ(MartyRuntimeConfig::external_install_path(), good / "include");
    EXPECT_EQ(MartyRuntimeConfig::require_available("TolvarinMaster::init").prefix, good);
}

TEST_F(MartyRuntimeConfigTest, InvalidFirstRegistrationLeavesNothingRegistered) {
    EXPECT_THROW(MartyRuntimeConfig::register_install_path(""), std::runtime_error);
    EXPECT_FALSE(MartyRuntimeConfig::external_install_path().has_value());
}

TEST_F(MartyRuntimeConfigTest, RegisteredInstallationIsCheckedAgainAtEveryRequest) {
    const fs::path prefix = make_install(base / "P");
    MartyRuntimeConfig::register_install_path(prefix);
    // The argument only names the calling operation; it reappears in the error text when the
    // request fails.
    const auto info = MartyRuntimeConfig::require_available("TolvarinMaster::switch_lha");
    EXPECT_TRUE(info.available);
    EXPECT_EQ(info.source, "user-provided MARTY path");
    EXPECT_EQ(info.library, prefix / "lib" / "libmarty.a");

    // Removing the library after a successful request shows that the earlier result is not reused.
    fs::remove(prefix / "lib" / "libmarty.a");
    expect_error<std::runtime_error>(
        [] { MartyRuntimeConfig::require_available("TolvarinMaster::switch_lha"); },
        "MARTY mode requested in TolvarinMaster::switch_lha but no valid MARTY installation could "
        "be resolved. Checked user-provided MARTY path at " +
            prefix.native() + ". missing libmarty in: " + prefix.native() +
            "/lib. Call TolvarinMaster::pre_init_set_marty_path(<MARTY_INSTALL>) before init(), "
            "or build/install the bundled MARTY with -DBUILD_WITH_MARTY=ON.");
}

TEST_F(MartyRuntimeConfigTest, WithoutRegistrationTheBuildTimeDefaultIsChecked) {
    const fs::path fallback = fs::path(TOLVARIN_TOOLS_ROOT) / "MARTY" / "MARTY_INSTALL";
    EXPECT_EQ(MartyRuntimeConfig::default_install_path(), fallback);
    // The expected message includes the missing prefix, so the test makes sense only where the
    // default installation is absent.
    if (fs::exists(fallback)) {
        GTEST_SKIP() << "a MARTY installation is present at " << fallback;
    }
    // The message shows the default path twice in different forms: as requested, and as the
    // normalised prefix. With a tools root of /a/b/../tools the first part keeps the dots and the
    // others read /a/tools.
    const fs::path prefix = fallback.lexically_normal();
    expect_error<std::runtime_error>(
        [] { MartyRuntimeConfig::require_available("TolvarinMaster::init"); },
        "MARTY mode requested in TolvarinMaster::init but no valid MARTY installation could be "
        "resolved. Checked default bundled MARTY install path at " +
            fallback.native() + ". prefix does not exist: " + prefix.native() +
            ". missing header: " + prefix.native() + "/include/marty.h. missing libmarty in: " +
            prefix.native() + "/lib. Call TolvarinMaster::pre_init_set_marty_path(<MARTY_INSTALL>) "
            "before init(), or build/install the bundled MARTY with -DBUILD_WITH_MARTY=ON.");
}

}  // namespace marty_runtime_config_test
