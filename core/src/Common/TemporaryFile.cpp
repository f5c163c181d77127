/*
 * Writes a file under a temporary name next to its destination and renames it over the destination
 * once complete. The constructor clears leftovers of ended processes, then creates the file
 * exclusively and keeps its descriptor and path. The caller writes through the descriptor, then
 * calls move_into_place, which closes before it renames. The destructor removes whatever was not
 * placed.
 */
#include "Common/TemporaryFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "Common/Logger.h"

namespace {

constexpr int kTemporaryFileAttempts = 64;

// With keep_extension, "out/card.slha" becomes "out/card.tmp-4711-0.slha" for process 4711. The
// counter is shared by the whole process and atomic, so two threads never get the same number.
std::string temporary_name_beside(const std::string& destination, bool keep_extension) {
    static std::atomic<unsigned long> counter{0};
    const std::string tag = ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    if (!keep_extension) return destination + tag;
    const std::filesystem::path path(destination);
    const std::filesystem::path extension = path.extension();
    std::filesystem::path name = path;
    name.replace_extension();
    return name.native() + tag + extension.native();
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The process id in a name made by temporary_name_beside ("out.flha.tmp-
// 4711-0", "card.tmp-4711-0.slha"), or 0 when the name is not one of them.
pid_t writer_of(std::string_view name) {
    // The last tag counts, so a destination that itself contains ".tmp-" is still split at the
    // right place. A tag at position 0 has no destination name before it and is refused.
    const std::size_t tag = name.rfind(".tmp-");
    if (tag == std::string_view::npos || tag == 0) return 0;
    std::string_view rest = name.substr(tag + 5);
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos) return 0;
    const std::string_view pid = rest.substr(0, dash);
    std::string_view counter = rest.substr(dash + 1);
    // An extension kept after the tag: ".slha".
    if (const std::size_t dot = counter.find('.'); dot != std::string_view::npos) {
        const std::string_view extension = counter.substr(dot + 1);
        if (extension.empty() || extension.find('.') != std::string_view::npos) return 0;
        counter = counter.substr(0, dot);
    }
    // At most nine digits, so that the number fits a 32-bit pid_t and std::stol cannot overflow.
    if (!all_digits(pid) || !all_digits(counter) || pid.size() > 9) return 0;
    return static_cast<pid_t>(std::stol(std::string(pid)));
}

}  // namespace

int TemporaryFile::remove_stale_beside(const std::string& destination) {
    std::filesystem::path directory = std::filesystem::path(destination).parent_path();
    if (directory.empty()) directory = ".";
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return 0;
    // Status and removal go through this descriptor, so both act on the directory being listed
    // even if its path is renamed meanwhile.
    const int dir_fd = ::dirfd(dir);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t pid = writer_of(entry->d_name);
        if (pid <= 0 || pid == ::getpid()) continue;
        // Only a file of ours that no process writes any more; a link is
        // never followed nor removed.
        struct stat status {};
        if (::fstatat(dir_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != ::geteuid()) {
            continue;
        }
        // Signal 0 sends nothing and only tests whether the process exists. EPERM means it lives
        // under another user, so ESRCH alone allows the removal.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        if (::unlinkat(dir_fd, entry->d_name, 0) == 0) {
            ++removed;
            TOLVARIN_LOG(INFO, "", "Removed", (directory / entry->d_name).string(),
                         "- a temporary file left by the ended process", pid);
        }
    }
    ::closedir(dir);
    return removed;
}

TemporaryFile::TemporaryFile(const std::string& destination, bool keep_extension) : destination_(destination) {
    remove_stale_beside(destination);
    for (int attempt = 0; attempt < kTemporaryFileAttempts; ++attempt) {
        const std::string candidate = temporary_name_beside(destination, keep_extension);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            path_ = candidate;
            return;
        }
        error_ = errno;
        // Only a taken name is worth another try, with the next counter value. Any other error, or
        // 64 taken names, leaves path_ empty, which created() reports as failure.
        if (error_ != EEXIST) return;
    }
}

TemporaryFile::~TemporaryFile() {
    close_descriptor();
    if (!placed_ && !path_.empty()) std::remove(path_.c_str());
}

int TemporaryFile::release_descriptor() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool TemporaryFile::close_descriptor() {
    if (fd_ < 0) return true;
    const int result = ::close(fd_);
    // Cleared before the result is looked at, so a failed close is not repeated on a number the
    // system may have given to another file.
    fd_ = -1;
    if (result != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool TemporaryFile::move_into_place() {
    if (path_.empty()) return false;
    // A failed close stops here, before the destination is touched. After release_descriptor this
    // call has nothing to close and succeeds, so the new owner must have finished writing by then.
    if (!close_descriptor()) return false;
    if (std::rename(path_.c_str(), destination_.c_str()) != 0) {
        error_ = errno;
        return false;
    }
    placed_ = true;
    return true;
}
