#include "ExternalIntegration/MartyInterface/CommandExecution.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace command_execution_detail {

struct Outcome {
    bool succeeded = false;
    std::string output;
};

bool is_executable_file(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// What execvp would run, found here rather than in the child, where only
// async-signal-safe calls are allowed.
std::string resolve_program(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    const std::string search = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= search.size()) {
        std::size_t end = search.find(':', start);
        if (end == std::string::npos) end = search.size();
        const std::string dir = end == start ? "." : search.substr(start, end - start);
        const std::string candidate = dir + "/" + name;
        if (is_executable_file(candidate)) return candidate;
        start = end + 1;
    }
    return name;  // exec fails with ENOENT and the child says so
}

void write_all(int fd, const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0 && errno != EINTR) return;
        if (n > 0) {
            text += n;
            left -= static_cast<std::size_t>(n);
        }
    }
}

// The text of an error number without touching the locale, as the child may
// only make async-signal-safe calls.
const char* error_text(int error) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    const char* text = ::strerrordesc_np(error);
    return text != nullptr ? text : "unknown error";
#else
    return std::strerror(error);
#endif
}

// Child side: only async-signal-safe calls until exec.
[[noreturn]] void start_child(const char* program, char* const* argv, const char* directory, int outFd,
                              bool keepStderr) {
    const int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) ::dup2(devnull, STDIN_FILENO);
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(keepStderr ? outFd : (devnull >= 0 ? devnull : outFd), STDERR_FILENO);
    if (directory != nullptr && ::chdir(directory) != 0) {
        const int error = errno;
        write_all(STDOUT_FILENO, "Cannot enter the working directory: ");
        write_all(STDOUT_FILENO, error_text(error));
        write_all(STDOUT_FILENO, "\n");
        ::_exit(127);
    }
    ::execv(program, argv);
    const int error = errno;
    write_all(STDOUT_FILENO, "Cannot start ");
    write_all(STDOUT_FILENO, argv[0]);
    write_all(STDOUT_FILENO, ": ");
    write_all(STDOUT_FILENO, error_text(error));
    write_all(STDOUT_FILENO, "\n");
    ::_exit(127);
}

Outcome run(const MartyCommand& command, bool keepStderr) {
    if (command.arguments.empty()) {
        throw std::invalid_argument("MARTY command without a program: " + command.display);
    }
    const std::string program = resolve_program(command.arguments.front());
    std::vector<std::string> arguments = command.arguments;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string directory = command.workingDirectory.native();

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("Error while opening command pipe for: " + command.display);
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error("Error while opening command pipe for: " + command.display);
    }
    if (pid == 0) {
        ::close(fds[0]);
        start_child(program.c_str(), argv.data(), directory.empty() ? nullptr : directory.c_str(), fds[1],
                    keepStderr);
    }
    ::close(fds[1]);
    Outcome outcome;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            outcome.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    outcome.succeeded = waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

bool is_c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace command_execution_detail

bool executeCommand(const MartyCommand& command) {
    const command_execution_detail::Outcome outcome = command_execution_detail::run(command, true);
    if (!outcome.succeeded) {
        std::string message = "Command failed:\n" + command.display + "\n";
        if (!outcome.output.empty()) message += "Output:\n" + outcome.output;
        throw std::runtime_error(message);
    }
    return true;
}

std::string captureCommandOutput(const MartyCommand& command) {
    command_execution_detail::Outcome outcome;
    try {
        outcome = command_execution_detail::run(command, false);
    } catch (const std::exception&) {
        return "";
    }
    if (!outcome.succeeded) return "";
    std::string& text = outcome.output;
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && command_execution_detail::is_c_space(text[begin])) ++begin;
    while (end > begin && command_execution_detail::is_c_space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}
