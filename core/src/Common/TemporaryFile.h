#pragma once

#include <string>

// A new file beside a destination, to be written whole and then renamed over
// the destination, so that no reader ever sees the destination half written
// and two writers never write into one file. The name is fresh and the file
// is created exclusively, never through a symbolic link: a link or file that
// someone else put at a guessable name is skipped, not written through. Unless
// moved into place, the file is removed when the object goes.
class TemporaryFile {
public:
    // The name is the destination's with ".tmp-<pid>-<n>" added, before its
    // extension when `keep_extension` (for a reader that picks its format
    // by the extension). Temporary files of this kind that a process which
    // has ended left in the destination's directory (killed while it wrote)
    // are removed first: see remove_stale_beside.
    explicit TemporaryFile(const std::string& destination, bool keep_extension = false);

    // Removes from the directory of `destination` the regular files named as
    // this class names them ("<name>.tmp-<pid>-<n>", with or without an
    // extension after it) that belong to this user and whose process no
    // longer exists. Links, other names and files of live processes stay.
    // Returns how many were removed.
    static int remove_stale_beside(const std::string& destination);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // False when no file could be created (error() then holds the errno).
    bool created() const { return !path_.empty(); }
    int error() const { return error_; }
    const std::string& path() const { return path_; }
    const std::string& destination() const { return destination_; }

    // The open descriptor (write only), -1 once closed or released.
    int descriptor() const { return fd_; }
    // Hands the descriptor over: the caller closes it.
    int release_descriptor();
    // False when closing reported an error (a write that did not reach the
    // disk).
    bool close_descriptor();

    // Closes the descriptor and renames the file over the destination. False
    // when either failed (error() then holds the errno); the file is then
    // removed when the object goes and the destination stays as it was.
    bool move_into_place();

private:
    std::string destination_;
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
    bool placed_ = false;
};
