// B -> K* gamma and B -> Xs gamma on the shipped Standard-Model defaults: a
// cold first computation of each on a new facade, BR(B -> Xs gamma) after a
// set_param of lambda_2 (B_Xs 6; the spectrum integrals are kept, so the
// reload reads the inputs and recombines the matrices), and the isospin
// asymmetry after a set_param of its normalisation (B_Ks 16; each load reads
// C2 and C8 at mu_h, which moves the hadronic scale twice), and BR(B0 -> K*0
// gamma) after a set_param of a0 of T1 (a Monte Carlo draw of it).
//
//   cd $(mktemp -d) && taskset -c 3 bench_radiative --benchmark_out=radiative.json
#include <benchmark/benchmark.h>

#include <memory>

#include "BusinessLogic/adapters/ObservableInterface.h"
#include "BusinessLogic/domain/Decays/BXsDecay.h"
#include "BusinessLogic/domain/ObsManager.h"
#include "Common/Mapper/DecayMapper.h"
#include "QuietDatabase.h"

namespace {

const SymbolId<ObservableTag> kInclusive("BR_B__Xs_gamma");
const SymbolId<ObservableTag> kRate("BR_B__K*_gamma");
const SymbolId<ObservableTag> kAsymmetry("IA_B0__K0*_gamma");
const SymbolId<ObservableTag> kNeutralRate("BR_B0__K0*_gamma");

void init_once() {
    static const bool done = [] {
        quiet_init("radiative");
        return true;
    }();
    (void)done;
}

// A facade with the observable selected and computed once.
std::unique_ptr<ObservableInterface> loaded(const SymbolId<ObservableTag>& id) {
    init_once();
    auto facade = std::make_unique<ObservableInterface>();
    facade->add_observable(id, QCDOrder::NNLO, false);
    facade->compute_observable(id);
    return facade;
}

void BM_ColdInclusive(benchmark::State& state) {
    init_once();
    for (auto _ : state) {
        ObservableInterface facade;
        facade.add_observable(kInclusive, QCDOrder::NNLO, false);
        benchmark::DoNotOptimize(facade.compute_observable(kInclusive));
    }
}
BENCHMARK(BM_ColdInclusive)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ColdKstarGamma(benchmark::State& state) {
    init_once();
    for (auto _ : state) {
        ObservableInterface facade;
        facade.add_observable(kRate, QCDOrder::NNLO, false);
        benchmark::DoNotOptimize(facade.compute_observable(kRate));
    }
}
BENCHMARK(BM_ColdKstarGamma)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InclusiveAfterLambda2(benchmark::State& state) {
    const auto facade = loaded(kInclusive);
    double lambda_2 = 0.12;
    for (auto _ : state) {
        lambda_2 = lambda_2 == 0.12 ? 0.13 : 0.12;
        facade->set_param("B_Xs", LhaID{6}, lambda_2, ParameterType::DECAY);
        benchmark::DoNotOptimize(facade->compute_observable(kInclusive));
    }
}
BENCHMARK(BM_InclusiveAfterLambda2)->Unit(benchmark::kMicrosecond);

void BM_AsymmetryAfterNormalisation(benchmark::State& state) {
    const auto facade = loaded(kAsymmetry);
    double t1 = 0.312055;
    for (auto _ : state) {
        t1 = t1 == 0.312055 ? 0.32 : 0.312055;
        facade->set_param("B_Ks", LhaID{16}, t1, ParameterType::DECAY);
        benchmark::DoNotOptimize(facade->compute_observable(kAsymmetry));
    }
}
BENCHMARK(BM_AsymmetryAfterNormalisation)->Unit(benchmark::kMicrosecond);

// a0 of T1 (B_Ks 1 5 0, the default fit's) a new value each time, as in a
// Monte Carlo draw, then BR(B0 -> K*0 gamma).
void BM_NeutralRateAfterT1Coefficient(benchmark::State& state) {
    const auto facade = loaded(kNeutralRate);
    const LhaID a0{1, 5, 0};
    const double central = facade->get_param("B_Ks", a0, ParameterType::DECAY);
    // Counted on across the library's calls of the row: no call meets a value
    // an earlier one kept.
    static double step = 0.0;
    for (auto _ : state) {
        step += 1e-7;
        facade->set_param("B_Ks", a0, central * (1.0 + step), ParameterType::DECAY);
        benchmark::DoNotOptimize(facade->compute_observable(kNeutralRate));
    }
    facade->set_param("B_Ks", a0, central, ParameterType::DECAY);
}
BENCHMARK(BM_NeutralRateAfterT1Coefficient)->Unit(benchmark::kMicrosecond);

// The two halves of the inclusive rate on a loaded decay: the load (inputs
// and coefficients) and the combination of the kept matrices.
BXsDecay& inclusive_decay() {
    static const auto facade = loaded(kInclusive);
    static auto decay = std::dynamic_pointer_cast<BXsDecay>(
        facade->get_manager()->decays.at(DecayMapper::to_id(Decays::B__Xs_gamma)));
    return *decay;
}

void BM_InclusiveLoadOnly(benchmark::State& state) {
    BXsDecay& d = inclusive_decay();
    for (auto _ : state) d.load_params();
}
BENCHMARK(BM_InclusiveLoadOnly)->Unit(benchmark::kMicrosecond);

void BM_InclusiveRateOnly(benchmark::State& state) {
    BXsDecay& d = inclusive_decay();
    for (auto _ : state) benchmark::DoNotOptimize(d.BR_B_Xs_gamma());
}
BENCHMARK(BM_InclusiveRateOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
