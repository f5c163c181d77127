/*
 * The tests drive one WilsonInterface per case through its life: unbuilt, built by a custom group
 * or a build config, rescaled, patched, rebuilt, or hit by a build that fails. Values go in as
 * constant or simple matching formulas, are stored at the matching scale, run to the hadronic
 * scale, and come back through the read families: single order, map over orders, map over
 * coefficients, and summed over orders. Expected numbers are worked out in the test from the same
 * constants and from QCDHelper::alpha_s, so the Wilson blocks are not checked against themselves.
 * Scales, registered names and the current model live outside the facade, in state shared by the
 * process.
 */
#include "PhysicalModel/adapters/WilsonInterface.h"

#include "Common/Mapper/WCoefMapper.h"
#include "Core/domain/MemoryManager.h"
#include "Core/infrastructure/QCDHelper.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/WilsonTestSupport.h"
#include "PhysicalModel/adapters/WilsonProvider.h"
#include "PhysicalModel/domain/WGroup/CustomCoefficientGroup.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace wilson_interface_test {

using physical_model_test::contains;
using physical_model_test::count;
using physical_model_test::ShippedDatabaseTest;
using physical_model_test::stdout_of;

// Turns α_s into the expansion parameter a = α_s/(4π); for α_s = 0.12, a is about 0.00955.
constexpr double kFourPi = 4.0 * std::numbers::pi;
constexpr double kMuW = 80.3692;  // GeV, M_W of the shipped card (PDG 2024)
constexpr double kMuB = 4.8;     // GeV

// C9 uses this id twice: in its list of sources, and inside its formula to fetch the value. The
// two must name the same entry.
const ParamId kTopMass(ParameterType::SM, BlockName("SMINPUTS"), LhaID{6});

// Makes a matching formula that ignores its parameters, so it goes with an empty source list. The
// number is captured by copy, because the closure is stored in a config and called long after this
// function has returned.
MatchingInfo::Compute constant(double value) {
    return [value](const ParamSrc&) { return scalar_t(value, 0.0); };
}

// A group defined as a script defines one: C7 with a formula per order, C9
// read from the top mass, C10 without formulas.
CustomWilsonGroupConfig script_group(const std::string& name, QCDOrder order) {
    // The three orders have clearly different sizes, so a read that returns the wrong order, or a
    // sum that weights one wrongly, gives a visibly different number.
    CustomWilsonCoefficientConfig c7(SymbolId<WCoefTag>("C7"));
    c7.set_matching(QCDOrder::LO, {}, constant(-0.19))
        .set_matching(QCDOrder::NLO, {}, constant(-2.3))
        .set_matching(QCDOrder::NNLO, {}, constant(-11.5));
    CustomWilsonCoefficientConfig c9(SymbolId<WCoefTag>("C9"));
    // A top mass of 170 would give 1.7 + 0.25i. The imaginary part is there to show that complex
    // values survive matching and running; C7 alone, being real, could not show that.
    c9.set_matching(QCDOrder::LO, {kTopMass},
                    [](const ParamSrc& src) { return scalar_t(src.get_val(kTopMass).real() / 100.0, 0.25); });
    CustomWilsonGroupConfig config{SymbolId<WGroupTag>(name)};
    config.matching_scale = kMuW;
    config.hadronic_scale = kMuB;
    config.order = order;
    // C10 is a member of the group with nothing to compute, so it has to read as zero rather than
    // as a missing coefficient.
    config.add_coefficient(c7).add_coefficient(c9).add_coefficient(
        CustomWilsonCoefficientConfig(SymbolId<WCoefTag>("C10")));
    // No running function is set here, so the group's run values equal its matched ones until a
    // test adds a running of its own.
    return config;
}

class WilsonInterfaceTest : public ShippedDatabaseTest {
protected:
    void SetUp() override {
        // Overriding SetUp hides the base version, so it has to be called by hand, and it comes
        // before init_sm.
        ShippedDatabaseTest::SetUp();
        init_sm();
    }
    // Entry 1 of a scale block holds the scale itself, so this sees what was actually written, not
    // what the facade was told.
    static double scale_of(const char* block) { return wilson(block, LhaID{1}); }
    // Taken from the loaded card rather than typed in, so the expected C9 follows the card if its
    // top mass changes.
    static double top_mass() { return value(ParameterType::SM, "SMINPUTS", LhaID{6}); }

    const SymbolId<WGroupTag> group{"ScriptGroup"};
    const SymbolId<WCoefTag> c7{"C7"}, c9{"C9"}, c10{"C10"};
};

// Nothing can be read before a build, whichever read family is used.
TEST_F(WilsonInterfaceTest, ReadsBeforeABuildFail) {
    WilsonInterface wilson;
    const std::string not_built = "Interface has not been built";
    // Refused calls also log to standard output. Capturing it lets the test check the log lines
    // after the exceptions have been caught.
    const std::string out = stdout_of([&] {
        expect_error<std::logic_error>([&] { wilson.getM(group, c7, QCDOrder::LO, ContributionType::SM); }, not_built);
        expect_error<std::logic_error>([&] { wilson.getFR(WGroup::B, WCoef::C7, QCDOrder::LO, ContributionType::SM,
                                                          WilsonBasis::STANDARD); },
                                       not_built);
        expect_error<std::logic_error>([&] { wilson.getSM(group, c7, ContributionType::SM); }, not_built);
        expect_error<std::logic_error>([&] { wilson.getAR(WGroup::B, QCDOrder::LO, ContributionType::SM,
                                                          WilsonBasis::STANDARD); },
                                       not_built);
        // Adding a group is refused with its own message and under another log tag, which is why
        // the count below is four and not five.
        expect_error<std::logic_error>([&] { wilson.addWilsonGroup(WilsonBuildConfig{}); },
                                       "Please build the interface first before adding groups");
    });
    EXPECT_EQ(count(out, "[ERROR] [LogicError] Interface has not been built"), 4) << out;
    EXPECT_TRUE(contains(out, "[ERROR] [AccessError] Please build the interface first before adding groups")) << out;
    // A refused read or addition must not build anything as a side effect.
    EXPECT_FALSE(wilson.is_built());
}

// A custom group on a new facade builds it with the group's scales and order
// and no built-in group; its members answer by identifier at both scales.
TEST_F(WilsonInterfaceTest, CustomGroupOnANewFacadeBuildsIt) {
    WilsonInterface wilson;
    // Comparing addresses shows that the call returns the facade itself and not a copy, so calls
    // can be chained.
    EXPECT_EQ(&wilson.add_custom_group(script_group("ScriptGroup", QCDOrder::NNLO)), &wilson);
    EXPECT_TRUE(wilson.is_built());
    EXPECT_EQ(scale_of("EW_SCALE"), kMuW);
    EXPECT_EQ(scale_of("B_SCALE"), kMuB);
    const auto groups = wilson.get_builder()->get_coefficient_manager()->getGroups();
    EXPECT_EQ(groups.size(), 1u) << "no built-in group";

    struct Case {
        SymbolId<WCoefTag> coefficient;
        QCDOrder order;
        scalar_t expected;
    };
    // The last two rows cover orders without a formula: C9 has one at LO alone and C10 has none,
    // yet both read as 0 at the orders tried here.
    const Case cases[] = {
        {c7, QCDOrder::LO, scalar_t(-0.19, 0.0)},  {c7, QCDOrder::NLO, scalar_t(-2.3, 0.0)},
        {c7, QCDOrder::NNLO, scalar_t(-11.5, 0.0)}, {c9, QCDOrder::LO, scalar_t(top_mass() / 100.0, 0.25)},
        {c9, QCDOrder::NLO, scalar_t(0.0, 0.0)},    {c10, QCDOrder::NNLO, scalar_t(0.0, 0.0)},
    };
    for (const Case& c : cases) {
        // Names the coefficient and order in a failure message, since the rows share the same
        // assertions.
        SCOPED_TRACE(c.coefficient.name + " " + order_mapping().at(c.order));
        const scalar_t matched = wilson.getM(group, c.coefficient, c.order, ContributionType::SM);
        // The group has no running function, so the run value must equal the matched one even
        // though the scales differ, 80.3692 against 4.8 GeV.
        const scalar_t run = wilson.getR(group, c.coefficient, c.order, ContributionType::SM, WilsonBasis::STANDARD);
        EXPECT_DOUBLE_EQ(matched.real(), c.expected.real());
        EXPECT_DOUBLE_EQ(matched.imag(), c.expected.imag());
        EXPECT_DOUBLE_EQ(run.real(), c.expected.real()) << "the identity running";
        EXPECT_DOUBLE_EQ(run.imag(), c.expected.imag());
        const scalar_t total = wilson.getM(group, c.coefficient, c.order, ContributionType::TOTAL);
        EXPECT_DOUBLE_EQ(total.real(), c.expected.real()) << "TOTAL = SM + BSM, BSM zero";
        EXPECT_EQ(wilson.getM(group, c.coefficient, c.order, ContributionType::BSM).real(), 0.0);
    }
    // The two failures differ: here the group exists but lacks the coefficient, and the message
    // names both; in the next one the group itself is not known to this interface.
    expect_error<std::out_of_range>([&] { wilson.getM(group, SymbolId<WCoefTag>("C8"), QCDOrder::LO,
                                                      ContributionType::SM); },
                                    "Coefficient 'C8' not found in group 'ScriptGroup'");
    expect_error_prefix<std::out_of_range>([&] { wilson.getM(SymbolId<WGroupTag>("Elsewhere"), c7, QCDOrder::LO,
                                                             ContributionType::SM); },
                                           "map::at: no Wilson coefficient group Elsewhere is built on this interface");
}

// Summed values: Σ_k a^(k−1) C_k with a = α_s/(4π) at the matching scale for
// matched values and at the hadronic scale for run values; α_s here comes
// from the coupling code directly, not from the Wilson blocks.
TEST_F(WilsonInterfaceTest, SummedValuesWeightEachOrderOnce) {
    WilsonInterface wilson;
    wilson.add_custom_group(script_group("ScriptGroup", QCDOrder::NNLO));
    const double a_w = QCDHelper::alpha_s(kMuW, MassType::POLE, MassType::POLE) / kFourPi;
    const double a_b = QCDHelper::alpha_s(kMuB, MassType::POLE, MassType::POLE) / kFourPi;
    // With α_s = 0.12, a_w is about 0.00955 and the terms are -0.19, -0.0220 and -0.0010, giving
    // about -0.2130. Each order must enter with its own power of a, once; summing values that were
    // already weighted would shrink the higher terms.
    const double expected_w = -0.19 + a_w * -2.3 + a_w * a_w * -11.5;
    const double expected_b = -0.19 + a_b * -2.3 + a_b * a_b * -11.5;
    EXPECT_NEAR(wilson.getFM(group, c7, QCDOrder::NNLO, ContributionType::SM).real(), expected_w, 1e-12);
    EXPECT_NEAR(wilson.getFR(group, c7, QCDOrder::NNLO, ContributionType::SM, WilsonBasis::STANDARD).real(),
                expected_b, 1e-12);
    // The group is built to NNLO, but the requested order sets where the sum stops, so the a² term
    // must be absent here.
    EXPECT_NEAR(wilson.getFR(group, c7, QCDOrder::NLO, ContributionType::SM, WilsonBasis::STANDARD).real(),
                -0.19 + a_b * -2.3, 1e-12);
    // At LO the only weight is a⁰ = 1, so the sum must equal the single read exactly and no
    // tolerance is needed.
    EXPECT_EQ(wilson.getFM(group, c7, QCDOrder::LO, ContributionType::SM).real(),
              wilson.getM(group, c7, QCDOrder::LO, ContributionType::SM).real());
    // An order of NONE sums no terms and gives zero instead of failing.
    const scalar_t none = wilson.getFM(group, c7, QCDOrder::NONE, ContributionType::SM);
    EXPECT_EQ(none.real(), 0.0);
    EXPECT_EQ(none.imag(), 0.0);
}

// A new hadronic scale reaches the next read without a rebuild; the facade
// stays as it was.
TEST_F(WilsonInterfaceTest, NewHadronicScaleReachesTheNextRead) {
    WilsonInterface wilson;
    wilson.add_custom_group(script_group("ScriptGroup", QCDOrder::NNLO));
    const double at_48 = wilson.getFR(group, c7, QCDOrder::NNLO, ContributionType::SM, WilsonBasis::STANDARD).real();
    // Kept to show that changing a scale leaves the same coefficient manager in place, so handles
    // taken earlier still refer to the live one.
    const auto provider_before = wilson.get_builder()->get_coefficient_manager();
    wilson.set_hadronic_scale(3.0);
    EXPECT_EQ(scale_of("B_SCALE"), 3.0);
    const double a3 = QCDHelper::alpha_s(3.0, MassType::POLE, MassType::POLE) / kFourPi;
    const double at_3 = wilson.getFR(group, c7, QCDOrder::NNLO, ContributionType::SM, WilsonBasis::STANDARD).real();
    EXPECT_NEAR(at_3, -0.19 + a3 * -2.3 + a3 * a3 * -11.5, 1e-12);
    // Both higher coefficients are negative, so a larger a makes the sum more negative. With a =
    // 0.017 it is about -0.2324, and with a = 0.020 about -0.2406.
    EXPECT_LT(at_3, at_48) << "α_s grows towards lower scales";
    EXPECT_EQ(wilson.get_builder()->get_coefficient_manager(), provider_before);

    // The same holds at the other end: matched sums are weighted with α_s at the matching scale,
    // so they have to follow this change as well.
    wilson.set_matching_scale(160.0);
    EXPECT_EQ(scale_of("EW_SCALE"), 160.0);
    const double a160 = QCDHelper::alpha_s(160.0, MassType::POLE, MassType::POLE) / kFourPi;
    EXPECT_NEAR(wilson.getFM(group, c7, QCDOrder::NLO, ContributionType::SM).real(), -0.19 + a160 * -2.3, 1e-12);
}

// Scales can be set before anything is built.
TEST_F(WilsonInterfaceTest, ScalesCanBeSetOnAnUnbuiltFacade) {
    WilsonInterface wilson;
    wilson.set_matching_scale(91.1876);
    wilson.set_hadronic_scale(5.0);
    EXPECT_EQ(scale_of("EW_SCALE"), 91.1876);
    // Block entries are complex, so a scale must be stored with no imaginary part.
    EXPECT_EQ((*parameters(ParameterType::WILSON))(BlockName("EW_SCALE"), LhaID{1}).imag(), 0.0);
    EXPECT_EQ(scale_of("B_SCALE"), 5.0);
    EXPECT_FALSE(wilson.is_built());
}

// The per-order reads give exactly LO, NLO and NNLO, each the single read;
// the enumerator forms give what the identifier forms give.
TEST_F(WilsonInterfaceTest, PerOrderAndEnumeratorReads) {
    WilsonInterface wilson;
    // The built-in B group, and a script group beside it whose values the
    // test gives. A script group cannot take the built-in group's name.
    WilsonBuildConfig built_in;
    built_in.groups = {GroupMapper::to_id(WGroup::B)};
    built_in.matching_scale = kMuW;
    built_in.hadronic_scale = kMuB;
    built_in.order = QCDOrder::NNLO;
    // The capture here just keeps the build's output out of the test log; the returned text is not
    // used.
    stdout_of([&] { wilson.build(built_in); });
    // The facade is already built, so this group joins the existing build and the B group stays
    // readable beside it.
    wilson.add_custom_group(script_group("ScriptGroup", QCDOrder::NNLO));

    const auto by_order = wilson.getSM(group, c7, ContributionType::SM);
    // Checked with ASSERT because the lookups by order below would throw on a missing key.
    ASSERT_EQ(by_order.size(), 3u);
    for (QCDOrder order : {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO}) {
        EXPECT_EQ(by_order.at(order).real(), wilson.getM(group, c7, order, ContributionType::SM).real());
    }
    EXPECT_EQ(by_order.at(QCDOrder::NLO).real(), -2.3);
    const auto run_by_order = wilson.getSR(group, c7, ContributionType::SM, WilsonBasis::STANDARD);
    // The script group has no running function, so the run map repeats the matched numbers.
    EXPECT_EQ(run_by_order.at(QCDOrder::NNLO).real(), -11.5);

    // The enumerator forms and the identifier forms with the enumerators'
    // names read the same entries.
    const SymbolId<WGroupTag> b("BCoefficients");
    // Checks that WGroup::B and the name "BCoefficients" lead to one entry. The two sides are the
    // same stored number, so exact equality is right.
    EXPECT_EQ(wilson.getM(WGroup::B, WCoef::C9, QCDOrder::LO, ContributionType::SM).real(),
              wilson.getM(b, c9, QCDOrder::LO, ContributionType::SM).real());
    EXPECT_EQ(wilson.getFR(WGroup::B, WCoef::C7, QCDOrder::NNLO, ContributionType::SM, WilsonBasis::STANDARD).real(),
              wilson.getFR(b, c7, QCDOrder::NNLO, ContributionType::SM, WilsonBasis::STANDARD).real());
    const auto b_by_order = wilson.getSR(WGroup::B, WCoef::C7, ContributionType::SM, WilsonBasis::STANDARD);
    EXPECT_EQ(b_by_order.at(QCDOrder::NLO).real(),
              wilson.getR(b, c7, QCDOrder::NLO, ContributionType::SM, WilsonBasis::STANDARD).real());

    const auto all = wilson.getAM(WGroup::B, QCDOrder::LO, ContributionType::SM);
    // The map holds one entry for each of the ten members of the B group. A wrong size ends the
    // test before the lookups.
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all.at(WCoef::C7).real(), wilson.getM(b, c7, QCDOrder::LO, ContributionType::SM).real());
    // Guards the comparison above, which would also pass if both reads returned zero.
    EXPECT_NE(all.at(WCoef::C7).real(), 0.0);
    // Summed and run for the whole group at once; an entry must match the summed read of that
    // coefficient alone.
    const auto all_run = wilson.getAFR(WGroup::B, QCDOrder::NLO, ContributionType::SM, WilsonBasis::STANDARD);
    EXPECT_EQ(all_run.size(), 10u);
    EXPECT_DOUBLE_EQ(all_run.at(WCoef::C7).real(),
                     wilson.getFR(b, c7, QCDOrder::NLO, ContributionType::SM, WilsonBasis::STANDARD).real());
    // The traditional basis has no running for the script group: a read
    // there has no value to give.
    expect_error<std::invalid_argument>(
        [&] { wilson.getR(group, c7, QCDOrder::LO, ContributionType::SM, WilsonBasis::TRADITIONAL); },
        "Group ScriptGroup is not run to the hadronic scale in the TRADITIONAL basis: it runs in STANDARD.");
    // A number that matches no known group fails in the lookup from enumerator to group, before
    // any coefficient is looked for.
    expect_error<std::out_of_range>([&] { wilson.getM(static_cast<WGroup>(99), WCoef::C7, QCDOrder::LO,
                                                      ContributionType::SM); },
                                    "map::at");
}

// A running function given by the script reads the blocks it declares.
TEST_F(WilsonInterfaceTest, ScriptRunningReadsItsBlocks) {
    WilsonInterface wilson;
    CustomWilsonGroupConfig config = script_group("RunGroup", QCDOrder::NLO);
    // Running is set per order. The group goes up to NLO, so both of its orders get a function,
    // and the order is captured by copy to let each closure pick its own matched values.
    for (QCDOrder order : {QCDOrder::LO, QCDOrder::NLO}) {
        // The list names the blocks the function depends on. The matching-scale block carries the
        // group's name as a prefix, so it must change together with the group name.
        config.set_running(WilsonBasis::STANDARD, order, {{ParameterType::WILSON, {"WPARAM_RUN_SM", "RunGroup_EW_SCALE"}}},
                           [order](const CoefficientGroupSources::MatchedValues& matched, const BlockSrc& blocks) {
                               // η = α_s(μW)/α_s(μb) to the power 16/23: the LO running of C7 alone.
                               const double eta = blocks.get_val("WPARAM_RUN_SM", 2).real();
                               // The result uses the same ids as the matched input, which is how a
                               // run value finds its coefficient. All members go through the loop,
                               // so C9 and C10 are scaled too.
                               CoefficientGroupSources::Values out;
                               for (const auto& [id, value] : matched.at(order)) {
                                   out[id] = std::pow(eta, 16.0 / 23.0) * value;
                               }
                               return out;
                           });
    }
    wilson.add_custom_group(config);
    const SymbolId<WGroupTag> run_group("RunGroup");
    const double eta = QCDHelper::alpha_s(kMuW, MassType::POLE, MassType::POLE) /
                       QCDHelper::alpha_s(kMuB, MassType::POLE, MassType::POLE);
    // With α_s of 0.12 and 0.21 at the two scales, η is about 0.571, the factor about 0.678, and
    // C7 at LO runs from -0.19 to about -0.129.
    EXPECT_NEAR(wilson.getR(run_group, c7, QCDOrder::LO, ContributionType::SM, WilsonBasis::STANDARD).real(),
                std::pow(eta, 16.0 / 23.0) * -0.19, 1e-12);
    // The NLO value gets the same factor and no admixture from LO, because the function reads the
    // matched values of its own order alone.
    EXPECT_NEAR(wilson.getR(run_group, c7, QCDOrder::NLO, ContributionType::SM, WilsonBasis::STANDARD).real(),
                std::pow(eta, 16.0 / 23.0) * -2.3, 1e-12);
}

// A run-time coefficient registered anew under other FLHA codes is read
// under its new codes once its run values are computed again: nothing a read
// worked out from the name earlier outlives the registration. The running
// multiplies by alpha_s(mu_b), so a value left under the old codes is the
// one at the old scale.
TEST_F(WilsonInterfaceTest, CoefficientRegisteredAnewIsReadUnderItsNewCodes) {
    // The second number of the pair is the part of the codes that changes below, from 1 to 2,
    // while the name stays the same.
    ASSERT_TRUE(WCoefMapper::register_custom("RecodedProbe", {}, std::pair{990, 1}));
    const SymbolId<WCoefTag> probe("RecodedProbe");
    CustomWilsonCoefficientConfig coefficient(probe);
    coefficient.set_matching(QCDOrder::LO, {}, constant(2.0)).set_matching(QCDOrder::NLO, {}, constant(5.0));
    CustomWilsonGroupConfig config{SymbolId<WGroupTag>("RecodedGroup")};
    config.matching_scale = kMuW;
    config.hadronic_scale = kMuB;
    config.order = QCDOrder::NLO;
    config.add_coefficient(coefficient);
    for (QCDOrder order : {QCDOrder::LO, QCDOrder::NLO}) {
        config.set_running(WilsonBasis::STANDARD, order,
                           {{ParameterType::WILSON, {"WPARAM_RUN_SM", "RecodedGroup_EW_SCALE"}}},
                           [order](const CoefficientGroupSources::MatchedValues& matched, const BlockSrc& blocks) {
                               // Entry 1 of this block is α_s at the hadronic scale, whereas the
                               // test above reads entry 2, the ratio η.
                               const double alpha_b = blocks.get_val("WPARAM_RUN_SM", 1).real();
                               CoefficientGroupSources::Values out;
                               for (const auto& [id, value] : matched.at(order)) {
                                   out[id] = alpha_b * value;
                               }
                               return out;
                           });
    }
    WilsonInterface wilson;
    wilson.add_custom_group(config);
    const SymbolId<WGroupTag> group_id("RecodedGroup");
    // The running multiplies both orders by α_s, and the sum then weights NLO by α_s/(4π). For α_s
    // = 0.21 that is 0.21 · (2 + 0.0167 · 5), about 0.4375.
    const auto expected = [](double scale) {
        const double alpha_b = QCDHelper::alpha_s(scale, MassType::POLE, MassType::POLE);
        return alpha_b * (2.0 + alpha_b / kFourPi * 5.0);
    };
    const auto summed = [&] {
        return wilson.getFR(group_id, probe, QCDOrder::NLO, ContributionType::SM, WilsonBasis::STANDARD).real();
    };
    // This read is more than a check of the starting value. It makes the facade resolve the name
    // under the first codes, and without it nothing could have been remembered from before the new
    // registration.
    EXPECT_NEAR(summed(), expected(kMuB), 1e-12);

    ASSERT_TRUE(WCoefMapper::register_custom("RecodedProbe", {}, std::pair{990, 2}));
    // Changing the scale causes the run values to be computed again, so they land under the new
    // codes. It also makes the right answer differ from the earlier one, so a leftover value
    // cannot pass.
    wilson.set_hadronic_scale(3.0);
    EXPECT_NEAR(summed(), expected(3.0), 1e-12);
    EXPECT_NEAR(wilson.getR(group_id, probe, QCDOrder::LO, ContributionType::SM, WilsonBasis::STANDARD).real(),
                2.0 * QCDHelper::alpha_s(3.0, MassType::POLE, MassType::POLE), 1e-12);
}

// Patches given before a build wait for its groups and are applied in the
// order given; one given after a build reaches the builder at once; a second
// build starts afresh.
TEST_F(WilsonInterfaceTest, PatchesWaitForTheFirstBuild) {
    // The group's own matched values are zero, so whatever is read below comes from the patches
    // alone.
    const SymbolId<WGroupTag> id = wilson_test::define_group("PatchedGroup", {WCoef::CP9, WCoef::CP10},
                                                             {QCDOrder::LO});
    // Builds a patch that adds a constant. The fields not set here keep their defaults, and the
    // reads below find the effect in the SM part at LO.
    auto patch = [](const char* coefficient, double add, const char* label) {
        WilsonMatchingPatch p;
        p.group = "PatchedGroup";
        p.coefficient = coefficient;
        p.compute = [add](const ParamSrc&) { return scalar_t(add, 0.0); };
        p.label = label;
        return p;
    };
    WilsonInterface wilson;
    EXPECT_EQ(&wilson.add_matching_patch(patch("CP9", 1.5, "first")), &wilson);
    wilson.addMatchingPatches({patch("CP10", 2.5, "second")});
    // With no builder yet, both the single form and the list form put patches in the same queue.
    EXPECT_EQ(wilson.pending_patch_count(), 2u);

    WilsonBuildConfig config;
    config.groups = {id};
    config.matching_scale = kMuW;
    config.hadronic_scale = kMuB;
    wilson.build(config);
    // The build takes over the queued patches and empties the queue, so a later build cannot apply
    // them again.
    EXPECT_EQ(wilson.pending_patch_count(), 0u);
    const auto& ports = wilson.get_builder()->get_coefficient_manager()->get_ports_config();
    // Must hold before the patches are indexed below. The labels then show that the order of the
    // calls was kept.
    ASSERT_EQ(ports.patches.size(), 2u);
    EXPECT_EQ(ports.patches[0].label, "first");
    EXPECT_EQ(ports.patches[1].label, "second");
    EXPECT_EQ(wilson.getM(id, SymbolId<WCoefTag>("CP9"), QCDOrder::LO, ContributionType::SM).real(), 1.5);
    EXPECT_EQ(wilson.getR(id, SymbolId<WCoefTag>("CP10"), QCDOrder::LO, ContributionType::SM,
                          WilsonBasis::STANDARD).real(), 2.5);

    wilson.addMatchingPatch(patch("CP9", 0.25, "third"));
    // A builder exists now, so the patch goes straight to it and the queue stays empty.
    EXPECT_EQ(wilson.pending_patch_count(), 0u);
    // Patches on one coefficient add up rather than replace one another: 1.5 + 0.25 = 1.75.
    EXPECT_EQ(wilson.getM(id, SymbolId<WCoefTag>("CP9"), QCDOrder::LO, ContributionType::SM).real(), 1.75);

    wilson.build(config);
    // The config is the same, but patches belong to the builder they reached and not to the
    // config, so the new builder has none.
    EXPECT_TRUE(wilson.get_builder()->get_coefficient_manager()->get_ports_config().patches.empty());
    EXPECT_EQ(wilson.getM(id, SymbolId<WCoefTag>("CP9"), QCDOrder::LO, ContributionType::SM).real(), 0.0)
        << "a second build starts afresh";
}

// build, build, read: the second build replaces the first, whose custom
// group is gone with it.
TEST_F(WilsonInterfaceTest, SecondBuildReplacesTheFirst) {
    WilsonInterface wilson;
    wilson.add_custom_group(script_group("ScriptGroup", QCDOrder::NLO));
    const auto first = wilson.get_builder();
    const SymbolId<WGroupTag> id = wilson_test::define_group("PlainGroup", {WCoef::CP9}, {QCDOrder::LO});
    WilsonBuildConfig config;
    config.groups = {id};
    config.matching_scale = kMuW;
    config.hadronic_scale = kMuB;
    wilson.build(config);
    // A build on a built facade makes a new builder, so handles taken from the old one no longer
    // describe what the facade reads.
    EXPECT_NE(wilson.get_builder(), first);
    EXPECT_EQ(wilson.getR(id, SymbolId<WCoefTag>("CP9"), QCDOrder::LO, ContributionType::SM,
                          WilsonBasis::STANDARD).real(), 0.0);
    expect_error_prefix<std::out_of_range>([&] { wilson.getM(group, c7, QCDOrder::LO, ContributionType::SM); },
                                           "map::at: no Wilson coefficient group ");
    // A custom group added now joins the second build.
    wilson.add_custom_group(script_group("ScriptGroup", QCDOrder::LO));
    // The name ScriptGroup is free again because the build that held it was replaced. This time
    // the group goes up to LO.
    EXPECT_EQ(wilson.getM(group, c7, QCDOrder::LO, ContributionType::SM).real(), -0.19);
    // The plain group still answers, so adding a custom group extended the second build and did
    // not replace it.
    EXPECT_EQ(wilson.getM(id, SymbolId<WCoefTag>("CP9"), QCDOrder::LO, ContributionType::SM).real(), 0.0);
}

// A build that fails leaves the facade as it was, whether it fails before it
// composes anything (an unknown group) or after (a group whose construction
// fails once the input blocks are composed): the earlier build keeps
// answering, at both scales and summed.
TEST_F(WilsonInterfaceTest, FailedBuildLeavesTheEarlierOne) {
    WilsonInterface wilson;
    wilson.add_custom_group(script_group("ScriptGroup", QCDOrder::NNLO));
    const auto builder = wilson.get_builder();
    // Takes one value from each kind of read: matched, matched and summed, run, run and summed.
    // The summed ones also depend on α_s at the stored scales, so they would notice a scale that
    // was not put back.
    auto read_all = [&] {
        return std::array<double, 4>{
            wilson.getM(group, c7, QCDOrder::NLO, ContributionType::SM).real(),
            wilson.getFM(group, c7, QCDOrder::NNLO, ContributionType::TOTAL).real(),
            wilson.getR(group, c9, QCDOrder::LO, ContributionType::SM, WilsonBasis::STANDARD).real(),
            wilson.getFR(group, c7, QCDOrder::NNLO, ContributionType::SM, WilsonBasis::STANDARD).real()};
    };
    const auto before = read_all();

    GroupDefinition failing;
    failing.name = SymbolId<WGroupTag>("FailingGroup");
    // The name is registered and the definition is filed under it below, so this group gets past
    // the unknown-name check and fails later, while it is being made.
    GroupMapper::register_custom("FailingGroup", {}, std::nullopt);
    failing.members = {WCoef::CP9};
    // The hook runs during the construction of the group, which places the failure in the middle
    // of the build.
    failing.common_hooks.push_back([](const BuildContext&, CoefficientGroup&) {
        throw std::runtime_error("the group cannot be made");
    });
    GroupDefinitions::register_custom(failing);

    struct Case {
        const char* label;
        SymbolId<WGroupTag> group;
        std::string message;
        // Picks the expected exception type: true for std::invalid_argument, raised while the
        // request is checked, false for the hook's own std::runtime_error, which must come through
        // unchanged.
        bool refused_before_writing;
    };
    for (const Case& c : {Case{"unknown group", SymbolId<WGroupTag>("NoSuchGroup"),
                               "groups: unknown Wilson coefficient group 'NoSuchGroup'", true},
                          Case{"fails after composing", failing.name, "the group cannot be made", false}}) {
        SCOPED_TRACE(c.label);
        WilsonBuildConfig config;
        config.groups = {c.group};
        // Both scales differ from those of the earlier build, 80.3692 and 4.8, so anything the
        // failed build left behind would shift the sums read afterwards.
        config.matching_scale = 120.0;
        config.hadronic_scale = 2.0;
        config.order = QCDOrder::NNLO;
        stdout_of([&] {
            // The exception type is a template argument, fixed at compile time, so the table can
            // carry a flag but not the type itself.
            if (c.refused_before_writing) {
                expect_error<std::invalid_argument>([&] { wilson.build(config); }, c.message);
            } else {
                expect_error<std::runtime_error>([&] { wilson.build(config); }, c.message);
            }
        });
        // The same builder must still be installed. The values are compared as well, because the
        // blocks it reads from lie outside it.
        EXPECT_EQ(wilson.get_builder(), builder);
        const auto after = read_all();
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_DOUBLE_EQ(after[i], before[i]) << i;
        }
    }
}

// The check takes a wanted order and returns the one to use. Without MARTY the order comes back
// unchanged and without a warning; with MARTY, NLO and NNLO become LO with one warning, and LO
// passes silently. It works on a facade that was never built.
TEST_F(WilsonInterfaceTest, MartyOrderCheck) {
    WilsonInterface wilson;
    std::string out = stdout_of([&] {
        EXPECT_EQ(wilson.ensure_mty_compat(QCDOrder::NNLO), QCDOrder::NNLO);
        EXPECT_EQ(wilson.ensure_mty_compat(QCDOrder::LO), QCDOrder::LO);
    });
    EXPECT_FALSE(contains(out, "[WARN]")) << out;
    // MemoryManager is a singleton, so the switch also reaches the facade created before it.
    MemoryManager::GetInstance()->switch_model(Model::MARTY);
    for (QCDOrder order : {QCDOrder::NLO, QCDOrder::NNLO}) {
        // The output is captured afresh for each order, so the count of one below applies to a
        // single call and not to the loop as a whole.
        out = stdout_of([&] { EXPECT_EQ(wilson.ensure_mty_compat(order), QCDOrder::LO); });
        EXPECT_EQ(count(out, "[WARN] Using MARTY defaults all calculations to LO in QCD."), 1) << out;
    }
    out = stdout_of([&] { EXPECT_EQ(wilson.ensure_mty_compat(QCDOrder::LO), QCDOrder::LO); });
    EXPECT_FALSE(contains(out, "[WARN]")) << out;
}

}  // namespace wilson_interface_test
