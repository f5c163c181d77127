#include "DataBase/infrastructure/AtomicFileWriter.h"

#include <atomic>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string temporary_name(const std::string& path) {
    static std::atomic<unsigned long> counter{0};
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& path)
    : path_(path), temp_path_(temporary_name(path)) {
    // Replacing the file by renaming would bypass its own write permission;
    // refuse where writing into it would have been refused.
    if (::access(path_.c_str(), F_OK) == 0 && ::access(path_.c_str(), W_OK) != 0) return;
    out_.open(temp_path_, std::ios::out | std::ios::trunc | std::ios::binary);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (committed_) return;
    if (out_.is_open()) out_.close();
    std::remove(temp_path_.c_str());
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
        std::remove(temp_path_.c_str());
        return false;
    }
    committed_ = true;
    return true;
}
