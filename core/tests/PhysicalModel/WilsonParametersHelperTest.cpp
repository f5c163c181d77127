/*
 * Checks which parameter blocks WilsonParameterHelper composes for a requested coefficient group,
 * when it does so and what numbers they hold. A recording composer notes the block names in order,
 * and take() hands out those that came in since the last take, so the tests call it between steps.
 * The helper keeps flags for the steps it has finished, and a repeated init composes only what is
 * still missing. The last tests compare the composed numbers with the inputs, also after the
 * masses or the matching scale have changed.
 */
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"

#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "PhysicalModel/ComposerDoubles.h"
#include "PhysicalModel/ShippedDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace wilson_parameters_helper_test {

using namespace physical_model_test;
using Names = std::vector<std::string>;

SymbolId<WGroupTag> group(WGroup g) { return GroupMapper::to_id(g); }

// Shows the helper's TRACE and DEBUG lines for the life of the object.
class VerboseLog {
public:
    // The level belongs to the one shared logger, so it applies to all logging until the
    // destructor runs.
    VerboseLog() { Logger::getInstance()->setLevel(Logger::TRACE); }
    // Goes back to INFO and not to the level found at construction: with two nested objects, the
    // end of the inner one would already silence the outer.
    ~VerboseLog() { Logger::getInstance()->setLevel(Logger::INFO); }
};

class WilsonParametersHelperTest : public ShippedDatabaseTest {
protected:
    void SetUp() override {
        ShippedDatabaseTest::SetUp();
        init_sm();
        // The helper gets the same composer the fixture keeps, so the tests can see what it
        // composed and make a composition fail.
        composer = std::make_shared<RecordingComposer>();
        helper = std::make_unique<WilsonParameterHelper>(composer);
    }
    void TearDown() override {
        composer->remove_all_composed_blocks();
        ShippedDatabaseTest::TearDown();
    }

    std::shared_ptr<RecordingComposer> composer;
    std::unique_ptr<WilsonParameterHelper> helper;
};

TEST_F(WilsonParametersHelperTest, EachGroupBringsTheBlocksItRunsWith) {
    std::string out;
    {
        // Raised before init() runs, since the lines checked below would not be shown at INFO; the
        // braces lower the level again right after it.
        VerboseLog verbose;
        out = stdout_of([&] { helper->init(2, group(WGroup::K)); });
    }
    EXPECT_EQ(composer->take(), (Names{"WPARAM_SI_SM", "WPARAM_MATCH_SM", "WPARAM_RUN_SM"}));
    EXPECT_TRUE(contains(out, "Initializing WilsonParameterHelper core blocks")) << out;
    EXPECT_TRUE(contains(out, "No additional Wilson running-matrix blocks needed for requested group")) << out;
    EXPECT_EQ(helper->initialized_groups.count(group(WGroup::K)), 1u);

    // Only the matrices come in: the three input blocks were composed for K and are shared by the
    // groups.
    helper->init(2, group(WGroup::B));
    EXPECT_EQ(composer->take(), (Names{"ETA_POWS", "U_MATRIX", "V_MATRIX"}));
    helper->init(2, group(WGroup::BPrime));
    helper->init(2, group(WGroup::BScalar));
    EXPECT_EQ(composer->take(), Names{}) << "the three B groups share the matrices";

    {
        VerboseLog verbose;
        // The lower-case name stands for the same group as WGroup::B, so nothing is composed and
        // the set keeps its four members: K, B, BPrime and BScalar.
        out = stdout_of([&] { helper->init(2, SymbolId<WGroupTag>("bcoefficients")); });
    }
    EXPECT_EQ(composer->take(), Names{});
    EXPECT_TRUE(contains(out, "WilsonParameterHelper already initialized for requested group")) << out;
    EXPECT_EQ(helper->initialized_groups.size(), 4u);
}

TEST_F(WilsonParametersHelperTest, MesonMixingComposesOnlyTheRunningInputs) {
    std::string out;
    {
        VerboseLog verbose;
        out = stdout_of([&] { helper->init(2, group(WGroup::MESON_MIXING)); });
    }
    EXPECT_EQ(composer->take(), (Names{"WPARAM_SI_SM", "WPARAM_MATCH_SM", "WPARAM_RUN_SM"}));
    // Meson mixing does have matrices of its own, which init() leaves to
    // init_running_parameter_blocks_MM(), so the line saying that none are needed must not appear.
    EXPECT_FALSE(contains(out, "No additional")) << out;

    // A custom group needs nothing beyond the running inputs either.
    helper->init(2, SymbolId<WGroupTag>("MyGroup"));
    EXPECT_EQ(composer->take(), Names{});
}

TEST_F(WilsonParametersHelperTest, CleanupComposesEverythingAgain) {
    helper->init(2, group(WGroup::B));
    // Empties the recording, so that the take at the end shows the second init alone.
    composer->take();
    helper->cleanup();
    EXPECT_FALSE(helper->initialized);
    EXPECT_TRUE(helper->initialized_groups.empty());
    // Three input blocks and three matrices. As cleanup() resets only the helper's flags, the next
    // init composes over blocks that still exist.
    EXPECT_EQ(composer->composed_blocks.size(), 6u) << "cleanup removes nothing";
    helper->init(2, group(WGroup::B));
    EXPECT_EQ(composer->take(),
              (Names{"WPARAM_SI_SM", "WPARAM_MATCH_SM", "WPARAM_RUN_SM", "ETA_POWS", "U_MATRIX", "V_MATRIX"}));
}

// A failed composition leaves its flag unset: the next init tries the same
// step again.
TEST_F(WilsonParametersHelperTest, AFailedStepIsTriedAgain) {
    composer->refuse_once = "WPARAM_RUN_SM";
    EXPECT_THROW(helper->init(2, group(WGroup::B)), std::invalid_argument);
    // This flag covers WPARAM_SI_SM and WPARAM_MATCH_SM, which went through before the refusal;
    // WPARAM_RUN_SM has a flag of its own. The retry therefore starts at WPARAM_RUN_SM.
    EXPECT_TRUE(helper->initialized);
    EXPECT_FALSE(helper->running_block_initialized);
    EXPECT_TRUE(helper->initialized_groups.empty());
    composer->take();
    helper->init(2, group(WGroup::B));
    EXPECT_EQ(composer->take(), (Names{"WPARAM_RUN_SM", "ETA_POWS", "U_MATRIX", "V_MATRIX"}));

    WilsonParameterHelper second(composer);
    // Here the refusal hits the second block under the shared flag, so the flag stays unset and
    // the retry composes WPARAM_SI_SM once more as well.
    composer->refuse_once = "WPARAM_MATCH_SM";
    EXPECT_THROW(second.init(2, group(WGroup::K)), std::invalid_argument);
    EXPECT_FALSE(second.initialized);
    composer->take();
    second.init(2, group(WGroup::K));
    EXPECT_EQ(composer->take(), (Names{"WPARAM_SI_SM", "WPARAM_MATCH_SM", "WPARAM_RUN_SM"}));
}

TEST_F(WilsonParametersHelperTest, ScaleIndependentInputs) {
    helper->init(2, group(WGroup::K));
    helper->init(1, group(WGroup::B));  // the generation of the first call stays
    // The shipped defaults: lepton masses (PDG 2024) and sin^2 theta_W.
    EXPECT_DOUBLE_EQ(wilson("WPARAM_SI_SM", 2), 2.0);
    EXPECT_DOUBLE_EQ(wilson("WPARAM_SI_SM", 3), 0.1056583755);
    // Entries 31 to 33 hold the three lepton masses and entry 3 repeats the one of the selected
    // generation. Generation 2 selects entry 32; had the second call's 1 taken effect, entry 3
    // would be 0.00051099895.
    EXPECT_DOUBLE_EQ(wilson("WPARAM_SI_SM", 3), wilson("WPARAM_SI_SM", 32));
    EXPECT_DOUBLE_EQ(wilson("WPARAM_SI_SM", 31), 0.00051099895);
    EXPECT_DOUBLE_EQ(wilson("WPARAM_SI_SM", 33), 1.77693);
    EXPECT_DOUBLE_EQ(wilson("WPARAM_SI_SM", 4), 0.23121);
    EXPECT_DOUBLE_EQ(wilson("WPARAM_SI_SM", 5), 23.0 / 3.0);
    // The squared ratio of the Higgs mass to the W mass, about 2.427.
    EXPECT_NEAR(wilson("WPARAM_SI_SM", 1), (125.2 / 80.3692) * (125.2 / 80.3692), 1e-12);

    // The tau, as a first call with generation 3 selects it.
    WilsonParameterHelper tau(composer);
    // A second helper is used because the first has already fixed its generation. Composing the
    // block again replaces the one with the muon.
    tau.init_scale_independent_block(3);
    EXPECT_DOUBLE_EQ(wilson("WPARAM_SI_SM", 3), 1.77693);
}

TEST_F(WilsonParametersHelperTest, HiggsRatioOfThePrintedMasses) {
    // With these masses the ratio is (125.1 / 80.379)^2 = 2.42231, which agrees with 2.4223 within
    // half a unit of its last digit.
    init_card(card("masses.slha", "BLOCK MASS\n    24  80.379\n    25  125.1\n"));
    helper->init(2, group(WGroup::K));
    EXPECT_NEAR(wilson("WPARAM_SI_SM", 1), 2.4223, 0.5e-4);
}

// Inputs at the matching scale: the relations between the entries, and
// their following a change of the matching scale.
TEST_F(WilsonParametersHelperTest, MatchingInputsFollowTheMatchingScale) {
    helper->init(2, group(WGroup::K));
    const double x_t = wilson("WPARAM_MATCH_SM", LhaID{2, 1});
    const double m_t = wilson("WPARAM_MATCH_SM", 6);
    const double m_w = 80.3692;
    EXPECT_NEAR(x_t, (m_t / m_w) * (m_t / m_w), 1e-12);
    // Entry {2, n} is the n-th power of x_t, the squared ratio of the top mass at the matching
    // scale to M_W.
    EXPECT_DOUBLE_EQ(wilson("WPARAM_MATCH_SM", LhaID{2, 2}), x_t * x_t);
    EXPECT_DOUBLE_EQ(wilson("WPARAM_MATCH_SM", LhaID{2, 3}), std::pow(x_t, 3.0));
    EXPECT_DOUBLE_EQ(wilson("WPARAM_MATCH_SM", LhaID{2, 4}), std::pow(x_t, 4.0));
    EXPECT_DOUBLE_EQ(wilson("WPARAM_MATCH_SM", 3), 0.0) << "mu_W = M_W by default";
    // alpha_s(M_W) from alpha_s(M_Z) = 0.118: about 0.1205; the MSbar top
    // mass at M_W about 170 GeV; m_b(M_W) about 2.9 GeV.
    EXPECT_NEAR(wilson("WPARAM_MATCH_SM", 1), 0.1205, 0.001);
    EXPECT_NEAR(m_t, 170.0, 4.0);
    EXPECT_NEAR(wilson("WPARAM_MATCH_SM", LhaID{5, 1}), 2.9, 0.2);
    EXPECT_GT(wilson("WPARAM_MATCH_SM", LhaID{7}), 0.0);
    // Entry 8 is formed like x_t, but with the top mass stored in the QCD block instead of the one
    // run to the matching scale.
    const double m_t_mt = value(ParameterType::SM, "QCD", LhaID{6});
    EXPECT_NEAR(wilson("WPARAM_MATCH_SM", LhaID{8}), (m_t_mt / m_w) * (m_t_mt / m_w), 1e-12);

    const double si_before = wilson("WPARAM_SI_SM", 1);
    const double alpha_before = wilson("WPARAM_MATCH_SM", 1);
    set(ParameterType::WILSON, "EW_SCALE", LhaID{1}, 160.0);
    // Entry 3 is the logarithm of (mu_W / M_W)^2: 0 while the two agree, and 2 ln(160 / 80.3692),
    // about 1.377, after the change.
    EXPECT_NEAR(wilson("WPARAM_MATCH_SM", 3), 2.0 * std::log(160.0 / m_w), 1e-12);
    EXPECT_LT(wilson("WPARAM_MATCH_SM", 1), alpha_before) << "the coupling falls with the scale";
    EXPECT_LT(wilson("WPARAM_MATCH_SM", 6), m_t);
    // The block of scale-independent inputs must not react to the new matching scale.
    EXPECT_DOUBLE_EQ(wilson("WPARAM_SI_SM", 1), si_before);
}

}  // namespace wilson_parameters_helper_test
