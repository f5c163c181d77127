// Bs -> phi l l on the shipped Standard-Model defaults: the bin integration
// of a loaded decay and its binned rate, every observable of one lepton, a
// change of a power-correction parameter followed by the rate through the
// facade (the q² grid kept), and the grid fill at 1, 2 and 4 threads. Also
// the rate after set_param of the top mass (a new value each time), which
// moves the Wilson coefficients the grid's kernels read (CPU time of the
// process: the grid may be filled on worker threads).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "BusinessLogic/domain/Decays/BsPhiDecay.h"
#include "RareDecayBench.h"

namespace {

using O = Observables;
const BinnedObservableId kRate{SymbolId<ObservableTag>("dBR_dq2_Bs__phi_mu_mu"), 1.1, 6.0};

// A facade with the rate selected and computed once, and its decay.
LoadedDecay<BsPhiDecay>& loaded() {
    static LoadedDecay<BsPhiDecay> instance = load_decay<BsPhiDecay>("bsphi", Decays::Bs__phi_l_l, {kRate});
    return instance;
}

// (1) The bin [1.1, 6] integrated (decay, conjugate and mixing terms), then
// the binned branching ratio.
void BM_BsPhiBinIntegrationAndRate(benchmark::State& state) {
    BsPhiDecay& d = *loaded().decay;
    d.set_bins({{1.1, 6.0}});
    for (auto _ : state) {
        d.compute_binned_J_i();
        benchmark::DoNotOptimize(d.dBR_dq2_binned(false, O::DBR_DQ2_BS__PHI_MU_MU, true));
    }
}
BENCHMARK(BM_BsPhiBinIntegrationAndRate)->Unit(benchmark::kMicrosecond);

// (2) Every observable of the muons for that bin, after one bin integration.
void BM_BsPhiEveryMuonObservable(benchmark::State& state) {
    BsPhiDecay& d = *loaded().decay;
    d.set_bins({{1.1, 6.0}});
    d.set_cfg_flags(BsPhiConfig::Lepton::MU);
    for (auto _ : state) {
        d.compute_binned_J_i();
        for (int k = 0; k < 24; ++k) benchmark::DoNotOptimize(d.compute_observable(static_cast<O>(418 + k)));
    }
    state.SetLabel("24 observables of Bs -> phi mu mu");
}
BENCHMARK(BM_BsPhiEveryMuonObservable)->Unit(benchmark::kMicrosecond);

// (3) set_param of a power-correction parameter, then the rate through the
// facade: a full reload that keeps the grid.
void BM_BsPhiSetParamThenRate(benchmark::State& state) {
    double shift = 0.0;
    time_set_param_then_rate(state, loaded(), "B_phi", kRate, [&shift] { return shift = shift == 0.0 ? 0.01 : 0.0; });
}
BENCHMARK(BM_BsPhiSetParamThenRate)->Unit(benchmark::kMicrosecond);

// (4) The grid filled afresh at 1, 2 and 4 threads (the serial fill at 1).
// A new upper end of the grid each time (B_phi 15_2): the kept grids and
// their parts never match.
void BM_BsPhiGridFill(benchmark::State& state) {
    time_grid_fills_moving_the_end<BsPhiConfig>(state, *loaded().decay, "B_phi", LhaID{15, 2});
}
BENCHMARK(BM_BsPhiGridFill)->Arg(1)->Arg(2)->Arg(4)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->UseRealTime();

// (5) set_param of the top mass, a new value each time (as the draws of a
// Monte Carlo run move it), then the rate through the facade.
void BM_BsPhiSetTopMassThenRate(benchmark::State& state) {
    LoadedDecay<BsPhiDecay>& l = loaded();
    const LhaID top{6};
    const double m_t = l.facade->get_param("SMINPUTS", top, ParameterType::SM);
    const GridFillCount fills;
    // Counted on across the library's calls of the row: no call meets a value
    // an earlier one kept.
    static std::int64_t k = 0;
    for (auto _ : state) {
        l.facade->set_param("SMINPUTS", top, m_t * (1.0 + 1e-6 * static_cast<double>(++k)), ParameterType::SM);
        benchmark::DoNotOptimize(l.facade->compute_observable(kRate));
    }
    l.facade->set_param("SMINPUTS", top, m_t, ParameterType::SM);
    state.SetLabel(fills.label());
}
BENCHMARK(BM_BsPhiSetTopMassThenRate)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace
