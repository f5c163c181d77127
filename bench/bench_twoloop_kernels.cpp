// Cost of one call of the kernels that the QCD-factorisation integrands and
// the effective coefficients evaluate at every quadrature node and q^2 point.
#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

#include "Math/domain/twoloop/EffectiveCoefficients.h"
#include "Math/domain/twoloop/GluonDipole.h"
#include "Math/domain/twoloop/KaonLoops.h"
#include "Math/domain/twoloop/QcdfKernels.h"
#include "Math/domain/twoloop/UpQuarkLoops.h"

namespace {

// Momentum fractions and q^2/m_b^2 as the spectator integrals and q^2 grids reach them.
const std::vector<double> kFractions = {0.013, 0.07, 0.16, 0.29, 0.45, 0.55, 0.71, 0.84, 0.93, 0.987};
// q^2 in GeV^2 on both sides of the charm threshold 4 m_c^2.
const std::vector<double> kQ2 = {0.1, 1.0, 2.5, 4.0, 6.0, 8.0, 12.0, 15.0, 19.0};
constexpr double kCharmRatio = 0.0841;  // z = m_c^2/m_b^2 as the callers pass it
constexpr double kCharmMassOverMB = 0.24;  // m_c/m_B of I_1

template <typename F>
void run(benchmark::State& state, const std::vector<double>& args, F f) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(args[i]));
        if (++i == args.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_G(benchmark::State& state) {
    run(state, kFractions, [](double u) { return BV::G(1 - u, kCharmRatio); });
}
void BM_hard_kernel(benchmark::State& state) {
    run(state, kFractions, [](double u) { return BV::hard_kernel(1 - u, kCharmRatio); });
}
void BM_B_0(benchmark::State& state) {
    run(state, kQ2, [](double q2) { return BV::B_0(q2, 1.4); });
}
void BM_I_1(benchmark::State& state) {
    run(state, kFractions, [](double u) { return BV::I_1(u, 0.2, kCharmMassOverMB); });
}
void BM_I_1_at_zero_q2(benchmark::State& state) {
    run(state, kFractions, [](double u) { return BV::I_1(u, 0.0, kCharmMassOverMB); });
}
void BM_h(benchmark::State& state) {
    run(state, kQ2, [](double q2) { return BV::h(q2, 1.4, 4.8); });
}
void BM_A_Seidel(benchmark::State& state) {
    run(state, kFractions, [](double s) { return BV::A_Seidel(s, 0.1); });
}
void BM_B_Seidel(benchmark::State& state) {
    run(state, kFractions, [](double s) { return BV::B_Seidel(s, 0.1); });
}
void BM_f_87(benchmark::State& state) {
    run(state, kFractions, [](double s) { return BV::f_87(s, 0.1); });
}
void BM_f_89(benchmark::State& state) {
    run(state, kFractions, [](double s) { return BV::f_89(s); });
}
void BM_f_29_u(benchmark::State& state) {
    run(state, kFractions, [](double s) { return BV::f_29_u(s, 0.1); });
}
void BM_KP_H(benchmark::State& state) {
    run(state, kFractions, [](double b) { return KP::H(0.0, 0.2 + b); });
}

}  // namespace

BENCHMARK(BM_G);
BENCHMARK(BM_hard_kernel);
BENCHMARK(BM_B_0);
BENCHMARK(BM_I_1);
BENCHMARK(BM_I_1_at_zero_q2);
BENCHMARK(BM_h);
BENCHMARK(BM_A_Seidel);
BENCHMARK(BM_B_Seidel);
BENCHMARK(BM_f_87);
BENCHMARK(BM_f_89);
BENCHMARK(BM_f_29_u);
BENCHMARK(BM_KP_H);
