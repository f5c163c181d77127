// What the observable framework itself costs around a decay that computes
// nothing: one compute_observable on the active decay, a switch between two
// decays whose Wilson groups are reused, a worker copy of a facade with ten
// selected observables, and the throughput of workers each computing the
// selection on a copy of their own.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

#include "BuildInfo.h"
#include "BusinessLogic/adapters/ObservableInterface.h"
#include "BusinessLogic/domain/DecayParentConfigurable.h"
#include "Common/Logger.h"
#include "Common/Mapper/DecayObservables.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Core/adapters/TolvarinMaster.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"

namespace fs = std::filesystem;

namespace {

void quiet_init() {
    static bool done = false;
    if (done) return;
    done = true;
    const fs::path dir = fs::temp_directory_path() / ("tolvarin_bench_observables_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("TOLVARIN_CACHE_ROOT", (dir / "cache").c_str(), 1);
    fs::current_path(dir);  // log files go there
    Logger::getInstance()->setLevel(Logger::ERROR);
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    TolvarinMaster().init((fs::path(TOLVARIN_ASSETS_ROOT) / "input_files" / "sm.slha").native());
    std::cout.rdbuf(saved);
}

// A decay that reads nothing and answers every observable with one number.
class TrivialDecay final : public DecayParentConfigurable<DecayConfig> {
public:
    using DecayParentConfigurable::DecayParentConfigurable;
    void load_params() override {}
    std::vector<ObservableValue> compute_observable(Observables observable) override {
        return compute_observable(ObservableMapper::to_id(observable));
    }
    std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> id) override {
        return {{std::move(id), 1.0, std::nullopt}};
    }
};

// The library's ports (without the freezer when asked), every built-in row
// filled with the trivial decay.
std::shared_ptr<const ObservableInterface::Assembly> trivial_assembly(bool freezer = true) {
    std::vector<BuiltinDecayRow> rows = builtin_decay_table();
    for (BuiltinDecayRow& row : rows) row.make = &construct_builtin_decay<TrivialDecay>;
    // No row asks for worker threads of a decay that has none.
    for (BuiltinDecayRow& row : rows) row.threads = false;
    auto ports = ObservableInterface::default_assembly()->make_ports;
    if (!freezer) {
        ports = [ports] {
            ObservablePortsConfig made = ports();
            made.wilson_freezer.reset();
            return made;
        };
    }
    return std::make_shared<const ObservableInterface::Assembly>(ObservableInterface::Assembly{ports, rows});
}

// Ten observables: the six of B -> l l and four of the neutral-meson mixing.
std::shared_ptr<ObservableInterface> facade_with_ten(bool freezer = true) {
    quiet_init();
    auto facade = std::make_shared<ObservableInterface>(trivial_assembly(freezer));
    int n = 0;
    for (Decays decay : {Decays::B__l_l, Decays::M0_Mix}) {
        for (Observables o : decay_observable_mapping().at(decay)) {
            if (n++ == 10) break;
            facade->add_observable(o, QCDOrder::LO, true);
        }
    }
    return facade;
}

void BM_ComputeOnTheActiveDecay(benchmark::State& state) {
    auto facade = facade_with_ten();
    facade->compute_observable(Observables::BR_BS_MUMU);  // builds the groups once
    for (auto _ : state) {
        benchmark::DoNotOptimize(facade->compute_observable(Observables::BR_BS_MUMU));
    }
}
BENCHMARK(BM_ComputeOnTheActiveDecay);

// Each switch disables one decay, freezes its groups, releases the other's,
// takes a new coefficient reader and computes. Without the freezer, what is
// left is the framework's own share.
void BM_SwitchBetweenTwoDecays(benchmark::State& state) {
    auto facade = facade_with_ten(state.range(0) != 0);
    facade->compute_observable(Observables::BR_BS_MUMU);
    facade->compute_observable(Observables::DELTA_M_BS);
    bool first = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(facade->compute_observable(first ? Observables::BR_BS_MUMU : Observables::DELTA_M_BS));
        first = !first;
    }
}
BENCHMARK(BM_SwitchBetweenTwoDecays)->ArgName("freezer")->Arg(1)->Arg(0);

void BM_CloneForWorker(benchmark::State& state) {
    auto facade = facade_with_ten();
    for (auto _ : state) {
        benchmark::DoNotOptimize(facade->clone_for_worker());
    }
    state.SetLabel("ten observables");
}
BENCHMARK(BM_CloneForWorker)->Unit(benchmark::kMillisecond);

// Every thread installs its own parameter context and computes the whole
// selection on its own copy; items are selections computed.
std::shared_ptr<ObservableInterface> shared_source;

// Made before the threads start, once for every thread count.
void make_shared_source(const benchmark::State&) {
    if (!shared_source) {
        shared_source = facade_with_ten();
        shared_source->compute_all();
    }
}

void BM_WorkerThroughput(benchmark::State& state) {
    ParameterRuntimeContext context;
    ScopedParameterRuntimeContext installed(context);
    const auto clone = shared_source->clone_for_worker();
    clone->compute_all();
    for (auto _ : state) {
        benchmark::DoNotOptimize(clone->compute_all());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorkerThroughput)->Setup(make_shared_source)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

}  // namespace
