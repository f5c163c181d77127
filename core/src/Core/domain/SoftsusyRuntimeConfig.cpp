/*
 * Finds softpoint.x and reports either its path or a message saying why there is none. A given
 * path, the registered one and the environment's all go through resolve_from_path, which turns a
 * file or an installation directory into one executable. The registered path is the only state
 * kept between calls, and it is read and written under a mutex.
 */
#include "Core/domain/SoftsusyRuntimeConfig.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The registered executable, always a regular file once set; never cleared.
// Guarded by registration_mutex.
std::optional<fs::path>& registered_path() {
    static std::optional<fs::path> path;
    return path;
}
std::mutex registration_mutex;

// Links are followed, so a link to a regular file qualifies and a directory does not. The
// error_code overload turns an unreadable path into false instead of an exception.
bool qualifies(const fs::path& candidate) {
    std::error_code ec;
    const fs::file_status status = fs::status(candidate, ec);
    return !ec && fs::exists(status) && fs::is_regular_file(status);
}

SoftsusyResolution resolve_from_path(const fs::path& path) {
    // The path itself is tried first, and a directory drops out there because it is not a regular
    // file. For /opt/softsusy holding only bin/softpoint.x, the first two candidates fail and the
    // third is returned.
    std::vector<fs::path> candidates{path};
    std::error_code ec;
    if (fs::is_directory(fs::status(path, ec)) && !ec) {
        candidates.push_back(path / "softpoint.x");
        candidates.push_back(path / "bin" / "softpoint.x");
        candidates.push_back(path / "src" / "SOFTSUSY" / "softpoint.x");
    }
    for (const fs::path& candidate : candidates) {
        if (!qualifies(candidate)) continue;
        std::error_code canonical_ec;
        fs::path executable = fs::weakly_canonical(candidate, canonical_ec);
        if (canonical_ec) executable = fs::absolute(candidate, canonical_ec);
        return {true, executable, ""};
    }
    return {false, {},
            "No SOFTSUSY executable found from path '" + path.string() + "'. " +
                "Expected a softpoint.x executable, or a directory containing " +
                "softpoint.x, bin/softpoint.x, or src/SOFTSUSY/softpoint.x."};
}

// Returns a copy so that the lock is released before the file system is searched.
std::optional<fs::path> registered_copy() {
    std::lock_guard<std::mutex> lock(registration_mutex);
    return registered_path();
}

}  // namespace

SoftsusyResolution SoftsusyRuntimeConfig::set_external_path(const std::string& path) {
    SoftsusyResolution resolution = resolve_from_path(path);
    if (resolution.found) {
        std::lock_guard<std::mutex> lock(registration_mutex);
        registered_path() = resolution.executable;
    }
    return resolution;
}

SoftsusyResolution SoftsusyRuntimeConfig::resolve_executable() {
    // The registered path is checked again at each call. If the file has gone since, that failure
    // is the answer, and neither the environment variable nor PATH is consulted.
    if (const auto registered = registered_copy()) return resolve_from_path(*registered);

    const char* env = std::getenv("TOLVARIN_SOFTSUSY");
    if (env != nullptr && *env != '\0') {
        SoftsusyResolution resolution = resolve_from_path(env);
        // A value that leads to no executable is passed over, its message dropped, and the search
        // goes on along PATH.
        if (resolution.found) return resolution;
    }

    if (const char* path_list = std::getenv("PATH")) {
        const std::string entries = path_list;
        std::size_t start = 0;
        while (start <= entries.size()) {
            // The last entry has no colon after it, so npos is cut to the length. For "/a:/b" the
            // entries are [0, 2) and [3, 5); start then becomes 6, which ends the loop.
            const std::size_t end = std::min(entries.find(':', start), entries.size());
            // An empty entry is skipped: it does not stand for the working directory.
            if (end > start) {
                const fs::path candidate = fs::path(entries.substr(start, end - start)) / "softpoint.x";
                if (qualifies(candidate)) {
                    SoftsusyResolution resolution = resolve_from_path(candidate);
                    if (resolution.found) return resolution;
                    break;
                }
            }
            start = end + 1;
        }
    }

    return {false, {},
            std::string("Cannot compute a SUSY spectrum because SOFTSUSY softpoint.x was not found. ") +
                "Provide an executable before initialization with " +
                "TolvarinMaster::pre_init_set_softsusy_path('/path/to/softpoint.x') " +
                "or set TOLVARIN_SOFTSUSY=/path/to/softpoint.x." +
                " This Tolvarin build was not configured with BUILD_WITH_SOFTSUSY=ON, " +
                "so no bundled SOFTSUSY fallback is available." +
                " If your LHA file already contains a spectrum, set IS_LHA_SPECTRUM=True."};
}

std::string SoftsusyRuntimeConfig::availability_message() {
    const SoftsusyResolution resolution = resolve_executable();
    if (resolution.found) return "SOFTSUSY executable: " + resolution.executable.string();
    return resolution.message;
}
