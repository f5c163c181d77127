#include "Common/AtomicFileWriter.h"

#include <locale>
#include <sys/stat.h>
#include <unistd.h>

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path) {
    // Replacing the file by renaming would bypass its own write permission;
    // refuse where writing into it would have been refused.
    if (::access(path_.c_str(), F_OK) == 0 && ::access(path_.c_str(), W_OK) != 0) return;
    // The directory may be shared (an export to /tmp): the temporary file is
    // created new, never through a link or over a file someone else put there.
    temp_ = std::make_unique<TemporaryFile>(path);
    if (!temp_->created()) return;
    temp_->close_descriptor();
    out_.open(temp_->path(), std::ios::out | std::ios::trunc | std::ios::binary);
    // Numbers in files are written the same whatever locale the host
    // program set: no digit grouping, a full stop as decimal point.
    out_.imbue(std::locale::classic());
}

AtomicFileWriter::~AtomicFileWriter() {
    if (out_.is_open()) out_.close();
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
    if (ok && ::stat(path_.c_str(), &existing) == 0) ok = ::chmod(temp_->path().c_str(), existing.st_mode & 07777) == 0;
    return ok && temp_->move_into_place();
}
