// What a scan over an MSSM point waits for on the Wilson side: building the
// SUSY groups B (NNLO), BPrime and BScalar (NLO) on SPS1a, and every matched
// value of the three groups, three leptons, read again after a change of
// the charged-Higgs mass (goal: under 5 ms). The logger stays at WARN.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "Core/adapters/DefaultPathsProvider.h"
#include "Core/adapters/LhaPrototypeLayout.h"
#include "ModelPointBench.h"

namespace {

// The shipped SPS1a spectrum read as given, with model SUSY.
void init_point() {
    init_model_point("susy", Model::SUSY, [](const std::filesystem::path&) {
        TolvarinMaster().pre_init_add_blocks({LhaPrototypeSpec{BlockName("USQMIX"), 3, 2, -1, -1, -1, false}});
        return DefaultPathsProvider().assets_root() / "input_files" / "sps1a.slha";
    });
}

// The three SUSY groups of B -> s transitions.
struct Point : ModelPoint {
    Point() : ModelPoint({WGroup::B, WGroup::BPrime, WGroup::BScalar}, 80.4191121) {}
};

bool& initialised() {
    static bool done = [] {
        init_point();
        return true;
    }();
    return done;
}

void BM_BuildSusyGroups(benchmark::State& state) {
    initialised();
    for (auto _ : state) {
        Point p;
        benchmark::DoNotOptimize(p.manager.get());
    }
}
BENCHMARK(BM_BuildSusyGroups)->Unit(benchmark::kMillisecond);

void BM_RereadAfterChargedHiggsMassChange(benchmark::State& state) {
    initialised();
    static Point* p = new Point();
    time_reread_after_charged_higgs_mass_change(state, *p, 408.131823, 450.0);
}
BENCHMARK(BM_RereadAfterChargedHiggsMassChange)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The reads alone, nothing changed: what the re-read above costs beyond
// recomputing the values that follow M_H+.
void BM_RereadUnchanged(benchmark::State& state) {
    initialised();
    static Point* p = new Point();
    for (auto _ : state) benchmark::DoNotOptimize(p->read_all());
}
BENCHMARK(BM_RereadUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
