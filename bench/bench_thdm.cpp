// One two-Higgs-doublet spectrum: the model set from physical inputs with its
// consistency checks, then (second case) every Higgs and top width as the
// spectrum file needs them.
#include <benchmark/benchmark.h>

#include "ExternalIntegration/THDM/DecayTable.h"
#include "ExternalIntegration/THDM/THDM.h"

namespace {

using tolvarin::thdm::DecayTable;
using tolvarin::thdm::THDM;

THDM spectrum() {
    THDM m;
    m.set_param_phys(125.0, 400.0, 420.0, 440.0, 0.98, 0.0, 0.0, 15000.0, 3.0);
    m.set_yukawas_type(2);
    benchmark::DoNotOptimize(m.check_unitarity(50.26548245743669));
    benchmark::DoNotOptimize(m.check_perturbativity(12.566370614359172));
    benchmark::DoNotOptimize(m.check_stability());
    return m;
}

void BM_ThdmSpectrum(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(spectrum());
}
BENCHMARK(BM_ThdmSpectrum)->Unit(benchmark::kMillisecond);

void BM_ThdmSpectrumWithWidths(benchmark::State& state) {
    for (auto _ : state) {
        DecayTable table(spectrum());
        double sum = table.get_gammatot_top();
        for (int h = 1; h <= 4; ++h) sum += table.get_gammatot_h(h);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ThdmSpectrumWithWidths)->Unit(benchmark::kMillisecond);

}  // namespace
