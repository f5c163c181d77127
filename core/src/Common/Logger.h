#pragma once

#include "Common/KeyLookupError.h"
#include "Common/LogFile.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

// The one logger of the process. A call formats a terminal line, written at
// once to standard output by the calling thread, and a file line, handed
// through a queue to a single writer thread that appends it to the log file
// under "logs" and moves that file aside by size. The instance is created on
// first use and never destroyed; at process exit every line still queued is
// written and the writer thread is joined, and lines logged after that are
// written by their caller.
class Logger {
public:
    enum LogLevel : int { TRACE = 0, VERBOSE = 1, DEBUG = 2, INFO = 3, WARN = 4, ERROR = 5 };

    static constexpr std::uint64_t kDefaultMaxFileSize = 10048576;

    static Logger* getInstance();

    // Logs the message made of parts joined by single blanks. category is
    // shown only at ERROR; callers pass "" at the other levels.
    template <typename First, typename... Rest>
    void log(LogLevel level, const char* file, int line, const char* function,
             const char* category, const First& first, const Rest&... rest) {
        ++asked_on_thread;
        if (!shown(level)) {
            return;
        }
        logShown(level, file, line, function, category, first, rest...);
    }

    // Logs like log(), to the log file only: diagnostics read after a run,
    // which on the terminal would bury what a user acts on.
    template <typename First, typename... Rest>
    void record(LogLevel level, const char* file, int line, const char* function, const First& first,
                const Rest&... rest) {
        ++asked_on_thread;
        if (!shown(level)) {
            return;
        }
        std::ostringstream tail;
        writeParts(tail, first, rest...);
        dispatch(level, file, line, function, tail.str(), false);
    }

    // Messages asked for on the calling thread, at every level, shown or
    // not: a computation kept in place of one that logged would hide them.
    static std::uint64_t messages_on_thread() { return asked_on_thread; }

    // What log() does for a run of lines asked in one loop on one thread (a
    // notice walking the observers of a block, each with a DEBUG line): the
    // instance and the thread's count of messages are found once for the
    // run instead of at every line. Each line still counts and is shown or
    // not as log() decides. Lives on the stack of the thread that made it.
    class LinesOnThread {
    public:
        LinesOnThread() : logger(*getInstance()), asked(count_on_thread()) {}

        template <typename First, typename... Rest>
        void log(LogLevel level, const char* file, int line, const char* function, const char* category,
                 const First& first, const Rest&... rest) {
            ++*asked;
            if (!logger.shown(level)) {
                return;
            }
            logger.logShown(level, file, line, function, category, first, rest...);
        }

        // Whether a line at `level` is shown.
        bool shows(LogLevel level) const { return logger.shown(level); }
        // Counts n lines asked at a level that is not shown, as n calls of
        // log() would.
        void count_unshown(std::uint64_t n) { *asked += n; }

    private:
        // Found through a call the compiler cannot see into: bound directly,
        // the count's thread-local address was worked out again at every line.
#if defined(__clang__)
        [[gnu::noinline]] static std::uint64_t* count_on_thread() { return &asked_on_thread; }
#else
        [[gnu::noipa]] static std::uint64_t* count_on_thread() { return &asked_on_thread; }
#endif

        Logger& logger;
        std::uint64_t* asked;
    };

    // Writes the file line, without line end, to out.
    template <typename... Parts>
    void logToFile(std::ostream& out, LogLevel level, const char* file, int line,
                   const char* function, const char* category, const Parts&... parts) const {
        out << fileHeader(currentDateTime(), level, file, line, function);
        writeTail(out, level, category, parts...);
    }

    // Writes the terminal line, without line end, to out.
    template <typename... Parts>
    void logToTerminal(std::ostream& out, LogLevel level, const char* category,
                       const Parts&... parts) const {
        out << terminalHeader(currentDateTime(), level);
        writeTail(out, level, category, parts...);
    }

    // Logs the message at ERROR under category, then throws E carrying the
    // same message: the library's way of failing a check. An out-of-range
    // failure under "KeyError" is thrown as KeyLookupError.
    template <typename E, typename... Parts>
    [[noreturn]] void fail(const char* file, int line, const char* function, const char* category,
                           const Parts&... parts) {
        std::ostringstream message;
        writeParts(message, parts...);
        const std::string text = message.str();
        log(ERROR, file, line, function, category, text);
        // A lookup failure filed under KeyError is one for every caller.
        if constexpr (std::is_same_v<E, std::out_of_range>) {
            if (std::string_view(category) == "KeyError") {
                throw KeyLookupError(text);
            }
        }
        throw E(text);
    }

    static std::string toString(LogLevel level);
    // Local date and hour, "%Y-%m-%d_%H".
    static std::string currentDateTime();

    void setLevel(LogLevel level);
    void setEnabled(bool enabled);
    // Creates the directory (and its parents) when missing; a failure to
    // create it reaches the caller, the new values stay stored.
    void setLogDirectory(const std::string& directory, std::uint64_t maxFileSize);

    // logDirectory + "/log_" + stamp + "_thread_" + id, without extension.
    std::string getLogFilenameForThread(std::thread::id id) const;
    static std::string getLogFilenameWithSuffix(const std::string& base, int n);

    // Blocks until every file line queued before the call has been written.
    void flush();

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

private:
    Logger();
    ~Logger();

    // Whether a line at `level` is written: tested before anything of the
    // line is formatted.
    bool shown(LogLevel level) const {
        return loggingEnabled.load(std::memory_order_relaxed) &&
               static_cast<int>(level) >= static_cast<int>(minLevel.load(std::memory_order_relaxed));
    }
    // Apart from log, so that the test whether a line is shown at all stays
    // small enough to be expanded where a computation logs at a level that
    // is not shown (DEBUG lines inside the Wilson notices, at every point of
    // a scan).
    template <typename First, typename... Rest>
    [[gnu::noinline]] void logShown(LogLevel level, const char* file, int line, const char* function,
                                    const char* category, const First& first, const Rest&... rest) {
        std::ostringstream tail;
        writeTail(tail, level, category, first, rest...);
        dispatch(level, file, line, function, tail.str(), true);
    }

    template <typename... Parts>
    static void writeParts(std::ostream& out, const Parts&... parts) {
        bool first = true;
        ((out << (first ? "" : " ") << parts, first = false), ...);
    }

    template <typename... Parts>
    static void writeTail(std::ostream& out, LogLevel level, const char* category,
                          const Parts&... parts) {
        if (level == ERROR) {
            out << '[' << (category ? category : "") << "] ";
        }
        writeParts(out, parts...);
    }

    std::string fileHeader(const std::string& stamp, LogLevel level, const char* file, int line,
                           const char* function) const;
    static std::string terminalHeader(const std::string& stamp, LogLevel level);
    void dispatch(LogLevel level, const char* file, int line, const char* function,
                  const std::string& tail, bool toTerminal);
    void writeLine(const std::string& line, bool announceRotation);
    void processQueue();
    void stop();
    static void drainAtExit();

    static Logger* instance;
    static inline thread_local std::uint64_t asked_on_thread = 0;

    // Set by the constructor before any line can be queued, then only read.
    std::thread::id writerThreadId;
    std::string writerThreadText;

    // The process that started the writer thread.
    int ownerProcess;

    std::atomic<LogLevel> minLevel{INFO};
    std::atomic<bool> loggingEnabled{true};

    // Directory, threshold and open stream; written by the writer thread
    // (and by callers once it has ended), guarded by its own mutex.
    LogFile logFile;
    // Whether the last line failed to reach the file; touched by the writer
    // thread only (and by callers once it has ended).
    std::atomic<bool> writeFailing{false};

    // queueMutex guards lineQueue, stopRequested's transitions and the two
    // counters; it is never held while a line is formatted or written, and
    // never together with the log file's mutex.
    std::mutex queueMutex;
    std::condition_variable queueCondition;
    std::condition_variable writtenCondition;
    std::deque<std::string> lineQueue;
    std::uint64_t queuedCount = 0;
    std::uint64_t writtenCount = 0;
    std::atomic<bool> stopRequested{false};
    std::thread writerThread;
};

// Logs with the caller's file, line and function: TOLVARIN_LOG(WARN, "", "x =", x).
#define TOLVARIN_LOG(level, category, ...)                                                  \
    ::Logger::getInstance()->log(::Logger::level, __FILE__, __LINE__, __func__, category, \
                                 __VA_ARGS__)

// Logs to the log file only: TOLVARIN_RECORD(INFO, "[FIT] edm =", edm).
#define TOLVARIN_RECORD(level, ...) \
    ::Logger::getInstance()->record(::Logger::level, __FILE__, __LINE__, __func__, __VA_ARGS__)

// Logs at ERROR under category and throws the exception kind with the same
// message: TOLVARIN_FAIL(std::out_of_range, "KeyError", "Unknown block", name).
#define TOLVARIN_FAIL(exception, category, ...)                                         \
    ::Logger::getInstance()->fail<exception>(__FILE__, __LINE__, __func__, category, \
                                             __VA_ARGS__)
