// B -> K l l on the shipped Standard-Model defaults: the bin integration of a
// loaded decay and its binned branching ratio, every observable of one lepton
// for that bin, a change of a correction parameter followed by the branching
// ratio through the facade (the T_P grid kept), and the grid fill at 1, 2
// and 4 threads, and the branching ratio after set_param of a form-factor
// coefficient (a Monte Carlo draw of it).
//   taskset -c 3 bench_bkll --benchmark_out=bkll.json
#include <benchmark/benchmark.h>

#include <memory>

#include "BusinessLogic/domain/Decays/BKllDecay.h"
#include "RareDecayBench.h"

namespace {

using O = Observables;
const BinnedObservableId kRate{SymbolId<ObservableTag>("dBR_dq2_B+__K+_mu_mu"), 1.1, 6.0};

// A facade with the branching ratio selected and computed once, and its
// decay.
LoadedDecay<BKllDecay>& loaded() {
    static LoadedDecay<BKllDecay> instance = load_decay<BKllDecay>("bkll", Decays::B__K_l_l, {kRate});
    return instance;
}

// A correction parameter the integrals read and the grid does not: a new
// value each time, so that no kept set of integrals matches.
void fresh_integrals(BKllDecay& d) {
    static double shift = 0.0;
    shift += 1e-12;
    d.cache.corr_a[0] = shift;
}

// (1) The bin [1.1, 6] integrated (a, b, c), then its branching ratio.
void BM_BinIntegrationAndRate(benchmark::State& state) {
    BKllDecay& d = *loaded().decay;
    d.set_bins({{1.1, 6.0}});
    for (auto _ : state) {
        fresh_integrals(d);
        d.compute_binned_abc();
        benchmark::DoNotOptimize(d.dBR_dq2(O::DBR_DQ2_B__K_MU_MU, true));
    }
}
BENCHMARK(BM_BinIntegrationAndRate)->Unit(benchmark::kMicrosecond);

// (2) Every observable of the muon channel of B+ for that bin after one bin
// integration: dGamma, dBR, A_FB, F_H.
void BM_EveryObservableOfOneLepton(benchmark::State& state) {
    BKllDecay& d = *loaded().decay;
    d.set_bins({{1.1, 6.0}});
    for (auto _ : state) {
        fresh_integrals(d);
        d.compute_binned_abc();
        for (const O obs : {O::DGAMMA_DQ2_B__K_MU_MU, O::DBR_DQ2_B__K_MU_MU, O::A_FB_B__K_MU_MU, O::F_H_B__K_MU_MU}) {
            benchmark::DoNotOptimize(d.compute_observable(obs));
        }
    }
}
BENCHMARK(BM_EveryObservableOfOneLepton)->Unit(benchmark::kMicrosecond);

// (3) set_param of the correction a_1, then the branching ratio through the
// facade: a full reload that keeps the grid and integrates the bin again.
void BM_SetParamThenRate(benchmark::State& state) {
    double shift = 0.0;
    time_set_param_then_rate(state, loaded(), "B_K", kRate, [&shift] { return shift += 1e-9; });
}
BENCHMARK(BM_SetParamThenRate)->Unit(benchmark::kMicrosecond);

// (4) The grid filled afresh at 1, 2 and 4 threads (the serial fill at 1).
// A new scale each time: the kept grids never match.
void BM_GridFill(benchmark::State& state) {
    BKllDecay& d = *loaded().decay;
    time_grid_fills<BKllConfig>(state, d, d.cache.mu_b, &BKllDecay::load_cfg_dependent_params);
}
BENCHMARK(BM_GridFill)->Arg(1)->Arg(2)->Arg(4)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->UseRealTime();

// What a threaded fill does on the calling thread before its workers start:
// one QCD-factorisation calculator built from the ports.
void BM_CalculatorConstruction(benchmark::State& state) {
    BKllDecay& d = *loaded().decay;
    const BKllCache& c = d.cache;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BPQCDfCalculator(521, 321, c.mu_b, c.wilson_cache,
                                                  std::make_shared<BPFFCalculator>(c.ff_calculator), B_FF_Type::FULL,
                                                  d.sm_parameters, d.qcd));
    }
}
BENCHMARK(BM_CalculatorConstruction)->Unit(benchmark::kMicrosecond);

// One point of the grid: T_P at q² = 4 GeV².
void BM_OneGridPoint(benchmark::State& state) {
    BKllDecay& d = *loaded().decay;
    for (auto _ : state) benchmark::DoNotOptimize(d.cache.qcdf_calculator.T_P(4.0, false));
}
BENCHMARK(BM_OneGridPoint)->Unit(benchmark::kMicrosecond);

// (5) set_param of a0 of f+ (B_K 3 1 0, the default fit's), a new value
// each time as in a Monte Carlo draw, then the branching ratio through the
// facade: the form factors of every grid node and every bin move.
void BM_RateAfterFormFactorCoefficient(benchmark::State& state) {
    LoadedDecay<BKllDecay>& l = loaded();
    const LhaID a0{3, 1, 0};
    const double central = l.facade->get_param("B_K", a0, ParameterType::DECAY);
    const GridFillCount fills;
    // Counted on across the library's calls of the row: no call meets a value
    // an earlier one kept.
    static double step = 0.0;
    for (auto _ : state) {
        step += 1e-7;
        l.facade->set_param("B_K", a0, central * (1.0 + step), ParameterType::DECAY);
        benchmark::DoNotOptimize(l.facade->compute_observable(kRate));
    }
    l.facade->set_param("B_K", a0, central, ParameterType::DECAY);
    state.SetLabel(fills.label());
}
BENCHMARK(BM_RateAfterFormFactorCoefficient)->Unit(benchmark::kMicrosecond);

}  // namespace
