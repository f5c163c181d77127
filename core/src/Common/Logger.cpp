#include "Common/Logger.h"

#include "Common/Utf8Text.h"

#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>

#include <unistd.h>

namespace fs = std::filesystem;

Logger* Logger::instance = nullptr;

Logger* Logger::getInstance() {
    static Logger* const created = [] {
        auto* logger = new Logger();
        instance = logger;
        // Registered after the caller's own exit handlers, so it runs before
        // them: queued lines reach the file while the directory still exists.
        std::atexit(&Logger::drainAtExit);
        return logger;
    }();
    return created;
}

Logger::Logger() : ownerProcess(getpid()), logFile("logs", kDefaultMaxFileSize) {
    // A file of that name counts as missing: lines could not go there.
    std::error_code ec;
    if (!fs::is_directory("logs", ec)) {
        fs::create_directories("logs", ec);
        if (ec || !fs::is_directory("logs", ec)) {
            std::cerr << "Error during logDirectory creation. " << std::endl;
        }
    }
    writerThread = std::thread(&Logger::processQueue, this);
    writerThreadId = writerThread.get_id();
    std::ostringstream id;
    id << writerThreadId;
    writerThreadText = id.str();
    logFile.set_thread_tag(writerThreadText);
}

Logger::~Logger() { stop(); }

std::string Logger::toString(LogLevel level) {
    switch (level) {
        case TRACE: return "TRACE";
        case VERBOSE: return "VERBOSE";
        case DEBUG: return "DEBUG";
        case INFO: return "INFO";
        case WARN: return "WARN";
        case ERROR: return "ERROR";
    }
    return "UNKNOWN";
}

std::string Logger::currentDateTime() {
    // The stamp changes only at the top of a local hour; each thread keeps
    // the stamp of its current hour and converts the time again only when the
    // clock leaves that hour, sparing the time-zone lock on every call.
    thread_local std::time_t hourStart = 0;
    thread_local std::time_t hourEnd = 0;
    thread_local std::string stamp;
    const std::time_t now = std::time(nullptr);
    if (now < hourStart || now >= hourEnd || stamp.empty()) {
        std::tm local{};
        localtime_r(&now, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d_%H", &local);
        stamp = text;
        hourStart = now - (local.tm_min * 60 + local.tm_sec);
        hourEnd = hourStart + 3600;
    }
    return stamp;
}

void Logger::setLevel(LogLevel level) { minLevel.store(level); }

void Logger::setEnabled(bool enabled) { loggingEnabled.store(enabled); }

void Logger::setLogDirectory(const std::string& directory, std::uint64_t maxFileSize) {
    logFile.set_location(directory, maxFileSize);
    if (!fs::is_directory(directory)) {
        fs::create_directories(directory);
    }
}

std::string Logger::getLogFilenameForThread(std::thread::id id) const {
    std::ostringstream tag;
    tag << id;
    return LogFile::base_name(logFile.directory(), currentDateTime(), tag.str());
}

std::string Logger::getLogFilenameWithSuffix(const std::string& base, int n) {
    return LogFile::name_with_suffix(base, n);
}

std::string Logger::fileHeader(const std::string& stamp, LogLevel level, const char* file, int line,
                               const char* function) const {
    std::string header;
    header.reserve(96);
    header += '[';
    header += stamp;
    header += "] [";
    header += toString(level);
    header += "] [";
    header += file ? file : "";
    header += ':';
    header += std::to_string(line);
    header += ' ';
    header += function ? function : "";
    header += "] [Thread ";
    header += writerThreadText;
    header += "] ";
    return header;
}

std::string Logger::terminalHeader(const std::string& stamp, LogLevel level) {
    return "[" + stamp + "] [" + toString(level) + "] ";
}

void Logger::dispatch(LogLevel level, const char* file, int line, const char* function,
                      const std::string& raw_tail, bool toTerminal) {
    // Messages quote file contents; a line stays readable text whatever bytes they held.
    const std::string tail = escape_invalid_utf8(raw_tail);
    const std::string stamp = currentDateTime();
    std::string fileLine = fileHeader(stamp, level, file, line, function);
    fileLine += tail;
    std::string terminalLine = terminalHeader(stamp, level);
    terminalLine += tail;
    terminalLine += '\n';

    bool writerEnded = false;
    bool writerMayWait = false;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (stopRequested.load()) {
            writerEnded = true;
        } else {
            // The writer waits only on an empty queue; a line added behind
            // others is taken by the loop that is already running.
            writerMayWait = lineQueue.empty();
            lineQueue.push_back(std::move(fileLine));
            ++queuedCount;
        }
    }
    if (writerEnded) {
        writeLine(fileLine, false);
    } else if (writerMayWait) {
        queueCondition.notify_one();
    }
    // One write call for the whole line, so that lines of concurrent callers
    // do not interleave on the terminal.
    if (toTerminal) {
        std::cout << terminalLine << std::flush;
    }
}

void Logger::writeLine(const std::string& line, bool announceRotation) {
    // A file that cannot be opened, measured or moved must not end the
    // process: the line is reported on standard error and dropped, and the
    // next line tries the file again.
    try {
        logFile.write(line, currentDateTime(), announceRotation);
        writeFailing = false;
    } catch (const std::exception& e) {
        // Reported once per run of failures, not once per line.
        if (!writeFailing) {
            std::cerr << "Logger: lines cannot be written to the log file: " << e.what()
                      << std::endl;
        }
        writeFailing = true;
    }
}

void Logger::processQueue() {
    std::unique_lock<std::mutex> lock(queueMutex);
    for (;;) {
        queueCondition.wait(lock, [this] { return !lineQueue.empty() || stopRequested.load(); });
        while (!lineQueue.empty()) {
            std::string line = std::move(lineQueue.front());
            lineQueue.pop_front();
            const bool draining = stopRequested.load();
            lock.unlock();
            writeLine(line, !draining);
            lock.lock();
            ++writtenCount;
            writtenCondition.notify_all();
        }
        if (stopRequested.load()) {
            return;
        }
    }
}

void Logger::flush() {
    std::unique_lock<std::mutex> lock(queueMutex);
    const std::uint64_t target = queuedCount;
    writtenCondition.wait(lock, [&] { return writtenCount >= target; });
}

void Logger::stop() {
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (stopRequested.load()) {
            return;
        }
        stopRequested.store(true);
    }
    queueCondition.notify_all();
    if (writerThread.joinable()) {
        writerThread.join();
    }
    logFile.close();
}

void Logger::drainAtExit() {
    // A child made by fork() that ends through exit() has no writer thread to
    // join, and its queue mutex may have been copied locked: leave it alone.
    if (instance != nullptr && getpid() == instance->ownerProcess) {
        instance->stop();
    }
}
