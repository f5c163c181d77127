// What a caller waits for when it names an observable: a lookup by name, by
// FLHA identifier (as the experimental values and correlations are found),
// through a binned FLHA identifier, and the decay of an observable (asked
// whenever an observable is added or copied into a worker's selection).
#include "Common/Mapper/DecayMapper.h"
#include "Common/Mapper/ObservableMapper.h"

#include <benchmark/benchmark.h>

namespace {

const char* const kName = "P'_5_B0__K*0_mu_mu";

void BM_IdOfName(benchmark::State& state) {
    ObservableMapper::ensure_builtin_registered();
    for (auto _ : state) benchmark::DoNotOptimize(ObservableMapper::id_of(kName));
}
BENCHMARK(BM_IdOfName);

void BM_FlhaOfId(benchmark::State& state) {
    const auto id = ObservableMapper::id_of(kName);
    for (auto _ : state) benchmark::DoNotOptimize(ObservableMapper::flha_of(id));
}
BENCHMARK(BM_FlhaOfId);

void BM_FromFlha(benchmark::State& state) {
    const LhaID flha = ObservableMapper::flha(Observables::P_PRIME_5_B0__KSTAR0_MU_MU);
    for (auto _ : state) benchmark::DoNotOptimize(ObservableMapper::from_flha(flha));
}
BENCHMARK(BM_FromFlha);

// Through the identifier to the enumerator: a walk over the 531 names.
void BM_EnumOfFlha(benchmark::State& state) {
    const LhaID flha = ObservableMapper::flha(Observables::P_PRIME_5_B0__KSTAR0_MU_MU);
    for (auto _ : state) benchmark::DoNotOptimize(ObservableMapper::enum_elt(flha));
}
BENCHMARK(BM_EnumOfFlha);

void BM_BinnedFlha(benchmark::State& state) {
    const BinnedObservableId binned{ObservableMapper::id_of(kName), 1.1, 6.0};
    for (auto _ : state) benchmark::DoNotOptimize(ObservableMapper::flha(binned));
}
BENCHMARK(BM_BinnedFlha);

void BM_FromBinnedFlha(benchmark::State& state) {
    const LhaID binned = ObservableMapper::flha(BinnedObservableId{ObservableMapper::id_of(kName), 1.1, 6.0});
    for (auto _ : state) benchmark::DoNotOptimize(ObservableMapper::binned_from_flha(binned));
}
BENCHMARK(BM_FromBinnedFlha);

void BM_DecayOfObservable(benchmark::State& state) {
    const auto id = ObservableMapper::id_of(kName);
    for (auto _ : state) benchmark::DoNotOptimize(DecayMapper::get_decay_id_or_throw(id));
}
BENCHMARK(BM_DecayOfObservable)->Threads(1)->Threads(8);

}  // namespace
