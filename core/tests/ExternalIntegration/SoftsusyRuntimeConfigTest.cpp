/*
 * Checks how SoftsusyRuntimeConfig locates softpoint.x: a registered path comes first, then
 * TOLVARIN_SOFTSUSY, with PATH as the fallback when the variable leads to no executable. Results
 * are flattened to text by describe and compared with lines built by found and missing, so path
 * and message are checked together. Environment cases run in this process under ScopedEnv.
 * Registrations go through in_child, because one made here would answer the resolutions of later
 * tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Core/domain/SoftsusyRuntimeConfig.h"
#include "ExternalIntegration/MassTestSupport.h"

namespace softsusy_runtime_config_test {

namespace {

using namespace spectrum_test;


// The path appears in the message exactly as the caller gave it, with any ".." left in place.
std::string no_executable_from(const std::string& path) {
    return "No SOFTSUSY executable found from path '" + path +
           "'. Expected a softpoint.x executable, or a directory containing "
           "softpoint.x, bin/softpoint.x, or src/SOFTSUSY/softpoint.x.";
}

// Gives "found /s/softpoint.x|" for a hit with no message, so a stray message on success also
// fails the comparison.
std::string describe(const SoftsusyResolution& r) {
    return (r.found ? "found " + r.executable.string() : "missing") + "|" + r.message;
}

std::string found(const fs::path& executable) { return "found " + executable.string() + "|"; }
std::string missing(const std::string& message) { return "missing|" + message; }

// Nothing is registered in this process (registrations run in children), so
// these cases see the environment alone.
struct EnvironmentCase {
    const char* name;
    // Files to create under the scratch directory.
    std::vector<std::string> files;
    // TOLVARIN_SOFTSUSY relative to the scratch directory, "" for empty, nullopt for unset.
    std::optional<std::string> softsusy_env;
    // PATH with "@" standing for the scratch directory.
    std::string path_env;
    // Expected executable relative to the scratch directory, or "" for none.
    std::string expected;
};

// In ":@/p1::@/p2:@/p3:" the empty entries are passed over, p1 was never created, p2 is the first
// hit and p3 loses by order. In the case after it, creating p1/softpoint.x/inner turns
// p1/softpoint.x into a directory, which must not count as an executable.
const EnvironmentCase kEnvironmentCases[] = {
    {"VariableNamesFile", {"a/any-name"}, "a/any-name", "", "a/any-name"},
    {"VariableNamesInstallDir", {"inst/softpoint.x"}, "inst", "", "inst/softpoint.x"},
    {"VariableNamesDirWithBin", {"inst/bin/softpoint.x"}, "inst", "", "inst/bin/softpoint.x"},
    {"VariableNamesDirWithSource", {"inst/src/SOFTSUSY/softpoint.x"}, "inst", "", "inst/src/SOFTSUSY/softpoint.x"},
    {"TopLevelWinsOverBin", {"inst/softpoint.x", "inst/bin/softpoint.x"}, "inst", "", "inst/softpoint.x"},
    {"EmptyVariableFallsBackToPath", {"p/softpoint.x"}, "", "@/p", "p/softpoint.x"},
    {"VariableWithoutExecutableFallsBackToPath", {"p/softpoint.x", "empty/readme"}, "empty", "@/p", "p/softpoint.x"},
    {"PathSkipsEmptyEntriesAndTakesTheFirstHit",
     {"p2/softpoint.x", "p3/softpoint.x"},
     std::nullopt,
     ":@/p1::@/p2:@/p3:",
     "p2/softpoint.x"},
    {"PathEntryMustHoldAFile", {"p1/softpoint.x/inner", "p2/softpoint.x"}, std::nullopt, "@/p1:@/p2", "p2/softpoint.x"},
    {"NothingAnywhere", {}, std::nullopt, "@/p1:@/p2", ""},
};

class SoftsusyEnvironment : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(SoftsusyEnvironment, ResolvesInOrder) {
    const EnvironmentCase& c = GetParam();
    const fs::path dir = scratch_dir();
    // Every listed file becomes an executable script, even empty/readme, so that one is passed
    // over for its name and not for its permissions.
    for (const std::string& file : c.files) write_stand_in(dir / file);
    std::optional<std::string> softsusy;
    // Unset, empty and relative values are kept apart here. Joining an empty value to dir would
    // name the scratch directory itself instead of leaving the variable empty.
    if (c.softsusy_env) softsusy = c.softsusy_env->empty() ? "" : (dir / *c.softsusy_env).string();
    std::string path = c.path_env;
    // With a scratch directory /s, "@/p1:@/p2" becomes "/s/p1:/s/p2". Each search starts again
    // from the front, so the scratch path must not contain '@' itself.
    for (std::size_t at; (at = path.find('@')) != std::string::npos;) path.replace(at, 1, dir.string());
    const ScopedEnv env_softsusy("TOLVARIN_SOFTSUSY", softsusy);
    const ScopedEnv env_path("PATH", path);

    const SoftsusyResolution r = SoftsusyRuntimeConfig::resolve_executable();
    if (c.expected.empty()) {
        EXPECT_EQ(describe(r), missing(kSoftsusyNotFound));
        EXPECT_TRUE(r.executable.empty());
        // On failure the availability message is the same text as the resolution's; on success it
        // is the path behind a fixed prefix.
        EXPECT_EQ(SoftsusyRuntimeConfig::availability_message(), kSoftsusyNotFound);
    } else {
        EXPECT_EQ(describe(r), found(dir / c.expected));
        EXPECT_EQ(SoftsusyRuntimeConfig::availability_message(),
                  "SOFTSUSY executable: " + (dir / c.expected).string());
    }
}

// The case name becomes the last part of the test name, so names must be unique and made of
// letters, digits or underscores. scratch_dir uses that name too, which gives each case its own
// directory.
INSTANTIATE_TEST_SUITE_P(Cases, SoftsusyEnvironment, ::testing::ValuesIn(kEnvironmentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The comparison is textual and expects resolved paths. It works because the scratch directory is
// built from the current path, which the system reports with links already resolved.
TEST(SoftsusyLocation, ExecutableIsAbsoluteWithDotsAndLinksResolved) {
    const fs::path dir = scratch_dir();
    write_stand_in(dir / "real/softpoint.x");
    fs::create_directory_symlink(dir / "real", dir / "link");
    const ScopedEnv env_path("PATH", "");
    // Going through link, back up and through link again ends at real/softpoint.x, the only form
    // the result may take.
    const ScopedEnv env("TOLVARIN_SOFTSUSY", (dir / "link" / ".." / "link" / "softpoint.x").string());
    EXPECT_EQ(describe(SoftsusyRuntimeConfig::resolve_executable()), found(dir / "real/softpoint.x"));

    // A relative PATH entry is taken from the working directory.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    // Hides the override made above, which is still in scope; the ScopedEnv objects undo their
    // changes in reverse order.
    const ScopedEnv unset("TOLVARIN_SOFTSUSY", std::nullopt);
    const ScopedEnv relative_path("PATH", "real");
    const SoftsusyResolution r = SoftsusyRuntimeConfig::resolve_executable();
    // Restored before the check, since scratch_dir in later tests builds on the working directory.
    fs::current_path(cwd);
    EXPECT_EQ(describe(r), found(dir / "real/softpoint.x"));
}

// Registration is process-wide and never cleared: each case runs in a child.
TEST(SoftsusyRegistration, StoresTheResolvedExecutable) {
    const fs::path dir = scratch_dir();
    write_stand_in(dir / "bin-only/bin/softpoint.x");
    write_stand_in(dir / "both/softpoint.x");
    write_stand_in(dir / "both/bin/softpoint.x");
    write_stand_in(dir / "any/name.exe");
    fs::create_directory(dir / "none");
    fs::create_symlink(dir / "any/name.exe", dir / "link.x");

    struct Case {
        std::string path;
        std::string expected;
    };
    // A file is accepted under any name, whereas a directory must hold softpoint.x in a known
    // place. The link is stored as its target, and the last case shows that a failure repeats the
    // path unresolved.
    const Case cases[] = {
        {(dir / "bin-only").string(), found(dir / "bin-only/bin/softpoint.x")},
        {(dir / "both").string(), found(dir / "both/softpoint.x")},
        {(dir / "any/name.exe").string(), found(dir / "any/name.exe")},
        {(dir / "link.x").string(), found(dir / "any/name.exe")},
        {(dir / "none").string(), missing(no_executable_from((dir / "none").string()))},
        {"", missing(no_executable_from(""))},
        {(dir / "both" / ".." / "none").string(), missing(no_executable_from((dir / "both" / ".." / "none").string()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The second line depends on the first: after a success the same executable is found
        // again, and after a failure nothing is registered, so the emptied environment gives the
        // general not-found message. The rfind call with position 0 tests for a prefix.
        EXPECT_EQ(in_child([&] {
                      const std::string registered = describe(SoftsusyRuntimeConfig::set_external_path(c.path));
                      const ScopedEnv env("TOLVARIN_SOFTSUSY", std::nullopt);
                      const ScopedEnv path("PATH", "");
                      // On success the registration answers every later resolution.
                      return registered + "\n" + describe(SoftsusyRuntimeConfig::resolve_executable());
                  }),
                  c.expected + "\n" + (c.expected.rfind("found", 0) == 0 ? c.expected : missing(kSoftsusyNotFound)));
    }
}

TEST(SoftsusyRegistration, FailedRegistrationKeepsTheEarlierOne) {
    const fs::path dir = scratch_dir();
    write_stand_in(dir / "first/softpoint.x");
    fs::create_directory(dir / "none");
    // Only the returned text crosses back from the child, so both results travel in one string
    // separated by a newline.
    EXPECT_EQ(in_child([&] {
                  SoftsusyRuntimeConfig::set_external_path((dir / "first").string());
                  const std::string failed = describe(SoftsusyRuntimeConfig::set_external_path((dir / "none").string()));
                  return failed + "\n" + describe(SoftsusyRuntimeConfig::resolve_executable());
              }),
              missing(no_executable_from((dir / "none").string())) + "\n" + found(dir / "first/softpoint.x"));
}

TEST(SoftsusyRegistration, WinsOverEnvironmentEvenWhenItsFileHasGone) {
    const fs::path dir = scratch_dir();
    write_stand_in(dir / "registered/softpoint.x");
    write_stand_in(dir / "env/softpoint.x");
    write_stand_in(dir / "path/softpoint.x");
    const ScopedEnv env("TOLVARIN_SOFTSUSY", (dir / "env").string());
    const ScopedEnv path("PATH", (dir / "path").string());
    // The child inherits both overrides through fork, so the environment and PATH each offer a
    // working executable throughout. Once the registered file is deleted, resolution still reports
    // it missing instead of falling back. The message names registered/softpoint.x and not the
    // directory passed in, because the resolved executable is what was stored.
    EXPECT_EQ(in_child([&] {
                  SoftsusyRuntimeConfig::set_external_path((dir / "registered").string());
                  const std::string present = describe(SoftsusyRuntimeConfig::resolve_executable());
                  fs::remove(dir / "registered/softpoint.x");
                  return present + "\n" + describe(SoftsusyRuntimeConfig::resolve_executable());
              }),
              found(dir / "registered/softpoint.x") + "\n" +
                  missing(no_executable_from((dir / "registered/softpoint.x").string())));
}

}  // namespace

}  // namespace softsusy_runtime_config_test
