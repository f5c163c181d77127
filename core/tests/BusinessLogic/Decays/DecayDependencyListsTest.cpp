// Every parameter the ten decays read is declared in its decay's dependency
// list or in the common one: otherwise a nuisance on it would never reach the
// decay's observables. The reads are recorded on the test doubles while
// each decay loads and computes every observable it owns.
#include "BusinessLogic/Decays/BKllBench.h"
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

#include <cstring>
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
    for (int i : {1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13}) p.set("M0_Mix", {i}, 1.0 + i);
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

// Every value of every B -> K l l observable, in a fixed order; NaN
// compared as its bits.
std::vector<std::uint64_t> every_bkll_value(BKllDecay& decay) {
    std::vector<std::uint64_t> bits;
    for (const auto& id : DecayMapper::get_observable_ids(Decays::B__K_l_l)) {
        for (const ObservableValue& v : decay.compute_observable(id)) {
            std::uint64_t b = 0;
            std::memcpy(&b, &v.value, sizeof b);
            bits.push_back(b);
        }
    }
    return bits;
}

// B -> K l l reads its own part of block B_K for each form-factor source
// (slot s + 1 of source s). Every entry a source reads is declared, or else
// moving it moves no observable: some entries are read and then replaced by
// a constraint (a0 of f0 of the sources fitted with f0(0) = f+(0)), and a
// nuisance on them would rightly reach nothing. Each undeclared entry read is
// moved by 1 % (plus 0.01, for a zero) and the decay loaded and computed
// again over the bins of both q² regions, both charges and the three leptons.
// Each source reads coefficients of its own slot, so the source switch is
// seen.
TEST(DecayDependencyLists, EveryEntryThatMovesABToKObservableIsDeclaredForEachFormFactorSource) {
    const auto lists = decay_dependency_lists();
    const auto& own = lists.at(Decays::B__K_l_l);
    const auto common = common_dependency_list();
    const auto declared = [&](const ParamId& id) {
        return std::find(own.begin(), own.end(), id) != own.end() ||
               std::find(common.begin(), common.end(), id) != common.end();
    };
    for (BP_FF_Src source : {BP_FF_Src::AS, BP_FF_Src::GRvDV, BP_FF_Src::GKvD_SR_LAT, BP_FF_Src::GKvD_SR,
                             BP_FF_Src::FLAG24, BP_FF_Src::HPQCD22}) {
        const int slot = static_cast<int>(source) + 1;
        SCOPED_TRACE("form-factor source in slot " + std::to_string(slot));
        bkll_test::BKllBench bench;
        BKllConfig config;
        config.ff_src = source;
        bench.decay->set_config_spe(config);
        bench.decay->set_bins({{1.0, 6.0}, {15.0, 19.0}});
        bench.decay->load_params();
        const std::vector<std::uint64_t> reference = every_bkll_value(*bench.decay);
        std::vector<ParamId> undeclared;
        bool own_slot_read = false;
        for (const ParamId& id : bench.parameters->read_ids) {
            const auto& parts = id.id().parts();
            own_slot_read = own_slot_read || (id.block() == "B_K" && parts.size() == 3 && parts[0] == slot &&
                                              parts[1] >= 1);
            if (!declared(id) && std::find(undeclared.begin(), undeclared.end(), id) == undeclared.end()) {
                undeclared.push_back(id);
            }
        }
        EXPECT_TRUE(own_slot_read);
        for (const ParamId& id : undeclared) {
            auto& value = bench.parameters->values.at(key(id));
            const scalar_t kept = value;
            value = kept * scalar_t(1.01, 0.0) + scalar_t(0.01, 0.0);
            bench.decay->load_params();
            const bool moved = every_bkll_value(*bench.decay) != reference;
            value = kept;
            EXPECT_FALSE(moved) << id << " (" << parametertype_mapping().at(*id.parameter_type())
                                << ") moves the observables but is not declared";
        }
    }
}

}  // namespace

}  // namespace decay_dependency_lists_test
