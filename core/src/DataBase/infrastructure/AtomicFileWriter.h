#pragma once

#include <string>

// Replaces a file's content all at once: the text goes to a new file in the
// destination's directory, is flushed to disk and then renamed over the
// destination. Readers see the old file or the whole new one, and a failed
// write (full disk, closed stream) leaves the destination untouched.
class AtomicFileWriter {
public:
    enum class Status {
        OK,
        CANNOT_OPEN,   // the temporary file could not be created
        CANNOT_WRITE,  // writing, flushing, closing or renaming failed
    };

    static Status write(const std::string& path, const std::string& content);
};
