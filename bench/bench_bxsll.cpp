// B -> Xs l l on the shipped Standard-Model defaults: the branching ratio and
// the forward-backward asymmetry of the bin [1, 6] GeV² of a loaded decay,
// the same through the facade (a reload that keeps the tables), a load that
// must compute its tables again, and a first computation on a new facade.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BusinessLogic/domain/Decays/BXsllDecay.h"
#include "RareDecayBench.h"

namespace {

using O = Observables;
const BinnedObservableId kRate{SymbolId<ObservableTag>("BR_B__Xs_mu_mu"), 1.0, 6.0};
const BinnedObservableId kAsymmetry{SymbolId<ObservableTag>("A_FB_B__Xs_mu_mu"), 1.0, 6.0};

// A facade with both observables selected and the rate computed once, and
// its decay.
LoadedDecay<BXsllDecay>& loaded() {
    static LoadedDecay<BXsllDecay> instance =
        load_decay<BXsllDecay>("bxsll", Decays::B__Xs_l_l, {kRate, kAsymmetry});
    return instance;
}

// (1) BR of [1, 6] on the loaded decay: the bin integral alone.
void BM_LoadedRate(benchmark::State& state) {
    BXsllDecay& d = *loaded().decay;
    d.set_bins({{1.0, 6.0}});
    double value = 0.0;
    for (auto _ : state) {
        value = d.compute_observable(O::BR_B__Xs_mu_mu).front().value;
        benchmark::DoNotOptimize(value);
    }
    state.counters["BR"] = value;
}
BENCHMARK(BM_LoadedRate)->Unit(benchmark::kMicrosecond);

// (2) A_FB of the same bin: its integrand integrates tau_2,10 at every point.
void BM_LoadedAsymmetry(benchmark::State& state) {
    BXsllDecay& d = *loaded().decay;
    d.set_bins({{1.0, 6.0}});
    double value = 0.0;
    for (auto _ : state) {
        value = d.compute_observable(O::A_FB_B__Xs_mu_mu).front().value;
        benchmark::DoNotOptimize(value);
    }
    state.counters["A_FB"] = value;
}
BENCHMARK(BM_LoadedAsymmetry)->Unit(benchmark::kMicrosecond);

// (3) The rate through the facade: every input read again, tables kept.
void BM_FacadeRate(benchmark::State& state) {
    LoadedDecay<BXsllDecay>& l = loaded();
    for (auto _ : state) benchmark::DoNotOptimize(l.facade->compute_observable(kRate));
    state.SetLabel("bremsstrahlung tables kept: " + std::to_string(l.decay->kept_bremsstrahlung_store().size()));
}
BENCHMARK(BM_FacadeRate)->Unit(benchmark::kMicrosecond);

// (4) A load whose tables must be computed again (a new hadronic scale each
// time), without the integral.
void BM_LoadWithNewTables(benchmark::State& state) {
    LoadedDecay<BXsllDecay>& l = loaded();
    const double mu_b = l.facade->get_param("B_SCALE", LhaID{1}, ParameterType::WILSON);
    double shift = 0.0;
    for (auto _ : state) {
        shift += 1e-9;
        l.facade->set_param("B_SCALE", LhaID{1}, mu_b + shift, ParameterType::WILSON);
        l.decay->load_params();
    }
    l.facade->set_param("B_SCALE", LhaID{1}, mu_b, ParameterType::WILSON);
}
BENCHMARK(BM_LoadWithNewTables)->Unit(benchmark::kMillisecond);

// (5) A first computation: a new facade, its groups built, the decay loaded.
void BM_ColdFirstComputation(benchmark::State& state) { time_cold_first_computation(state, "bxsll", kRate); }
BENCHMARK(BM_ColdFirstComputation)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
