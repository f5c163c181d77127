/*
 * Starts a program with posix_spawn, collects its output through a pipe, waits for it and reduces
 * the result to a success flag and a text. Both public functions share run() and differ in what
 * they do with a failure: executeCommand throws with the output, captureCommandOutput returns an
 * empty text. InheritedByCommands edits a per-thread list of descriptors that run() reads at each
 * spawn, so a descriptor must be registered before the command starts, on the same thread.
 */
#include "ExternalIntegration/MartyInterface/CommandExecution.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <vector>
#include <cstring>
#include <stdexcept>

namespace command_execution_detail {

// The descriptors the commands of this thread inherit, in the order they
// were handed over.
std::vector<int>& inherited_descriptors() {
    // One list per thread, so no lock is needed and a thread's commands do not receive descriptors
    // registered by another.
    thread_local std::vector<int> descriptors;
    return descriptors;
}

// When the program could not be started, output holds the reason instead of the program's own
// text.
struct Outcome {
    bool succeeded = false;
    std::string output;
};

bool is_executable_file(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// What execvp would run: the spawn is given a path.
std::string resolve_program(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    const std::string search = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The bound includes size() so that an empty last entry is still visited: for "/bin:" the
    // second pass starts at 5, finds no colon and yields ".".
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

// The text of an error number without touching the locale.
const char* error_text(int error) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    // The result is null for a number that has no description.
    const char* text = ::strerrordesc_np(error);
    return text != nullptr ? text : "unknown error";
#else
    return std::strerror(error);
#endif
}

// The spawn's file actions: standard input from /dev/null, standard output
// (and standard error when kept) into the pipe, the working directory.
class FileActions {
public:
    // The child performs these actions in the order they are added. The copies made by dup2 do not
    // carry the close-on-exec flag, so they survive into the program while the original pipe ends
    // close.
    FileActions(int outFd, bool keepStderr, const char* directory) {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
        if (keepStderr) {
            ::posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO);
        } else {
            ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        }
        if (directory != nullptr) ::posix_spawn_file_actions_addchdir_np(&actions, directory);
        // A descriptor duplicated onto itself loses its close-on-exec flag in
        // the child only.
        for (int descriptor : inherited_descriptors()) {
            ::posix_spawn_file_actions_adddup2(&actions, descriptor, descriptor);
        }
    }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions); }
    // A copy would destroy the same spawn actions twice.
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    const posix_spawn_file_actions_t* get() const { return &actions; }

private:
    posix_spawn_file_actions_t actions;
};

// Throws only when there is no program name or no pipe; a failed start or a non-zero exit comes
// back as an Outcome with succeeded false.
Outcome run(const MartyCommand& command, bool keepStderr) {
    if (command.arguments.empty()) {
        throw std::invalid_argument("MARTY command without a program: " + command.display);
    }
    const std::string program = resolve_program(command.arguments.front());
    // argv needs writable character pointers, so it points into this copy, which must stay
    // unchanged until the spawn has returned.
    std::vector<std::string> arguments = command.arguments;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string directory = command.workingDirectory.native();

    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of started programs. A stray copy of the
    // write end would keep the read loop below from seeing the end of the output.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("Error while opening command pipe for: " + command.display);
    }
    // A spawn shares the parent's memory until the program starts instead of
    // copying the page tables of a large process, as a fork would on every
    // evaluation.
    pid_t pid = -1;
    // The lambda limits the life of the file actions to the spawn itself. The error is the
    // returned number, not errno.
    const int spawnError = [&] {
        const FileActions actions(fds[1], keepStderr, directory.empty() ? nullptr : directory.c_str());
        return ::posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
    }();
    ::close(fds[1]);
    Outcome outcome;
    if (spawnError != 0) {
        ::close(fds[0]);
        // The spawn reports a failed chdir and a failed exec alike.
        if (!directory.empty() && ::access(directory.c_str(), X_OK) != 0) {
            // Here errno comes from the access call just above, which names the directory's
            // problem more exactly than the spawn's error.
            outcome.output = std::string("Cannot enter the working directory: ") + error_text(errno) + "\n";
        } else {
            outcome.output = "Cannot start " + command.arguments.front() + ": " + error_text(spawnError) + "\n";
        }
        return outcome;
    }
    char buffer[4096];
    // The output is drained before the wait: a program that fills the pipe blocks until someone
    // reads, so waiting first could hang both sides. The loop ends when every copy of the write
    // end is closed, including those held by the program's own children.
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
    // The wait is repeated when a signal interrupts it; otherwise the status would be unset and
    // the child left unreaped.
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // A program killed by a signal counts as failed, as does one that exits with a status such as
    // 2.
    outcome.succeeded = waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

bool is_c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace command_execution_detail

InheritedByCommands::InheritedByCommands(int descriptor) : descriptor(descriptor) {
    command_execution_detail::inherited_descriptors().push_back(descriptor);
}

InheritedByCommands::~InheritedByCommands() {
    std::vector<int>& descriptors = command_execution_detail::inherited_descriptors();
    // The search runs from the back so that nested objects with the same descriptor each remove
    // their own entry: from {5, 7, 5} the last 5 goes and {5, 7} remains. A reverse iterator's
    // base() lies one element further on, hence the next().
    const auto it = std::find(descriptors.rbegin(), descriptors.rend(), descriptor);
    if (it != descriptors.rend()) descriptors.erase(std::next(it).base());
}

std::vector<int> descriptorsInheritedByCommands() { return command_execution_detail::inherited_descriptors(); }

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
        // Failures that run() throws, such as a pipe that cannot be opened, also become an empty
        // text.
        return "";
    }
    if (!outcome.succeeded) return "";
    std::string& text = outcome.output;
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && command_execution_detail::is_c_space(text[begin])) ++begin;
    while (end > begin && command_execution_detail::is_c_space(text[end - 1])) --end;
    // Output of white space alone leaves begin equal to end and gives an empty text.
    return text.substr(begin, end - begin);
}
