#pragma once

// The parameter database of a benchmark: initialised once on the shipped
// Standard-Model card, with warnings only, the banner kept off the terminal
// and a cache root of its own that is removed again.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

#include "Common/Logger.h"
#include "Core/adapters/TolvarinMaster.h"

inline void quiet_init(const std::string& tag) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tolvarin_bench_" + tag + "_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("TOLVARIN_CACHE_ROOT", (dir / "cache").c_str(), 1);
    Logger::getInstance()->setLevel(Logger::WARN);
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    TolvarinMaster().init("input_files/sm.slha");
    std::cout.rdbuf(saved);
    fs::remove_all(dir);
}
