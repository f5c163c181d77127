// A point of a (C9, C10) fit to binned B0 -> K*0 mu mu measurements: the
// new-physics C9 or C10 of an FWCOEF block changed, then the ten observables
// such a fit compares with LHCb (F_L, S_5 and A_FB in [1.1, 2.5], [2.5, 4]
// and [4, 6] GeV², S_4 in [4, 6]) through compute_all. Also the same ten
// again with nothing changed.
//
// The decay writes its angular table into the working directory: run from a
// scratch directory, for instance
//   cd $(mktemp -d) && bench_bkstarll_fit --benchmark_out=fit.json
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BusinessLogic/adapters/ObservableInterface.h"
#include "Common/Mapper/ObservableMapper.h"
#include "QuietDatabase.h"

namespace {

using O = Observables;

const LhaID kC9{3051313, 4133, 0, 1};
const LhaID kC10{3051313, 4137, 0, 1};

// The shipped card with C9 and C10 (both 0) in an FWCOEF block, read once.
void init_with_wilson_input() {
    static const bool done = [] {
        quiet_init_with_wilson_input("bkstarll_fit",
                                     "   03051313   4137   00   1   0.0\n   03051313   4133   00   1   0.0\n");
        return true;
    }();
    (void)done;
}

ObservableInterface& ten_observables() {
    static std::unique_ptr<ObservableInterface> instance = [] {
        init_with_wilson_input();
        auto made = std::make_unique<ObservableInterface>();
        const std::pair<double, double> low[] = {{1.1, 2.5}, {2.5, 4.0}, {4.0, 6.0}};
        for (const O kind : {O::F_L_B0__KSTAR0_MU_MU, O::S_5_B0__KSTAR0_MU_MU, O::A_FB_B0__KSTAR0_MU_MU}) {
            for (const auto& [lo, hi] : low) {
                made->add_observable(BinnedObservableId{ObservableMapper::to_id(kind), lo, hi}, QCDOrder::NLO, true);
            }
        }
        made->add_observable(BinnedObservableId{ObservableMapper::to_id(O::S_4_B0__KSTAR0_MU_MU), 4.0, 6.0},
                             QCDOrder::NLO, true);
        made->compute_all();
        return made;
    }();
    return *instance;
}

// A new C9 (or C10) at every point, as a minimiser's steps are.
void BM_FitPoint(benchmark::State& state) {
    ObservableInterface& f = ten_observables();
    const LhaID& entry = state.range(0) == 9 ? kC9 : kC10;
    // Never a value met before, also across repetitions: a point met again
    // would find its grid kept.
    static std::int64_t i = 0;
    for (auto _ : state) {
        f.set_param("FWCOEF", entry, 0.001 * static_cast<double>(++i), ParameterType::WILSON);
        benchmark::DoNotOptimize(f.compute_all());
    }
    f.set_param("FWCOEF", entry, 0.0, ParameterType::WILSON);
    state.SetLabel(state.range(0) == 9 ? "C9 changed, ten observables" : "C10 changed, ten observables");
}
BENCHMARK(BM_FitPoint)->Arg(9)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_NothingChanged(benchmark::State& state) {
    ObservableInterface& f = ten_observables();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.compute_all());
    }
    state.SetLabel("ten observables");
}
BENCHMARK(BM_NothingChanged)->Unit(benchmark::kMillisecond);

}  // namespace
