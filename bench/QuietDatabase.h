#pragma once

// The parameter database of a benchmark: initialised once on the shipped
// Standard-Model card, with warnings only, the banner kept off the terminal
// and a cache root of its own that is removed again.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Common/Logger.h"
#include "Core/adapters/DefaultPathsProvider.h"
#include "Core/adapters/TolvarinMaster.h"
#include "Core/domain/TolvarinConfig.h"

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

// The same on the shipped card with an FWCOEF block of the given entries
// appended (new-physics coefficients a benchmark changes).
inline void quiet_init_with_wilson_input(const std::string& tag, const std::string& fwcoef_entries) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tolvarin_bench_" + tag + "_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("TOLVARIN_CACHE_ROOT", (dir / "cache").c_str(), 1);
    std::ifstream shipped(DefaultPathsProvider().assets_root() / "input_files" / "sm.slha");
    std::ostringstream card;
    card << shipped.rdbuf() << "BLOCK FWCOEF Q= 160.0\n" << fwcoef_entries;
    const fs::path path = dir / "card.flha";
    {
        std::ofstream out(path);
        out << card.str();
    }
    TolvarinConfig config;
    config.flags[ExternalFlag::HAS_WILSON_INPUT] = true;
    Logger::getInstance()->setLevel(Logger::WARN);
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    TolvarinMaster().init(path.string(), config);
    std::cout.rdbuf(saved);
    fs::remove_all(dir);
}
