// Cost of the two-loop functions of b -> s l l: one call per range, and the
// table of F17, F27 and the 1S forms of F19 and F29 that the inclusive decay
// fills (goal: 200 values of s, all four functions, under 1 ms).
#include <benchmark/benchmark.h>

#include <complex>

#include "Math/domain/twoloop/ExponentialIntegral.h"
#include "Math/domain/twoloop/TwoLoopInterface.h"

namespace {

constexpr double kL = 0.1;
constexpr double kZ = 0.0841;

using TwoLoop = std::complex<double> (*)(double, double, double, unsigned long);

void one_call(benchmark::State& state, TwoLoop f) {
    const double s = static_cast<double>(state.range(0)) / 100.0;
    f(s, kL, kZ, 20);  // the grid's fits are made on first use
    for (auto _ : state) benchmark::DoNotOptimize(f(s, kL, kZ, 20));
}

void BM_f_17(benchmark::State& state) { one_call(state, &BV::f_17); }
void BM_f_19_PS(benchmark::State& state) { one_call(state, &BV::f_19_PS); }
void BM_f_27(benchmark::State& state) { one_call(state, &BV::f_27); }
void BM_f_29_PS(benchmark::State& state) { one_call(state, &BV::f_29_PS); }

// s in percent: low, middle and high range.
#define TWO_LOOP_RANGES Arg(20)->Arg(60)->Arg(95)

void BM_InclusiveTable200(benchmark::State& state) {
    BV::f_19_1S(0.95, kL, kZ, 20);
    for (auto _ : state) {
        std::complex<double> sum = 0.0;
        for (int i = 0; i < 200; ++i) {
            const double s = i == 0 ? 0x1p-52 : (i == 199 ? 0.9999999999999998 : i / 199.0);
            sum += BV::f_17(s, kL, kZ, 20) + BV::f_27(s, kL, kZ, 20) + BV::f_19_1S(s, kL, kZ, 20) +
                   BV::f_29_1S(s, kL, kZ, 20);
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_Ei(benchmark::State& state) {
    const double xs[] = {-12.0, -1.0, 0.4, 3.0, 7.2, 20.0, 49.0, 60.0};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Ei(xs[i]));
        if (++i == std::size(xs)) i = 0;
    }
}

}  // namespace

BENCHMARK(BM_f_17)->TWO_LOOP_RANGES;
BENCHMARK(BM_f_19_PS)->TWO_LOOP_RANGES;
BENCHMARK(BM_f_27)->TWO_LOOP_RANGES;
BENCHMARK(BM_f_29_PS)->TWO_LOOP_RANGES;
BENCHMARK(BM_InclusiveTable200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ei);
