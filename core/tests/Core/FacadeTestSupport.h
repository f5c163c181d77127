#pragma once

// What the facade tests share: the fixtures shipped under the test data
// directory, a cache root of their own and the capture of standard output,
// where the banner and the terminal log lines go.

#include "Core/adapters/APIAdapter.h"
#include "Core/adapters/DefaultPathsProvider.h"
#include "Core/adapters/TolvarinMaster.h"
#include "Core/domain/MemoryManager.h"
#include "ExternalIntegration/MassTestSupport.h"
#include "ScopedEnvironment.h"
#include "support/MemoryManagerTestAccess.h"
#include "support/TestDataDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace facade_test {

namespace fs = std::filesystem;

inline fs::path data(const std::string& name) { return fs::path(TOLVARIN_TEST_DATA_DIR) / name; }

// Standard-Model cards with the published values of two PDG editions; their
// SMINPUTS and MASS entries differ, so a switch between them shows.
inline const fs::path kSm2022 = data("sm_pdg2022.slha");
inline const fs::path kSm2024 = data("sm_pdg2024.slha");

using spectrum_test::slurp;
using spectrum_test::write_text;

// Standard output (banner and terminal log lines) written by call.
inline std::string stdout_of(const std::function<void()>& call) {
    testing::internal::CaptureStdout();
    try {
        call();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The value of an entry as the parameter instance of its type holds it.
inline double value(ParameterType type, const char* block, LhaID id) {
    return APIAdapter().get_block_infos(BlockName(block), type).at(id).real();
}

// Every case starts without a parameter database, and with a cache root
// under the test's working directory, so that computed spectra never reach
// the user's cache.
class FacadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        MemoryManagerTestAccess::reset();
        cache_root = fs::current_path() / "cache";
        environment.set("TOLVARIN_CACHE_ROOT", cache_root.c_str());
    }
    void TearDown() override { MemoryManagerTestAccess::reset(); }

    ScopedEnvironment environment;
    fs::path cache_root;
};

}  // namespace facade_test
