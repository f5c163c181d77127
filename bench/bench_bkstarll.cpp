// B -> K* l l on the shipped Standard-Model defaults: the bin integration of
// a loaded decay and its binned rate, every binned kind of one channel, a
// change of a power-correction parameter followed by the rate through the
// facade (the q² grid kept), the grid fill at 1, 2 and 4 threads (also a fill
// that reads the loop functions the previous one kept), and a first
// computation on a new facade. Also the rate after set_param of the top mass
// or of a form-factor coefficient (a new value each time), and the mu/e ratio
// with nothing changed and after a form-factor coefficient.
//
// The decay writes its angular table into the working directory whenever a
// load changes its text: run from a scratch directory, for instance
//   cd $(mktemp -d) && bench_bkstarll --benchmark_out=bkstarll.json
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "BusinessLogic/domain/Decays/BKstarllDecay.h"
#include "RareDecayBench.h"

namespace {

using O = Observables;
const BinnedObservableId kRate{SymbolId<ObservableTag>("dBR_dq2_B0__K*0_mu_mu"), 1.1, 6.0};

// A facade with the rate selected and computed once, and its decay.
LoadedDecay<BKstarllDecay>& loaded() {
    static LoadedDecay<BKstarllDecay> instance =
        load_decay<BKstarllDecay>("bkstarll", Decays::B__Kstar_l_l, {kRate});
    return instance;
}

// (1) The bin [1.1, 6] integrated for the decay and its conjugate, then the
// binned rate.
void BM_BinIntegrationAndRate(benchmark::State& state) {
    BKstarllDecay& d = *loaded().decay;
    d.set_bins({{1.1, 6.0}});
    for (auto _ : state) {
        d.compute_binned_J_i();
        benchmark::DoNotOptimize(d.dBR_dq2_binned(false, O::DBR_DQ2_B0__KSTAR0_MU_MU, true));
    }
}
BENCHMARK(BM_BinIntegrationAndRate)->Unit(benchmark::kMicrosecond);

// (2) Every binned kind of the channel for that bin, A_T_1 and A_T_5 (which
// integrate adaptively) included, after one bin integration.
void BM_EveryBinnedKind(benchmark::State& state) {
    BKstarllDecay& d = *loaded().decay;
    d.set_bins({{1.1, 6.0}});
    for (auto _ : state) {
        d.compute_binned_J_i();
        for (int k = 0; k < 59; ++k) {
            if (k == 4) continue;  // the zero of A_FB is not binned
            benchmark::DoNotOptimize(d.compute_observable(static_cast<O>(274 + k)));
        }
    }
    state.SetLabel("58 kinds of B0 -> K*0 mu mu");
}
BENCHMARK(BM_EveryBinnedKind)->Unit(benchmark::kMicrosecond);

// (3) set_param of a power-correction magnitude, then the rate through the
// facade: a full reload that keeps the grid and writes the angular table
// anew (its text changes); the table alone is BM_AngularTable.
void BM_SetParamThenRate(benchmark::State& state) {
    double shift = 0.0;
    time_set_param_then_rate(state, loaded(), "B_Ks", kRate, [&shift] { return shift = shift == 0.0 ? 0.01 : 0.0; });
}
BENCHMARK(BM_SetParamThenRate)->Unit(benchmark::kMicrosecond);

void BM_AngularTable(benchmark::State& state) {
    BKstarllDecay& d = *loaded().decay;
    for (auto _ : state) d.test_J();
}
BENCHMARK(BM_AngularTable)->Unit(benchmark::kMicrosecond);

// (4) The grid filled afresh at 1, 2 and 4 threads (the serial fill at 1).
// A new upper end of the grid each time (B_Ks 15_2, where the high-q² part
// begins): the kept grids and their parts never match.
void BM_GridFill(benchmark::State& state) {
    time_grid_fills_moving_the_end<BKstarllConfig>(state, *loaded().decay, "B_Ks", LhaID{15, 2});
}
BENCHMARK(BM_GridFill)->Arg(1)->Arg(2)->Arg(4)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->UseRealTime();

// The grid filled again after set_param of lambda_B (a new value each time, as
// a fit's sensitivity probe of it moves it), then the rate: no mass or scale
// moved, so the fill reads the loop functions the previous fill kept. Serial.
void BM_GridFillKeepingLoopFunctions(benchmark::State& state) {
    LoadedDecay<BKstarllDecay>& l = loaded();
    const double lambda_B = l.facade->get_param("B_Ks", LhaID{13}, ParameterType::DECAY);
    const GridFillCount fills;
    // Counted on across the library's calls of the row: no call meets a value
    // an earlier one kept.
    static double step = 0.0;
    for (auto _ : state) {
        step += 1e-6;
        l.facade->set_param("B_Ks", LhaID{13}, lambda_B * (1.0 + step), ParameterType::DECAY);
        benchmark::DoNotOptimize(l.facade->compute_observable(kRate));
    }
    l.facade->set_param("B_Ks", LhaID{13}, lambda_B, ParameterType::DECAY);
    state.SetLabel(fills.label());
}
BENCHMARK(BM_GridFillKeepingLoopFunctions)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->UseRealTime();

// The grid filled again after set_param of f_B (a new value each time, as a
// fit's sensitivity probe of a decay constant moves it), then the rate: no
// spectator integral reads f_B, so the fill finds every one the previous fill
// kept and only combines them anew. Serial.
void BM_GridFillKeepingIntegrals(benchmark::State& state) {
    LoadedDecay<BKstarllDecay>& l = loaded();
    const double f_B = l.facade->get_param("FCONST", LhaID{511, 1}, ParameterType::FLAVOR);
    const GridFillCount fills;
    // Counted on across the library's calls of the row: no call meets a value
    // an earlier one kept.
    static double step = 0.0;
    for (auto _ : state) {
        step += 1e-6;
        l.facade->set_param("FCONST", LhaID{511, 1}, f_B * (1.0 + step), ParameterType::FLAVOR);
        benchmark::DoNotOptimize(l.facade->compute_observable(kRate));
    }
    l.facade->set_param("FCONST", LhaID{511, 1}, f_B, ParameterType::FLAVOR);
    state.SetLabel(fills.label());
}
BENCHMARK(BM_GridFillKeepingIntegrals)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->UseRealTime();

// set_param of one input, a new value each time (as the draws of a Monte
// Carlo run move it), then the rate through the facade. The top mass moves
// the Wilson coefficients the grid's kernels read; a₀ of V (B_Ks {1, 4, 0})
// moves a form factor of the configured source.
template <class Move>
void time_moves_then_rate(benchmark::State& state, const char* block, const LhaID& entry, ParameterType type,
                          Move move) {
    LoadedDecay<BKstarllDecay>& l = loaded();
    const double original = l.facade->get_param(block, entry, type);
    const GridFillCount fills;
    // Counted on across the library's calls of the row: no call meets a value
    // an earlier one kept.
    static std::int64_t k = 0;
    for (auto _ : state) {
        l.facade->set_param(block, entry, move(original, ++k), type);
        benchmark::DoNotOptimize(l.facade->compute_observable(kRate));
    }
    l.facade->set_param(block, entry, original, type);
    state.SetLabel(fills.label());
}

void BM_SetTopMassThenRate(benchmark::State& state) {
    time_moves_then_rate(state, "SMINPUTS", LhaID{6}, ParameterType::SM,
                         [](double m_t, std::int64_t k) { return m_t * (1.0 + 1e-6 * static_cast<double>(k)); });
}
BENCHMARK(BM_SetTopMassThenRate)->Unit(benchmark::kMicrosecond);

void BM_SetFormFactorCoefficientThenRate(benchmark::State& state) {
    time_moves_then_rate(state, "B_Ks", LhaID{1, 4, 0}, ParameterType::DECAY,
                         [](double a0, std::int64_t k) { return a0 * (1.0 + 1e-6 * static_cast<double>(k)); });
}
BENCHMARK(BM_SetFormFactorCoefficientThenRate)->Unit(benchmark::kMicrosecond);

// The same for a₀ of each other form factor (B_Ks {1, i, 0}: A0, A1, A12,
// T1, T2, T23; V, i = 4, is the row above), as the steps of a fit's gradient
// move one at a time.
void BM_SetEachFormFactorThenRate(benchmark::State& state) {
    const int i = static_cast<int>(state.range(0));
    time_moves_then_rate(state, "B_Ks", LhaID{1, i, 0}, ParameterType::DECAY,
                         [](double a0, std::int64_t k) { return a0 * (1.0 + 1e-6 * static_cast<double>(k)); });
}
BENCHMARK(BM_SetEachFormFactorThenRate)->Arg(1)->Arg(2)->Arg(3)->Arg(5)->Arg(6)->Arg(7)->Unit(benchmark::kMicrosecond);

// R_mu/e - 1 of B0 -> K*0 l l in [1.1, 6] through a facade of its own: with
// nothing changed (the decay switches to the muon and back to the electron
// at each call), and after a₀ of V moved to a new value each time.
const BinnedObservableId kRatio{SymbolId<ObservableTag>("R-1_B0__K*0_l_l"), 1.1, 6.0};

LoadedDecay<BKstarllDecay>& loaded_ratio() {
    static LoadedDecay<BKstarllDecay> instance =
        load_decay<BKstarllDecay>("bkstarll", Decays::B__Kstar_l_l, {kRatio});
    return instance;
}

void BM_RatioMuENothingChanged(benchmark::State& state) {
    LoadedDecay<BKstarllDecay>& l = loaded_ratio();
    for (auto _ : state) benchmark::DoNotOptimize(l.facade->compute_observable(kRatio));
}
BENCHMARK(BM_RatioMuENothingChanged)->Unit(benchmark::kMicrosecond);

void BM_RatioMuEAfterFormFactorCoefficient(benchmark::State& state) {
    LoadedDecay<BKstarllDecay>& l = loaded_ratio();
    const LhaID entry{1, 4, 0};
    const double original = l.facade->get_param("B_Ks", entry, ParameterType::DECAY);
    // Counted on across the library's calls of the row: no call meets a value
    // an earlier one kept.
    static std::int64_t k = 0;
    for (auto _ : state) {
        l.facade->set_param("B_Ks", entry, original * (1.0 + 1e-6 * static_cast<double>(++k)), ParameterType::DECAY);
        benchmark::DoNotOptimize(l.facade->compute_observable(kRatio));
    }
    l.facade->set_param("B_Ks", entry, original, ParameterType::DECAY);
}
BENCHMARK(BM_RatioMuEAfterFormFactorCoefficient)->Unit(benchmark::kMicrosecond);

// (5) A first computation: a new facade, its groups built, the decay loaded.
void BM_ColdFirstComputation(benchmark::State& state) { time_cold_first_computation(state, "bkstarll", kRate); }
BENCHMARK(BM_ColdFirstComputation)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
