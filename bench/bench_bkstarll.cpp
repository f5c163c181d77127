// B -> K* l l on the shipped Standard-Model defaults: the bin integration of
// a loaded decay and its binned rate, every binned kind of one channel, a
// change of a power-correction parameter followed by the rate through the
// facade (the q² grid kept), the grid fill at 1, 2 and 4 threads (also a fill
// that reads the loop functions the previous one kept), and a first
// computation on a new facade.
//
// The decay writes its angular table into the working directory whenever a
// load changes its text: run from a scratch directory, for instance
//   cd $(mktemp -d) && bench_bkstarll --benchmark_out=bkstarll.json
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BusinessLogic/adapters/ObservableInterface.h"
#include "BusinessLogic/domain/Decays/BKstarllDecay.h"
#include "BusinessLogic/domain/ObsManager.h"
#include "Common/Mapper/DecayMapper.h"
#include "QuietDatabase.h"
#include "ThreadedRowLabel.h"

namespace {

using O = Observables;
const BinnedObservableId kRate{SymbolId<ObservableTag>("dBR_dq2_B0__K*0_mu_mu"), 1.1, 6.0};

void init_once() {
    static const bool done = [] {
        quiet_init("bkstarll");
        return true;
    }();
    (void)done;
}

// A facade with the rate selected and computed once (groups built, decay
// loaded), and its decay.
struct Loaded {
    std::unique_ptr<ObservableInterface> facade;
    std::shared_ptr<BKstarllDecay> decay;
};

Loaded& loaded() {
    static Loaded instance = [] {
        init_once();
        Loaded made;
        made.facade = std::make_unique<ObservableInterface>();
        made.facade->add_observable(kRate, QCDOrder::NNLO, false);
        made.facade->compute_observable(kRate);
        made.decay = std::dynamic_pointer_cast<BKstarllDecay>(
            made.facade->get_manager()->decays.at(DecayMapper::to_id(Decays::B__Kstar_l_l)));
        return made;
    }();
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
    Loaded& l = loaded();
    double shift = 0.0;
    for (auto _ : state) {
        shift = shift == 0.0 ? 0.01 : 0.0;
        l.facade->set_param("B_Ks", LhaID{18, 1, 1}, shift, ParameterType::DECAY);
        benchmark::DoNotOptimize(l.facade->compute_observable(kRate));
    }
    state.SetLabel("grid fills so far: " + std::to_string(l.decay->grid_fills));
}
BENCHMARK(BM_SetParamThenRate)->Unit(benchmark::kMicrosecond);

void BM_AngularTable(benchmark::State& state) {
    BKstarllDecay& d = *loaded().decay;
    for (auto _ : state) d.test_J();
}
BENCHMARK(BM_AngularTable)->Unit(benchmark::kMicrosecond);

// (4) The grid filled afresh at 1, 2 and 4 threads (the serial fill at 1).
void BM_GridFill(benchmark::State& state) {
    BKstarllDecay& d = *loaded().decay;
    BKstarllConfig cfg = d.config;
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

// The grid filled again after set_param of lambda_B (a new value each time, as
// a fit's sensitivity probe of it moves it), then the rate: no mass or scale
// moved, so the fill reads the loop functions the previous fill kept. Serial.
void BM_GridFillKeepingLoopFunctions(benchmark::State& state) {
    Loaded& l = loaded();
    const double lambda_B = l.facade->get_param("B_Ks", LhaID{13}, ParameterType::DECAY);
    const std::size_t fills = l.decay->grid_fills;
    double step = 0.0;
    for (auto _ : state) {
        step += 1e-6;
        l.facade->set_param("B_Ks", LhaID{13}, lambda_B * (1.0 + step), ParameterType::DECAY);
        benchmark::DoNotOptimize(l.facade->compute_observable(kRate));
    }
    l.facade->set_param("B_Ks", LhaID{13}, lambda_B, ParameterType::DECAY);
    state.SetLabel("grid fills: " + std::to_string(l.decay->grid_fills - fills));
}
BENCHMARK(BM_GridFillKeepingLoopFunctions)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->UseRealTime();

// The grid filled again after set_param of f_B (a new value each time, as a
// fit's sensitivity probe of a decay constant moves it), then the rate: no
// spectator integral reads f_B, so the fill finds every one the previous fill
// kept and only combines them anew. Serial.
void BM_GridFillKeepingIntegrals(benchmark::State& state) {
    Loaded& l = loaded();
    const double f_B = l.facade->get_param("FCONST", LhaID{511, 1}, ParameterType::FLAVOR);
    const std::size_t fills = l.decay->grid_fills;
    double step = 0.0;
    for (auto _ : state) {
        step += 1e-6;
        l.facade->set_param("FCONST", LhaID{511, 1}, f_B * (1.0 + step), ParameterType::FLAVOR);
        benchmark::DoNotOptimize(l.facade->compute_observable(kRate));
    }
    l.facade->set_param("FCONST", LhaID{511, 1}, f_B, ParameterType::FLAVOR);
    state.SetLabel("grid fills: " + std::to_string(l.decay->grid_fills - fills));
}
BENCHMARK(BM_GridFillKeepingIntegrals)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->UseRealTime();

// (5) A first computation: a new facade, its groups built, the decay loaded.
void BM_ColdFirstComputation(benchmark::State& state) {
    init_once();
    for (auto _ : state) {
        ObservableInterface facade;
        facade.add_observable(kRate, QCDOrder::NNLO, false);
        benchmark::DoNotOptimize(facade.compute_observable(kRate));
    }
}
BENCHMARK(BM_ColdFirstComputation)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
