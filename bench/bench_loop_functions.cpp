// Cost of one call of the loop functions the matching calls most: a two-loop
// Standard-Model function, a three-loop fit, a charged-Higgs function (both
// through its closed form and through its series near y = 1) and a
// next-order SUSY function with its argument moves.
#include <benchmark/benchmark.h>

#include <vector>

#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyNextOrderLoopFunctions.h"

namespace {

template <typename F>
void run(benchmark::State& state, const std::vector<double>& args, F f) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(args[i]));
        if (++i == args.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// x_t = (m_t(mu_W)/M_W)^2 over the range of matching scales.
const std::vector<double> kTopRatios = {4.1, 4.3, 4.5, 4.7, 4.9};
// y = m_t^2/M_H^2 for M_H from 200 GeV to 1 TeV, and around M_H = m_t.
const std::vector<double> kHiggsRatios = {0.03, 0.1, 0.3, 0.55, 1.8};
const std::vector<double> kHiggsNearOne = {0.8, 0.95, 1.0, 1.05, 1.3};

void BM_A1t(benchmark::State& state) { run(state, kTopRatios, [](double x) { return A1t(x, 0.3); }); }
void BM_C7t2mt(benchmark::State& state) { run(state, kTopRatios, [](double x) { return C7t2mt(x); }); }
void BM_G7H(benchmark::State& state) { run(state, kHiggsRatios, [](double y) { return G7H(y, 0.4, -2.5); }); }
void BM_G7H_near_one(benchmark::State& state) {
    run(state, kHiggsNearOne, [](double y) { return G7H(y, 0.4, -2.5); });
}
void BM_f91(benchmark::State& state) { run(state, kHiggsRatios, [](double x) { return f91(x, 2.3, 5.1); }); }

}  // namespace

BENCHMARK(BM_A1t);
BENCHMARK(BM_C7t2mt);
BENCHMARK(BM_G7H);
BENCHMARK(BM_G7H_near_one);
BENCHMARK(BM_f91);
