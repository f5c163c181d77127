// Inclusive and leptonic rates when an input moves, on the shipped
// Standard-Model defaults: BR(B -> Xs mu mu) of the bin [1, 6] GeV² after a
// set_param of the top mass (new Wilson coefficients, the same masses and
// scales), and the first computation of BR(B -> Xs gamma) and of
// BR(Bs -> mu mu) on a new facade after the library was initialised.
//
//   cd $(mktemp -d) && taskset -c 3 bench_inclusive_moved
#include <benchmark/benchmark.h>

#include <memory>

#include "BusinessLogic/adapters/ObservableInterface.h"
#include "QuietDatabase.h"

namespace {

const BinnedObservableId kXsll{SymbolId<ObservableTag>("BR_B__Xs_mu_mu"), 1.0, 6.0};
const LhaID kTop{6};

void init_once() {
    static const bool done = [] {
        quiet_init("inclusive_moved");
        return true;
    }();
    (void)done;
}

// BR(B -> Xs mu mu) [1, 6] after set_param of m_t: seven top masses within
// 3e-4 of the shipped one, taken in turn, so that every step moves it.
void BM_XsllAfterTopMass(benchmark::State& state) {
    init_once();
    ObservableInterface facade;
    facade.add_observable(kXsll, QCDOrder::NNLO, false);
    facade.compute_observable(kXsll);
    const double m_t = facade.get_param("SMINPUTS", kTop, ParameterType::SM);
    std::int64_t i = 0;
    for (auto _ : state) {
        ++i;
        facade.set_param("SMINPUTS", kTop, m_t * (1.0 + 1e-4 * static_cast<double>(i % 7 - 3)), ParameterType::SM);
        benchmark::DoNotOptimize(facade.compute_observable(kXsll));
    }
    facade.set_param("SMINPUTS", kTop, m_t, ParameterType::SM);
}
BENCHMARK(BM_XsllAfterTopMass)->Unit(benchmark::kMicrosecond);

// A first computation on a new facade: its groups built, the decay loaded.
// The facade is taken down outside the time, as a first computation leaves
// it to the caller.
void BM_ColdFirstComputation(benchmark::State& state, Observables observable) {
    init_once();
    for (auto _ : state) {
        auto facade = std::make_unique<ObservableInterface>();
        facade->add_observable(observable, QCDOrder::NNLO, false);
        benchmark::DoNotOptimize(facade->compute_observable(observable));
        state.PauseTiming();
        facade.reset();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_ColdFirstComputation, BR_B__Xs_gamma, Observables::BR_B_XS_GAMMA)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_ColdFirstComputation, BR_Bs_mumu, Observables::BR_BS_MUMU_UNTAG)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
