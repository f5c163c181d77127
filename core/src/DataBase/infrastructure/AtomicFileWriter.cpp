#include "DataBase/infrastructure/AtomicFileWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <locale>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxAttempts = 64;

std::string temporary_name(const std::string& path) {
    static std::atomic<unsigned long> counter{0};
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path) {
    // Replacing the file by renaming would bypass its own write permission;
    // refuse where writing into it would have been refused.
    if (::access(path_.c_str(), F_OK) == 0 && ::access(path_.c_str(), W_OK) != 0) return;
    // The temporary name can be guessed, and the directory may be shared (an
    // export to /tmp): the file is created new, never through a link or over
    // a file someone else put there; a name already taken is skipped.
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const std::string candidate = temporary_name(path);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return;
        }
        ::close(fd);
        temp_path_ = candidate;
        out_.open(temp_path_, std::ios::out | std::ios::trunc | std::ios::binary);
        // Numbers in files are written the same whatever locale the host
        // program set: no digit grouping, a full stop as decimal point.
        out_.imbue(std::locale::classic());
        return;
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    if (committed_) return;
    if (out_.is_open()) out_.close();
    if (!temp_path_.empty()) std::remove(temp_path_.c_str());
}

bool AtomicFileWriter::is_open() const { return out_.is_open(); }

std::ostream& AtomicFileWriter::stream() { return out_; }

bool AtomicFileWriter::commit() {
    if (!out_.is_open()) return false;
    out_.flush();
    bool ok = out_.good();
    out_.close();
    ok = ok && !out_.fail();
    // The new file keeps the permissions of the one it replaces.
    struct stat existing {};
    if (ok && ::stat(path_.c_str(), &existing) == 0) ok = ::chmod(temp_path_.c_str(), existing.st_mode & 07777) == 0;
    if (ok) ok = std::rename(temp_path_.c_str(), path_.c_str()) == 0;
    if (!ok) {
        if (!temp_path_.empty()) std::remove(temp_path_.c_str());
        return false;
    }
    committed_ = true;
    return true;
}
