/*
 * Appends lines to a log file whose name is worked out anew on each write from directory, stamp
 * and thread tag. Control runs through write: it drops a stream left on another name, moves a full
 * file aside, opens the current file if none is open, then appends and flushes. The private
 * helpers run under the lock that write holds, so they must not take the mutex again.
 */
#include "Common/LogFile.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

LogFile::LogFile(std::string directory, std::uint64_t maxFileSize)
    : directory_(std::move(directory)), maxFileSize_(maxFileSize) {}

std::string LogFile::base_name(const std::string& directory, const std::string& stamp,
                               const std::string& threadTag) {
    return directory + "/log_" + stamp + "_thread_" + threadTag;
}

std::string LogFile::name_with_suffix(const std::string& base, int n) {
    return base + "_" + std::to_string(n) + ".log";
}

void LogFile::set_thread_tag(std::string threadTag) {
    std::lock_guard<std::mutex> lock(mutex_);
    threadTag_ = std::move(threadTag);
}

// Leaves an open stream alone; the next write sees the changed name and closes it.
void LogFile::set_location(std::string directory, std::uint64_t maxFileSize) {
    std::lock_guard<std::mutex> lock(mutex_);
    directory_ = std::move(directory);
    maxFileSize_ = maxFileSize;
}

std::string LogFile::directory() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return directory_;
}

std::uint64_t LogFile::max_file_size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return maxFileSize_;
}

void LogFile::write(const std::string& line, const std::string& stamp, bool announceRotation) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string base = base_name(directory_, stamp, threadTag_);
    const std::string current = base + ".log";
    try {
        if (openName_ != current && stream_.is_open()) {
            // The hour (or the directory) changed: the old file is complete.
            stream_.close();
            openName_.clear();
        }
        // file_size throws on a missing file, hence the existence test first. Size is tested
        // before appending, so with a threshold of 100 a file of 99 bytes still takes a whole
        // line.
        if (fs::exists(current) && fs::file_size(current) >= maxFileSize_) {
            rotate(base);
            if (announceRotation) {
                // One write, so that terminal lines of logging threads cannot
                // land inside it.
                std::cout << (current + ' ' + std::to_string(fs::file_size(current)) + '\n')
                          << std::flush;
            }
        }
        if (!stream_.is_open()) {
            openName_ = current;
            open_current();
        }
        stream_ << line << '\n';
        // Pushes the bytes out of the buffer, so that the next size test counts them.
        stream_.flush();
    } catch (...) {
        stream_.close();
        // Closing a stream that is not open sets failbit, which must not carry over to the next
        // attempt.
        stream_.clear();
        openName_.clear();
        throw;
    }
}

void LogFile::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stream_.is_open()) {
        stream_.close();
    }
    openName_.clear();
}

void LogFile::open_current() {
    stream_.clear();
    stream_.open(openName_, std::ios::out | std::ios::app);
    if (!stream_.is_open()) {
        openName_.clear();
        throw std::runtime_error("Cannot open log file for thread");
    }
}

void LogFile::rotate(const std::string& base) {
    const std::string current = base + ".log";
    if (stream_.is_open()) {
        stream_.close();
    }
    // Takes the first free number: with _1 and _2 present the file becomes _3. On POSIX, rename
    // would replace an existing target.
    int n = 1;
    while (fs::exists(name_with_suffix(base, n))) {
        ++n;
    }
    fs::rename(current, name_with_suffix(base, n));
    stream_.clear();
    stream_.open(current, std::ios::out | std::ios::app);
    if (!stream_.is_open()) {
        openName_.clear();
        throw std::runtime_error("Cannot open new log file for thread");
    }
    openName_ = current;
}
