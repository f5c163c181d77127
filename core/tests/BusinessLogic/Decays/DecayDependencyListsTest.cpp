// Every parameter the ten decays read is declared in its decay's dependency
// list or in the common one: otherwise a nuisance on it would never reach the
// decay's observables. The reads are recorded on the test doubles while
// each decay loads and computes every observable it owns.
#include "BusinessLogic/Decays/DecayTestBench.h"
#include "BusinessLogic/domain/Decays/BDlnuDecay.h"
#include "BusinessLogic/domain/Decays/BDstarlnuDecay.h"
#include "BusinessLogic/domain/Decays/BllDecay.h"
#include "BusinessLogic/domain/Decays/BlnuDecay.h"
#include "BusinessLogic/domain/Decays/DlnuDecay.h"
#include "BusinessLogic/domain/Decays/DslnuDecay.h"
#include "BusinessLogic/domain/Decays/KPinunuDecay.h"
#include "BusinessLogic/domain/Decays/KllDecay.h"
#include "BusinessLogic/domain/Decays/KlnuDecay.h"
#include "BusinessLogic/domain/Decays/M0_Mixing.h"
#include "Common/DecayDependencies.h"
#include "Common/Mapper/DecayMapper.h"

#include <gtest/gtest.h>

#include <set>

namespace decay_dependency_lists_test {

namespace {

using namespace decay_test;

// Inputs beyond the common ones, enough for every decay to load.
void fill_decay_inputs(TableParameterPort& p) {
    fill_standard_inputs(p);
    p.set("EW_SCALE", {1}, 80.4);
    p.set("B_SCALE", {1}, 4.8);
    for (int meson : {511, 531, 311})
        for (int i = 1; i <= 5; ++i) p.set("FBAG", {meson, i}, 1.0);
    for (int i : {1, 2, 3, 6, 7, 8, 9, 10, 11, 12}) p.set("M0_Mix", {i}, 1.0 + i);
    for (int i = 1; i <= 5; ++i) p.set("M0_Mix", {4, i}, 0.1);
    p.set("M0_Mix", {5, 1}, 1e-14);
    p.set("M0_Mix", {5, 2}, 3.0);
    for (int i = 1; i <= 4; ++i) p.set("K_ll", {i}, 1e-4);
    for (int i = 1; i <= 3; ++i) p.set("K_pi", {i}, 1.0);
    p.set("K_lnu", {1}, 0.007);
    p.set("B_ll", {1}, 0.06);
    p.set("B_ll", {2}, 1.0);
    for (int i = 1; i <= 3; ++i) p.set("B_Dlnu", {i}, 1.0);
    for (int i = 1; i <= 4; ++i) p.set("B_Dslnu", {i}, 1.0);
}

template <class Decay>
std::vector<ParamId> reads_of(const char* name) {
    DecayBench<Decay> bench(name);
    fill_decay_inputs(*bench.parameters);
    bench.wilson->set(WCoef::C10, -4.2);
    for (WCoef v1 : {WCoef::C_V1_bc, WCoef::C_V1_bu, WCoef::C_V1_cd, WCoef::C_V1_cs, WCoef::C_V1_su, WCoef::C_V1_du}) {
        bench.wilson->set(v1, 1.0);
    }
    if constexpr (std::is_same_v<Decay, M0Mixing>) {
        bench.decay->scale_writer = std::make_shared<RecordingScaleWriter>(bench.parameters);
    }
    testing::internal::CaptureStdout();  // K -> pi nu nu prints its coefficient
    bench.decay->load_params();
    for (const auto& id : DecayMapper::get_observable_ids(*DecayMapper::enum_of(SymbolId<DecayTag>(name)))) {
        bench.decay->compute_observable(id);
    }
    testing::internal::GetCapturedStdout();
    return bench.parameters->read_ids;
}

TEST(DecayDependencyLists, EveryInputTheDecaysReadIsDeclared) {
    const auto lists = decay_dependency_lists();
    const auto common = common_dependency_list();
    const std::map<std::string, std::vector<ParamId>> reads{
        {"B__l_l", reads_of<BllDecay>("B__l_l")},
        {"B__l_nu", reads_of<BlnuDecay>("B__l_nu")},
        {"B__D_l_nu", reads_of<BDlnuDecay>("B__D_l_nu")},
        {"B__Dstar_l_nu", reads_of<BDstarlnuDecay>("B__Dstar_l_nu")},
        {"M0_Mix", reads_of<M0Mixing>("M0_Mix")},
        {"K__l_l", reads_of<KllDecay>("K__l_l")},
        {"K__pi_nu_nu", reads_of<KPinunuDecay>("K__pi_nu_nu")},
        {"K__l_nu", reads_of<KlnuDecay>("K__l_nu")},
        {"D__l_nu", reads_of<DlnuDecay>("D__l_nu")},
        {"Ds__l_nu", reads_of<DslnuDecay>("Ds__l_nu")},
    };
    for (const auto& [decay, read] : reads) {
        SCOPED_TRACE(decay);
        EXPECT_FALSE(read.empty());
        const auto& own = lists.at(*DecayMapper::enum_of(SymbolId<DecayTag>(decay)));
        for (const ParamId& id : read) {
            const bool declared = std::find(own.begin(), own.end(), id) != own.end() ||
                                  std::find(common.begin(), common.end(), id) != common.end();
            EXPECT_TRUE(declared) << id << " (" << parametertype_mapping().at(*id.parameter_type()) << ")";
        }
    }
}

}  // namespace

}  // namespace decay_dependency_lists_test
