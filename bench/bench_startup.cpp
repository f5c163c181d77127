// Start-up of the parameter database on the shipped default and user files
// plus a small SM card, and the clone a worker thread makes of it. Then the
// first computation after init in a process of its own, on the shipped
// Standard-Model card: a new facade, its Wilson groups built and run, the
// decay loaded and the observable computed, for one B -> K* mu mu bin,
// BR(B -> K* gamma), BR(B -> Xs gamma) and BR(Bs -> mu mu). Each sample
// starts this program again (a fresh process, nothing made before init) and
// reads the time it measured.
//
//   cd $(mktemp -d) && taskset -c 3 bench_startup --benchmark_filter=Cold
#include "BusinessLogic/adapters/ObservableInterface.h"
#include "Core/adapters/CorrelationAdapter.h"
#include "Core/adapters/DefaultPathsProvider.h"
#include "Core/adapters/ParamBlockLoader.h"
#include "Core/domain/MemoryManager.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/Parameters.h"
#include "ExternalIntegration/MartyInterface/CommandExecution.h"

// The narrow reset the tests use: a fresh database per iteration.
#include "../core/tests/support/MemoryManagerTestAccess.h"
#include "QuietDatabase.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>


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

// The observables of the cold rows, by the name a child is started with.
struct ColdRow {
    const char* name;
    const char* observable;
    std::optional<std::pair<double, double>> bin;
};
constexpr const char* kColdChild = "--cold-child";
const ColdRow kColdRows[] = {
    {"BKstarmumu_1.1_6", "dBR_dq2_B0__K*0_mu_mu", std::pair{1.1, 6.0}},
    {"BR_B__Kstar_gamma", "BR_B__K*_gamma", std::nullopt},
    {"BR_B__Xs_gamma", "BR_B__Xs_gamma", std::nullopt},
    {"BR_Bs_mumu", "BRuntag_Bs__mu_mu", std::nullopt},
};

// In the child: init on the shipped card, then the first computation of the
// row, timed; prints the seconds it took.
int run_cold_child(const char* row_name) {
    for (const ColdRow& row : kColdRows) {
        if (std::strcmp(row.name, row_name) != 0) continue;
        quiet_init("startup_cold");
        const SymbolId<ObservableTag> id(row.observable);
        const auto started = std::chrono::steady_clock::now();
        ObservableInterface facade;
        if (row.bin) {
            const BinnedObservableId binned{id, row.bin->first, row.bin->second};
            facade.add_observable(binned, QCDOrder::NNLO, false);
            benchmark::DoNotOptimize(facade.compute_observable(binned));
        } else {
            facade.add_observable(id, QCDOrder::NNLO, false);
            benchmark::DoNotOptimize(facade.compute_observable(id));
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        std::printf("%.9e\n", took.count());
        return 0;
    }
    std::fprintf(stderr, "unknown cold row %s\n", row_name);
    return 2;
}

// Starts this program as a child for the row (no shell) and returns the
// seconds it printed.
double cold_sample(const char* row_name) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string out = captureCommandOutput(MartyCommand{{self, kColdChild, row_name}, {}, self});
    if (out.empty()) {
        throw std::runtime_error(std::string("the cold child of ") + row_name + " failed");
    }
    return std::stod(out);
}

// The time the child measured: its start, init and taking down are outside.
void BM_ColdFirstComputation(benchmark::State& state, const char* row_name) {
    for (auto _ : state) {
        state.SetIterationTime(cold_sample(row_name));
    }
}
// One child per repetition; the median of the repetitions is the figure.
void cold_rows(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true);
}
BENCHMARK_CAPTURE(BM_ColdFirstComputation, BKstarmumu_1_1_6, "BKstarmumu_1.1_6")->Apply(cold_rows);
BENCHMARK_CAPTURE(BM_ColdFirstComputation, BR_B__Kstar_gamma, "BR_B__Kstar_gamma")->Apply(cold_rows);
BENCHMARK_CAPTURE(BM_ColdFirstComputation, BR_B__Xs_gamma, "BR_B__Xs_gamma")->Apply(cold_rows);
BENCHMARK_CAPTURE(BM_ColdFirstComputation, BR_Bs_mumu, "BR_Bs_mumu")->Apply(cold_rows);

}  // namespace

// A child started for one cold row runs it and nothing else.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kColdChild) == 0) {
        return run_cold_child(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
