#include "ExternalIntegration/SoftSusy/SoftsusyCalculator.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "BuildInfo.h"
#include "Common/Logger.h"
#include "Common/TemporaryFile.h"
#include "Core/domain/SoftsusyRuntimeConfig.h"

namespace fs = std::filesystem;

namespace {

// Single-quotes a word for a POSIX shell. Used only to show the command.
std::string shell_quote(const std::string& s) {
    std::string quoted = "'";
    for (const char c : s) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

void write_all(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Runs `executable leshouches < input > output` as a child process and
// returns its wait status, -1 when no child could be made. The statuses a
// shell would give are kept: 2 when a redirection fails, 126 when the file
// cannot be executed, 127 when it has gone; a file without an interpreter
// line is run by /bin/sh, as a shell does. Everything the child needs is
// prepared before the fork, so the child only calls async-signal-safe
// functions. The standard output goes to `spectrum`, a new file beside the
// output (descriptor -1 when it could not be made).
int run_redirected(const std::string& executable, const std::string& input, const std::string& output,
                   int spectrum) {
    const std::string argument = "leshouches";
    const std::string shell = "/bin/sh";
    char* const argv[] = {const_cast<char*>(executable.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    char* const script_argv[] = {const_cast<char*>(shell.c_str()), const_cast<char*>(executable.c_str()),
                                 const_cast<char*>(argument.c_str()), nullptr};
    const std::string no_input = "softpoint.x: cannot open " + input + "\n";
    const std::string no_output = "softpoint.x: cannot create " + output + "\n";
    const std::string no_exec = "softpoint.x: cannot execute " + executable + "\n";

    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int in = ::open(input.c_str(), O_RDONLY);
        if (in < 0) {
            write_all(STDERR_FILENO, no_input);
            ::_exit(2);
        }
        ::dup2(in, STDIN_FILENO);
        if (in != STDIN_FILENO) ::close(in);
        if (spectrum < 0 || ::dup2(spectrum, STDOUT_FILENO) < 0) {
            write_all(STDERR_FILENO, no_output);
            ::_exit(2);
        }
        ::execv(executable.c_str(), argv);
        if (errno == ENOEXEC) ::execv(shell.c_str(), script_argv);
        const int code = errno == ENOENT ? 127 : 126;
        write_all(STDERR_FILENO, no_exec);
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace

void SoftsusyCalculator::calculateSpectrum(const std::string& input, const std::string& output) {
    const SoftsusyResolution resolution = SoftsusyRuntimeConfig::resolve_executable();
    if (!resolution.found) throw std::runtime_error(resolution.message);

    fs::path input_path = input;
    if (!input_path.has_root_directory()) input_path = fs::path(TOLVARIN_ASSETS_ROOT) / input_path;

    const fs::path output_path = output;
    if (output_path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(output_path.parent_path(), ec);
        if (ec) {
            throw std::runtime_error("Cannot create SOFTSUSY output directory '" +
                                     output_path.parent_path().string() + "': " + ec.message());
        }
    }

    const std::string executable = resolution.executable.string();
    const std::string command = shell_quote(executable) + " leshouches < " + shell_quote(input_path.string()) +
                                " > " + shell_quote(output_path.string());
    Logger::getInstance()->log(Logger::DEBUG, __FILE__, __LINE__, "calculateSpectrum", "",
                               "SOFTSUSY COMMAND : " + command);

    // SOFTSUSY writes into a new file beside the output, which then replaces
    // the output whole: nobody reads the output while it is being written,
    // and a link at the output is replaced, never written through. What a
    // failed run wrote still lands at the output, for inspection.
    TemporaryFile spectrum(output_path.string());
    const int status = run_redirected(executable, input_path.string(), output_path.string(), spectrum.descriptor());
    std::error_code size_error;
    const bool wrote = spectrum.created() && fs::file_size(spectrum.path(), size_error) > 0 && !size_error;
    const bool placed = (status != 0 && !wrote) || spectrum.move_into_place();
    if (status != 0) {
        throw std::runtime_error("SOFTSUSY execution failed with code " + std::to_string(status) +
                                 ". Command was: " + command);
    }
    if (!placed) {
        throw std::runtime_error("Cannot move the SOFTSUSY spectrum to '" + output_path.string() +
                                 "': " + std::generic_category().message(spectrum.error()));
    }
    Logger::getInstance()->log(Logger::INFO, __FILE__, __LINE__, "calculateSpectrum", "",
                               "SOFTSUSY execution successful.");
}
