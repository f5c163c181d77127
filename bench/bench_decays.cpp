// What a script waits for from the leptonic, semileptonic, mixing and kaon
// decays on the shipped Standard-Model defaults, with their Wilson groups
// already built: one compute_observable per decay (which enables the decay
// again and so reloads its inputs), and compute_all over a selection of 20 of
// their observables.
//
// K -> pi nu nu prints its coefficient at every load: run with the report in
// a file, for instance
//   bench_decays --benchmark_out=decays.json > /dev/null
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BusinessLogic/adapters/ObservableInterface.h"
#include "QuietDatabase.h"

namespace {

using O = Observables;

// One observable of each decay; B -> l l at LO, whose groups are built at
// that order only, the others at their highest order.
struct DecayCase {
    const char* decay;
    O observable;
    QCDOrder order;
};
const DecayCase kCases[] = {
    {"B__l_l", O::BR_BS_MUMU_UNTAG, QCDOrder::LO},
    {"B__l_nu", O::BR_BU_TAU_NU, QCDOrder::NNLO},
    {"B__D_l_nu", O::R_D, QCDOrder::NNLO},
    {"B__Dstar_l_nu", O::R_DSTAR, QCDOrder::NNLO},
    {"M0_Mix", O::DELTA_M_BS, QCDOrder::NNLO},
    {"K__l_l", O::BR_KS__MU_MU, QCDOrder::NNLO},
    {"K__pi_nu_nu", O::BR_K__PI_NU_NU, QCDOrder::NNLO},
    {"K__l_nu", O::BR_K__MU_NU__BR_PI__MU_NU, QCDOrder::NNLO},
    {"D__l_nu", O::BR_D__MU_NU, QCDOrder::NNLO},
    {"Ds__l_nu", O::BR_DS__TAU_NU, QCDOrder::NNLO},
};

ObservableInterface& facade() {
    static std::unique_ptr<ObservableInterface> instance = [] {
        quiet_init("decays");
        auto made = std::make_unique<ObservableInterface>();
        for (const DecayCase& c : kCases) made->add_observable(c.observable, c.order, false);
        for (O o : {O::BR_BD_MUMU, O::R_TAU_NU, O::P_TAU_B0__D_TAU_NU, O::A_FB_B0__D_TAU_NU, O::P_D_B0__DSTAR_TAU_NU,
                    O::PHI_S, O::DELTA_M_BD, O::ABS_EPSILON_K, O::BR_KL__PI0_NU_NU, O::BR_DS__MU_NU}) {
            made->add_observable(o, o == O::BR_BD_MUMU ? QCDOrder::LO : QCDOrder::NNLO, false);
        }
        made->compute_all();  // builds every group once
        return made;
    }();
    return *instance;
}

void BM_ComputeObservable(benchmark::State& state) {
    const DecayCase& c = kCases[state.range(0)];
    ObservableInterface& f = facade();
    f.compute_observable(c.observable);
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.compute_observable(c.observable));
    }
    state.SetLabel(c.decay);
}
BENCHMARK(BM_ComputeObservable)->DenseRange(0, 9)->Unit(benchmark::kMicrosecond);

void BM_ComputeAllTwentyObservables(benchmark::State& state) {
    ObservableInterface& f = facade();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.compute_all());
    }
    state.SetLabel(std::to_string(f.get_current_observables().size()) + " observables");
}
BENCHMARK(BM_ComputeAllTwentyObservables)->Unit(benchmark::kMicrosecond);

}  // namespace
