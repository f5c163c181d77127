#pragma once

#include <filesystem>
#include <string>

// The outcome of locating softpoint.x.
struct SoftsusyResolution {
    bool found = false;
    // Absolute, with links and dot components resolved as far as the path
    // exists; empty when nothing was found.
    std::filesystem::path executable;
    // Why nothing was found; empty on success.
    std::string message;
};

// Where the SOFTSUSY executable softpoint.x is: a location registered before
// initialisation, else TOLVARIN_SOFTSUSY, else the first softpoint.x on PATH.
// The environment is read anew at every resolution. Nothing here throws.
class SoftsusyRuntimeConfig {
public:
    // Resolves `path` (a file, or an installation directory holding
    // softpoint.x, bin/softpoint.x or src/SOFTSUSY/softpoint.x) and, when
    // found, registers the executable for the rest of the process. A failed
    // registration leaves an earlier one in force.
    static SoftsusyResolution set_external_path(const std::string& path);
    static SoftsusyResolution resolve_executable();
    // "SOFTSUSY executable: <path>", or why none was found.
    static std::string availability_message();
};
