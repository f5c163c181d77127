// B -> K l l on the shipped Standard-Model defaults: the bin integration of a
// loaded decay and its binned branching ratio, every observable of one lepton
// for that bin, a change of a correction parameter followed by the branching
// ratio through the facade (the T_P grid kept), and the grid fill at 1, 2
// and 4 threads.
//   bench_bkll --benchmark_out=bkll.json
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BusinessLogic/adapters/ObservableInterface.h"
#include "BusinessLogic/domain/Decays/BKllDecay.h"
#include "BusinessLogic/domain/ObsManager.h"
#include "Common/Mapper/DecayMapper.h"
#include "QuietDatabase.h"
#include "ThreadedRowLabel.h"

namespace {

using O = Observables;
const BinnedObservableId kRate{SymbolId<ObservableTag>("dBR_dq2_B+__K+_mu_mu"), 1.1, 6.0};

void init_once() {
    static const bool done = [] {
        quiet_init("bkll");
        return true;
    }();
    (void)done;
}

// A facade with the branching ratio selected and computed once (groups
// built, decay loaded), and its decay.
struct Loaded {
    std::unique_ptr<ObservableInterface> facade;
    std::shared_ptr<BKllDecay> decay;
};

Loaded& loaded() {
    static Loaded instance = [] {
        init_once();
        Loaded made;
        made.facade = std::make_unique<ObservableInterface>();
        made.facade->add_observable(kRate, QCDOrder::NNLO, false);
        made.facade->compute_observable(kRate);
        made.decay = std::dynamic_pointer_cast<BKllDecay>(
            made.facade->get_manager()->decays.at(DecayMapper::to_id(Decays::B__K_l_l)));
        return made;
    }();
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
    Loaded& l = loaded();
    double shift = 0.0;
    for (auto _ : state) {
        shift += 1e-9;
        l.facade->set_param("B_K", LhaID{18, 1, 1}, shift, ParameterType::DECAY);
        benchmark::DoNotOptimize(l.facade->compute_observable(kRate));
    }
    state.SetLabel("grid fills so far: " + std::to_string(l.decay->grid_fills));
}
BENCHMARK(BM_SetParamThenRate)->Unit(benchmark::kMicrosecond);

// (4) The grid filled afresh at 1, 2 and 4 threads (the serial fill at 1).
void BM_GridFill(benchmark::State& state) {
    BKllDecay& d = *loaded().decay;
    BKllConfig cfg = d.cfg;
    cfg.n_threads = static_cast<std::uint64_t>(state.range(0));
    d.set_config_spe(cfg);
    double scale = d.cache.mu_b;
    for (auto _ : state) {
        // A new scale each time: the kept grids never match.
        scale += 1e-9;
        d.cache.mu_b = scale;
        d.load_cfg_dependent_params();
    }
    cfg.n_threads = 1;
    d.set_config_spe(cfg);
    state.SetLabel(threaded_row_label(state.range(0)));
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

}  // namespace
