// Cost of one call of the special functions that sit in the inner loops of
// the two-loop matrix elements and the inclusive decays.
#include <benchmark/benchmark.h>

#include <vector>

#include "Math/domain/functions/Hpl.h"
#include "Math/domain/functions/Polylog.h"

namespace {

// Arguments spread over the branches the physics reaches.
const std::vector<double> kReals = {-3.7, -0.9, -0.3, 0.2, 0.45, 0.8, 0.97, 1.6, 4.0};
const std::vector<scalar_t> kComplex = {{0.2, 0.3}, {-0.7, -0.5}, {0.8, 0.1}, {0.6, -0.55},
                                        {1.7, 0.9}, {2.5, 0.0},   {-2.5, 0.0}, {-0.3, 1.5}};

template <typename Arg, typename F>
void run(benchmark::State& state, const std::vector<Arg>& args, F f) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(args[i]));
        if (++i == args.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Li2(benchmark::State& state) { run(state, kReals, [](double x) { return Li2(x); }); }
void BM_Li3(benchmark::State& state) { run(state, kReals, [](double x) { return Li3(x); }); }
void BM_CLi2(benchmark::State& state) { run(state, kComplex, [](const scalar_t& z) { return CLi2(z); }); }
void BM_CLi3(benchmark::State& state) { run(state, kComplex, [](const scalar_t& z) { return CLi3(z); }); }
void BM_Hpl0101(benchmark::State& state) {
    run(state, kComplex, [](const scalar_t& z) { return hpl4(0, 1, 0, 1, z); });
}
void BM_Hpl1011(benchmark::State& state) {
    run(state, kComplex, [](const scalar_t& z) { return hpl4(1, 0, 1, 1, z); });
}

}  // namespace

BENCHMARK(BM_Li2);
BENCHMARK(BM_Li3);
BENCHMARK(BM_CLi2);
BENCHMARK(BM_CLi3);
BENCHMARK(BM_Hpl0101);
BENCHMARK(BM_Hpl1011);
