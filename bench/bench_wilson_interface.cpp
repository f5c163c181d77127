// What a script waits for on the Wilson facade: building every built-in
// group at its highest order (B and K at NNLO, BScalar at NLO, the others at
// LO) with μW = M_W and μb = 4.8 GeV, one summed NNLO run value read when
// nothing changed, and the same read after the hadronic scale moved.
#include <benchmark/benchmark.h>

#include "Common/Mapper/GroupMapper.h"
#include "Core/domain/Parameters.h"
#include "PhysicalModel/adapters/WilsonInterface.h"
#include "QuietDatabase.h"

namespace {

constexpr double kMuB = 4.8;  // GeV

// The shipped Standard-Model card; returns M_W from it.
double init_and_read_m_w() {
    quiet_init("wilson_interface");
    return (*Parameters::GetInstance(ParameterType::SM))(BlockName("MASS"), LhaID{24}).real();
}

double m_w() {
    static const double value = init_and_read_m_w();
    return value;
}

WilsonBuildConfig request(std::initializer_list<WGroup> groups, QCDOrder order) {
    WilsonBuildConfig config;
    for (WGroup group : groups) config.groups.insert(GroupMapper::to_id(group));
    config.matching_scale = m_w();
    config.hadronic_scale = kMuB;
    config.order = order;
    return config;
}

void build_all(WilsonInterface& wilson) {
    wilson.build(request({WGroup::B, WGroup::K}, QCDOrder::NNLO));
    wilson.addWilsonGroup(request({WGroup::BScalar}, QCDOrder::NLO));
    wilson.addWilsonGroup(request({WGroup::BPrime, WGroup::CC_bc, WGroup::CC_bu, WGroup::CC_cs, WGroup::CC_cd,
                                   WGroup::CC_su, WGroup::CC_du, WGroup::MESON_MIXING},
                                  QCDOrder::LO));
}

void BM_BuildAllBuiltinGroups(benchmark::State& state) {
    (void)m_w();
    for (auto _ : state) {
        WilsonInterface wilson;
        build_all(wilson);
        benchmark::DoNotOptimize(wilson.is_built());
    }
}
BENCHMARK(BM_BuildAllBuiltinGroups)->Unit(benchmark::kMillisecond);

void BM_SummedRunReadUpToDate(benchmark::State& state) {
    WilsonInterface wilson;
    build_all(wilson);
    wilson.getFR(WGroup::B, WCoef::C7, QCDOrder::NNLO, ContributionType::SM, WilsonBasis::STANDARD);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            wilson.getFR(WGroup::B, WCoef::C7, QCDOrder::NNLO, ContributionType::SM, WilsonBasis::STANDARD));
    }
}
BENCHMARK(BM_SummedRunReadUpToDate)->Unit(benchmark::kNanosecond);

void BM_SummedRunReadAfterHadronicScaleChange(benchmark::State& state) {
    WilsonInterface wilson;
    build_all(wilson);
    double scale = kMuB;
    for (auto _ : state) {
        scale = scale == kMuB ? 4.2 : kMuB;
        wilson.set_hadronic_scale(scale);
        benchmark::DoNotOptimize(
            wilson.getFR(WGroup::B, WCoef::C7, QCDOrder::NNLO, ContributionType::SM, WilsonBasis::STANDARD));
    }
}
BENCHMARK(BM_SummedRunReadAfterHadronicScaleChange)->Unit(benchmark::kMicrosecond);

}  // namespace
