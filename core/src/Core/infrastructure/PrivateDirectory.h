#pragma once

#include <filesystem>

// A directory where generated code is built and run, or files are written
// that later runs trust: it must belong to the current user alone. Missing
// parents are created as usual; the directory itself is created 0700 when
// missing. A symbolic link in its place, something that is not a directory,
// a directory of another user or one that others may read, write or enter is
// refused under "FileError" with "Refusing the cache directory <dir>:
// <reason>." (the path without a trailing separator), since whoever can write there chooses what runs next.
// Returns `dir` unchanged.
std::filesystem::path ensure_private_directory(const std::filesystem::path& dir);
