#pragma once

#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>

// The log file of the logger's writer thread: it names the file after the
// hour stamp, appends lines to it, and moves it aside once it has reached the
// size threshold. When the stamp changes (a new hour, or a new directory) the
// open stream is closed and the file of the new name is opened, so the size
// test and the writes always concern the same file.
class LogFile {
public:
    LogFile(std::string directory, std::uint64_t maxFileSize);

    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Name of the log file of a thread for a stamp, without extension:
    // directory + "/log_" + stamp + "_thread_" + threadTag.
    static std::string base_name(const std::string& directory, const std::string& stamp,
                                 const std::string& threadTag);
    // base + "_" + n + ".log": the name of the n-th file moved aside.
    static std::string name_with_suffix(const std::string& base, int n);

    // Tag of the thread whose file this is (its id as text); set once before
    // the first line is written.
    void set_thread_tag(std::string threadTag);
    void set_location(std::string directory, std::uint64_t maxFileSize);
    std::string directory() const;
    std::uint64_t max_file_size() const;

    // Appends line and a line end to the file named for stamp and flushes.
    // A file already at or above the threshold is moved aside first; with
    // announceRotation the new file's name and size are then printed on
    // standard output. Throws std::runtime_error or the file-system error
    // when the file cannot be opened, measured or moved; the stream is then
    // closed, so that the next line tries again.
    void write(const std::string& line, const std::string& stamp, bool announceRotation);

    void close();

private:
    void open_current();
    void rotate(const std::string& base);

    // Guards every field: the writer thread writes, a setter may change the
    // location meanwhile, and after the writer has ended callers write here.
    mutable std::mutex mutex_;
    std::string directory_;
    std::uint64_t maxFileSize_;
    std::string threadTag_;
    std::ofstream stream_;
    // Name of the file that stream_ was opened on; empty when it is closed.
    std::string openName_;
};
