#pragma once

// Helpers shared by the harnesses.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Common/Logger.h"
#include "DataBase/domain/Prototype.h"

namespace fuzz_support {

// The library's log lines are no finding; call once per input.
inline void silence_the_logger() {
    static const bool silenced = [] {
        Logger::getInstance()->setEnabled(false);
        return true;
    }();
    (void)silenced;
}

// The id columns before the value column of a row of a block of this shape.
// An element read with fewer id parts came from a row with a dropped index
// cell (reported at WARN); its export has no place then for a scale, scheme
// or bin and keeps only its id and value (with a WARN too).
inline std::size_t id_columns_before_value(const Prototype& prototype) {
    std::size_t count = 0;
    for (std::int64_t c = prototype.global_scale ? 1 : 0; c < static_cast<std::int64_t>(prototype.value_idx); ++c) {
        const bool special = c == prototype.scale_idx || c == prototype.rg_idx ||
                             (prototype.bin_idx >= 0 && (c == prototype.bin_idx || c == prototype.bin_idx + 1));
        count += special ? 0 : 1;
    }
    return count;
}

// A directory of the harness's own process for the files one input needs,
// under $TMPDIR (else /tmp), made on first use, reused for every input and
// removed when the process ends normally.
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
