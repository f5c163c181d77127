/*
 * Turns a user-supplied path or the built-in default into a MARTY installation prefix and checks
 * on disk that the header and a library are there. The inspection normalises the candidate,
 * derives the other paths from the prefix and gathers problems in a record; registration and the
 * availability check turn a bad record into a failure. Those two share one process-wide path,
 * written by the first and read by the second, so a custom location must be registered before the
 * operation that needs it.
 */
#include "Core/domain/MartyRuntimeConfig.h"

#include "BuildInfo.h"
#include "Common/Logger.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kUserSource = "user-provided MARTY path";
const char* const kDefaultSource = "default bundled MARTY install path";

bool is_marty_library_name(const fs::path& name) {
    return name == "libmarty.so" || name == "libmarty.dylib" || name == "libmarty.a";
}

}  // namespace

std::optional<fs::path>& MartyRuntimeConfig::external_install_path() {
    // Created on first call and returned by reference, so an assignment through the result changes
    // what later calls see.
    static std::optional<fs::path> registered;
    return registered;
}

fs::path MartyRuntimeConfig::default_install_path() {
    return fs::path(TOLVARIN_TOOLS_ROOT) / "MARTY" / "MARTY_INSTALL";
}

std::optional<fs::path> MartyRuntimeConfig::find_marty_library(const fs::path& lib_dir) {
    for (const char* name : {"libmarty.so", "libmarty.dylib", "libmarty.a"}) {
        fs::path candidate = lib_dir / name;
        if (fs::exists(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

fs::path MartyRuntimeConfig::normalize_prefix_candidate(const fs::path& candidate) {
    // Returned before fs::absolute, which must not turn an empty path into the working directory;
    // inspect_install_path then reports it.
    if (candidate.empty()) {
        return candidate;
    }
    fs::path p = fs::absolute(candidate).lexically_normal();
    // "…/lib/" names the same directory as "…/lib"; without this the file
    // name checks below would see an empty name and miss it.
    if (p.filename().empty() && p.has_relative_path()) {
        p = p.parent_path();
    }
    // Two levels up from the file: /opt/m/include/marty.h and /opt/m/lib/libmarty.so both give
    // /opt/m. Only the file name is tested here, not the directory's name.
    if (fs::is_regular_file(p)) {
        if (p.filename() == "marty.h" || is_marty_library_name(p.filename())) {
            return p.parent_path().parent_path();
        }
    }
    if (p.filename() == "include" && fs::exists(p / "marty.h")) {
        return p.parent_path();
    }
    if (p.filename() == "lib" && find_marty_library(p)) {
        return p.parent_path();
    }
    // Tested before the nested layouts, so a directory that is itself a prefix wins over a
    // MARTY_INSTALL or install inside it.
    if (fs::exists(p / "include" / "marty.h")) {
        return p;
    }
    if (fs::exists(p / "MARTY_INSTALL" / "include" / "marty.h")) {
        return p / "MARTY_INSTALL";
    }
    if (fs::exists(p / "install" / "include" / "marty.h")) {
        return p / "install";
    }
    // Nothing matched: the path itself comes back, so the diagnostics name the place the caller
    // gave.
    return p;
}

MartyRuntimeConfig::InstallInfo MartyRuntimeConfig::inspect_install_path(const fs::path& candidate,
                                                                         std::string source) {
    InstallInfo info;
    info.requested = candidate;
    info.source = std::move(source);
    info.prefix = normalize_prefix_candidate(candidate);
    info.include_dir = info.prefix / "include";
    info.lib_dir = info.prefix / "lib";
    info.header = info.include_dir / "marty.h";
    info.executable = info.prefix / "bin" / "marty";

    std::vector<std::string> problems;
    if (candidate.empty()) {
        problems.emplace_back("empty path");
    }
    // The checks do not stop at the first problem: a missing prefix also reports its header and
    // library, all in one message.
    if (!fs::exists(info.prefix)) {
        problems.push_back("prefix does not exist: " + info.prefix.native());
    }
    if (!fs::exists(info.header)) {
        problems.push_back("missing header: " + info.header.native());
    }
    if (auto library = find_marty_library(info.lib_dir)) {
        info.library = std::move(*library);
    } else {
        problems.push_back("missing libmarty in: " + info.lib_dir.native());
    }

    // The executable is optional: its absence adds no problem and leaves `available` unchanged.
    info.has_executable = fs::exists(info.executable) && !fs::is_directory(info.executable);
    info.available = problems.empty();
    if (!info.available) {
        info.message = "Checked " + info.source + " at " + info.requested.native() + ".";
        for (const std::string& problem : problems) {
            info.message += " " + problem + ".";
        }
    }
    return info;
}

MartyRuntimeConfig::InstallInfo MartyRuntimeConfig::register_install_path(const fs::path& path) {
    InstallInfo info = inspect_install_path(path, kUserSource);
    if (!info.available) {
        TOLVARIN_FAIL(std::runtime_error, "MartyConfigError", info.message);
    }
    // Keeps the path as given, not the prefix; require_available normalises it again on each call.
    external_install_path() = path;
    return info;
}

MartyRuntimeConfig::InstallInfo MartyRuntimeConfig::require_available(const std::string& context) {
    const std::optional<fs::path>& registered = external_install_path();
    // A registered path that has since become unusable fails below; the default is tried only when
    // none is registered.
    InstallInfo info = registered ? inspect_install_path(*registered, kUserSource)
                                  : inspect_install_path(default_install_path(), kDefaultSource);
    if (!info.available) {
        TOLVARIN_FAIL(std::runtime_error, "MartyConfigError", "MARTY mode requested in", context,
                      "but no valid MARTY installation could be resolved.", info.message,
                      "Call TolvarinMaster::pre_init_set_marty_path(<MARTY_INSTALL>) before init(),",
                      "or build/install the bundled MARTY with -DBUILD_WITH_MARTY=ON.");
    }
    TOLVARIN_LOG(DEBUG, "", "MARTY runtime resolved for", context, ":", info.prefix.native());
    return info;
}

std::string MartyRuntimeConfig::shell_quote(const fs::path& path) {
    std::string quoted = "'";
    for (char c : path.native()) {
        if (c == '\'') {
            // Single quotes allow no escape inside them, so this closes the quoted text, adds an
            // escaped quote and opens it again.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}
