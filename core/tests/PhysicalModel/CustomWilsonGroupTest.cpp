/*
 * Follows a custom Wilson group from its definition to the finished object. Coefficient records
 * collect matching terms through set_matching, a group record collects copies of them through
 * add_coefficient, and make_custom_wilson_group turns the result into a group whose members,
 * running sources and clones are inspected. The order of calls matters: a term's key is fixed when
 * set_matching runs, and a record is copied when it is added. The formulas are constants, so they
 * can be evaluated against an empty parameter map. The run-time coefficient registered on the way
 * goes into WCoefMapper through a static call, not into a test's own object.
 */
#include "PhysicalModel/domain/WGroup/CustomCoefficientGroup.h"

#include "Common/Mapper/WCoefMapper.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/domain/WCoef/CustomWilson.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace custom_wilson_group_test {

using physical_model_test::stdout_of;

// Builds the expected key independently of the code under test. The third entry counts orders from
// LO = 0, and the fourth is the contribution, with 0 for SM, 1 for BSM and 2 for TOTAL. A
// coefficient missing from the mapping makes at() throw.
LhaID key(WCoef coef, int order_index, int contribution) {
    const auto codes = wcoef_flha_mapping().at(coef);
    return LhaID{codes.first, codes.second, order_index, contribution};
}

// The formula ignores its sources, so a test can declare any sources without providing values for
// them.
MatchingInfo::Compute constant(double value) {
    return [value](const ParamSrc&) { return scalar_t(value, 0.0); };
}

// Suits formulas that read no parameter, as the map handed over is empty. The imaginary part is
// dropped.
double value_of(WilsonCoefficient& coefficient, QCDOrder order) {
    const ParamSrc::Map none;
    return coefficient.get_func(order)(ParamSrc(none, "test")).real();
}

// The key of an order is taken from the identifier when set_matching is
// called, with the order and the contribution given there.
TEST(CustomWilsonCoefficientConfig, SetMatchingKeysEachOrder) {
    // The lower-case spelling leads to the same key as WCoef::C9 below, so letter case makes no
    // difference here.
    CustomWilsonCoefficientConfig c9(SymbolId<WCoefTag>("c9"));
    const ParamId source(ParameterType::SM, BlockName("SMINPUTS"), LhaID{1});
    EXPECT_EQ(&c9.set_matching(QCDOrder::LO, {source}, constant(1.0)), &c9) << "chained on the same record";
    // Both calls give NLO, first as BSM and then with the default contribution. The second
    // replaces the whole term, so the key ends in 0 instead of 1 and the value is 3.0.
    c9.set_matching(QCDOrder::NLO, {}, constant(2.0), ContributionType::BSM).set_matching(QCDOrder::NLO, {},
                                                                                          constant(3.0));
    ASSERT_EQ(c9.matching.size(), 2u);
    EXPECT_EQ(c9.matching.at(QCDOrder::LO).lhaid, key(WCoef::C9, 0, 0));
    EXPECT_EQ(c9.matching.at(QCDOrder::LO).sources, std::unordered_set<ParamId>{source});
    EXPECT_EQ(c9.matching.at(QCDOrder::NLO).lhaid, key(WCoef::C9, 1, 0)) << "the second call replaced the first";
    const ParamSrc::Map none;
    EXPECT_EQ(c9.matching.at(QCDOrder::NLO).compute(ParamSrc(none, "t")).real(), 3.0);

    CustomWilsonCoefficientConfig bsm(SymbolId<WCoefTag>("C7"));
    bsm.set_matching(QCDOrder::NLO, {}, constant(0.0), ContributionType::BSM);
    EXPECT_EQ(bsm.matching.at(QCDOrder::NLO).lhaid, key(WCoef::C7, 1, 1));
    // NONE is no order a read reaches: its term would never be matched.
    expect_error<std::invalid_argument>(
        [&] { bsm.set_matching(QCDOrder::NONE, {}, constant(1.0)); },
        "set_matching(): the matching term of C7 is given at the order NONE, which is no perturbative order: a "
        "matching term is given at LO, NLO or NNLO.");
    // The order is refused before the map is touched, so a caller who catches the error keeps a
    // valid record.
    EXPECT_EQ(bsm.matching.count(QCDOrder::NONE), 0u) << "nothing is stored for the refused order";

    // The generic scalar coefficients are stored under their muon variant.
    CustomWilsonCoefficientConfig cq1(SymbolId<WCoefTag>("CQ1"));
    cq1.set_matching(QCDOrder::LO, {}, constant(0.0));
    EXPECT_EQ(cq1.matching.at(QCDOrder::LO).lhaid, key(WCoef::CQ1_MU, 0, 0));

    // A run-time coefficient carries the codes it was registered with.
    WCoefMapper::register_custom("C_custom_lq", {}, std::make_pair(777, 4242));
    // The codes must be registered before set_matching is called, because that is where they are
    // looked up.
    CustomWilsonCoefficientConfig custom(SymbolId<WCoefTag>("C_custom_lq"));
    custom.set_matching(QCDOrder::NNLO, {}, constant(0.0), ContributionType::TOTAL);
    // The codes 777 and 4242 come from the registration, the first 2 is the index of NNLO and the
    // second stands for TOTAL.
    EXPECT_EQ(custom.matching.at(QCDOrder::NNLO).lhaid, (LhaID{777, 4242, 2, 2}));

    // Without codes nothing is stored.
    CustomWilsonCoefficientConfig renamed(SymbolId<WCoefTag>("C7"));
    renamed.set_matching(QCDOrder::LO, {}, constant(0.0));
    // An unknown identifier can be assigned without an error; it is the key lookup in the next
    // call that fails.
    renamed.id = SymbolId<WCoefTag>("Nowhere");
    EXPECT_THROW(renamed.set_matching(QCDOrder::NLO, {}, constant(0.0)), std::runtime_error);
    ASSERT_EQ(renamed.matching.size(), 1u) << "the earlier order stays, the failed one is not stored";
    EXPECT_EQ(renamed.matching.at(QCDOrder::LO).lhaid, key(WCoef::C7, 0, 0)) << "keys are taken at the call";
    CustomWilsonCoefficientConfig nameless;
    expect_error<std::runtime_error>([&] { nameless.set_matching(QCDOrder::LO, {}, constant(0.0)); },
                                     "No FLHA key for ");
    expect_error<std::runtime_error>(
        [&] {
            CustomWilsonCoefficientConfig none(SymbolId<WCoefTag>("Nowhere"));
            none.set_matching(QCDOrder::LO, {}, constant(0.0));
        },
        "No FLHA key for Nowhere");
}

// A script that sets nothing gets these values, so changing a default changes the results of
// existing definitions.
TEST(CustomWilsonGroupConfig, DefaultsAndCopies) {
    CustomWilsonGroupConfig config;
    EXPECT_EQ(config.matching_scale, 81.0);
    EXPECT_EQ(config.hadronic_scale, 4.8);
    EXPECT_EQ(config.order, QCDOrder::LO);
    EXPECT_EQ(config.contribution, ContributionType::SM);
    EXPECT_TRUE(config.install_identity_running_if_empty);
    EXPECT_TRUE(config.display_name.empty());
    EXPECT_TRUE(config.coefficients.empty());

    CustomWilsonCoefficientConfig c7(SymbolId<WCoefTag>("C7"));
    EXPECT_EQ(&config.add_coefficient(c7), &config);
    // Terms must be complete before the record is added. This one comes too late: it reaches c7
    // but not the copy in the group.
    c7.set_matching(QCDOrder::LO, {}, constant(1.0));
    EXPECT_TRUE(config.coefficients[0].matching.empty()) << "the group holds a copy";
}

// GoogleTest makes a new fixture for each test, so definitions added in one test do not show up in
// the next. The identifier also gives the matching block its name, LeptoquarkGroup_EW_SCALE.
class CustomGroupTest : public ::testing::Test {
protected:
    CustomWilsonGroupConfig config{SymbolId<WGroupTag>("LeptoquarkGroup")};
};

// A member keeps the formulas its definition gives and computes zero at the
// other orders, under the keys of the group's contribution.
TEST_F(CustomGroupTest, MembersTakeTheirDefinitionsOrders) {
    // C9 gets one BSM term and C10 none, while the group itself is SM, so terms that were given
    // can be told from those filled in.
    CustomWilsonCoefficientConfig c9(SymbolId<WCoefTag>("C9"));
    c9.set_matching(QCDOrder::LO, {}, constant(4.2), ContributionType::BSM);
    CustomWilsonCoefficientConfig c10(SymbolId<WCoefTag>("C10"));
    config.add_coefficient(c9).add_coefficient(c10);
    config.contribution = ContributionType::SM;
    auto group = make_custom_wilson_group(config, WilsonGroupAdapterConfig{});

    EXPECT_EQ(group->name, "LeptoquarkGroup");
    EXPECT_EQ(group->matching_storage_block, "LeptoquarkGroup_EW_SCALE");
    EXPECT_EQ(group->contribution_type, ContributionType::SM);
    ASSERT_EQ(group->size(), 2u);
    // The members keep the order in which they were added.
    EXPECT_EQ(group->member_ids, (std::vector<SymbolId<WCoefTag>>{SymbolId<WCoefTag>("C9"), SymbolId<WCoefTag>("C10")}));

    WilsonCoefficient& made9 = *group->at("C9");
    EXPECT_NE(dynamic_cast<CustomWilson*>(&made9), nullptr);
    EXPECT_EQ(made9.get_name(), "C9");
    EXPECT_EQ(made9.get_storage_block(), "LeptoquarkGroup_EW_SCALE");
    EXPECT_EQ(made9.get_contribution_type(), ContributionType::SM);
    EXPECT_EQ(value_of(made9, QCDOrder::LO), 4.2);
    // One member can thus hold keys of two contributions: its LO key ends in 1 for BSM, its
    // filled-in NLO key in 0 for SM, and the member as a whole reports SM.
    EXPECT_EQ(made9.get_lhaid(QCDOrder::LO), key(WCoef::C9, 0, 1)) << "the key set_matching made";
    EXPECT_EQ(value_of(made9, QCDOrder::NLO), 0.0);
    EXPECT_EQ(made9.get_lhaid(QCDOrder::NLO), key(WCoef::C9, 1, 0)) << "zero orders carry the group's contribution";

    WilsonCoefficient& made10 = *group->at("C10");
    for (QCDOrder order : {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO}) {
        EXPECT_EQ(value_of(made10, order), 0.0);
        EXPECT_TRUE(made10.get_sources(order).empty());
        // The enumerators start at LO = 1, so one is subtracted to get the index in the key: LO
        // gives 0 and NNLO gives 2.
        EXPECT_EQ(made10.get_lhaid(order), key(WCoef::C10, static_cast<int>(order) - 1, 0));
    }
}

// Here the first definition wins, whereas repeated set_matching calls on one record let the last
// win. The duplicate is dropped without an error, so the group has one member and its value is
// 1.0, not 2.0.
TEST_F(CustomGroupTest, TheFirstDefinitionOfAnIdentifierWins) {
    CustomWilsonCoefficientConfig first(SymbolId<WCoefTag>("C7"));
    first.set_matching(QCDOrder::LO, {}, constant(1.0));
    CustomWilsonCoefficientConfig second(SymbolId<WCoefTag>("C7"));
    second.set_matching(QCDOrder::LO, {}, constant(2.0));
    config.add_coefficient(first).add_coefficient(second);
    auto group = make_custom_wilson_group(config, WilsonGroupAdapterConfig{});
    ASSERT_EQ(group->size(), 1u);
    EXPECT_EQ(group->member_ids.size(), 1u);
    EXPECT_EQ(value_of(*group->at("C7"), QCDOrder::LO), 1.0);
}

TEST_F(CustomGroupTest, LabelIsTheDisplayNameOrTheIdentifier) {
    config.add_coefficient(CustomWilsonCoefficientConfig(SymbolId<WCoefTag>("C7")));
    // The display name is empty at this point, so the label falls back on the identifier.
    auto plain = std::dynamic_pointer_cast<CustomCoefficientGroup>(make_custom_wilson_group(config, {}));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->get_display_name(), "LeptoquarkGroup");
    config.display_name = "U1 leptoquark";
    auto labelled = std::dynamic_pointer_cast<CustomCoefficientGroup>(make_custom_wilson_group(config, {}));
    EXPECT_EQ(labelled->get_display_name(), "U1 leptoquark");
    EXPECT_EQ(labelled->name, "LeptoquarkGroup") << "the name stays the identifier";
    // The label is for display alone: the block is still named after the identifier, so
    // relabelling a group does not move its stored values.
    EXPECT_EQ(labelled->matching_storage_block, "LeptoquarkGroup_EW_SCALE");
}

// Running sources: the script's, else the identity in the standard basis
// when asked for, else none.
TEST_F(CustomGroupTest, RunningSourcesFollowTheDefinition) {
    // No running is defined and the identity flag keeps its default of true, so the group has to
    // supply the identity itself, for three orders in the standard basis.
    config.add_coefficient(CustomWilsonCoefficientConfig(SymbolId<WCoefTag>("C7")));
    auto identity = make_custom_wilson_group(config, {});
    ASSERT_EQ(identity->running_sources.size(), 1u);
    const auto& standard = identity->running_sources.at(WilsonBasis::STANDARD);
    ASSERT_EQ(standard.size(), 3u);
    for (const auto& [order, sources] : standard) {
        EXPECT_EQ(sources.blocks.at(ParameterType::WILSON), std::vector<std::string>{"LeptoquarkGroup_EW_SCALE"});
        EXPECT_TRUE(static_cast<bool>(sources.running));
    }

    // The copy keeps config free of any running, which the last check of this test needs.
    CustomWilsonGroupConfig traditional = config;
    // The definition names just B_SCALE, and the group appends its own matching block after it.
    traditional.set_running(WilsonBasis::TRADITIONAL, QCDOrder::LO, {{ParameterType::WILSON, {"B_SCALE"}}},
                            custom_identity_running(QCDOrder::LO));
    auto own = make_custom_wilson_group(traditional, {});
    // The identity flag is still true in this copy, yet no standard basis appears: one running
    // given by the script is enough to keep the identity out, even for the orders it leaves open.
    ASSERT_EQ(own->running_sources.size(), 1u);
    ASSERT_EQ(own->running_sources.count(WilsonBasis::TRADITIONAL), 1u);
    EXPECT_EQ(own->running_sources.at(WilsonBasis::TRADITIONAL).size(), 1u);
    EXPECT_EQ(own->running_sources.at(WilsonBasis::TRADITIONAL).at(QCDOrder::LO).blocks.at(ParameterType::WILSON),
              (std::vector<std::string>{"B_SCALE", "LeptoquarkGroup_EW_SCALE"}))
        << "the matching block, through which the matched values arrive, is always read";

    // With neither a running nor the identity, the group is still made, with no running sources at
    // all.
    config.install_identity_running_if_empty = false;
    EXPECT_TRUE(make_custom_wilson_group(config, {})->running_sources.empty());
}

// Each order's run value is that order's matched value: the summed run value
// then weights every order once, as the summed matched value does.
TEST(CustomIdentityRunning, HandsOnTheValuesOfItsOwnOrder) {
    const SymbolId<WCoefTag> c7("C7");
    // Two orders hold different values for the same coefficient, so handing on the wrong order or
    // a sum would show: LO must give -0.19, not -2.49.
    CoefficientGroupSources::MatchedValues matched{
        {QCDOrder::LO, {{c7, scalar_t(-0.19, 0.0)}}},
        {QCDOrder::NLO, {{c7, scalar_t(-2.3, 0.1)}}},
    };
    // The blocks are empty, so the values can come from nowhere but the matched map.
    const BlockSrc::Map none;
    const BlockSrc blocks(none, "test");
    // An absent value means that the result must have no entry at all, which is not the same as an
    // entry of zero.
    struct Case {
        QCDOrder order;
        std::optional<scalar_t> value;
    };
    for (const Case& c : {Case{QCDOrder::LO, scalar_t(-0.19, 0.0)}, Case{QCDOrder::NLO, scalar_t(-2.3, 0.1)},
                          Case{QCDOrder::NNLO, std::nullopt}}) {
        const CoefficientGroupSources::Values out = custom_identity_running(c.order)(matched, blocks);
        if (c.value) {
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out.at(c7).real(), c.value->real());
            EXPECT_EQ(out.at(c7).imag(), c.value->imag());
        } else {
            EXPECT_TRUE(out.empty());
        }
    }
    EXPECT_TRUE(custom_identity_running(QCDOrder::LO)({}, blocks).empty());
}

// Copies have members of their own that compute alike; a custom group has
// no Standard-Model twin.
TEST_F(CustomGroupTest, ClonesAndNoTwin) {
    CustomWilsonCoefficientConfig c7(SymbolId<WCoefTag>("C7"));
    // The source is declared but not read by the constant, which is enough to check that a clone
    // takes over the list of sources.
    c7.set_matching(QCDOrder::NLO, {ParamId(ParameterType::SM, BlockName("MASS"), LhaID{6})}, constant(0.5));
    config.display_name = "label";
    config.add_coefficient(c7);
    auto group = make_custom_wilson_group(config, {});
    auto copy = std::dynamic_pointer_cast<CustomCoefficientGroup>(group->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->get_display_name(), "label");
    // The addresses must differ, as a shared member would let a change to the copy reach the
    // original.
    EXPECT_NE(copy->at("C7").get(), group->at("C7").get());
    EXPECT_NE(dynamic_cast<CustomWilson*>(copy->at("C7").get()), nullptr);
    EXPECT_EQ(value_of(*copy->at("C7"), QCDOrder::NLO), 0.5);
    EXPECT_EQ(copy->at("C7")->get_sources(QCDOrder::NLO), group->at("C7")->get_sources(QCDOrder::NLO));
    stdout_of([&] {
        // Asking for the twin throws a logic_error instead of returning a null pointer, so a
        // caller cannot carry on with a missing group by accident.
        expect_error<std::logic_error>([&] { group->get_sm_group(); }, "cannot get_sm_group for virtual group");
    });
}

TEST_F(CustomGroupTest, AMemberWithoutCodesFailsTheGroup) {
    config.add_coefficient(CustomWilsonCoefficientConfig(SymbolId<WCoefTag>("C7")));
    // Adding the record succeeds, since it has no term that would need a key. The failure comes
    // when the group is made: its zero orders need keys too, and one member without codes stops
    // the whole group although C7 is valid.
    config.add_coefficient(CustomWilsonCoefficientConfig(SymbolId<WCoefTag>("Nowhere")));
    expect_error<std::runtime_error>([&] { make_custom_wilson_group(config, {}); }, "No FLHA key for Nowhere");
}

}  // namespace custom_wilson_group_test
