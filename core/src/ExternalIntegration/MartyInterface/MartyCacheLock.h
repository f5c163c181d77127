#pragma once

#include "ExternalIntegration/MartyInterface/CommandExecution.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

// An advisory lock (flock) on a lock file, so that processes sharing one
// MARTY cache keep each other's builds, runs and merges apart. Taken after
// the matching in-process lock and released before it; the lock file is
// created when missing (mode 0600) and never removed, since a removed lock
// file would let two processes lock two different files.
//
// The programs the holding thread starts inherit the lock (see
// InheritedByCommands): a killed process's g++, make or MARTY children keep
// it until the last of them ends.
class MartyCacheLock {
public:
    enum class Mode { Shared, Exclusive };

    // Blocks until the lock is held; fails with std::system_error naming the
    // lock file when it cannot be opened or locked.
    MartyCacheLock(const std::filesystem::path& lockFile, Mode mode);
    ~MartyCacheLock();
    MartyCacheLock(const MartyCacheLock&) = delete;
    MartyCacheLock& operator=(const MartyCacheLock&) = delete;

private:
    int descriptor = -1;
    std::unique_ptr<InheritedByCommands> inherited;
};

// What makes a name of this process unique among the processes sharing a
// cache: the process id, a random salt drawn once per process, and a counter.
namespace marty_process_identity {

std::uint64_t salt();
// The counter's value before its increment; 0 for the first call.
std::uint64_t nextNumber();
// path + ".tmp." + pid + "." + salt + "." + counter (salt in hexadecimal).
std::string temporaryName(const std::string& path);

}  // namespace marty_process_identity
