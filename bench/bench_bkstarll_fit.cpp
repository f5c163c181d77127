// A point of a (C9, C10) fit to binned B0 -> K*0 mu mu measurements: the
// new-physics C9 or C10 of an FWCOEF block changed, then the ten observables
// such a fit compares with LHCb (F_L, S_5 and A_FB in [1.1, 2.5], [2.5, 4]
// and [4, 6] GeV², S_4 in [4, 6]) through compute_all. Also the same ten
// again with nothing changed, and the whole chi-square fit of (C9, C10) to
// the ten shipped LHCb measurements with 100 Monte Carlo draws.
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
#include "Statistic/adapters/StatisticInterface.h"

#include <filesystem>
#include <unistd.h>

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

const std::shared_ptr<ObservableInterface>& shared_ten_observables() {
    static const std::shared_ptr<ObservableInterface> instance = [] {
        init_with_wilson_input();
        auto made = std::make_shared<ObservableInterface>();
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
    return instance;
}

ObservableInterface& ten_observables() { return *shared_ten_observables(); }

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

// What a sensitivity probe of an input the ten observables' amplitudes do
// not read costs: a coefficient of a form-factor source not selected, moved
// to a value of its own at each point (so that the load is not kept), then
// the ten observables.
void BM_MoveOfAnInputNoAmplitudeReads(benchmark::State& state) {
    ObservableInterface& f = ten_observables();
    const LhaID entry{3, 1, 0};
    const double original = f.get_param("B_Ks", entry, ParameterType::DECAY);
    static std::int64_t i = 0;
    for (auto _ : state) {
        f.set_param("B_Ks", entry, original * (1.0 + 1e-6 * static_cast<double>(++i)), ParameterType::DECAY);
        benchmark::DoNotOptimize(f.compute_all());
    }
    f.set_param("B_Ks", entry, original, ParameterType::DECAY);
    state.SetLabel("a0 of A0 of another form-factor source moved, ten observables");
}
BENCHMARK(BM_MoveOfAnInputNoAmplitudeReads)->Unit(benchmark::kMillisecond);

void BM_NothingChanged(benchmark::State& state) {
    ObservableInterface& f = ten_observables();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.compute_all());
    }
    state.SetLabel("ten observables");
}
BENCHMARK(BM_NothingChanged)->Unit(benchmark::kMillisecond);

// The chi-square compute_MLE of (C9, C10) against the ten LHCb measurements
// with 100 Monte Carlo draws of the theory covariance (nuisance pruning,
// draws on `MC_threads` workers, MIGRAD and HESSE), on 1, 4 and 8 workers. Each
// fit writes covariance.csv into the working directory: it runs in one of
// its own.
void BM_Chi2FitOfC9C10AgainstLhcb(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tolvarin_bench_c9c10_fit_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    StatisticConfig config;
    config.print_mc_progress = false;
    config.MC_draws = 100;
    config.MC_threads = static_cast<std::uint64_t>(state.range(0));
    StatisticInterface statistic(config, shared_ten_observables());
    statistic.select_experiment("LHCb");
    const ParamId c9(ParameterType::WILSON, BlockName("FWCOEF"), kC9);
    const ParamId c10(ParameterType::WILSON, BlockName("FWCOEF"), kC10);
    for (auto _ : state) {
        benchmark::DoNotOptimize(statistic.compute_MLE({c9, c10}));
    }
    fs::current_path(old);
    fs::remove_all(dir);
    state.SetLabel(std::to_string(state.range(0)) + " MC worker(s)");
}
BENCHMARK(BM_Chi2FitOfC9C10AgainstLhcb)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
