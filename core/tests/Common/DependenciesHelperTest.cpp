// The parameters an observable may depend on: the list sizes the tables are
// stated with, a sample of entries (and of holes in the range patterns), and
// the lookup through the decay of an observable.
#include "Common/DependenciesHelper.h"

#include "Common/Mapper/DecayMapper.h"
#include "Common/Mapper/ObservableMapper.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace dependencies_helper_test {

namespace {

using ObsId = SymbolId<ObservableTag>;
using DecayId = SymbolId<DecayTag>;

// Builds a typed id whose block name carries a single alias. Two such ids match only when type,
// exact block text and entry agree; the untyped and two-alias ids of the last test are therefore
// written out by hand.
ParamId param(ParameterType type, const char* block, LhaID entry) { return ParamId(type, BlockName(block), entry); }

// The first observable of each decay stands for it.
ObsId first_observable_of(Decays decay) { return DecayMapper::get_observable_ids(decay).front(); }

}  // namespace

// Sizes are pinned because an entry gained or lost by a pattern changes what an observable accepts
// without breaking the build. A deliberate change to a list has to be carried into its size here,
// into the total, and into the sums written as numbers in the later tests.
TEST(DependenciesHelper, TablesHaveTheirStatedSizes) {
    // The keys are the decays' text names, which differ in places from the enumerators: B__Xs_ll
    // here is Decays::B__Xs_l_l in the next test.
    const std::vector<std::pair<std::string, std::size_t>> sizes{
        {"B__D_l_nu", 9},        {"B__Dstar_l_nu", 10}, {"B__Kstar_gamma", 159},     {"B__l_l", 8},
        {"B__l_nu", 3},          {"B__Xs", 13},        {"B__Xs_ll", 15},            {"B__K_l_l", 106},
        {"B__K*_l_l", 263},      {"Bs__phi_l_l", 149}, {"Lambda_b__Lambda_l_l", 32}, {"M0_Mix", 42},
        {"K__l_l", 13},          {"K__pi_nu_nu", 4},   {"K__l_nu", 8},              {"D__l_nu", 3},
        {"Ds__l_nu", 3},
    };
    // The table above has 17 distinct names and at() throws on a missing one, so this count also
    // proves that no decay list exists beyond those named here.
    ASSERT_EQ(DependenciesHelper::dep_lists.size(), 17u);
    std::size_t total = 0;
    for (const auto& [decay, size] : sizes) {
        EXPECT_EQ(DependenciesHelper::dep_lists.at(DecayId(decay)).size(), size) << decay;
        total += size;
    }
    // The sum is taken over the stated sizes, not the lists, so it guards the table itself:
    // raising 263 to 264 alone would make it 841 and fail.
    EXPECT_EQ(total, 840u);
    EXPECT_EQ(DependenciesHelper::common_deps.size(), 32u);

    // no decay list shares an entry with the common list, so each allowed set
    // of a built-in decay has its list's size plus 32
    for (auto decay : DecayMapper::get_enum()) {
        // This goes the whole way from observable to decay to list. The helper takes front() of
        // the decay's observables, so a decay added to the enum needs at least one observable
        // before this loop can run.
        const auto allowed = DependenciesHelper::get_allowed_parameters(first_observable_of(decay));
        // Sizes add up only for disjoint sets. For B__l_nu that is 3 + 32 = 35; one entry present
        // in both lists would leave 34.
        EXPECT_EQ(allowed.size(), DependenciesHelper::dep_lists.at(DecayMapper::to_id(decay)).size() + 32)
            << DecayMapper::str(decay);
    }
}

// Entries picked from the range patterns, with the holes the patterns cut.
TEST(DependenciesHelper, RangePatternsAreExpandedWithTheirExceptions) {
    const auto F = ParameterType::FLAVOR;
    const auto D = ParameterType::DECAY;
    // One membership question: whether the decay's own list holds the parameter. The false rows
    // matter as much as the true ones, since a pattern expanded too widely still passes each true
    // row.
    struct Case {
        Decays decay;
        ParamId param;
        bool listed;
    };
    // Holes are tested next to entries that stay. In B_K, {5, 2, 0} and {5, 2, 3} are listed while
    // {5, 2, 2} between them is not, so dropping the exception or cutting too much both fail.
    const std::vector<Case> cases{
        {Decays::B__Kstar_l_l, param(D, "B_Ks", {19, 2, 3, 1}), true},
        {Decays::B__Kstar_l_l, param(D, "B_Ks", {19, 2, 3, 2}), false},
        {Decays::B__Kstar_l_l, param(D, "B_Ks", {3, 3, 0}), false},
        {Decays::B__Kstar_l_l, param(D, "B_Ks", {3, 3, 1}), true},
        {Decays::B__Kstar_l_l, param(D, "B_Ks", {18, 6, 8}), true},
        {Decays::B__Kstar_l_l, param(D, "B_Ks", {18, 5, 7}), false},
        {Decays::B__Kstar_l_l, param(D, "B_Ks", {21, 2, 2}), true},
        {Decays::B__Kstar_l_l, param(F, "FMASS", {100443}), true},
        {Decays::B__Kstar_l_l, param(D, "B_Ks", {13}), true},
        {Decays::B__Kstar_l_l, param(D, "B_Ks", {6, 4, 1}), true},
        {Decays::B__Kstar_l_l, param(D, "B_Ks", {6, 4, 2}), false},  // HLMW has two coefficients
        {Decays::B__Kstar_l_l, param(D, "B_Ks", {4, 6, 0}), false},  // derived for GKvD
        {Decays::B__Kstar_gamma, param(D, "B_Ks", {13}), true},
        {Decays::B__Kstar_gamma, param(D, "B_Ks", {1, 7, 2}), true},
        {Decays::B__K_l_l, param(D, "B_K", {1, 3, 3}), true},
        {Decays::B__K_l_l, param(D, "B_K", {2, 2, 0}), true},   // GRvDV fits a0 of f0: it moves the observables
        {Decays::B__K_l_l, param(D, "B_K", {3, 2, 0}), false},  // replaced by f0(0) = f+(0)
        {Decays::B__K_l_l, param(D, "B_K", {5, 2, 2}), false},
        {Decays::B__K_l_l, param(D, "B_K", {5, 2, 0}), true},
        {Decays::B__K_l_l, param(D, "B_K", {5, 2, 3}), true},
        {Decays::B__K_l_l, param(D, "B_K", {6, 1, 0}), true},   // read and not replaced
        {Decays::B__K_l_l, param(D, "B_K", {18, 3, 4}), true},
        {Decays::B__Xs_l_l, param(D, "B_Xsll", {3, 13, 2}), true},
        {Decays::B__Xs_l_l, param(D, "B_Xsll", {3, 12, 0}), false},
        {Decays::B__Xs_l_l, param(D, "B_Xsll", {3, 15, 2}), true},
        {Decays::B__Xs_l_l, param(ParameterType::SM, "EW", {1, 1}), true},
        {Decays::Bs__phi_l_l, param(D, "B_ll", {1}), true},
        {Decays::Bs__phi_l_l, param(D, "B_phi", {18, 3, 8}), true},
        {Decays::Lambda_b__Lambda_l_l, param(D, "Lb_L", {1, 8, 2}), true},
        {Decays::M0_Mix, param(D, "M0_Mix", {4, 5}), true},
        {Decays::M0_Mix, param(D, "M0_Mix", {5}), false},
        {Decays::K__l_nu, param(F, "FCONSTRATIO", {321, 211, 1, 1}), true},
        {Decays::K__l_l, param(F, "FLIFE", {130}), true},
    };
    for (const auto& c : cases) {
        const auto& list = DependenciesHelper::dep_lists.at(DecayMapper::to_id(c.decay));
        // The bare decay list is asked, not the allowed set, so an entry supplied by the common
        // list could not hide one missing from the decay's own.
        EXPECT_EQ(list.count(c.param), c.listed ? 1u : 0u) << DecayMapper::str(c.decay) << " " << c.param;
    }
}

TEST(DependenciesHelper, AllowedSetIsTheDecayListPlusTheCommonOne) {
    // The set should hold 3 entries of the decay and 32 common ones.
    const auto allowed = DependenciesHelper::get_allowed_parameters(Observables::BR_BU_TAU_NU);
    ASSERT_EQ(allowed.size(), 35u);
    for (const auto& own : {param(ParameterType::FLAVOR, "FMASS", {521}), param(ParameterType::FLAVOR, "FLIFE", {521}),
                            param(ParameterType::FLAVOR, "FCONST", {521, 1})}) {
        EXPECT_EQ(allowed.count(own), 1u) << own;
    }
    // With the size fixed at 35, finding the three own entries and the 32 common ones leaves no
    // room for anything else, so the two loops pin the exact contents.
    for (const auto& common : DependenciesHelper::common_deps) EXPECT_EQ(allowed.count(common), 1u) << common;

    // 263 entries of B__K*_l_l plus the 32 common ones.
    EXPECT_EQ(DependenciesHelper::get_allowed_parameters(Observables::P_PRIME_5_B__KSTAR_MU_MU).size(), 295u);
    // the name in any letter case gives the same set
    EXPECT_EQ(DependenciesHelper::get_allowed_parameters(ObsId("p'_5_b__k*_mu_mu")),
              DependenciesHelper::get_allowed_parameters(ObsId("P'_5_B__K*_MU_MU")));
}

TEST(DependenciesHelper, CommonListHoldsTheStandardModelInputsAndScales) {
    const std::vector<ParamId> sample{
        param(ParameterType::SM, "SMINPUTS", {7, 2}), param(ParameterType::SM, "EW", {1, 2}),
        param(ParameterType::SM, "QCD", {5, 3}),      param(ParameterType::SM, "MASS", {25}),
        param(ParameterType::SM, "VCKM", {2, 0}),     param(ParameterType::WILSON, "EW_SCALE", {1}),
        param(ParameterType::WILSON, "B_SCALE", {1}),
    };
    for (const auto& p : sample) EXPECT_EQ(DependenciesHelper::common_deps.count(p), 1u) << p;
    // The index just past {2, 0} must be absent, which catches a matrix range expanded one step
    // too far.
    EXPECT_EQ(DependenciesHelper::common_deps.count(param(ParameterType::SM, "VCKM", {3, 0})), 0u);
}

TEST(DependenciesHelper, ObservableOfNoDecayWarnsAndAllowsNothing) {
    // The warning goes to standard output, so capturing has to start before the call and end
    // before the text is examined.
    testing::internal::CaptureStdout();
    const auto allowed = DependenciesHelper::get_allowed_parameters(Observables::TEST);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(allowed.empty());
    EXPECT_NE(out.find("No decay found for obs test"), std::string::npos) << out;
    // SMINPUTS {1} is accepted for every built-in decay in the last test. Its refusal here shows
    // that the common list is not offered on its own when there is no decay.
    EXPECT_FALSE(DependenciesHelper::is_param_allowed(ObsId("TEST"), param(ParameterType::SM, "SMINPUTS", {1})));
    // An unknown name also gives an empty set rather than an exception.
    EXPECT_TRUE(DependenciesHelper::get_allowed_parameters(ObsId("no_such_observable")).empty());
}

TEST(DependenciesHelper, CustomObservableUsesTheDecayItIsLinkedTo) {
    ASSERT_TRUE(ObservableMapper::register_custom("Deps_Custom_Obs", {}, std::nullopt, Decays::K__pi_nu_nu));
    EXPECT_EQ(DependenciesHelper::get_allowed_parameters(ObsId("deps_custom_obs")).size(), 4u + 32u);
    EXPECT_TRUE(DependenciesHelper::is_param_allowed(ObsId("Deps_Custom_Obs"), param(ParameterType::DECAY, "K_pi", {2})));

    // Registering a decay makes its name known to the mapper but adds no dependency list. The
    // observable below is linked by text because the new decay has no enumerator.
    ASSERT_TRUE(DecayMapper::registry().register_id(DecayId("Deps_Runtime_Decay"), {}, std::nullopt, false));
    ASSERT_TRUE(ObservableMapper::register_custom("Deps_Runtime_Obs", {}, std::nullopt,
                                                  std::string_view("Deps_Runtime_Decay")));
    // Here a decay is found but has no list, which throws, unlike an observable without a decay,
    // which gets an empty set. Callers must tell the two cases apart.
    EXPECT_THROW(DependenciesHelper::get_allowed_parameters(ObsId("Deps_Runtime_Obs")), std::out_of_range);
    EXPECT_THROW(DependenciesHelper::is_param_allowed(ObsId("Deps_Runtime_Obs"), ParamId()), std::out_of_range);
}

TEST(DependenciesHelper, ParameterMustMatchTypeBlockAndEntry) {
    const auto obs = Observables::BR_B0__D_TAU_NU;  // of B__D_l_nu
    // Most rows change one part of the accepted FMASS {511}: the type, the letter case, the entry
    // or its length. {511, 0} is refused, so a longer entry does not match by its prefix.
    const std::vector<std::pair<ParamId, bool>> cases{
        {param(ParameterType::FLAVOR, "FMASS", {511}), true},
        {param(ParameterType::SM, "FMASS", {511}), false},
        {ParamId(BlockName("FMASS"), LhaID{511}), false},  // untyped
        {param(ParameterType::FLAVOR, "FMASS", {521}), true},  // the charged B of the other charge
        {param(ParameterType::FLAVOR, "FMASS", {531}), false},
        {param(ParameterType::FLAVOR, "fmass", {511}), false},  // block names are exact
        {param(ParameterType::FLAVOR, "FMASS", {511, 0}), false},
        // a block equal through a shared alias is accepted
        {ParamId(ParameterType::FLAVOR, BlockName{"MESONMASS", "FMASS"}, LhaID{511}), true},
        {param(ParameterType::DECAY, "B_Dlnu", {3}), true},
        {param(ParameterType::SM, "SMINPUTS", {1}), true},
    };
    // The set built once answers as the observable does, the alias included.
    const DependenciesHelper::ParamSet built = DependenciesHelper::get_allowed_parameters(obs);
    for (const auto& [p, allowed] : cases) {
        EXPECT_EQ(DependenciesHelper::is_param_allowed(obs, p), allowed) << p;
        // The alias row limits how the set may look names up. BlockName's ordering compares whole
        // alias lists, so a search by that order alone would not find {MESONMASS, FMASS} where
        // only FMASS is stored.
        EXPECT_EQ(DependenciesHelper::is_param_allowed(built, p), allowed) << p;
    }
    for (auto decay : DecayMapper::get_enum()) {
        EXPECT_TRUE(DependenciesHelper::is_param_allowed(first_observable_of(decay),
                                                         param(ParameterType::SM, "SMINPUTS", {1})))
            << DecayMapper::str(decay);
    }
}

}  // namespace dependencies_helper_test
