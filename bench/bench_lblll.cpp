// Lambda_b -> Lambda l l on the shipped Standard-Model defaults: the bin
// integration of a loaded decay and its binned branching fraction, every
// observable of one lepton for that bin, a change of alpha_Lambda followed by
// the branching fraction through the facade, and 40 bins integrated at 1, 2
// and 4 threads. Every measured integration is a real one: each iteration
// changes an input the kept tables are keyed on, so that none is reused.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BusinessLogic/adapters/ObservableInterface.h"
#include "BusinessLogic/domain/Decays/LbLllDecay.h"
#include "BusinessLogic/domain/ObsManager.h"
#include "Common/Mapper/DecayMapper.h"
#include "QuietDatabase.h"
#include "ThreadedRowLabel.h"

namespace {

using O = Observables;
const BinnedObservableId kBranching{SymbolId<ObservableTag>("dG_dq2_CPA_Lambda_b__Lambda_mu_mu"), 15.0, 20.0};

struct Loaded {
    std::unique_ptr<ObservableInterface> facade;
    std::shared_ptr<LbLllDecay> decay;
};

Loaded& loaded() {
    static Loaded instance = [] {
        quiet_init("lblll");
        Loaded made;
        made.facade = std::make_unique<ObservableInterface>();
        made.facade->add_observable(kBranching, QCDOrder::NNLO, false);
        made.facade->compute_observable(kBranching);
        made.decay = std::dynamic_pointer_cast<LbLllDecay>(
            made.facade->get_manager()->decays.at(DecayMapper::to_id(Decays::Lambda_b__Lambda_l_l)));
        return made;
    }();
    return instance;
}

// A new m_b(mu_b) in the last digits: a key no kept table matches.
void perturb(LbLllDecay& d) { d.cache.m_b = std::nextafter(d.cache.m_b, 10.0); }

// (1) The bin [15, 20] integrated for the decay and its conjugate, then the
// binned branching fraction.
void BM_BinIntegrationAndBranchingFraction(benchmark::State& state) {
    LbLllDecay& d = *loaded().decay;
    d.set_bins({{15.0, 20.0}});
    d.cfg.n_threads = 1;
    for (auto _ : state) {
        perturb(d);
        d.compute_binned_K_i();
        benchmark::DoNotOptimize(d.dBR_dq2_binned(O::DBR_DQ2_LAMBDA_B__LAMBDA_MU_MU, true));
    }
}
BENCHMARK(BM_BinIntegrationAndBranchingFraction)->Unit(benchmark::kMicrosecond);

// (2) All seven muon observables of that bin after one bin integration.
void BM_EveryObservableOfOneLepton(benchmark::State& state) {
    LbLllDecay& d = *loaded().decay;
    d.set_bins({{15.0, 20.0}});
    d.cfg.n_threads = 1;
    for (auto _ : state) {
        perturb(d);
        d.compute_binned_K_i();
        for (int v = 500; v <= 506; ++v) benchmark::DoNotOptimize(d.compute_observable(static_cast<O>(v)));
    }
    state.SetLabel("7 observables of Lambda_b -> Lambda mu mu");
}
BENCHMARK(BM_EveryObservableOfOneLepton)->Unit(benchmark::kMicrosecond);

// (3) set_param of alpha_Lambda, a new value every time, then the branching
// fraction through the facade: a full reload with one bin integrated.
void BM_SetParamThenBranchingFraction(benchmark::State& state) {
    Loaded& l = loaded();
    l.decay->set_bins({{15.0, 20.0}});
    double alpha = 0.75;
    for (auto _ : state) {
        alpha += 1e-9;
        l.facade->set_param("Lb_L", LhaID{8}, alpha, ParameterType::DECAY);
        benchmark::DoNotOptimize(l.facade->compute_observable(kBranching));
    }
    l.facade->set_param("Lb_L", LhaID{8}, 0.75, ParameterType::DECAY);
}
BENCHMARK(BM_SetParamThenBranchingFraction)->Unit(benchmark::kMicrosecond);

// (4) Forty bins of 0.5 GeV² integrated at 1, 2 and 4 threads.
void BM_FortyBins(benchmark::State& state) {
    LbLllDecay& d = *loaded().decay;
    DecayParent::Bins bins;
    for (int i = 0; i < 40; ++i) bins.emplace_back(0.1 + 0.5 * i, 0.6 + 0.5 * i);
    d.set_bins(bins);
    d.cfg.n_threads = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        perturb(d);
        d.compute_binned_K_i();
    }
    d.cfg.n_threads = 1;
    d.set_bins({{15.0, 20.0}});
    state.SetLabel(threaded_row_label(state.range(0)));
}
BENCHMARK(BM_FortyBins)->Arg(1)->Arg(2)->Arg(4)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
