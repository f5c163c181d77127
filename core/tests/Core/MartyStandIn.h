#pragma once

// MARTY is not installable here: its installation is stood in for by a tree
// of empty files with the names the resolution looks for.

#include <filesystem>
#include <fstream>
#include <initializer_list>

inline void touch(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file).flush();
}

// A stand-in installation: empty include/marty.h and the given library files
// in lib, and bin/marty when asked.
inline std::filesystem::path make_install(const std::filesystem::path& prefix,
                                          std::initializer_list<const char*> libraries = {"libmarty.a"},
                                          bool with_executable = false) {
    touch(prefix / "include" / "marty.h");
    std::filesystem::create_directories(prefix / "lib");
    for (const char* library : libraries) {
        touch(prefix / "lib" / library);
    }
    if (with_executable) {
        touch(prefix / "bin" / "marty");
    }
    return prefix;
}
