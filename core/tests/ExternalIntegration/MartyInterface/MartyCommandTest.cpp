// Running outside programs without a shell: status, output, arguments,
// working directory, and the compiler strategies' commands.

#include "Core/ScopedEnvironment.h"
#include "Core/domain/MartyRuntimeConfig.h"
#include "ExternalIntegration/MartyInterface/CommandExecution.h"
#include "ExternalIntegration/MartyInterface/FileNameManager.h"
#include "ExternalIntegration/MartyInterface/GppCompilerStrategy.h"
#include "ExternalIntegration/MartyInterface/MakeCompilerStrategy.h"
#include "ExternalIntegration/MartyInterface/MartyBuildJobs.h"
#include "ExternalIntegration/MartyInterface/MartyTestSupport.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace marty_command_test {

using namespace marty_test_support;

// Runs real child processes and compares their effects and error texts exactly. Most tests plant
// small shell scripts, let executeCommand or a compiler strategy start them, and read back the
// file in which the script recorded its arguments, directory or calls. The job tests then run
// steps on several threads and count how many are inside at once. PATH, the testing roots, the
// install path and the inherited descriptors are shared by the whole process, so a test sets them
// only for the stretch that needs them.
void write_script(const fs::path& path, const std::string& body) {
    write_text(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
}

// A failure text is "Command failed:", the command's display text and, only if the program wrote
// something, "Output:" with what it wrote. Every failing row compares the whole text, so a changed
// line feed breaks it.
TEST(MartyCommands, StatusAndOutputDecideTheMessage) {
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        std::string message;  // empty: success
    };
    // The order a, b, c can only be relied on when both streams share one pipe; with two, b could
    // land anywhere. In the "killed" row $$ is the shell's own process id, so it dies by a signal
    // without an exit status, which must still count as failure. The missing program has a blank
    // in its path, and the message must show it unsplit.
    const Row rows[] = {
        {"success", {"sh", "-c", "echo discarded"}, ""},
        {"silent exit 3", {"sh", "-c", "exit 3"}, "Command failed:\nsilent exit 3\n"},
        {"standard error", {"sh", "-c", "echo oops >&2; exit 1"}, "Command failed:\nstandard error\nOutput:\noops\n"},
        {"both streams, one pipe", {"sh", "-c", "echo a; echo b >&2; echo c; exit 2"},
         "Command failed:\nboth streams, one pipe\nOutput:\na\nb\nc\n"},
        {"killed", {"sh", "-c", "kill -KILL $$"}, "Command failed:\nkilled\n"},
        {"missing program", {"/nonexistent dir/program"},
         "Command failed:\nmissing program\nOutput:\nCannot start /nonexistent dir/program: No such file or directory\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's name is also the command's display text, which is why it comes back as the
        // second line of the message.
        const MartyCommand command{row.arguments, {}, row.name};
        if (row.message.empty()) {
            EXPECT_TRUE(executeCommand(command));
        } else {
            expect_error<std::runtime_error>([&] { executeCommand(command); }, row.message);
        }
    }
}

// Paths reach the program as they are: nothing in them is ever run.
TEST(MartyCommands, NumericRunPassesPathsAndScaleAsArguments) {
    // A shell that parsed this directory name would run "touch pwned" and split the path at the
    // blanks and the semicolon.
    const fs::path dir = fs::current_path() / "numeric run" / "it's $(touch pwned); x";
    const fs::path program = dir / "example.x";
    const fs::path record = dir / "arguments";
    // The script writes one argument per line, so an argument split at a blank would show up as
    // two lines. Its own directory has blanks and a quote too, hence the quoting around dirname.
    write_script(program, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/arguments\"\n");
    struct Row {
        double q;
        fs::path paramFile;
        fs::path outputFile;
        std::string arguments;
    };
    // The scale is printed with six decimals, so 80.379 becomes 80.379000 and 1e-7 becomes
    // 0.000000. An empty path drops its option as well as the value: the second row passes -Q and
    // its number alone.
    const Row rows[] = {
        {80.379, dir / "param list.csv", dir / "wilson.csv",
         "-Q\n80.379000\n--param-file\n" + (dir / "param list.csv").native() + "\n--output-file\n" +
             (dir / "wilson.csv").native() + "\n"},
        {1e-7, {}, {}, "-Q\n0.000000\n"},
        {-2.5, {}, dir / "wilson.csv", "-Q\n-2.500000\n--output-file\n" + (dir / "wilson.csv").native() + "\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.q);
        MakeCompilerStrategy strategy("THDM", "C9");
        strategy.qMatch = row.q;
        strategy.paramFile = row.paramFile;
        strategy.outputFile = row.outputFile;
        strategy.compile_run(dir.native(), program.native());
        // The script truncates the record on each run, so the text read here comes from this row
        // only.
        EXPECT_EQ(read_text(record), row.arguments);
    }
    // The stray file would appear in whichever directory the substitution ran, so both candidates
    // are checked.
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned"));

    // The failing script prints nothing, so the message has no "Output:" part. The command line in
    // it shows shell-quoted paths, although the program itself received them unquoted.
    write_script(program, "exit 4\n");
    // The scale is left alone here, so the expected 80.379000 also pins the default of qMatch.
    MakeCompilerStrategy strategy("THDM", "C9");
    strategy.outputFile = dir / "wilson.csv";
    expect_error<std::runtime_error>(
        [&] { strategy.compile_run(dir.native(), program.native()); },
        "Command failed:\n" + MartyRuntimeConfig::shell_quote(program) + " -Q 80.379000 --output-file " +
            MartyRuntimeConfig::shell_quote(dir / "wilson.csv") + "\n");
}

// The symbolic program runs in the MARTY cache directory; a built program
// (non-empty file) is not built again.
TEST(MartyCommands, SymbolicRunStartsInTheCacheDirectory) {
    // The test does not create this directory; it must exist by the time the script starts in it.
    const fs::path cache = fs::current_path() / "symbolic run" / "Marty Temp";
    FileNameManager::setTestingRoots(cache.native(), "/t", "/a");
    const fs::path program = fs::current_path() / "symbolic run" / "generated_SM_C9";
    // The answer is stored beside the program and not in the current directory, so it is found
    // even if the run started in the wrong place.
    write_script(program, "pwd > \"$(dirname \"$0\")/ran-in\"\n");
    // The source does not exist, so an attempt to build it could not succeed. The script is a
    // non-empty file and is therefore taken as already built.
    GppCompilerStrategy("SM", "C9").compile_run("/no/source.cpp", program.native());
    FileNameManager::clearTestingRoots();
    EXPECT_EQ(read_text(program.parent_path() / "ran-in"), cache.native() + "\n");
}

// The libgfortran locator through g++ and gfortran stand-ins first on PATH.
TEST(MartyCommands, LibgfortranLocatorFallsBackFromGppToGfortran) {
    const fs::path tools = fs::current_path() / "locator tools";
    const fs::path library = tools / "lib dir" / "libgfortran.so";
    write_text(library, "");
    struct Row {
        const char* name;
        std::string gpp;       // what the g++ stand-in prints, or "fail"
        std::string gfortran;  // the same for gfortran; "absent": no such tool
        std::string found;
    };
    // A bare "libgfortran.so" is what the compilers print when they cannot find the library, so it
    // counts as no answer. In the first row gfortran would answer with ".other", which proves that
    // g++ is preferred. Blanks and line feeds around a path are trimmed, and a path to a missing
    // file is passed over. An empty result means that neither tool knew.
    const Row rows[] = {
        {"g++ answers", library.native() + "\n", library.native() + ".other", library.native()},
        {"bare name, then gfortran", "libgfortran.so\n", "  " + library.native() + "\n", library.native()},
        {"bare name without line feed", "libgfortran.so", library.native(), library.native()},
        {"missing file, then gfortran", "/nowhere/libgfortran.so\n", library.native() + "\n", library.native()},
        {"g++ fails", "fail", library.native(), library.native()},
        {"neither", "libgfortran.so\n", "absent", ""},
        {"gfortran prints the bare name", "fail", "libgfortran.so", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(tools / "bin");
        const auto plant = [&](const char* tool, const std::string& answer) {
            if (answer == "absent") return;
            // printf '%s' adds no line feed, so the row alone decides whether the answer ends with
            // one.
            write_script(tools / "bin" / tool, answer == "fail" ? std::string("echo broken >&2; exit 1\n")
                                                                : "printf '%s' '" + answer + "'\n");
        };
        plant("g++", row.gpp);
        plant("gfortran", row.gfortran);
        ScopedEnvironment environment;
        environment.set("PATH", (tools / "bin").c_str());
        EXPECT_EQ(GppCompilerStrategy::locateLibgfortran(), row.found);
    }
}

// Without libgfortran nothing is compiled: the only g++ call is the locating
// one.
TEST(MartyCommands, CompileWithoutLibgfortranStopsBeforeTheCompiler) {
    const fs::path tools = fs::current_path() / "no gfortran";
    // Calls are appended, so a second g++ call would add a line and fail the comparison at the end
    // of the test.
    write_script(tools / "g++", "echo \"$@\" >> \"" + (tools / "calls").native() + "\"; printf 'libgfortran.so\\n'\n");
    MartyRuntimeConfig::external_install_path() = fs::path(tolvarin_marty_standin_prefix());
    {
        ScopedEnvironment environment;
        environment.set("PATH", tools.c_str());
        expect_error<std::runtime_error>(
            [] { GppCompilerStrategy("SM", "C9").compile("/s.cpp", "/s"); },
            "MARTY generated-code compilation requires libgfortran, but the linker cannot find libgfortran.so.\n"
            "Install the Fortran development package, for example on Ubuntu/Debian:\n"
            "  sudo apt update && sudo apt install gfortran\n"
            "Then verify with:\n"
            "  g++ -print-file-name=libgfortran.so\n"
            "The command must print an absolute path, not just 'libgfortran.so'.");
    }
    MartyRuntimeConfig::external_install_path().reset();
    EXPECT_EQ(read_text(tools / "calls"), "-print-file-name=libgfortran.so\n");
}

// True from check_if_compile means that the program is already there, not that it has to be
// compiled. Existence is not enough: a file of zero bytes gives false like an absent one, and a
// single byte gives true.
TEST(MartyCommands, EmptyProgramFileCountsAsNotBuilt) {
    const fs::path program = fs::current_path() / "empty program";
    write_text(program, "");
    MakeCompilerStrategy strategy("M", "C9");
    EXPECT_FALSE(strategy.check_if_compile(program.native()));
    EXPECT_FALSE(strategy.check_if_compile((fs::current_path() / "absent").native()));
    write_text(program, "x");
    EXPECT_TRUE(strategy.check_if_compile(program.native()));
}

// ---- the build's parallel steps ------------------------------------------

// The cores counted as nproc counts them: those the process may run on.
TEST(MartyBuildJobs, TheJobCountIsTolvarinJobsOrTheUsableCores) {
    ScopedEnvironment environment;
    environment.set("OMP_NUM_THREADS", nullptr);  // nproc would count these instead
    environment.set("OMP_THREAD_LIMIT", nullptr);
    const std::string nproc = captureCommandOutput(MartyCommand{{"nproc"}, {}, "nproc"});
    ASSERT_FALSE(nproc.empty());
    environment.set("TOLVARIN_JOBS", nullptr);
    // nproc ends its output with a line feed; std::stoul stops there and reads only the digits.
    EXPECT_EQ(marty_build_jobs::configuredJobs(), std::stoul(nproc));
    // An empty value counts as unset and does not raise the error below.
    environment.set("TOLVARIN_JOBS", "");
    EXPECT_EQ(marty_build_jobs::configuredJobs(), std::stoul(nproc));
    environment.set("TOLVARIN_JOBS", "3");
    EXPECT_EQ(marty_build_jobs::configuredJobs(), 3u);
    // Plain std::stoul would let several of these through: it reads "2 " as 2 and "1.5" as 1, and
    // wraps "-2" round to a huge count. The last value does not fit in 64 bits. All must give the
    // same error, with the value quoted unchanged.
    for (const char* bad : {"0", "two", "-2", "2 ", "1.5", "99999999999999999999999"}) {
        SCOPED_TRACE(bad);
        environment.set("TOLVARIN_JOBS", bad);
        expect_error<std::invalid_argument>(
            [] { marty_build_jobs::configuredJobs(); },
            std::string("TOLVARIN_JOBS must be a whole number of parallel jobs from 1 up, got '") + bad + "'");
    }
}

// Steps run `jobs` at a time and never more: each step waits until as many
// steps as there are jobs are inside (or a generous time has passed), so a
// run that puts fewer of them side by side is seen waiting.
TEST(MartyBuildJobs, StepsRunAsManyAtATimeAsThereAreJobsAndEachFailureKeepsItsIndex) {
    for (std::size_t jobs : {1u, 3u}) {
        SCOPED_TRACE(jobs);
        std::mutex mutex;
        std::condition_variable changed;
        // The mutex guards these counters and ran: inside is the number of steps between entry and
        // exit, most its highest value, full the number of entries that brought it up to jobs.
        std::size_t inside = 0, most = 0, full = 0;
        std::vector<int> ran(7, 0);
        const auto failures = marty_build_jobs::runSteps(7, jobs, [&](std::size_t i) {
            std::unique_lock<std::mutex> lock(mutex);
            ++ran[i];
            most = std::max(most, ++inside);
            if (inside == jobs) ++full;
            changed.notify_all();
            // The last steps find fewer partners: they do not wait long.
            changed.wait_for(lock, std::chrono::milliseconds(i < 6 - jobs ? 2000 : 50),
                             [&] { return inside >= jobs; });
            // The step sleeps without the lock but still counts as inside, so a runner that
            // started too many steps would push most above jobs.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            lock.lock();
            --inside;
            // Steps 1, 4 of 0 to 6 throw, after they have left the count, so a failure cannot
            // distort most. The later steps must still run.
            if (i % 3 == 1) throw std::runtime_error("step " + std::to_string(i));
        });
        EXPECT_EQ(ran, std::vector<int>(7, 1)) << "every step runs once";
        EXPECT_EQ(most, jobs);
        EXPECT_GE(full, 1u);
        ASSERT_EQ(failures.size(), 7u);
        // There is one slot per step, at the step's own index, and it is null where the step
        // succeeded.
        for (std::size_t i = 0; i < failures.size(); ++i) {
            if (i % 3 != 1) {
                EXPECT_FALSE(failures[i]) << i;
                continue;
            }
            ASSERT_TRUE(failures[i]) << i;
            expect_error<std::runtime_error>([&] { std::rethrow_exception(failures[i]); },
                                             "step " + std::to_string(i));
        }
    }
    // With no steps the callback is not called and the result is empty, even though four jobs are
    // allowed.
    EXPECT_TRUE(marty_build_jobs::runSteps(0, 4, [](std::size_t) { FAIL() << "no step to run"; }).empty());
}

// The programs a step starts on a worker thread inherit what the caller's
// programs inherit (the build's lock), and nothing of it stays with the
// workers.
TEST(MartyBuildJobs, ProgramsOfEveryStepInheritTheCallersDescriptors) {
    // O_CLOEXEC closes the descriptor when a program is started, so a child sees it only if it is
    // handed over on purpose.
    const int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    // In the child, /dev/fd lists the child's own descriptors, so "test -e" succeeds exactly when
    // this number is open there.
    const std::string open_in_child = "/dev/fd/" + std::to_string(descriptor);
    const MartyCommand probe{{"test", "-e", open_in_child}, {}, "test -e " + open_in_child};
    EXPECT_THROW(executeCommand(probe), std::runtime_error) << "closed on exec unless handed over";
    {
        // The hand-over lasts as long as this object. It is made on the calling thread while the
        // probes start from the steps, so runSteps has to carry it across.
        const InheritedByCommands inherited(descriptor);
        const auto failures = marty_build_jobs::runSteps(4, 4, [&](std::size_t) { executeCommand(probe); });
        for (const auto& failure : failures) EXPECT_FALSE(failure);
    }
    EXPECT_TRUE(descriptorsInheritedByCommands().empty());
    ::close(descriptor);
}

}  // namespace marty_command_test
