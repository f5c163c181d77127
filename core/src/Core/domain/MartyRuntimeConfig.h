#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Locates and checks the MARTY installation that generated code is compiled
// against: the path registered before initialisation, else the build-time
// default location. No environment variable is consulted. Static members only.
class MartyRuntimeConfig {
public:
    // Result of checking one candidate installation.
    struct InstallInfo {
        std::filesystem::path requested;    // the inspected path, unchanged
        std::filesystem::path prefix;       // the installation prefix it designates
        std::filesystem::path include_dir;  // prefix / "include"
        std::filesystem::path lib_dir;      // prefix / "lib"
        std::filesystem::path header;       // include_dir / "marty.h"
        std::filesystem::path library;      // libmarty found in lib_dir, empty when none
        std::filesystem::path executable;   // prefix / "bin" / "marty"
        std::string source;                 // where `requested` came from
        std::string message;                // why the check failed; empty when it passed
        bool has_executable = false;
        bool available = false;
    };

    MartyRuntimeConfig() = delete;

    // The registered installation path, process-wide; empty until one is
    // registered. Library code only sets it through register_install_path.
    static std::optional<std::filesystem::path>& external_install_path();

    // The build-time default: <tools root>/MARTY/MARTY_INSTALL.
    static std::filesystem::path default_install_path();

    // The prefix that a candidate designates: the prefix itself, a directory
    // holding MARTY_INSTALL or install, its include or lib directory, the
    // header or the library file. Missing pieces are left to the checks.
    static std::filesystem::path normalize_prefix_candidate(const std::filesystem::path& candidate);

    // lib_dir/libmarty.so, .dylib or .a, the first that exists.
    static std::optional<std::filesystem::path> find_marty_library(
        const std::filesystem::path& lib_dir);

    // Checks one candidate; problems are reported in the record, not thrown.
    static InstallInfo inspect_install_path(const std::filesystem::path& candidate,
                                            std::string source);

    // Checks `path` and registers it only when it designates a usable
    // installation, so a bad path never replaces an earlier good one. A bad
    // path fails with its diagnostic under "MartyConfigError".
    static InstallInfo register_install_path(const std::filesystem::path& path);

    // The path as one single-quoted shell word: 'it'\''s' for it's, '' for an
    // empty path. Commands are run without a shell; this is how the failure
    // messages write the paths of a command.
    static std::string shell_quote(const std::filesystem::path& path);

    // The checked installation for the operation named by `context`, or a
    // failure under "MartyConfigError" naming it. Nothing is cached.
    static InstallInfo require_available(const std::string& context);
};
