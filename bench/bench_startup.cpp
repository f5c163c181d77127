// Start-up of the parameter database on the shipped default and user files
// plus a small SM card, and the clone a worker thread makes of it.
#include "Core/adapters/CorrelationAdapter.h"
#include "Core/adapters/DefaultPathsProvider.h"
#include "Core/adapters/ParamBlockLoader.h"
#include "Core/domain/MemoryManager.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/Parameters.h"

// The narrow reset the tests use: a fresh database per iteration.
#include "../core/tests/support/MemoryManagerTestAccess.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// A Standard-Model card: the SMINPUTS and MASS entries it sets repeat the
// shipped defaults (PDG 2024), so the run is the default one.
std::filesystem::path sm_card() {
    static const std::filesystem::path card = [] {
        const auto path = std::filesystem::temp_directory_path() /
                          ("tolvarin-bench-sm-" + std::to_string(::getpid()) + ".slha");
        std::ofstream(path) << "BLOCK SMINPUTS\n"
                               "    3 1.180000000e-01   # alpha_s(M_Z) MSbar\n"
                               "    4 9.118800000e+01   # M_Z pole\n"
                               "    5 4.183000000e+00   # mb(mb) MSbar\n"
                               "    6 1.725700000e+02   # M_t pole\n"
                               "BLOCK MASS\n"
                               "   24 8.036920000e+01   # M_W\n";
        return path;
    }();
    return card;
}

MemoryManager* start() {
    MemoryManagerTestAccess::reset();
    auto loader = std::make_shared<ParamBlockLoader>();
    MemoryManager* memory = MemoryManager::Create(loader, std::make_shared<CorrelationLoader<ParamId>>(),
                                                  std::make_shared<CorrelationLoader<ExperimentObs>>(), nullptr,
                                                  std::make_shared<DefaultPathsProvider>(), loader);
    memory->init(sm_card().string(), TolvarinConfig{});
    return memory;
}

// init alone: the three stages, their merges and snapshots.
void BM_StartUp(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(start());
    }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond);

// init, then every parameter type built and the QCD block computed: what a
// script waits for before its first observable.
void BM_StartUpAndFirstRead(benchmark::State& state) {
    for (auto _ : state) {
        MemoryManager* memory = start();
        for (ParameterType type : memory->get_parameter_types()) {
            benchmark::DoNotOptimize(Parameters::GetInstance(type));
        }
        benchmark::DoNotOptimize(Parameters::GetInstance(ParameterType::SM)->operator()(BlockName("QCD"), LhaID{1, 5}));
    }
}
BENCHMARK(BM_StartUpAndFirstRead)->Unit(benchmark::kMillisecond);

// A worker's private copy of the started database.
void BM_CloneRuntimeContext(benchmark::State& state) {
    MemoryManager* memory = start();
    for (ParameterType type : memory->get_parameter_types()) {
        Parameters::GetInstance(type);
    }
    for (auto _ : state) {
        ParameterRuntimeContext context;
        benchmark::DoNotOptimize(context.available_input_blocks().size());
    }
}
BENCHMARK(BM_CloneRuntimeContext)->Unit(benchmark::kMicrosecond);

}  // namespace
