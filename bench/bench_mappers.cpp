// Cost of translating a name or an FLHA code into an identifier, from one
// thread and from several threads reading a registry at once.
#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Common/Mapper/WCoefMapper.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>

namespace {

// Hash lookup of a name in the registry, any letter case.
void BM_WCoefIdOfName(benchmark::State& state) {
    const std::string name = "c9";
    for (auto _ : state) {
        benchmark::DoNotOptimize(WCoefMapper::id_of(name));
    }
}
BENCHMARK(BM_WCoefIdOfName)->Threads(1)->Threads(8);

// Hash lookup of an FLHA code pair, then of the name it leads to.
void BM_WCoefFromFlha(benchmark::State& state) {
    const std::pair<int, int> codes{3051313, 4133};
    for (auto _ : state) {
        benchmark::DoNotOptimize(WCoefMapper::from_external(codes));
    }
}
BENCHMARK(BM_WCoefFromFlha)->Threads(1)->Threads(8);

// Identifier to FLHA code pair: a walk over the 107 names, then the table.
void BM_WCoefFlhaBaseOfId(benchmark::State& state) {
    const SymbolId<WCoefTag> id("CK_L");
    for (auto _ : state) {
        benchmark::DoNotOptimize(WCoefMapper::flha_base(id));
    }
}
BENCHMARK(BM_WCoefFlhaBaseOfId);

// Enumerator of a name: the same walk, the last name of the table.
void BM_WCoefEnumOfName(benchmark::State& state) {
    const std::string name = "ck_l";
    for (auto _ : state) {
        benchmark::DoNotOptimize(WCoefMapper::enum_elt(name));
    }
}
BENCHMARK(BM_WCoefEnumOfName);

void BM_GroupIdOfName(benchmark::State& state) {
    const std::string name = "bprimecoefficients";
    for (auto _ : state) {
        benchmark::DoNotOptimize(GroupMapper::id_of(name));
    }
}
BENCHMARK(BM_GroupIdOfName);

// The observable registry holds 531 names; a name in other letter case.
void BM_ObservableIdOfName(benchmark::State& state) {
    const std::string name = "p'_5_b0__k*0_mu_mu";
    for (auto _ : state) {
        benchmark::DoNotOptimize(ObservableMapper::id_of(name));
    }
}
BENCHMARK(BM_ObservableIdOfName)->Threads(1)->Threads(8);

// An FLHA identifier of five parts: hashed through its text form.
void BM_ObservableFromFlha(benchmark::State& state) {
    const LhaID flha = ObservableMapper::flha(Observables::BR_B_XS_GAMMA);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ObservableMapper::from_flha(flha));
    }
}
BENCHMARK(BM_ObservableFromFlha)->Threads(1)->Threads(8);

}  // namespace
