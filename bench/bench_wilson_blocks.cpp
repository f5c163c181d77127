// What a Wilson build costs in its input blocks: one evaluation of the SUSY
// coupling-matrix block MATRIX_BSM (911 entries with the chargino loop sums)
// on the SPS1a spectrum, and the first read of the evolution matrix
// U_MATRIX after a change of the hadronic scale (the coupling ratios, the
// powers of eta and the 300 entries recomputed).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

#include "BuildInfo.h"
#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "Core/adapters/TolvarinMaster.h"
#include "Core/domain/Parameters.h"
#include "PhysicalModel/adapters/WilsonParamComposer.h"
#include "PhysicalModel/domain/Helper/BSM/SUSYParametersHelper.h"
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"

namespace fs = std::filesystem;

namespace {

// The SPS1a spectrum of the tests, with its USQMIX block.
const fs::path kSps1a = fs::path(TOLVARIN_ASSETS_ROOT) / ".." / "core" / "tests" / "PhysicalModel" / "data" /
                        "sps1a_masses.slha";

// Initialises the database once per process on the SPS1a spectrum and has
// the Standard-Model and SUSY helpers compose their blocks.
std::shared_ptr<IBlockComposer> composed_sps1a() {
    static const std::shared_ptr<IBlockComposer> composer = [] {
        const fs::path cache = fs::temp_directory_path() / ("tolvarin_bench_wilson_" + std::to_string(::getpid()));
        ::setenv("TOLVARIN_CACHE_ROOT", cache.c_str(), 1);
        Logger::getInstance()->setLevel(Logger::WARN);
        std::streambuf* saved = std::cout.rdbuf(nullptr);
        TolvarinMaster master;
        master.pre_init_add_block(BlockName("USQMIX"), 3, 2);
        TolvarinConfig config;
        config.model = Model::SUSY;
        config.flags[ExternalFlag::IS_LHA_SPECTRUM] = true;
        master.init(kSps1a.native(), config);
        std::cout.rdbuf(saved);
        auto c = std::make_shared<WilsonParamComposer>();
        WilsonParameterHelper(c).init(2, GroupMapper::to_id(WGroup::B));
        SUSYParameterHelper(c).init(2, GroupMapper::to_id(WGroup::B));
        return c;
    }();
    return composer;
}

double wilson(const char* block, const LhaID& id) {
    return (*Parameters::GetInstance(ParameterType::WILSON))(BlockName(block), id).real();
}

void BM_MatrixBsmEvaluation(benchmark::State& state) {
    const std::shared_ptr<IBlockComposer> composer = composed_sps1a();
    wilson("MATRIX_BSM", LhaID{15});
    for (auto _ : state) {
        composer->update("MATRIX_BSM");
        benchmark::DoNotOptimize(wilson("MATRIX_BSM", LhaID{15}));
    }
}
BENCHMARK(BM_MatrixBsmEvaluation)->Unit(benchmark::kMicrosecond);

void BM_UMatrixAfterScaleChange(benchmark::State& state) {
    composed_sps1a();
    const std::shared_ptr<Parameters> wilson_parameters = Parameters::GetInstance(ParameterType::WILSON);
    bool low = false;
    for (auto _ : state) {
        low = !low;
        wilson_parameters->setBlockValue(BlockName("B_SCALE"), LhaID{1}, low ? 4.0 : 5.0);
        benchmark::DoNotOptimize(wilson("U_MATRIX", LhaID{2, 6, 1}));
    }
}
BENCHMARK(BM_UMatrixAfterScaleChange)->Unit(benchmark::kMicrosecond);

}  // namespace
