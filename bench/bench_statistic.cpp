// The statistics inputs: the cost of one Monte Carlo draw with a stand-in
// model, of BR(Bs -> mu mu) draws on the shipped database (the layer's share
// against the model's own), the speed-up on workers beside the machine's
// own ceiling for it, a worker's start-up, and the column summaries. The
// statistics facade: its construction, its uncertainty propagation on
// workers (and of a B -> K* mu mu rate on one), a chi-square fit on the
// shipped database and one of two coefficients against ten analytic
// stand-ins.
#include "QuietDatabase.h"

#include "../core/tests/Statistic/ShippedNuisances.h"
#include "../core/tests/Statistic/StatisticManagerStandIns.h"
#include "Statistic/adapters/ObservableInterfaceProxy.h"
#include "Statistic/adapters/StatParamOptimizerProxy.h"
#include "Statistic/adapters/StatisticInterface.h"
#include "Statistic/domain/GaussianMarginal.h"
#include "Statistic/domain/MCEngine/ModelWorkers.h"
#include "Statistic/domain/MCEngine/MonteCarloEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// One observable, the sum of the draw's values: the model costs next to nothing.
class SumModel : public IModel {
public:
    ObservablePrediction predict_optimized(const std::map<ParamId, double>&,
                                           const std::map<ParamId, double>& draw) override {
        double sum = 0.0;
        for (const auto& [id, value] : draw) sum += value;
        const SymbolId<ObservableTag> name("sum");
        return {{name, {ObservableValue{name, sum, std::nullopt}}}};
    }
    std::size_t n_observables() const override { return 1; }
    std::unordered_set<ParamId> get_obs_deps(SymbolId<ObservableTag>) override { return {}; }
    std::vector<BinnedObservableId> get_obs_ids() override { return {}; }
    void compute_observables() const override {}
};

std::unique_ptr<RvgNuisanceSampler> twenty_gaussians() {
    const std::size_t n = 20;
    std::vector<std::unique_ptr<IMarginalDistribution>> marginals;
    std::vector<ParamId> ids;
    RealMatrix R = eye(n);
    for (std::size_t i = 0; i < n; ++i) {
        marginals.push_back(std::make_unique<GaussianMarginal>(1.0, 0.1, static_cast<unsigned>(i)));
        ids.emplace_back(ParameterType::SM, BlockName("X"), LhaID{static_cast<int>(i)});
        for (std::size_t j = 0; j < n; ++j) {
            if (i != j) R.at(i, j) = 0.3 * std::exp(-std::fabs(static_cast<double>(i) - static_cast<double>(j)));
        }
    }
    return std::make_unique<RvgNuisanceSampler>(
        ids, std::make_unique<JointDistribution>(std::move(marginals), std::make_unique<GaussianCopula>(1, R)));
}

// The engine and the sampler over 20 correlated nuisances: time per draw.
void BM_EngineDrawWithStandInModel(benchmark::State& state) {
    std::shared_ptr<IModel> model = std::make_shared<SumModel>();
    const auto sampler = twenty_gaussians();
    MCConfig config;
    config.draws = 10000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MonteCarloEngine{model, *sampler, config}.sample_predictions({}));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(config.draws));
}
BENCHMARK(BM_EngineDrawWithStandInModel)->Unit(benchmark::kMillisecond);

// One keyed draw of the 20 nuisances (arg 1), and the bare joint draw under it (arg 0).
void BM_NuisanceDraw(benchmark::State& state) {
    const auto sampler = twenty_gaussians();
    std::vector<std::unique_ptr<IMarginalDistribution>> marginals;
    for (int i = 0; i < 20; ++i) marginals.push_back(std::make_unique<GaussianMarginal>(1.0, 0.1, 1));
    JointDistribution joint(std::move(marginals), std::make_unique<GaussianCopula>(1, eye(20)));
    const bool keyed = state.range(0) == 1;
    for (auto _ : state) {
        if (keyed) {
            benchmark::DoNotOptimize(sampler->sample());
        } else {
            benchmark::DoNotOptimize(joint.sample());
        }
    }
}
BENCHMARK(BM_NuisanceDraw)->ArgName("keyed")->Arg(0)->Arg(1);

struct BsMuMu {
    std::shared_ptr<ObservableInterface> facade;
    std::shared_ptr<IModel> model;
};

// The shipped database, initialised once for every benchmark of the file.
void statistic_database() {
    static const bool done = [] {
        quiet_init("statistic");
        return true;
    }();
    (void)done;
}

BsMuMu& bs_mumu() {
    static BsMuMu setup = [] {
        statistic_database();
        BsMuMu s;
        s.facade = std::make_shared<ObservableInterface>();
        s.facade->add_observable(Observables::BR_BS_MUMU_UNTAG, QCDOrder::NNLO, true);
        s.model = std::make_shared<ObservableInterfaceProxy>(s.facade, std::make_shared<StatParamOptimizerProxy>());
        return s;
    }();
    return setup;
}

// f_Bs, tau_Bs, M_Bs and y_s: inputs that do not rebuild the Wilson groups.
const std::vector<ParamId> kHadronicInputs = {ParamId(ParameterType::FLAVOR, BlockName("FCONST"), LhaID{531, 1}),
                                              ParamId(ParameterType::FLAVOR, BlockName("FLIFE"), LhaID{531}),
                                              ParamId(ParameterType::FLAVOR, BlockName("FMASS"), LhaID{531}),
                                              ParamId(ParameterType::DECAY, BlockName("B_ll"), LhaID{1})};

// Serial draws over the four hadronic inputs (inputs:0, 1,000 draws) or
// over all shipped nuisances (inputs:1, 100 draws): the model alone on the
// drawn points (engine:0) against the engine's run over the same sampler
// (engine:1). Time per run; items are draws.
void BM_BsMuMuDraws(benchmark::State& state) {
    BsMuMu& s = bs_mumu();
    const bool all = state.range(0) == 1;
    const bool engine = state.range(1) == 1;
    auto sampler = statistic_test::shipped_nuisances(*s.facade, {Observables::BR_BS_MUMU_UNTAG}, 1, nullptr,
                                                     all ? std::vector<ParamId>{} : kHadronicInputs);
    MCConfig config;
    config.draws = all ? 100 : 1000;
    const auto points = sampler->sample(config.draws);
    for (auto _ : state) {
        if (engine) {
            benchmark::DoNotOptimize(MonteCarloEngine{s.model, *sampler, config}.sample_predictions({}));
        } else {
            for (const auto& point : points) benchmark::DoNotOptimize(s.model->predict_optimized({}, point));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(config.draws));
}
BENCHMARK(BM_BsMuMuDraws)
    ->ArgNames({"inputs", "engine"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// On 1, 2 and 4 workers: the wall time, and the CPU time of all threads.
void on_1_2_4_workers(benchmark::internal::Benchmark* b) {
    b->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

// 400 draws over all shipped nuisances on 1, 2 and 4 workers: wall time, and
// the CPU time of all threads (a CPU time near the 1-worker one shows the
// workers neither wait for nor slow down one another; on a loaded machine
// the wall time also holds the time the workers were preempted).
void BM_BsMuMuOnWorkers(benchmark::State& state) {
    BsMuMu& s = bs_mumu();
    auto sampler = statistic_test::shipped_nuisances(*s.facade, {Observables::BR_BS_MUMU_UNTAG}, 1);
    MCConfig config;
    config.draws = 400;
    config.threads = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(MonteCarloEngine{s.model, *sampler, config}.sample_predictions({}));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(config.draws));
}
BENCHMARK(BM_BsMuMuOnWorkers)->Apply(on_1_2_4_workers);

// The machine's own ceiling for the speed-up of the runs above: a fixed sum
// of logarithms, pure arithmetic with nothing shared, split into equal
// quotas over 1, 2 and 4 threads as the draws are. Where every core runs at
// one speed, 4 threads take a quarter of the time of 1; the fraction of
// linear this reaches bounds that of the draws, whose run ends with its
// slowest worker.
void BM_ArithmeticOnWorkers(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t kTerms = 40'000'000;
    for (auto _ : state) {
        std::vector<double> sums(n);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < n; ++i) {
            threads.emplace_back([&sums, i, n] {
                double sum = 0.0;
                for (std::size_t k = i; k < kTerms; k += n) sum += std::log(static_cast<double>(k + 1));
                sums[i] = sum;
            });
        }
        for (std::thread& thread : threads) thread.join();
        benchmark::DoNotOptimize(sums);
    }
}
BENCHMARK(BM_ArithmeticOnWorkers)->Apply(on_1_2_4_workers);

// What the workers of a run do besides their draws, on 1 and 4 workers: the
// snapshot of the database, then on each worker its copy of it, the clone
// of the facade, its Wilson groups, and at the end the clone and the copy
// dropped. Set beside 1 worker, 4 show what starting at once adds: the
// run waits for the slowest of them.
void BM_WorkerStartUp(benchmark::State& state) {
    BsMuMu& s = bs_mumu();
    const auto workers = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        run_model_workers(s.model, workers, ModelWorkerSettings{}, "Bench",
                          [](std::size_t, IModel& clone, const std::atomic<bool>&) { benchmark::DoNotOptimize(&clone); });
    }
}
BENCHMARK(BM_WorkerStartUp)->ArgName("workers")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Column statistics of 10^4 draws of 20 observables.
void BM_SummarizeColumns(benchmark::State& state) {
    std::vector<std::map<BinnedObservableId, double>> samples(10000);
    std::mt19937 engine(5);
    std::normal_distribution<double> normal;
    for (auto& sample : samples) {
        for (int k = 0; k < 20; ++k) {
            sample[BinnedObservableId{SymbolId<ObservableTag>("o" + std::to_string(k)), 0.0, 0.0}] = normal(engine);
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(summarize_columns_obs(samples));
    }
}
BENCHMARK(BM_SummarizeColumns)->Unit(benchmark::kMillisecond);

}  // namespace

// ---------------------------------------------------------------------------
// The statistics facade over the same observable facade. Each workflow
// rewrites covariance.csv in the working directory, so the benchmarks run in
// a directory of their own.

struct FacadeDirectory {
    FacadeDirectory() {
        dir = std::filesystem::temp_directory_path() / ("tolvarin_bench_statistic_facade_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    ~FacadeDirectory() {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir, old;
};

StatisticConfig facade_config(std::uint64_t draws, std::uint64_t threads) {
    StatisticConfig config;
    config.print_mc_progress = false;
    config.MC_draws = draws;
    config.MC_threads = threads;
    return config;
}

// Wiring the ports, the model's first computation and the first cache update.
void BM_StatisticFacadeConstruction(benchmark::State& state) {
    BsMuMu& s = bs_mumu();
    FacadeDirectory here;
    for (auto _ : state) {
        benchmark::DoNotOptimize(StatisticInterface(facade_config(100, 1), s.facade));
    }
}
BENCHMARK(BM_StatisticFacadeConstruction)->Unit(benchmark::kMillisecond);

// compute_uncertainties: 1,000 draws of BR(Bs -> mu mu) on 1, 2 and 4
// workers (wall time, and the CPU time of all threads).
void BM_StatisticFacadeBsMuMuUncertainty(benchmark::State& state) {
    BsMuMu& s = bs_mumu();
    FacadeDirectory here;
    StatisticInterface statistic(facade_config(1000, static_cast<std::uint64_t>(state.range(0))), s.facade);
    for (auto _ : state) {
        benchmark::DoNotOptimize(statistic.compute_uncertainties());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_StatisticFacadeBsMuMuUncertainty)->Apply(on_1_2_4_workers);

// compute_uncertainties: 1,000 draws of dBR/dq2(B0 -> K*0 mu mu) in [1.1, 6]
// over the shipped nuisances on one worker. Every draw moves masses, scales,
// couplings and form factors at once, so each is a load of the decay from
// inputs it has not met.
void BM_StatisticFacadeBKstarMuMuUncertainty(benchmark::State& state) {
    static const std::shared_ptr<ObservableInterface> facade = [] {
        statistic_database();
        auto made = std::make_shared<ObservableInterface>();
        made->add_observable(BinnedObservableId{SymbolId<ObservableTag>("dBR_dq2_B0__K*0_mu_mu"), 1.1, 6.0},
                             QCDOrder::NNLO, true);
        made->compute_all();
        return made;
    }();
    FacadeDirectory here;
    StatisticInterface statistic(facade_config(1000, 1), facade);
    for (auto _ : state) {
        benchmark::DoNotOptimize(statistic.compute_uncertainties());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_StatisticFacadeBKstarMuMuUncertainty)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The chi-square fit of f_Bs to the average with 100 MC draws: the whole
// compute_MLE (cache update, sampling, covariance, MIGRAD and HESSE).
void BM_StatisticFacadeChi2FitOfFBs(benchmark::State& state) {
    BsMuMu& s = bs_mumu();
    FacadeDirectory here;
    StatisticInterface statistic(facade_config(100, 1), s.facade);
    const ParamId f_bs(ParameterType::FLAVOR, BlockName("FCONST"), LhaID{531, 1});
    for (auto _ : state) {
        benchmark::DoNotOptimize(statistic.compute_MLE({f_bs}));
    }
}
BENCHMARK(BM_StatisticFacadeChi2FitOfFBs)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two coefficients against ten measurements, analytic stand-ins for the
// binned b -> s mu mu observables: y_k = (1 + 0.1 k) C9 + (0.5 - 0.05 k) C10
// + eta_k, each eta_k a nuisance of width 0.05, each y_k measured 1 +- 0.2.
// The chi-square compute_MLE with 100 MC draws.
void BM_TwoCoefficientsAgainstTenStandIns(benchmark::State& state) {
    using namespace statistic_test;
    FacadeDirectory here;
    auto store = std::make_shared<Store>();
    std::vector<std::string> names;
    std::vector<ParamId> inputs{pid("C", 9), pid("C", 10)};
    store->add(inputs[0], 0.0, 0.0);
    store->add(inputs[1], 0.0, 0.0);
    std::vector<std::vector<double>> A;
    for (int k = 0; k < 10; ++k) {
        names.push_back("y" + std::to_string(k));
        inputs.push_back(pid("ETA", k));
        store->add(inputs.back(), 0.0, 0.05);
        store->measure("DEFAULT", names.back(), 1.0, 0.2);
    }
    for (int k = 0; k < 10; ++k) {
        std::vector<double> row(inputs.size(), 0.0);
        row[0] = 1.0 + 0.1 * k;
        row[1] = 0.5 - 0.05 * k;
        row[2 + static_cast<std::size_t>(k)] = 1.0;
        A.push_back(row);
    }
    auto model = std::make_shared<LinearStoreModel>(store, names, inputs, A);
    StatisticManager manager(facade_config(100, 1), model, std::make_shared<StoreCorrelations>(),
                             std::make_shared<StoreParameters>(store), std::make_shared<IdentitySources>(),
                             std::make_shared<RecordingPruner>(), std::make_shared<FixedReader>(), nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.compute_MLE({pid("C", 9), pid("C", 10)}));
    }
}
BENCHMARK(BM_TwoCoefficientsAgainstTenStandIns)->Unit(benchmark::kMillisecond);
