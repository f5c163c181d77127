#include "Common/TemporaryFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr int kTemporaryFileAttempts = 64;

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

}  // namespace

TemporaryFile::TemporaryFile(const std::string& destination, bool keep_extension) : destination_(destination) {
    for (int attempt = 0; attempt < kTemporaryFileAttempts; ++attempt) {
        const std::string candidate = temporary_name_beside(destination, keep_extension);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            path_ = candidate;
            return;
        }
        error_ = errno;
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
    fd_ = -1;
    if (result != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool TemporaryFile::move_into_place() {
    if (path_.empty()) return false;
    if (!close_descriptor()) return false;
    if (std::rename(path_.c_str(), destination_.c_str()) != 0) {
        error_ = errno;
        return false;
    }
    placed_ = true;
    return true;
}
