#pragma once

// A directory of the harness's own process for the files one input needs,
// under $TMPDIR (else /tmp), made on first use, reused for every input and
// removed when the process ends normally.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzz_support {

inline const std::filesystem::path& scratch_directory(const char* name) {
    static const std::filesystem::path dir = [name] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + name + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "cannot create a scratch directory %s\n", pattern.c_str());
            std::abort();
        }
        return std::filesystem::path(pattern);
    }();
    static const bool removed_at_exit = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        });
        return true;
    }();
    (void)removed_at_exit;
    return dir;
}

}  // namespace fuzz_support
