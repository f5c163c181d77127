#include "Core/infrastructure/PrivateDirectory.h"

#include "Common/Logger.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace private_directory_detail {

namespace fs = std::filesystem;

[[noreturn]] void refuse(const fs::path& dir, const std::string& reason) {
    TOLVARIN_FAIL(std::runtime_error, "FileError", "Refusing the cache directory " + dir.native() + ": " + reason + ".");
}

// "a/b/" names the directory "a/b", but lstat would follow a link at "a/b"
// through the trailing separator.
fs::path without_trailing_separator(const fs::path& dir) {
    std::string text = dir.native();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

}  // namespace private_directory_detail

std::filesystem::path ensure_private_directory(const std::filesystem::path& dir) {
    using namespace private_directory_detail;
    const fs::path target = without_trailing_separator(dir);
    if (target.empty()) {
        refuse(target, "the path is empty");
    }
    if (target.has_parent_path()) {
        std::error_code ignored;
        fs::create_directories(target.parent_path(), ignored);  // mkdir below reports what matters
    }
    // mkdir never follows a link in the last component; an existing entry is
    // judged below by what it is, not by who made it.
    if (::mkdir(target.c_str(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        TOLVARIN_FAIL(std::runtime_error, "FileError",
                      "Cannot create the cache directory " + target.native() + ": " + std::strerror(error) + ".");
    }
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
        const int error = errno;
        refuse(target, std::strerror(error));
    }
    if (S_ISLNK(info.st_mode)) {
        refuse(target, "it is a symbolic link");
    }
    if (!S_ISDIR(info.st_mode)) {
        refuse(target, "it is not a directory");
    }
    if (info.st_uid != ::geteuid()) {
        refuse(target, "it belongs to another user");
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        refuse(target, "other users have access to it");
    }
    return dir;
}
