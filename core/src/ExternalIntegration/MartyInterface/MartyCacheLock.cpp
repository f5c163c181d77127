/*
 * Holds a flock on a lock file for the lifetime of an object, and makes names that do not clash
 * between processes sharing a cache. The constructor opens, locks and then registers the
 * descriptor for inheritance by commands; the destructor undoes this in reverse.
 */
#include "ExternalIntegration/MartyInterface/MartyCacheLock.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <random>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

MartyCacheLock::MartyCacheLock(const std::filesystem::path& lockFile, Mode mode) {
    descriptor = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        throw std::system_error(errno, std::generic_category(), "Cannot open MARTY lock file: " + lockFile.native());
    }
    const int operation = mode == Mode::Shared ? LOCK_SH : LOCK_EX;
    // A signal can interrupt the blocking wait, which is then simply started again.
    while (::flock(descriptor, operation) != 0) {
        if (errno == EINTR) continue;
        // Saved first because close may overwrite errno. The descriptor is closed by hand since a
        // constructor that throws never reaches its destructor.
        const int error = errno;
        ::close(descriptor);
        throw std::system_error(error, std::generic_category(), "Cannot lock MARTY lock file: " + lockFile.native());
    }
    inherited = std::make_unique<InheritedByCommands>(descriptor);
}

MartyCacheLock::~MartyCacheLock() {
    // The registration ends while the descriptor is still open, so it never refers to a closed or
    // reused number.
    inherited.reset();
    // Closing the descriptor releases the lock, unless a program started
    // under it still holds its copy.
    if (descriptor >= 0) ::close(descriptor);
}

namespace marty_process_identity {

std::uint64_t salt() {
    // A function-local static is initialised once even when several threads arrive together, so
    // every caller sees one salt.
    static const std::uint64_t value = [] {
        std::random_device device;
        const std::uint64_t high = device();
        const std::uint64_t low = device();
        return (high << 32) ^ low;
    }();
    return value;
}

std::uint64_t nextNumber() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1);
}

std::string temporaryName(const std::string& path) {
    std::ostringstream name;
    // std::hex stays in force until changed, so std::dec must come back before the counter.
    // Process 12 with salt 0xff and counter 10 gives "<path>.tmp.12.ff.10".
    name << path << ".tmp." << ::getpid() << "." << std::hex << salt() << "." << std::dec << nextNumber();
    return name.str();
}

}  // namespace marty_process_identity
