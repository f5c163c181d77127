// Repeated predictions where the Wilson side does the work, on the shipped
// Standard-Model defaults with a new-physics C10 in an FWCOEF block (0 at
// first): BR(Bs -> mu mu) and Delta M_s after a change of the top mass, a C10
// scan point, Delta M_s again with nothing changed, compute_all over every
// observable of ten decays after a change of the top mass, and the first
// summed Wilson read after a new hadronic scale.
//
// K -> pi nu nu prints its coefficient at every load: run with the report in
// a file, for instance
//   bench_repeated_wilson --benchmark_out=repeated.json > /dev/null
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "BusinessLogic/adapters/ObservableInterface.h"
#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "Core/adapters/DefaultPathsProvider.h"
#include "Core/adapters/TolvarinMaster.h"
#include "Core/domain/TolvarinConfig.h"
#include "PhysicalModel/adapters/WilsonInterface.h"
#include "QuietDatabase.h"

namespace {

namespace fs = std::filesystem;
using O = Observables;

const LhaID kTop{6};
const LhaID kC10{3051313, 4137, 0, 1};

// The shipped card with the FWCOEF block appended, read once per process.
void init_with_wilson_input() {
    static const bool done = [] {
        quiet_init_with_wilson_input("repeated", "   03051313   4137   00   1   0.0\n");
        return true;
    }();
    (void)done;
}

ObservableInterface& two_observables() {
    static std::unique_ptr<ObservableInterface> instance = [] {
        init_with_wilson_input();
        auto made = std::make_unique<ObservableInterface>();
        made->add_observable(O::BR_BS_MUMU_UNTAG, QCDOrder::NNLO, false);
        made->add_observable(O::DELTA_M_BS, QCDOrder::NNLO, false);
        made->compute_all();
        return made;
    }();
    return *instance;
}

// Seven top masses within 3e-4 of the shipped one, taken in turn.
double shifted_top(ObservableInterface& f, std::int64_t i) {
    static const double m_t = f.get_param("SMINPUTS", kTop, ParameterType::SM);
    return m_t * (1.0 + 1e-4 * static_cast<double>(i % 7 - 3));
}

void BM_AfterTopMassChange(benchmark::State& state, O observable) {
    ObservableInterface& f = two_observables();
    std::int64_t i = 0;
    for (auto _ : state) {
        f.set_param("SMINPUTS", kTop, shifted_top(f, ++i), ParameterType::SM);
        benchmark::DoNotOptimize(f.compute_observable(observable));
    }
    f.set_param("SMINPUTS", kTop, shifted_top(f, 3), ParameterType::SM);
}
BENCHMARK_CAPTURE(BM_AfterTopMassChange, BR_Bs_mumu, O::BR_BS_MUMU_UNTAG)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AfterTopMassChange, Delta_M_s, O::DELTA_M_BS)->Unit(benchmark::kMicrosecond);

void BM_C10ScanPoint(benchmark::State& state) {
    ObservableInterface& f = two_observables();
    std::int64_t i = 0;
    for (auto _ : state) {
        f.set_param("FWCOEF", kC10, 0.01 * static_cast<double>(++i % 11 - 5), ParameterType::WILSON);
        benchmark::DoNotOptimize(f.compute_observable(O::BR_BS_MUMU_UNTAG));
    }
    f.set_param("FWCOEF", kC10, 0.0, ParameterType::WILSON);
}
BENCHMARK(BM_C10ScanPoint)->Unit(benchmark::kMicrosecond);

void BM_DeltaMsNothingChanged(benchmark::State& state) {
    ObservableInterface& f = two_observables();
    f.compute_observable(O::DELTA_M_BS);
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.compute_observable(O::DELTA_M_BS));
    }
}
BENCHMARK(BM_DeltaMsNothingChanged)->Unit(benchmark::kMicrosecond);

// Every observable of the ten decays (43 on the shipped card).
void BM_ComputeAllAfterTopMassChange(benchmark::State& state) {
    ObservableInterface& f = two_observables();
    for (Decays d : {Decays::B__l_l, Decays::B__l_nu, Decays::B__D_l_nu, Decays::B__Dstar_l_nu, Decays::M0_Mix,
                     Decays::K__l_l, Decays::K__pi_nu_nu, Decays::K__l_nu, Decays::D__l_nu, Decays::Ds__l_nu}) {
        f.add_observables(d, QCDOrder::NNLO, false, {1.0, 6.0});
    }
    f.compute_all();
    std::int64_t i = 0;
    for (auto _ : state) {
        f.set_param("SMINPUTS", kTop, shifted_top(f, ++i), ParameterType::SM);
        benchmark::DoNotOptimize(f.compute_all());
    }
    f.set_param("SMINPUTS", kTop, shifted_top(f, 3), ParameterType::SM);
    state.SetLabel(std::to_string(f.get_current_observables().size()) + " observables");
}
BENCHMARK(BM_ComputeAllAfterTopMassChange)->Unit(benchmark::kMicrosecond);

// The B, K, B-scalar and meson-mixing groups built as a script builds them;
// then a new hadronic scale and one summed C7 read, five scales in turn.
void BM_FirstSummedReadAfterHadronicScale(benchmark::State& state) {
    init_with_wilson_input();
    static WilsonInterface* wilson = [] {
        auto* made = new WilsonInterface();
        const double m_w = 80.3692;
        auto request = [&](std::initializer_list<WGroup> groups, QCDOrder order) {
            WilsonBuildConfig config;
            for (WGroup g : groups) config.groups.insert(GroupMapper::to_id(g));
            config.matching_scale = m_w;
            config.hadronic_scale = 4.8;
            config.order = order;
            return config;
        };
        made->build(request({WGroup::B, WGroup::K}, QCDOrder::NNLO));
        made->addWilsonGroup(request({WGroup::BScalar}, QCDOrder::NLO));
        made->addWilsonGroup(request({WGroup::MESON_MIXING}, QCDOrder::LO));
        return made;
    }();
    const double scales[] = {4.8, 4.6, 5.0, 4.2, 3.9};
    std::int64_t i = 0;
    for (auto _ : state) {
        wilson->set_hadronic_scale(scales[++i % 5]);
        benchmark::DoNotOptimize(
            wilson->getFullRunCoefficient(WGroup::B, WCoef::C7, QCDOrder::NNLO, ContributionType::SM, WilsonBasis::STANDARD));
    }
    wilson->set_hadronic_scale(4.8);
}
BENCHMARK(BM_FirstSummedReadAfterHadronicScale)->Unit(benchmark::kMicrosecond);

}  // namespace
