// What a Monte Carlo, a scan or a fit waits for when it asks the same
// observables again and again on the shipped Standard-Model defaults, with
// the Wilson groups already built: BR(Bs -> mu mu) again with nothing
// changed and after a change of f_Bs, Delta M_s again with nothing changed
// and after a change of the top mass, compute_all over every observable of
// the ten leptonic, semileptonic, mixing and kaon decays (and with B -> K*
// gamma added), and a loop that shifts 24 inputs with uncertainties before
// each compute_all.
//
// K -> pi nu nu prints its coefficient at every load: run with the report in
// a file, for instance
//   bench_repeated_predictions --benchmark_out=repeated.json > /dev/null
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BusinessLogic/adapters/ObservableInterface.h"
#include "Common/Mapper/DecayObservables.h"
#include "Core/domain/Parameters.h"
#include "QuietDatabase.h"

namespace {

using O = Observables;
using PT = ParameterType;

const Decays kTenDecays[] = {Decays::B__l_l,  Decays::B__l_nu,     Decays::B__D_l_nu, Decays::B__Dstar_l_nu,
                             Decays::M0_Mix,  Decays::K__l_l,      Decays::K__pi_nu_nu, Decays::K__l_nu,
                             Decays::D__l_nu, Decays::Ds__l_nu};

// Every observable of the ten decays at their highest order, computed once.
ObservableInterface& all_ten() {
    static std::unique_ptr<ObservableInterface> instance = [] {
        quiet_init("repeated");
        auto made = std::make_unique<ObservableInterface>();
        for (Decays d : kTenDecays) made->add_observables(d, QCDOrder::NNLO, false, {0.0, 0.0});
        made->compute_all();
        return made;
    }();
    return *instance;
}

// BR(Bs -> mu mu) alone, at NNLO, computed once.
ObservableInterface& bs_mumu() {
    static std::unique_ptr<ObservableInterface> instance = [] {
        all_ten();
        auto made = std::make_unique<ObservableInterface>();
        made->add_observable(O::BR_BS_MUMU_UNTAG, QCDOrder::NNLO, false);
        made->compute_all();
        return made;
    }();
    return *instance;
}

void BM_BsMuMuAgainNothingChanged(benchmark::State& state) {
    ObservableInterface& f = bs_mumu();
    f.compute_observable(O::BR_BS_MUMU_UNTAG);
    for (auto _ : state) benchmark::DoNotOptimize(f.compute_observable(O::BR_BS_MUMU_UNTAG));
}
BENCHMARK(BM_BsMuMuAgainNothingChanged)->Unit(benchmark::kMicrosecond);

void BM_BsMuMuAfterFBsChange(benchmark::State& state) {
    ObservableInterface& f = bs_mumu();
    const double f_Bs = f.get_param("FCONST", LhaID{531, 1}, PT::FLAVOR);
    double step = 1e-6;
    for (auto _ : state) {
        f.set_param("FCONST", LhaID{531, 1}, f_Bs * (1.0 + step), PT::FLAVOR);
        step = -step;
        benchmark::DoNotOptimize(f.compute_observable(O::BR_BS_MUMU_UNTAG));
    }
    f.set_param("FCONST", LhaID{531, 1}, f_Bs, PT::FLAVOR);
}
BENCHMARK(BM_BsMuMuAfterFBsChange)->Unit(benchmark::kMicrosecond);

// Delta M_s alone, at NNLO, computed once.
ObservableInterface& delta_m_s() {
    static std::unique_ptr<ObservableInterface> instance = [] {
        all_ten();
        auto made = std::make_unique<ObservableInterface>();
        made->add_observable(O::DELTA_M_BS, QCDOrder::NNLO, false);
        made->compute_all();
        return made;
    }();
    return *instance;
}

void BM_DeltaMsAgainNothingChanged(benchmark::State& state) {
    ObservableInterface& f = delta_m_s();
    f.compute_observable(O::DELTA_M_BS);
    for (auto _ : state) benchmark::DoNotOptimize(f.compute_observable(O::DELTA_M_BS));
}
BENCHMARK(BM_DeltaMsAgainNothingChanged)->Unit(benchmark::kMicrosecond);

// The top mass moves the matching of every group; the running to each
// meson's scale does not depend on it.
void BM_DeltaMsAfterTopMassChange(benchmark::State& state) {
    ObservableInterface& f = delta_m_s();
    const double m_t = f.get_param("SMINPUTS", LhaID{6}, PT::SM);
    double step = 1e-6;
    for (auto _ : state) {
        f.set_param("SMINPUTS", LhaID{6}, m_t * (1.0 + step), PT::SM);
        step = -step;
        benchmark::DoNotOptimize(f.compute_observable(O::DELTA_M_BS));
    }
    f.set_param("SMINPUTS", LhaID{6}, m_t, PT::SM);
}
BENCHMARK(BM_DeltaMsAfterTopMassChange)->Unit(benchmark::kMicrosecond);

void BM_ComputeAllOfTenDecaysNothingChanged(benchmark::State& state) {
    ObservableInterface& f = all_ten();
    for (auto _ : state) benchmark::DoNotOptimize(f.compute_all());
    state.SetLabel(std::to_string(f.get_current_observables().size()) + " observables");
}
BENCHMARK(BM_ComputeAllOfTenDecaysNothingChanged)->Unit(benchmark::kMicrosecond);

// The same with B -> K* gamma added, which reads coefficients at a second
// hadronic scale.
void BM_ComputeAllOfTenDecaysAndBKstarGammaNothingChanged(benchmark::State& state) {
    all_ten();
    static std::unique_ptr<ObservableInterface> f = [] {
        auto made = std::make_unique<ObservableInterface>();
        for (Decays d : kTenDecays) made->add_observables(d, QCDOrder::NNLO, false, {0.0, 0.0});
        made->add_observables(Decays::B__Kstar_gamma, QCDOrder::NNLO, false, {0.0, 0.0});
        made->compute_all();
        return made;
    }();
    for (auto _ : state) benchmark::DoNotOptimize(f->compute_all());
    state.SetLabel(std::to_string(f->get_current_observables().size()) + " observables");
}
BENCHMARK(BM_ComputeAllOfTenDecaysAndBKstarGammaNothingChanged)->Unit(benchmark::kMicrosecond);

// 24 shipped inputs with uncertainties: the 13 nuisances of the shipped
// nuisance list and 11 hadronic inputs the ten decays read.
struct Shifted {
    PT type;
    const char* block;
    LhaID id;
};
const std::vector<Shifted>& shifted_inputs() {
    static const std::vector<Shifted> inputs{
        {PT::WILSON, "SCALE_NUIS", {1}},  {PT::WILSON, "SCALE_NUIS", {2}},  {PT::SM, "SMINPUTS", {3}},
        {PT::SM, "SMINPUTS", {5}},        {PT::SM, "SMINPUTS", {6}},        {PT::SM, "MASS", {4}},
        {PT::SM, "VCKMIN", {1}},          {PT::SM, "VCKMIN", {2}},          {PT::SM, "VCKMIN", {3}},
        {PT::SM, "VCKMIN", {4}},          {PT::FLAVOR, "FCONST", {511, 1}}, {PT::FLAVOR, "FCONST", {521, 1}},
        {PT::FLAVOR, "FCONST", {531, 1}}, {PT::FLAVOR, "FCONST", {321, 1}}, {PT::FLAVOR, "FCONST", {411, 1}},
        {PT::FLAVOR, "FCONST", {431, 1}}, {PT::FLAVOR, "FBAG", {511, 1}},   {PT::FLAVOR, "FBAG", {531, 1}},
        {PT::FLAVOR, "FLIFE", {531}},     {PT::FLAVOR, "FLIFE", {521}},     {PT::DECAY, "B_ll", {1}},
        {PT::DECAY, "K_pi", {1}},         {PT::DECAY, "B_Dlnu", {1}},       {PT::DECAY, "B_Dslnu", {1}},
    };
    return inputs;
}

void BM_MonteCarloShapedLoopPerPoint(benchmark::State& state) {
    ObservableInterface& f = all_ten();
    std::vector<double> central;
    for (const Shifted& s : shifted_inputs()) central.push_back(f.get_param(s.block, s.id, s.type));
    int point = 0;
    for (auto _ : state) {
        // A deterministic spread of a few per mille, never twice the same:
        // the fractional parts of multiples of irrational steps do not
        // repeat, so that no kept value of an earlier point is met again
        // (a draw of a real Monte Carlo is not either).
        ++point;
        for (std::size_t i = 0; i < central.size(); ++i) {
            const double turn = point * 0.6180339887498949 + static_cast<double>(i) * 0.4142135623730951;
            const double shift = 1e-2 * (turn - std::floor(turn)) - 5e-3;
            const double value = central[i] == 0.0 ? shift : central[i] * (1.0 + shift);
            f.set_param(shifted_inputs()[i].block, shifted_inputs()[i].id, value, shifted_inputs()[i].type);
        }
        benchmark::DoNotOptimize(f.compute_all());
    }
    for (std::size_t i = 0; i < central.size(); ++i) {
        f.set_param(shifted_inputs()[i].block, shifted_inputs()[i].id, central[i], shifted_inputs()[i].type);
    }
    state.SetLabel("x1000 for the Monte Carlo-shaped loop");
}
BENCHMARK(BM_MonteCarloShapedLoopPerPoint)->Unit(benchmark::kMillisecond);

}  // namespace
