/*
 * Runs SoftsusyCalculator::calculateSpectrum against a shell script in place of softpoint.x and
 * checks the files it leaves and the errors it throws. Tests build their card, script and output
 * path in a scratch directory, and StandIn points TOLVARIN_SOFTSUSY at the script while it lives,
 * so it must outlive the call under test. The script saves its standard input beside itself and
 * prints a fixed spectrum, which lets a test compare both ends of the run. Failure tests give
 * expect_error the full message, in most cases with the command line rebuilt by command_of.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "BuildInfo.h"
#include "DataBase/domain/DBManager.h"
#include "DataBase/domain/DBNode.h"
#include "ExternalIntegration/SoftSusy/SoftsusyCalculator.h"
#include "ExternalIntegration/MassTestSupport.h"
#include "support/ExpectError.h"

namespace softsusy_calculator_test {

namespace {

using namespace spectrum_test;

// The command as a POSIX shell would read it: every path in single quotes,
// an inner quote written '\''.
std::string quoted(const std::string& s) {
    // For it's the result is 'it'\''s': the second quote closes the string, \' adds a literal
    // quote and the next one reopens it.
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string command_of(const fs::path& exe, const fs::path& in, const fs::path& out) {
    return quoted(exe.string()) + " leshouches < " + quoted(in.string()) + " > " + quoted(out.string());
}

// softpoint.x found through TOLVARIN_SOFTSUSY; PATH holds only the system
// tools the stand-in script uses.
struct StandIn {
    // Must stay declared before env: members are initialised in declaration order, and env's
    // initialiser reads exe.
    fs::path exe;
    ScopedEnv env;
    ScopedEnv path{"PATH", "/usr/bin:/bin"};
    StandIn(const fs::path& exe_path, int code) : exe(write_stand_in(exe_path, code)), env("TOLVARIN_SOFTSUSY", exe.string()) {}
};

TEST(SoftsusyRunner, FeedsTheCardOnStdinAndWritesTheSpectrum) {
    const fs::path dir = scratch_dir();
    // The blank in the directory name makes the run depend on the executable's path staying one
    // word.
    const StandIn stand_in(dir / "sus y/softpoint.x", 0);
    const fs::path card = dir / "cards/in.lha";
    write_text(card, "Block MODSEL\n    1    1\nBlock MINPAR\n    1    1.25e+02\n");
    // Neither cache nor Spectrum exists yet, so the calculator has to create both levels itself.
    const fs::path out = dir / "cache/Spectrum/in.lha";

    SoftsusyCalculator().calculateSpectrum(card.string(), out.string());

    EXPECT_EQ(slurp(out), kStandInSpectrum);
    // The script writes to "$0.stdin", so the copy lies next to the executable under its full name
    // plus .stdin.
    EXPECT_EQ(slurp(stand_in.exe.string() + ".stdin"), slurp(card));
    // The database's LHA reader takes the spectrum as it is.
    const auto tree = DBManager().read_from_file(out);
    const auto mass = tree->getGroup({BlockName("MASS")});
    EXPECT_DOUBLE_EQ(std::get<double>(std::get<std::shared_ptr<DBNode>>(mass.at(BlockName("25")))->get("central_value")),
                     115.0);
}

// The spectrum replaces the output whole: a link someone put at the output
// is replaced, and the file it points at keeps its contents.
TEST(SoftsusyRunner, LinkAtTheOutputIsReplacedNotWrittenThrough) {
    const fs::path dir = scratch_dir();
    const StandIn stand_in(dir / "softpoint.x", 0);
    const fs::path card = dir / "in.lha";
    write_text(card, "Block MODSEL\n    1    1\n");
    const fs::path victim = dir / "victim.txt";
    write_text(victim, "someone else's data\n");
    const fs::path out = dir / "Spectrum/in.lha";
    fs::create_directories(out.parent_path());
    // A plain shell redirection to this path would follow the link and truncate victim.txt; the
    // checks below rule that out.
    fs::create_symlink(victim, out);

    SoftsusyCalculator().calculateSpectrum(card.string(), out.string());

    EXPECT_EQ(slurp(victim), "someone else's data\n");
    EXPECT_FALSE(fs::is_symlink(out));
    EXPECT_EQ(slurp(out), kStandInSpectrum);
    for (const auto& entry : fs::directory_iterator(out.parent_path())) {
        EXPECT_EQ(entry.path().filename(), "in.lha") << "no temporary file is left";
    }
}

// The failure carries the raw wait status: the exit code times 256.
TEST(SoftsusyRunner, FailingRunReportsWaitStatusAndCommand) {
    const fs::path dir = scratch_dir();
    const fs::path card = dir / "in.lha";
    write_text(card, "Block MODSEL\n    1    1\n");
    // The exit code sits in the second byte of the wait status, so 3 gives 768 and 127 gives
    // 32512. A shell also uses 127 for a command it cannot find, but here the script runs and
    // returns it itself.
    for (const auto& [code, status] : {std::pair{1, 256}, {2, 512}, {3, 768}, {127, 32512}}) {
        SCOPED_TRACE(code);
        const StandIn stand_in(dir / ("exit" + std::to_string(code)) / "softpoint.x", code);
        const fs::path out = dir / "out.lha";
        expect_error<std::runtime_error>(
            [&] { SoftsusyCalculator().calculateSpectrum(card.string(), out.string()); },
            "SOFTSUSY execution failed with code " + std::to_string(status) +
                ". Command was: " + command_of(stand_in.exe, card, out));
        // What the program wrote before failing stays for inspection.
        EXPECT_EQ(slurp(out), kStandInSpectrum);
    }
}

// Permissions are taken away after StandIn has set them, so the file exists but cannot run. The
// expected error is a failed execution, not a missing executable: 126 is the shell's code for
// this, and 126 * 256 = 32256.
TEST(SoftsusyRunner, FileThatCannotBeExecutedFailsWith126) {
    const fs::path dir = scratch_dir();
    const StandIn stand_in(dir / "softpoint.x", 0);
    fs::permissions(stand_in.exe, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path card = dir / "in.lha";
    write_text(card, "Block MODSEL\n");
    expect_error<std::runtime_error>(
        [&] { SoftsusyCalculator().calculateSpectrum(card.string(), (dir / "out.lha").string()); },
        "SOFTSUSY execution failed with code 32256. Command was: " + command_of(stand_in.exe, card, dir / "out.lha"));
}

// With the variable unset and PATH naming a directory that does not exist, resolution has nothing
// to find. The absence of new, the output's parent, shows that the executable is looked up before
// the output directory is made. The expected text is that of a build without the bundled SOFTSUSY.
TEST(SoftsusyRunner, MissingExecutableFailsBeforeAnythingIsCreated) {
    const fs::path dir = scratch_dir();
    const ScopedEnv env("TOLVARIN_SOFTSUSY", std::nullopt);
    const ScopedEnv path("PATH", (dir / "nowhere").string());
    write_text(dir / "in.lha", "Block MODSEL\n");
    expect_error<std::runtime_error>(
        [&] { SoftsusyCalculator().calculateSpectrum((dir / "in.lha").string(), (dir / "new/out.lha").string()); },
        kSoftsusyNotFound);
    EXPECT_FALSE(fs::exists(dir / "new"));
}

// Paths reach the program as they are: quotes, blanks and shell syntax in
// them neither break the run nor run anything else.
TEST(SoftsusyRunner, PathsWithQuotesBlanksAndShellSyntaxAreTakenLiterally) {
    const fs::path dir = scratch_dir();
    const StandIn stand_in(dir / "it's a dir" / "softpoint.x", 0);
    const fs::path card = dir / "in put's.lha";
    write_text(card, "Block MODSEL\n    1    1\n");
    // Unquoted, this name would run three touch commands; double quotes would still let $(...) and
    // the backticks through. The quote in the directory name would also end a single-quoted string
    // that did not escape it.
    const fs::path out = dir / "out dir'" / "$(touch pwned); touch pwned2 `touch pwned3`.lha";

    SoftsusyCalculator().calculateSpectrum(card.string(), out.string());

    EXPECT_EQ(slurp(out), kStandInSpectrum);
    EXPECT_EQ(slurp(stand_in.exe.string() + ".stdin"), slurp(card));
    // A touch run by the shell would write to its working directory, so that place is checked as
    // well as the scratch directory.
    for (const char* name : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_FALSE(fs::exists(fs::current_path() / name)) << name;
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    }

    const StandIn failing(dir / "it's failing" / "softpoint.x", 2);
    expect_error<std::runtime_error>([&] { SoftsusyCalculator().calculateSpectrum(card.string(), out.string()); },
                                     "SOFTSUSY execution failed with code 512. Command was: '" + dir.string() +
                                         "/it'\\''s failing/softpoint.x' leshouches < '" + dir.string() +
                                         "/in put'\\''s.lha' > '" + dir.string() +
                                         "/out dir'\\''/$(touch pwned); touch pwned2 `touch pwned3`.lha'");
}

TEST(SoftsusyRunner, RelativeInputIsTakenUnderTheAssetsRoot) {
    const fs::path dir = scratch_dir();
    const StandIn stand_in(dir / "softpoint.x", 0);
    const fs::path out = dir / "out.lha";
    // No such card under the assets root: the redirection fails as a shell's would (status 2).
    const fs::path expected_input = fs::path(TOLVARIN_ASSETS_ROOT) / "no-such-cards/in.lha";
    expect_error<std::runtime_error>(
        [&] { SoftsusyCalculator().calculateSpectrum("no-such-cards/in.lha", out.string()); },
        "SOFTSUSY execution failed with code 512. Command was: " + command_of(stand_in.exe, expected_input, out));
    // Redirections are handled from left to right, so the failed input stops the command before
    // the output is opened.
    EXPECT_FALSE(fs::exists(out));
}

TEST(SoftsusyRunner, OutputDirectoryThatCannotBeMadeFails) {
    const fs::path dir = scratch_dir();
    const StandIn stand_in(dir / "softpoint.x", 0);
    write_text(dir / "in.lha", "Block MODSEL\n");
    write_text(dir / "plain-file", "not a directory\n");
    std::error_code expected;
    // Makes the same attempt first to obtain the system's own error text, which the expected
    // message ends with. The assertion below stops the test if the attempt unexpectedly succeeds.
    fs::create_directories(dir / "plain-file/sub", expected);
    ASSERT_TRUE(expected);
    expect_error<std::runtime_error>(
        [&] {
            SoftsusyCalculator().calculateSpectrum((dir / "in.lha").string(), (dir / "plain-file/sub/out.lha").string());
        },
        "Cannot create SOFTSUSY output directory '" + (dir / "plain-file/sub").string() + "': " + expected.message());
    // No saved input means the program was never started.
    EXPECT_FALSE(fs::exists(stand_in.exe.string() + ".stdin"));
}

}  // namespace

}  // namespace softsusy_calculator_test
