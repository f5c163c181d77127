// Adaptive quadrature as the observables use it: one integral of a smooth
// rate-like integrand over a q² bin, real and complex.
#include <benchmark/benchmark.h>

#include <cmath>

#include "Math/domain/linalg/Quadrature.h"

namespace {

double rate_like(double q2) { return std::exp(-0.1 * q2) * (1.0 + 0.3 * std::cos(q2)) * q2; }

void BM_IntegrateSmooth(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(integrate(rate_like, 1.1, 6.0, 1e-8));
}
BENCHMARK(BM_IntegrateSmooth);

void BM_ComplexIntegrateSmooth(benchmark::State& state) {
    const auto amplitude = [](double q2) { return scalar_t(rate_like(q2), 0.2 * std::sin(q2)); };
    for (auto _ : state) benchmark::DoNotOptimize(c_integrate(amplitude, 1.1, 6.0, 1e-8));
}
BENCHMARK(BM_ComplexIntegrateSmooth);

}  // namespace
