#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "Common/TemporaryFile.h"

// Writes a file so that readers never see it half written: the text goes to
// a temporary file in the destination's directory, which replaces the
// destination only once every byte was written and the file closed without
// error; it keeps the replaced file's permissions. A writer destroyed without a successful commit leaves the
// destination untouched and removes its temporary file.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const std::string& path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // False when the temporary file could not be created (for instance the
    // directory does not exist or is not writable) or the destination exists
    // and may not be written.
    bool is_open() const;
    std::ostream& stream();

    // Flushes and closes the temporary file and renames it over the
    // destination. False when any write, the close or the rename failed;
    // the destination is then unchanged.
    bool commit();

private:
    std::string path_;
    std::unique_ptr<TemporaryFile> temp_;
    std::ofstream out_;
};
