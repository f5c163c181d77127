/*
 * These tests drive THDMParameterHelper on top of WilsonParameterHelper against a database loaded
 * from a spectrum card. A card goes in through init_card, the Standard-Model helper composes its
 * blocks, and the THDM helper then derives WPARAM_SI_BSM and WPARAM_MATCH_BSM from those and from
 * the spectrum blocks. The tests read entries back by number, change a source and read again to
 * see which block follows. They also cover repeated init calls, a card with blocks missing, and a
 * worker thread with its own runtime context.
 */
#include "PhysicalModel/domain/Helper/BSM/THDMParametersHelper.h"

#include "Common/Mapper/GroupMapper.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"
#include "ExternalIntegration/ThdmCards.h"
#include "PhysicalModel/ComposerDoubles.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>

namespace thdm_parameters_helper_test {

using namespace physical_model_test;

// A two-Higgs-doublet spectrum with the masses the expected values are
// quoted for (M_W = 80.379, M_h = 125.1, M_H+ = 500), the heavy masses of
// the shipped test card, alpha from sin(beta - alpha) = 0.98, and the
// Yukawa couplings sqrt(2) m_f / v (v = 246.22) of the shipped masses.
std::string spectrum_card(double tan_beta) {
    // Solves sin(beta - alpha) = 0.98 for alpha with beta = atan(tan_beta): at tan_beta = 1 this
    // is 0.785398 - 1.370461 = -0.585063.
    const double alpha = std::atan(tan_beta) - std::asin(0.98);
    std::ostringstream text;
    // The default six digits would round alpha by up to 5e-7, far more than the 1e-11 allowed on
    // entry 9 below; twelve digits keep the error under 1e-12.
    text.precision(12);
    text << "BLOCK MASS\n    24  80.379\n    25  125.1\n    35  400.0\n    36  420.0\n    37  500.0\n"
         << "BLOCK MINPAR\n    3  " << tan_beta << "\n"
         << "BLOCK ALPHA\n    " << alpha << "\n"
         << "BLOCK YU\n  1 1  1.2405e-05\n  2 2  7.3117e-03\n  3 3  9.9118e-01\n"
         << "BLOCK YD\n  1 1  3.5198e-05\n  2 2  7.0012e-04\n  3 3  2.4026e-02\n"
         << "BLOCK YE\n  1 1  2.9350e-06\n  2 2  6.0687e-04\n  3 3  1.0206e-02\n";
    return text.str();
}

// Both helpers share one composer, so its record shows the order of composition across the two and
// a single call removes the blocks of both.
class THDMParametersHelperTest : public ShippedDatabaseTest {
protected:
    // Needs a card loaded by init_card first. The Standard-Model helper must run before the THDM
    // one, because WPARAM_SI_BSM declares WPARAM_SI_SM among its sources.
    void compose() {
        composer = std::make_shared<RecordingComposer>();
        sm = std::make_unique<WilsonParameterHelper>(composer);
        thdm = std::make_unique<THDMParameterHelper>(composer);
        sm->init(2, GroupMapper::to_id(WGroup::B));
        thdm->init(2, GroupMapper::to_id(WGroup::B));
    }
    void TearDown() override {
        // The composer is null in a test that never calls compose(), such as the worker test.
        // Composed blocks go before the base class tears down the database they were built on.
        if (composer) composer->remove_all_composed_blocks();
        ShippedDatabaseTest::TearDown();
    }

    std::shared_ptr<RecordingComposer> composer;
    std::unique_ptr<WilsonParameterHelper> sm;
    std::unique_ptr<THDMParameterHelper> thdm;
};

TEST_F(THDMParametersHelperTest, InputsOfTheQuotedSpectrum) {
    init_card(card("thdm.slha", spectrum_card(1.0)), Model::THDM);
    compose();
    EXPECT_NEAR(wilson("WPARAM_SI_BSM", 1), 2.4223, 0.5e-4);
    EXPECT_DOUBLE_EQ(wilson("WPARAM_SI_BSM", 1), wilson("WPARAM_SI_SM", 1));
    // Entry 2 is (M_H+ / M_W)^2 = (500 / 80.379)^2 = 38.695; entries 3 and 4 do the same with the
    // masses 400 and 420.
    EXPECT_NEAR(wilson("WPARAM_SI_BSM", 2), 38.695, 0.5e-3);
    EXPECT_NEAR(wilson("WPARAM_SI_BSM", 3), (400.0 / 80.379) * (400.0 / 80.379), 1e-12);
    EXPECT_NEAR(wilson("WPARAM_SI_BSM", 4), (420.0 / 80.379) * (420.0 / 80.379), 1e-12);
    EXPECT_DOUBLE_EQ(wilson("WPARAM_SI_BSM", 5), 500.0);
    EXPECT_DOUBLE_EQ(wilson("WPARAM_SI_BSM", 6), std::numbers::pi / 4);
    // Entries 7 and 8 are the second diagonal elements of YU and YD, while 101 to 103 run along
    // the diagonal of YE.
    EXPECT_DOUBLE_EQ(wilson("WPARAM_SI_BSM", 7), 7.3117e-03);
    EXPECT_DOUBLE_EQ(wilson("WPARAM_SI_BSM", 8), 7.0012e-04);
    EXPECT_NEAR(wilson("WPARAM_SI_BSM", 9), std::numbers::pi / 4 - std::asin(0.98), 1e-11);
    EXPECT_DOUBLE_EQ(wilson("WPARAM_SI_BSM", 10), wilson("WPARAM_SI_BSM", 102)) << "the muon of the builder";
    EXPECT_DOUBLE_EQ(wilson("WPARAM_SI_BSM", 101), 2.9350e-06);
    EXPECT_DOUBLE_EQ(wilson("WPARAM_SI_BSM", 103), 1.0206e-02);
    // Thirteen entries: 1 to 10 and the three leptons 101 to 103. An entry added to the block must
    // be counted here.
    EXPECT_EQ(parameters(ParameterType::WILSON)->get_block_infos(BlockName("WPARAM_SI_BSM")).size(), 13u);

    const double m_t = wilson("WPARAM_MATCH_SM", 6);
    EXPECT_NEAR(wilson("WPARAM_MATCH_BSM", 1), (m_t / 500.0) * (m_t / 500.0), 1e-14);
    // The quoted case m_t(mu_W) = 166.
    set(ParameterType::WILSON, "WPARAM_MATCH_SM", LhaID{6}, 166.0);
    // (166 / 500)^2 = 0.332^2 = 0.110224. No init call comes between the set and this read, so the
    // block has to follow its source by itself.
    EXPECT_NEAR(wilson("WPARAM_MATCH_BSM", 1), 0.110224, 1e-12);
}

// A new tan(beta) reaches WPARAM_SI_BSM only; a new matching scale reaches
// WPARAM_MATCH_BSM only.
TEST_F(THDMParametersHelperTest, EachBlockFollowsItsOwnSources) {
    init_card(card("thdm.slha", spectrum_card(1.0)), Model::THDM);
    compose();
    const double match_before = wilson("WPARAM_MATCH_BSM", 1);
    set(ParameterType::BSM, "MINPAR", LhaID{3}, 10.0);
    EXPECT_NEAR(wilson("WPARAM_SI_BSM", 6), 1.4711, 0.5e-4);
    EXPECT_DOUBLE_EQ(wilson("WPARAM_MATCH_BSM", 1), match_before);

    // Taken after the change of tan(beta), so the last check compares against atan(10), not the
    // pi/4 of the card.
    const double beta = wilson("WPARAM_SI_BSM", 6);
    set(ParameterType::WILSON, "EW_SCALE", LhaID{1}, 160.0);
    const double m_t = wilson("WPARAM_MATCH_SM", 6);
    // The entry is (m_t / 500)^2, so its root times 500 gives back m_t at the former scale. The
    // running mass must have dropped, which proves that the new scale got through before the ratio
    // is checked.
    EXPECT_LT(m_t, std::sqrt(match_before) * 500.0);
    EXPECT_NEAR(wilson("WPARAM_MATCH_BSM", 1), (m_t / 500.0) * (m_t / 500.0), 1e-14);
    EXPECT_DOUBLE_EQ(wilson("WPARAM_SI_BSM", 6), beta);
}

TEST_F(THDMParametersHelperTest, ComposesOnceAndNothingElse) {
    init_card(card("thdm.slha", spectrum_card(1.0)), Model::THDM);
    compose();
    // The order matters: the Standard-Model blocks come first. Taking the names also empties the
    // record, so the later take() sees only what the repeated calls compose.
    EXPECT_EQ(composer->take(), (std::vector<std::string>{"WPARAM_SI_SM", "WPARAM_MATCH_SM", "WPARAM_RUN_SM",
                                                          "ETA_POWS", "U_MATRIX", "V_MATRIX", "WPARAM_SI_BSM",
                                                          "WPARAM_MATCH_BSM"}));
    // Once initialized, the helper ignores another order, another group and even a group name of
    // the test's own making; cleanup() does not reset it either, as the initialized check below
    // confirms.
    const std::string out = stdout_of([&] {
        thdm->init(3, GroupMapper::to_id(WGroup::K));
        thdm->cleanup();
        thdm->init(1, SymbolId<WGroupTag>("MyGroup"));
        thdm->init_running_block(GroupMapper::to_id(WGroup::B));
    });
    EXPECT_TRUE(composer->take().empty());
    EXPECT_TRUE(thdm->initialized);
    EXPECT_EQ(out, "") << "the helper writes no log line";
    // The sources as declared: MASS under both types, the spectrum blocks
    // under BSM.
    const auto& sources = composer->last_sources.at("WPARAM_SI_BSM");
    EXPECT_EQ(sources.at(ParameterType::SM), std::vector<std::string>{"MASS"});
    EXPECT_EQ(sources.at(ParameterType::BSM),
              (std::vector<std::string>{"MASS", "ALPHA", "MINPAR", "YU", "YD", "YE"}));
    EXPECT_EQ(sources.at(ParameterType::WILSON), std::vector<std::string>{"WPARAM_SI_SM"});
}

TEST_F(THDMParametersHelperTest, AMissingSpectrumBlockLeavesTheHelperFresh) {
    init_card(card("thdm.slha", "BLOCK MASS\n    37  500.0\nBLOCK MINPAR\n    3  1.0\n"), Model::THDM);
    composer = std::make_shared<RecordingComposer>();
    // Run first so that WPARAM_SI_SM exists and the failure comes from the card, which lacks
    // ALPHA, YU, YD and YE. The composer is the fixture's member, so TearDown still removes these
    // blocks.
    WilsonParameterHelper(composer).init(2, GroupMapper::to_id(WGroup::B));
    THDMParameterHelper helper(composer);
    try {
        helper.init(2, GroupMapper::to_id(WGroup::B));
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_TRUE(contains(e.what(), "addDependentBlock 'WPARAM_SI_BSM': missing source blocks: ")) << e.what();
        EXPECT_TRUE(contains(e.what(), "BSM::ALPHA")) << e.what();
    }
    // The flag may be set only after composition succeeds; otherwise a later init would be skipped
    // as already done.
    EXPECT_FALSE(helper.initialized);
}

// The calculator's spectrum of the shipped test card (physical basis, type
// II, tan(beta) = 3, m_H+ = 440): the W mass comes from the calculator, the
// Higgs masses from the card, the Yukawa ratios from its coupling blocks.
TEST_F(THDMParametersHelperTest, SpectrumOfTheShippedCard) {
    init_card(card("thdm_input.slha", spectrum_test::kPhysicalCard), Model::THDM, false);
    compose();
    // Read back rather than fixed: a shift of 0.2 in M_W moves (440 / M_W)^2, about 29.9, by some
    // 0.15, far beyond the 1e-9 allowed.
    const double m_w = value(ParameterType::SM, "MASS", LhaID{24});
    EXPECT_NEAR(m_w, 80.4, 0.2);
    EXPECT_NEAR(wilson("WPARAM_SI_BSM", 2), (440.0 / m_w) * (440.0 / m_w), 1e-9);
    EXPECT_NEAR(wilson("WPARAM_SI_BSM", 3), (400.0 / m_w) * (400.0 / m_w), 1e-9);
    EXPECT_NEAR(wilson("WPARAM_SI_BSM", 5), 440.0, 1e-6);
    EXPECT_NEAR(wilson("WPARAM_SI_BSM", 6), std::atan(3.0), 1e-9);
    EXPECT_NEAR(wilson("WPARAM_SI_BSM", 9), std::atan(3.0) - std::asin(0.98), 1e-7);
    // Type II: the down-type and lepton couplings are tan(beta) times the
    // Standard-Model ones, the up-type cot(beta) times (the signs are the
    // calculator's convention).
    EXPECT_NEAR(std::abs(wilson("WPARAM_SI_BSM", 8)), 3.0, 1e-6);
    EXPECT_NEAR(std::abs(wilson("WPARAM_SI_BSM", 10)), 3.0, 1e-6);
    EXPECT_NEAR(std::abs(wilson("WPARAM_SI_BSM", 7)), 1.0 / 3.0, 1e-6);
    EXPECT_DOUBLE_EQ(wilson("WPARAM_SI_BSM", 10), wilson("WPARAM_SI_BSM", 102));
}

// The view of a worker with its own runtime context holds every MASS
// entry too, and the worker's values stay its own.
TEST_F(THDMParametersHelperTest, AWorkerComposesFromItsOwnSpectrum) {
    init_card(card("thdm.slha", spectrum_card(1.0)), Model::THDM);
    double worker_ratio = 0.0;
    std::thread worker([&] {
        ParameterRuntimeContext context;
        // The guard must outlive every read and write in this lambda, including the removal of the
        // blocks at its end, so that all of them act on the worker's context.
        ScopedParameterRuntimeContext guard(context);
        auto own = std::make_shared<WilsonParamComposer>();
        WilsonParameterHelper(own).init(2, GroupMapper::to_id(WGroup::K));
        THDMParameterHelper(own).init(2, GroupMapper::to_id(WGroup::K));
        set(ParameterType::BSM, "MASS", LhaID{37}, 400.0);
        worker_ratio = wilson("WPARAM_SI_BSM", 2);
        own->remove_all_composed_blocks();
    });
    worker.join();
    // Compared after join(), which makes the worker's write visible here. The worker's mass of 400
    // gives 24.765, where the main thread's 500 would give 38.695.
    EXPECT_NEAR(worker_ratio, (400.0 / 80.379) * (400.0 / 80.379), 1e-12);
    EXPECT_FALSE(holds(ParameterType::WILSON, "WPARAM_SI_BSM")) << "composed in the worker's parameters only";
    EXPECT_DOUBLE_EQ(value(ParameterType::BSM, "MASS", LhaID{37}), 500.0);
}

}  // namespace thdm_parameters_helper_test
