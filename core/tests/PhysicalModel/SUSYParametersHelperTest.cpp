/*
 * Exercises the derived SUSY parameter blocks from a spectrum card through to single entries. A
 * test loads a card with init_spectrum, registers the block formulas with compose, and reads
 * values with entry or size_of, which is when the formulas are evaluated. Many tests then
 * overwrite a source and read again to see the dependent block follow. Expected numbers are
 * recomputed from the constants below, which repeat the card. A test that loads several cards must
 * remove the composed blocks and drop the composer between them.
 */
#include "PhysicalModel/domain/Helper/BSM/SUSYParametersHelper.h"

#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/MassType.h"
#include "Core/domain/Parameter.h"
#include "Core/infrastructure/QCDHelper.h"
#include "PhysicalModel/ComposerDoubles.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/SusyCards.h"
#include "PhysicalModel/adapters/ParameterProxy.h"
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace susy_parameters_helper_test {

using namespace physical_model_test;
using std::numbers::pi;
using std::numbers::sqrt2;
using Names = std::vector<std::string>;

// SPS1a inputs of the card, as the formulas read them.
constexpr double kTanBeta = 9.74862403;
// The constants must agree with the card to all printed digits, since the checks compare at
// tolerances down to 1e-15. With these inputs kAb / kTanBeta - kMu, which recurs in the gluino
// terms, is -81.78 - 357.68 = -439.46.
constexpr double kMu = 357.680977;
constexpr double kG = 0.646479280;
constexpr double kMW = 80.4191121;
constexpr double kMCharged = 408.131823;
constexpr double kM2 = 191.504241;
constexpr double kMQ3 = 498.763839;
constexpr double kMD3 = 519.867261;
constexpr double kAb = -797.274397;
constexpr double kAt = -498.129778;
constexpr double kYt = 0.889655610;
constexpr double kYb = 0.139552184;
// Row 0 is the lighter stop. The second row makes this a reflection with determinant -1, unlike
// the sbottom matrix, which is a rotation with determinant +1. A mixing angle must therefore be
// taken from the first row.
constexpr double kStopMix[2][2] = {{0.537975095, 0.842960733}, {0.842960733, -0.537975095}};
constexpr double kSbottomMix[2][2] = {{0.947346882, 0.320209128}, {-0.320209128, 0.947346882}};
constexpr double kUmix[2][2] = {{0.916207706, -0.400703680}, {0.400703680, 0.916207706}};
constexpr double kVmix[2][2] = {{0.972887524, -0.231278762}, {0.231278762, 0.972887524}};
const double kCharginos[2] = {181.696474, 379.939320};
// Index 2 and index 5 are the two stops, so the list is not ascending: 567.2 comes before 396.0.
// The down list has the two sbottoms in the same places. Tests that expect a sorted list sort a
// copy.
const double kUpSquarksPdgOrder[6] = {567.239733, 567.239733, 395.995950, 547.673263, 547.673263, 585.785818};
const double kDownSquarksPdgOrder[6] = {572.575215, 572.575215, 515.193678, 545.226318, 545.226318, 543.726676};
const double kSneutrinos[3] = {188.263297, 188.263297, 187.362021};
constexpr double kStop1 = 395.995950, kStop2 = 585.785818, kSbottom1 = 515.193678, kSbottom2 = 543.726676;

// Fixture that owns one build at a time: the composer that records the registered names, the SUSY
// helper and the text printed during its init. Call init_spectrum before compose, because the
// source lists of the blocks depend on what the card holds.
class SusyHelperTest : public ShippedDatabaseTest {
protected:
    // With declare_usqmix false no block prototype is passed along, which is the setting for a
    // card that has no USQMIX.
    void init_spectrum(const std::string& text, bool declare_usqmix = true) {
        init_card(card("susy.slha", text), Model::SUSY, true, declare_usqmix ? kUsqmix : std::vector<LhaPrototypeSpec>{});
    }
    // The Standard-Model helper first, as the builder does.
    void compose() {
        // Each call starts a new composer and lets go of the former one. A test that still needs
        // the former one must keep its own pointer.
        composer = std::make_shared<RecordingComposer>();
        // The SUSY blocks name WPARAM_SI_SM and WPARAM_MATCH_SM among their sources, so these have
        // to be registered before them. The helper is a temporary; its registrations outlive it in
        // the composer.
        WilsonParameterHelper(composer).init(2, GroupMapper::to_id(WGroup::B));
        susy = std::make_unique<SUSYParameterHelper>(composer);
        log = stdout_of([&] { susy->init(2, GroupMapper::to_id(WGroup::B)); });
    }
    void TearDown() override {
        // The pointer is null when a test never composed or has already cleaned up. The composed
        // blocks go before the base fixture tears down the database they read from.
        if (composer) composer->remove_all_composed_blocks();
        ShippedDatabaseTest::TearDown();
    }
    static double entry(const char* block, const LhaID& id) { return wilson(block, id); }
    // Asking for the entries evaluates the block, just as reading a value does, so warnings and
    // errors of a formula can surface here too.
    static std::size_t size_of(const char* block) {
        return parameters(ParameterType::WILSON)->get_block_infos(BlockName(block)).size();
    }

    std::shared_ptr<RecordingComposer> composer;
    // Declared after the composer, so it is destroyed before it.
    std::unique_ptr<SUSYParameterHelper> susy;
    std::string log;
};

// ----------------------------------------------------------------- helper

TEST_F(SusyHelperTest, RegistersItsFourBlocksOnce) {
    init_spectrum(sps1a_spectrum());
    compose();
    for (const char* line : {"[INFO] Initializing scale independent SUSY parameters\n",
                             "[INFO] Initializing matching SUSY parameters\n", "[INFO] Initializing epsilon block\n",
                             "[INFO] Done\n"}) {
        EXPECT_TRUE(contains(log, line)) << log;
    }
    EXPECT_LT(log.find("scale independent"), log.find("matching SUSY"));
    EXPECT_LT(log.find("matching SUSY"), log.find("epsilon block"));
    // Taking the names also empties the record. The Standard-Model helper wrote to the same list
    // first, so the SUSY blocks are its last four entries, in order of dependence.
    const Names composed = composer->take();
    EXPECT_EQ(Names(composed.end() - 4, composed.end()),
              (Names{"WPARAM_SI_BSM", "WPARAM_MATCH_BSM", "MATRIX_BSM", "EPSILON_SUSY"}));
    EXPECT_TRUE(susy->initialized);

    // Once initialised, the helper ignores a further init, even with another order or group and
    // after cleanup. Silence and an empty record together show that no block is registered a
    // second time.
    const std::string again = stdout_of([&] {
        susy->init(3, SymbolId<WGroupTag>("Other"));
        susy->cleanup();
        susy->init(1, GroupMapper::to_id(WGroup::K));
        susy->init_running_block(GroupMapper::to_id(WGroup::B));
    });
    EXPECT_EQ(again, "");
    EXPECT_TRUE(composer->take().empty());

    const auto& epsilon = composer->last_sources.at("EPSILON_SUSY");
    EXPECT_EQ(epsilon.at(ParameterType::SM), (Names{"MASS", "SMINPUTS"}));
    // The order of this list counts, because the lists are compared element by element. YU and YD
    // stand at the end and drop out when the card has no such block, which a later test relies on.
    EXPECT_EQ(epsilon.at(ParameterType::BSM), (Names{"MASS", "GAUGE", "HMIX", "MSOFT", "AD", "AU", "SBOTMIX",
                                                     "STOPMIX", "UMIX", "VMIX", "NMIX", "ALPHA", "YU", "YD"}));
    EXPECT_EQ(epsilon.at(ParameterType::WILSON), (Names{"WPARAM_SI_SM", "WPARAM_MATCH_SM"}));
    EXPECT_EQ(composer->last_sources.at("MATRIX_BSM").at(ParameterType::WILSON),
              (Names{"WPARAM_SI_BSM", "WPARAM_MATCH_SM", "WPARAM_MATCH_BSM"}));
}

// A SUSY run without USQMIX in its spectrum gets a zero USQMIX from the
// database: no flavour mixing.
TEST_F(SusyHelperTest, WithoutUsqmixTheSquarksDoNotMix) {
    init_spectrum(with_block(sps1a_spectrum(), "USQMIX", ""), false);
    compose();
    EXPECT_EQ(entry("WPARAM_SI_BSM", 17), 0.0);
    // The size of the matrix block does not depend on flavour mixing; the test with a dense USQMIX
    // expects the same number.
    EXPECT_EQ(size_of("MATRIX_BSM"), 911u);
}

// Where the database provides no USQMIX (the spectrum read in a
// two-Higgs-doublet run), init fails at its first step and registers
// nothing.
TEST_F(SusyHelperTest, WithoutUsqmixBlockNothingIsRegistered) {
    init_card(card("susy.slha", with_block(sps1a_spectrum(), "USQMIX", "")), Model::THDM);
    composer = std::make_shared<RecordingComposer>();
    WilsonParameterHelper(composer).init(2, GroupMapper::to_id(WGroup::B));
    // Discards the names that the Standard-Model helper registered, so the emptiness check further
    // down speaks of the SUSY helper alone.
    composer->take();
    SUSYParameterHelper helper(composer);
    try {
        stdout_of([&] { helper.init(2, GroupMapper::to_id(WGroup::B)); });
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        // Comparing the position with 0 demands that the message begins with this text; whatever
        // follows the first missing source is left open.
        EXPECT_EQ(std::string(e.what()).rfind("addDependentBlock 'WPARAM_SI_BSM': missing source blocks: BSM::USQMIX",
                                              0),
                  0u)
            << e.what();
    }
    // The flag is set only by a complete init, so a failed one does not pass for finished.
    EXPECT_FALSE(helper.initialized);
    EXPECT_TRUE(composer->take().empty());

    // The matching step alone: WPARAM_MATCH_BSM goes in, MATRIX_BSM cannot.
    EXPECT_THROW(helper.init_matching_block(), std::invalid_argument);
    // The first block has its sources and is registered before the second one throws. MATRIX_BSM
    // needs WPARAM_SI_BSM, which was never composed here. The step does not roll back what it has
    // already added.
    EXPECT_EQ(composer->take(), Names{"WPARAM_MATCH_BSM"});
}

// A new helper of a new build composes the four names again; the older
// build's composer leaves them to it.
TEST_F(SusyHelperTest, ASecondBuildTakesTheBlocksOver) {
    init_spectrum(sps1a_spectrum());
    compose();
    // This copy keeps the first composer alive while compose replaces the member.
    auto older = composer;
    compose();
    // Both composers know the same four names, but the blocks now belong to the newer one. Removal
    // by the older one has to leave them in place.
    older->remove_all_composed_blocks();
    for (const char* block : {"WPARAM_SI_BSM", "WPARAM_MATCH_BSM", "MATRIX_BSM", "EPSILON_SUSY"}) {
        EXPECT_TRUE(holds(ParameterType::WILSON, block)) << block;
    }
    EXPECT_EQ(size_of("MATRIX_BSM"), 911u);
    set(ParameterType::BSM, "MASS", LhaID{37}, 344.0);
    set(ParameterType::WILSON, "WPARAM_MATCH_SM", LhaID{6}, 172.0);
    // The ratio is (172 / 344)^2 = 0.25, a value neither card input gives by itself.
    EXPECT_DOUBLE_EQ(entry("WPARAM_MATCH_BSM", 1), 0.25) << "the newer formula follows its sources";
}

TEST_F(SusyHelperTest, SoftScaleThroughTheProxy) {
    init_spectrum(sps1a_spectrum());
    // The scale belongs to the block as a whole and not to an entry. The same number is kSoftScale
    // in the epsilon test, where the sbottom self-energies take it.
    EXPECT_DOUBLE_EQ(ParameterProxy(ParameterType::BSM).get_scale("MSOFT"), 467.034192);
}

// ------------------------------------------------------ WPARAM_SI_BSM

TEST_F(SusyHelperTest, ScaleIndependentInputsOfSps1a) {
    init_spectrum(sps1a_spectrum());
    compose();
    // Entries 1 to 11 and 17 to 19 are single numbers, 14 in all. Families 12 to 16 add 3 leptons,
    // 2 charginos, 6 up squarks, 6 down squarks and 3 sneutrinos, which makes 34.
    EXPECT_EQ(size_of("WPARAM_SI_BSM"), 34u);
    // The root is about 9.80, so cos(beta) is about 0.102 and sin(beta) about 0.995. Entry 1 just
    // below is the squared mass ratio, (408.13 / 80.42)^2, about 25.76.
    const double root = std::sqrt(1.0 + kTanBeta * kTanBeta);
    EXPECT_NEAR(entry("WPARAM_SI_BSM", 1), (kMCharged / kMW) * (kMCharged / kMW), 1e-12);
    EXPECT_NEAR(entry("WPARAM_SI_BSM", 2), 1.0 / root, 1e-15);
    EXPECT_NEAR(entry("WPARAM_SI_BSM", 3), kTanBeta / root, 1e-15);
    // cos(theta) is read from the t~1 row: SPS1a writes the t~2 row as a
    // reflection (O_22 = -O_11).
    EXPECT_DOUBLE_EQ(entry("WPARAM_SI_BSM", 4), kStopMix[0][0]);
    EXPECT_DOUBLE_EQ(entry("WPARAM_SI_BSM", 5), kStopMix[0][1]);
    // For a positive tan(beta) this equals atan(tan(beta)), here about 1.469. For a negative one
    // the two differ by pi, and the sign test below expects the negative angle.
    EXPECT_NEAR(entry("WPARAM_SI_BSM", 6), pi / 2 - std::atan(1.0 / kTanBeta), 1e-15);
    EXPECT_DOUBLE_EQ(entry("WPARAM_SI_BSM", 7), 1.0 / kTanBeta);
    EXPECT_DOUBLE_EQ(entry("WPARAM_SI_BSM", 8), -kTanBeta);
    // alpha_s at the gluino mass (608 GeV) from alpha_s(M_Z) = 0.1172:
    // about 0.093.
    const double alpha_s = entry("WPARAM_SI_BSM", 9);
    EXPECT_NEAR(alpha_s, 0.093, 0.002);
    // With alpha_s near 0.093 the first factor is about 0.983 and the second about 1.007. The
    // couplings of MATRIX_BSM multiply these in, so an error here spreads to them.
    EXPECT_NEAR(entry("WPARAM_SI_BSM", 10), 1.0 - 7.0 * alpha_s / (12.0 * pi), 1e-15);
    EXPECT_NEAR(entry("WPARAM_SI_BSM", 11), 1.0 + alpha_s / (4.0 * pi), 1e-15);
    for (int j = 0; j < 3; ++j) {
        // The codes 11, 13 and 15 are the charged leptons, so j counts generations from 0.
        EXPECT_DOUBLE_EQ(entry("WPARAM_SI_BSM", LhaID{12, j}), value(ParameterType::SM, "MASS", LhaID{11 + 2 * j}));
        EXPECT_DOUBLE_EQ(entry("WPARAM_SI_BSM", LhaID{16, j}), kSneutrinos[j]);
    }
    for (int k = 0; k < 2; ++k) EXPECT_DOUBLE_EQ(entry("WPARAM_SI_BSM", LhaID{13, k}), kCharginos[k]);
    for (int a = 0; a < 6; ++a) {
        EXPECT_DOUBLE_EQ(entry("WPARAM_SI_BSM", LhaID{14, a}), kUpSquarksPdgOrder[a]) << a;
        EXPECT_DOUBLE_EQ(entry("WPARAM_SI_BSM", LhaID{15, a}), kDownSquarksPdgOrder[a]) << a;
    }
    EXPECT_EQ(entry("WPARAM_SI_BSM", 17), 0.0) << "USQMIX (1, 2) is zero";

    // The CKM elements are complex (the shipped Wolfenstein inputs): only
    // the real part of V_ts V_tb enters.
    const auto vckm = [](int i, int j) {
        return std::complex<double>((*parameters(ParameterType::SM))(BlockName("VCKM"), LhaID{i, j}));
    };
    // Without an imaginary part the next check could not tell the real part of a product from a
    // product of real parts.
    EXPECT_NE(vckm(2, 1).imag(), 0.0);
    const double product = vckm(2, 1).real() * vckm(2, 2).real() - vckm(2, 1).imag() * vckm(2, 2).imag();
    // This normalisation multiplies the loop sums of MATRIX_BSM. It diverges as the CKM product
    // goes to zero, and entry 18 is minus one half of it.
    EXPECT_NEAR(entry("WPARAM_SI_BSM", 19), 1.0 / (kG * kG * product), 1e-10);
    EXPECT_DOUBLE_EQ(entry("WPARAM_SI_BSM", 18), -entry("WPARAM_SI_BSM", 19) / 2.0);
}

TEST_F(SusyHelperTest, FlavourMixingFlagFromTheFirstUsqmixRow) {
    struct Case {
        const char* name;
        std::string usqmix;
        double flag;
    };
    // A row read up to its first zero: entries after it may be absent.
    std::string dense = "BLOCK USQMIX\n";
    // The entries run from 0.06 to 0.36 and none of them is zero, so a scan of the first row finds
    // nothing to stop at.
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) dense += "  " + std::to_string(i) + "  " + std::to_string(j) + "  " +
                                             std::to_string(0.05 * i + 0.01 * j) + "\n";
    // In the first card the scan stops at element (1, 3). The flag stays 0 although (1, 2) is 0.1,
    // so an off-diagonal value alone does not switch mixing on.
    const Case cases[] = {
        {"first row ends in a zero", "BLOCK USQMIX\n  1  1  0.9\n  1  2  0.1\n  1  3  0.0\n", 0.0},
        {"no zero in the first row", dense, 1.0},
    };
    for (const Case& c : cases) {
        init_spectrum(with_block(sps1a_spectrum(), "USQMIX", c.usqmix));
        compose();
        EXPECT_EQ(entry("WPARAM_SI_BSM", 17), c.flag) << c.name;
        std::vector<double> up(kUpSquarksPdgOrder, kUpSquarksPdgOrder + 6);
        // With the flag set the up-squark masses are handed out in ascending order, starting at
        // 396.0 instead of 567.2. The down-squark masses keep the order of the card in both cases.
        if (c.flag == 1.0) std::sort(up.begin(), up.end());
        for (int a = 0; a < 6; ++a) {
            EXPECT_DOUBLE_EQ(entry("WPARAM_SI_BSM", LhaID{14, a}), up[a]) << c.name << " " << a;
            EXPECT_DOUBLE_EQ(entry("WPARAM_SI_BSM", LhaID{15, a}), kDownSquarksPdgOrder[a]) << c.name;
        }
        // The blocks of this card must be gone before the next one is loaded. Resetting the
        // pointer afterwards lets TearDown skip a second removal when this was the last case.
        composer->remove_all_composed_blocks();
        composer.reset();
    }
}

TEST_F(SusyHelperTest, NegativeTanBetaFlipsTheSignsOfBeta) {
    init_spectrum(sps1a_spectrum());
    compose();
    set(ParameterType::BSM, "HMIX", LhaID{2}, -kTanBeta);
    // The angle itself turns negative, to about -1.469, instead of moving into the second
    // quadrant. The cosine therefore stays positive and the sine takes the sign of tan(beta).
    EXPECT_LT(entry("WPARAM_SI_BSM", 6), 0.0);
    EXPECT_GT(entry("WPARAM_SI_BSM", 2), 0.0);
    EXPECT_LT(entry("WPARAM_SI_BSM", 3), 0.0);
    EXPECT_LT(entry("WPARAM_SI_BSM", 7), 0.0);
    EXPECT_GT(entry("WPARAM_SI_BSM", 8), 0.0);
}

TEST_F(SusyHelperTest, AMissingSneutrinoFailsTheRead) {
    std::string text = sps1a_spectrum();
    // Erases the whole card line including its newline: the length is the distance to the next
    // line end plus one.
    text.erase(text.find("   1000016"), text.find('\n', text.find("   1000016")) - text.find("   1000016") + 1);
    init_spectrum(text);
    compose();
    // Registration succeeds without the sneutrino; the failure comes with the first read. Entry 1
    // has nothing to do with sneutrinos and still throws, because one formula produces the entire
    // block.
    const std::string out = stdout_of([&] { EXPECT_THROW(entry("WPARAM_SI_BSM", 1), std::exception); });
    EXPECT_TRUE(contains(out, "doesn't contain parameter 1000016")) << out;
    // Looks at the stored items directly, so the check does not start another evaluation.
    EXPECT_TRUE(parameters(ParameterType::WILSON)->get_accessor()->at(BlockName("WPARAM_SI_BSM"))->raw_items().empty())
        << "nothing written";
}

// --------------------------------------------------- WPARAM_MATCH_BSM

TEST_F(SusyHelperTest, MatchingQuarkMassesAndTopRatio) {
    init_spectrum(sps1a_spectrum());
    compose();
    // One squared mass ratio, three up-type masses and three down-type masses.
    EXPECT_EQ(size_of("WPARAM_MATCH_BSM"), 7u);
    for (const LhaID& id : {LhaID{1}, LhaID{2, 0}, LhaID{2, 1}, LhaID{2, 2}, LhaID{3, 0}, LhaID{3, 1}, LhaID{3, 2}}) {
        // The derived masses carry no uncertainty on either side, so both halves of the pair are
        // zero.
        const auto std = parameters(ParameterType::WILSON)->get_parameter(BlockName("WPARAM_MATCH_BSM"), id)->get_std();
        EXPECT_EQ(std.first, scalar_t(0.0));
        EXPECT_EQ(std.second, scalar_t(0.0));
    }
    EXPECT_DOUBLE_EQ(entry("WPARAM_MATCH_BSM", LhaID{2, 0}), value(ParameterType::SM, "MASS", 2));
    EXPECT_DOUBLE_EQ(entry("WPARAM_MATCH_BSM", LhaID{2, 1}), value(ParameterType::SM, "MASS", 4));
    EXPECT_DOUBLE_EQ(entry("WPARAM_MATCH_BSM", LhaID{3, 0}), value(ParameterType::SM, "MASS", 1));
    // Top and bottom are taken over from the Standard-Model matching block, already run to the
    // matching scale. Up, charm and down above are passed on from MASS as they stand.
    EXPECT_DOUBLE_EQ(entry("WPARAM_MATCH_BSM", LhaID{2, 2}), entry("WPARAM_MATCH_SM", 6));
    EXPECT_DOUBLE_EQ(entry("WPARAM_MATCH_BSM", LhaID{3, 2}), entry("WPARAM_MATCH_SM", LhaID{5, 1}));
    // m_s and m_b at the one scale mu_W (MASS 3 is m_s at 1 GeV): above the
    // bottom threshold both run with the same five-flavour factor, so their
    // ratio there is m_s(m_b)/m_b(m_b) at any mu_W.
    const double m_b_mb = value(ParameterType::SM, "QCD", LhaID{5, 1});
    // Runs the strange mass to m_b(m_b) and divides by the bottom mass there. Because the shared
    // factor above that scale cancels, the expected value needs no matching scale.
    const double ratio_at_m_b = QCDHelper::msbar_mass(3, m_b_mb, MassType::MSBAR, MassType::POLE) / m_b_mb;
    const double ratio = entry("WPARAM_MATCH_BSM", LhaID{3, 1}) / entry("WPARAM_MATCH_BSM", LhaID{3, 2});
    EXPECT_NEAR(ratio, ratio_at_m_b, 1e-12 * ratio_at_m_b);
    // Both sides are divided by the same bottom mass, so this says that the strange mass has
    // dropped below half of its 1 GeV input.
    EXPECT_LT(ratio, 0.5 * value(ParameterType::SM, "MASS", 3) / entry("WPARAM_MATCH_BSM", LhaID{3, 2}))
        << "the strange mass runs from 1 GeV to mu_W";
    // It follows its input: the running is linear in MASS 3.
    const double m_s_mu_w = entry("WPARAM_MATCH_BSM", LhaID{3, 1});
    set(ParameterType::SM, "MASS", LhaID{3}, 2.0 * value(ParameterType::SM, "MASS", 3));
    EXPECT_NEAR(entry("WPARAM_MATCH_BSM", LhaID{3, 1}), 2.0 * m_s_mu_w, 1e-12 * m_s_mu_w);

    // The quoted case; MASS is a source of WPARAM_MATCH_SM too, so the top
    // mass is set after it.
    set(ParameterType::BSM, "MASS", LhaID{37}, 344.0);
    set(ParameterType::WILSON, "WPARAM_MATCH_SM", LhaID{6}, 172.0);
    EXPECT_DOUBLE_EQ(entry("WPARAM_MATCH_BSM", 1), 0.25);
    set(ParameterType::BSM, "MASS", LhaID{37}, 430.0);
    // Read back instead of assumed to be 172, so the expectation holds whether or not the change
    // of MASS reaches the Standard-Model block. With 172 the ratio would be 0.4^2 = 0.16.
    const double m_t = entry("WPARAM_MATCH_SM", 6);
    EXPECT_DOUBLE_EQ(entry("WPARAM_MATCH_BSM", 1), (m_t / 430.0) * (m_t / 430.0));
}

// ---------------------------------------------------------- MATRIX_BSM

TEST_F(SusyHelperTest, CouplingMatrixWithoutFlavourMixing) {
    init_spectrum(sps1a_spectrum());
    compose();
    const std::string out = stdout_of([&] { EXPECT_EQ(size_of("MATRIX_BSM"), 911u); });
    EXPECT_EQ(out, "") << "F = 0 writes nothing";

    // The squark mixing from the stop mixing alone.
    const double c_theta = kStopMix[0][0];
    const double s_theta = kStopMix[0][1];
    // The pairs are squark and generation. Squarks 0 and 1 are purely left, 3 and 4 purely right,
    // and 2 and 5 share the third generation through the stop angle. A pair absent from a map is
    // expected to be zero.
    std::map<std::pair<int, int>, double> left{{{0, 0}, 1.0}, {{1, 1}, 1.0}, {{2, 2}, c_theta}, {{5, 2}, -s_theta}};
    std::map<std::pair<int, int>, double> right{{{2, 2}, s_theta}, {{3, 0}, 1.0}, {{4, 1}, 1.0}, {{5, 2}, c_theta}};
    // The loops go one past the six squarks and three generations. The block stores this
    // additional row and column, and they have to be zero.
    for (int a = 0; a <= 6; ++a) {
        for (int j = 0; j <= 3; ++j) {
            const auto at = [&](auto& m) { return m.count({a, j}) ? m.at({a, j}) : 0.0; };
            EXPECT_DOUBLE_EQ(entry("MATRIX_BSM", LhaID{1, a, j}), at(left)) << a << j;
            EXPECT_DOUBLE_EQ(entry("MATRIX_BSM", LhaID{2, a, j}), at(right)) << a << j;
        }
    }
    // Fixed families.
    for (int a = 0; a <= 6; ++a) {
        for (int b = 0; b <= 6; ++b) {
            // The diagonal is +1 for the three left states and -1 for the three right ones; the
            // padding index 6 gives 0.
            const double sign = a != b || a == 6 ? 0.0 : (a < 3 ? 1.0 : -1.0);
            EXPECT_EQ(entry("MATRIX_BSM", LhaID{8, a, b}), sign) << a << b;
        }
    }
    for (int i = 0; i <= 3; ++i) {
        for (int j = 0; j <= 3; ++j) {
            const double unit = i == j && i < 3 ? 1.0 : 0.0;
            EXPECT_EQ(entry("MATRIX_BSM", LhaID{10, i, j}), unit);
            EXPECT_EQ(entry("MATRIX_BSM", LhaID{11, i, j}), unit);
        }
    }
    // Samples the padding of other families, for instance a third chargino in family 3 and a
    // fourth generation in family 10.
    for (const LhaID& outside : {LhaID{1, 6, 0}, LhaID{3, 2, 0, 0}, LhaID{7, 6, 6}, LhaID{10, 3, 3},
                                 LhaID{12, 6, 0, 0, 0}, LhaID{12, 0, 0, 3, 0}, LhaID{5, 0, 3, 3}}) {
        EXPECT_EQ(entry("MATRIX_BSM", outside), 0.0) << outside.to_string();
    }
    // Chargino-sneutrino couplings: diagonal in the lepton generation.
    const double m_w = kMW;
    const double cos_beta = entry("WPARAM_SI_BSM", 2);
    for (int k = 0; k < 2; ++k) {
        for (int m = 0; m < 3; ++m) {
            for (int j = 0; j < 3; ++j) {
                const double m_lepton = entry("WPARAM_SI_BSM", LhaID{12, j});
                // The left coupling carries the gauge coupling alone and is the same for each
                // lepton. The right one grows with the lepton mass and with 1 / cos(beta), so it
                // is much smaller for the electron than for the tau.
                EXPECT_NEAR(entry("MATRIX_BSM", LhaID{5, k, m, j}), m == j ? -kG * kVmix[k][0] : 0.0, 1e-15);
                EXPECT_NEAR(entry("MATRIX_BSM", LhaID{6, k, m, j}),
                            m == j ? kG * kUmix[k][1] * m_lepton / (sqrt2 * m_w * cos_beta) : 0.0, 1e-15);
            }
        }
    }
    // Family 9 is minus the outer product of the last column of family 7.
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b)
            EXPECT_DOUBLE_EQ(entry("MATRIX_BSM", LhaID{9, a, b}),
                             -entry("MATRIX_BSM", LhaID{7, a, 5}) * entry("MATRIX_BSM", LhaID{7, b, 5}));
}

// The h30 sum (15) from the stored couplings, in a second evaluation.
TEST_F(SusyHelperTest, CouplingMatrixLoopSumOfH30) {
    init_spectrum(sps1a_spectrum());
    compose();
    const double n = entry("WPARAM_SI_BSM", 19);
    double sum = 0.0;
    for (int k = 0; k < 2; ++k) {
        // Each chargino sets its own mass scale: the weight and the argument of h30 are both
        // ratios to its mass. For the lighter one the weight is (80.42 / 181.70)^2, about 0.196.
        const double w = (kMW / kCharginos[k]) * (kMW / kCharginos[k]);
        for (int a = 0; a < 6; ++a) {
            const double y = std::pow(kUpSquarksPdgOrder[a] / kCharginos[k], 2);
            // The last index picks the down-type quark, 1 for strange and 2 for bottom, so each
            // squark contributes the product of the two couplings that a b to s transition needs.
            sum += w * entry("MATRIX_BSM", LhaID{3, k, a, 1}) * entry("MATRIX_BSM", LhaID{3, k, a, 2}) * h30(y);
        }
    }
    EXPECT_NEAR(entry("MATRIX_BSM", 15), n * sum, 1e-12 * std::abs(n * sum));
    // These sums get no more than a finiteness check here; their values are compared in the test
    // that rebuilds the whole block.
    for (int family : {13, 14, 16}) EXPECT_TRUE(std::isfinite(entry("MATRIX_BSM", family))) << family;
}

// With a unit CKM matrix the couplings of the first squark reduce to single
// terms.
TEST_F(SusyHelperTest, CouplingsWithAUnitCkmMatrix) {
    init_spectrum(sps1a_spectrum());
    compose();
    set(ParameterType::SM, "VCKMIN", LhaID{1}, 0.0);  // lambda = 0: V = 1
    const double eta1 = entry("WPARAM_SI_BSM", 10);
    const double eta2 = entry("WPARAM_SI_BSM", 11);
    const double cos_beta = entry("WPARAM_SI_BSM", 2);
    const double m_d = entry("WPARAM_MATCH_BSM", LhaID{3, 0});
    for (int k = 0; k < 2; ++k) {
        // Squark 0 is purely left, so the Yukawa part of the left coupling has nothing to act on
        // and the gauge term remains. The right coupling keeps its single term with the down mass,
        // which is tiny and so gets a tighter tolerance.
        EXPECT_NEAR(entry("MATRIX_BSM", LhaID{3, k, 0, 0}), -kG * eta1 * kVmix[k][0], 1e-15) << k;
        EXPECT_NEAR(entry("MATRIX_BSM", LhaID{4, k, 0, 0}),
                    kG * eta2 * kUmix[k][1] * m_d / (sqrt2 * kMW * cos_beta), 1e-18)
            << k;
    }
}

TEST_F(SusyHelperTest, CouplingMatrixWithFlavourMixing) {
    std::string dense = "BLOCK USQMIX\n";
    double usq[6][6];
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            // Subtracting 0.5 on the diagonal gives the matrix distinct signs, with -0.44 in the
            // first element and 0.07 next to it. The first row still has no zero, so the mixing
            // flag is set.
            usq[i][j] = 0.05 * (i + 1) + 0.01 * (j + 1) - (i == j ? 0.5 : 0.0);
            dense += "  " + std::to_string(i + 1) + "  " + std::to_string(j + 1) + "  " + std::to_string(usq[i][j]) + "\n";
        }
    }
    init_spectrum(with_block(sps1a_spectrum(), "USQMIX", dense));
    compose();
    std::string out = stdout_of([&] { EXPECT_EQ(size_of("MATRIX_BSM"), 911u); });
    // The mixing branch prints this line once per evaluation, which makes it a counter for how
    // often the formula ran.
    EXPECT_EQ(count(out, "SHOULD NOT BE HERE\n"), 1) << out;
    for (int a = 0; a < 6; ++a) {
        for (int j = 0; j < 3; ++j) {
            // With mixing the squark matrices are cut from USQMIX: columns 0 to 2 are the left
            // part and columns 3 to 5 the right part. The tolerance is 1e-6 because std::to_string
            // writes six decimals to the card.
            EXPECT_NEAR(entry("MATRIX_BSM", LhaID{1, a, j}), usq[a][j], 1e-6);
            EXPECT_NEAR(entry("MATRIX_BSM", LhaID{2, a, j}), usq[a][j + 3], 1e-6);
        }
        for (int b = 0; b < 6; ++b) EXPECT_NEAR(entry("MATRIX_BSM", LhaID{7, a, b}), usq[a][b], 1e-6);
    }
    // Every run writes the line again.
    out = stdout_of([&] {
        set(ParameterType::BSM, "UMIX", LhaID{1, 1}, 0.9);
        // The source was changed just above, so this read evaluates the matrix again and prints
        // once more.
        entry("MATRIX_BSM", 15);
    });
    EXPECT_EQ(count(out, "SHOULD NOT BE HERE\n"), 1) << out;
}

// Every coupling and loop sum of MATRIX_BSM evaluated here from its
// definition, with the card's mixing and masses and the default CKM matrix,
// whose complex elements enter through their real parts. The loop functions
// are those checked against their reference table.
TEST_F(SusyHelperTest, CouplingMatrixFromItsDefinition) {
    init_spectrum(sps1a_spectrum());
    compose();
    double K[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) K[i][j] = value(ParameterType::SM, "VCKM", LhaID{i, j});
    // In a unit matrix, or any symmetric one, an exchange of row and column would go unnoticed in
    // the couplings below.
    EXPECT_NE(K[0][1], K[1][0]) << "not the unit matrix";
    const double eta1 = entry("WPARAM_SI_BSM", 10), eta2 = entry("WPARAM_SI_BSM", 11);
    const double cb = 1.0 / std::sqrt(1.0 + kTanBeta * kTanBeta), sb = kTanBeta * cb;
    const double n = entry("WPARAM_SI_BSM", 19);
    double m_up[3], m_down[3], m_lepton[3];
    for (int j = 0; j < 3; ++j) {
        m_up[j] = entry("WPARAM_MATCH_BSM", LhaID{2, j});
        m_down[j] = entry("WPARAM_MATCH_BSM", LhaID{3, j});
        m_lepton[j] = value(ParameterType::SM, "MASS", LhaID{11 + 2 * j});
    }
    // UMIX (k + 1, 1) and (k + 1, 2), VMIX likewise.
    const auto U = [](int k, int col) { return kUmix[k][col - 1]; };
    const auto V = [](int k, int col) { return kVmix[k][col - 1]; };

    // No flavour mixing: the squark mixing from the stop mixing angle.
    const double c = kStopMix[0][0], s = kStopMix[0][1];
    double GL[6][3] = {}, GR[6][3] = {};
    // Same assignment as in the test without mixing: for a = 5 the left part is -s and the right
    // part c.
    GL[0][0] = 1.0, GL[1][1] = 1.0, GL[2][2] = c, GL[5][2] = -s;
    GR[2][2] = s, GR[3][0] = 1.0, GR[4][1] = 1.0, GR[5][2] = c;

    double XL[2][6][3] = {}, XR[2][6][3] = {}, YL[2][3] = {}, YR[2][3] = {};
    for (int k = 0; k < 2; ++k) {
        for (int a = 0; a < 6; ++a)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    // The up-type flavour j is summed over, and the CKM element links it to the
                    // down-type quark i. For a = 2 only j = 2 contributes, with the gauge term
                    // times c and the top Yukawa term times s, of opposite sign.
                    XL[k][a][i] += -kG * (eta1 * V(k, 1) * GL[a][j] -
                                          eta2 * V(k, 2) * GR[a][j] * m_up[j] / (sqrt2 * kMW * sb)) * K[j][i];
                    // This coupling takes the mass of the external quark i instead of that of the
                    // summed flavour j, and divides by cos(beta), where the other one divides by
                    // sin(beta).
                    XR[k][a][i] += kG * eta2 * U(k, 2) * GL[a][j] * K[j][i] * m_down[i] / (sqrt2 * kMW * cb);
                }
        for (int j = 0; j < 3; ++j) {
            YL[k][j] = -kG * V(k, 1);
            YR[k][j] = kG * U(k, 2) * m_lepton[j] / (sqrt2 * kMW * cb);
        }
    }
    const auto near = [](double actual, double expected) {
        // The tolerance is relative for expected values above 1 in size and a flat 1e-12 below
        // that.
        return std::abs(actual - expected) <= 1e-12 * std::max(1.0, std::abs(expected));
    };
    for (int k = 0; k < 2; ++k)
        for (int a = 0; a < 6; ++a)
            for (int i = 0; i < 3; ++i) {
                EXPECT_PRED2(near, entry("MATRIX_BSM", LhaID{3, k, a, i}), XL[k][a][i]) << k << a << i;
                EXPECT_PRED2(near, entry("MATRIX_BSM", LhaID{4, k, a, i}), XR[k][a][i]) << k << a << i;
            }
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 3; ++j) {
            EXPECT_PRED2(near, entry("MATRIX_BSM", LhaID{5, k, j, j}), YL[k][j]);
            EXPECT_PRED2(near, entry("MATRIX_BSM", LhaID{6, k, j, j}), YR[k][j]);
        }
    for (int a = 0; a < 6; ++a)
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    // The two terms are the brackets of the left coupling multiplied by sqrt2 M_W,
                    // with the top-type mass in the second. They stay separate for each flavour j
                    // instead of being summed.
                    const double combination =
                        sqrt2 * kMW * V(k, 1) * GL[a][j] * eta1 - m_up[j] * V(k, 2) * GR[a][j] * eta2;
                    // The CKM quotient is normalised to the third generation: for i = j = 2 it is
                    // K[2][1] K[2][2] / K[2][2] / K[2][1] = 1.
                    const double lambda = combination / (2.0 * sqrt2) * K[j][1] * K[i][2] / K[2][2] / K[2][1];
                    EXPECT_PRED2(near, entry("MATRIX_BSM", LhaID{12, a, k, i, j}), lambda) << a << k << i << j;
                }

    // The loop sums, with the second-generation lepton.
    const auto sq = [](double r) { return r * r; };
    // All four sums are built up in one pass over the charginos, in units of the mass of chargino
    // k. The sums of f50 and f60 are kept apart because entries 13 and 16 combine them with
    // different signs.
    double s50 = 0.0, s60 = 0.0, s34 = 0.0, sh = 0.0;
    for (int k = 0; k < 2; ++k) {
        const double mk = kCharginos[k];
        for (int l = 0; l < 2; ++l) {
            // For l = k both ratios are 1, so the loop functions are also needed at that point,
            // where closed forms of this kind tend to need a limit.
            const double x = sq(kCharginos[l] / mk);
            const double ratio = std::abs(kCharginos[l] / mk);
            for (int a = 0; a < 6; ++a) {
                const double y = sq(kUpSquarksPdgOrder[a] / mk);
                // Bottom couples to chargino k and strange to chargino l, so the double sum over
                // charginos is not restricted to equal ones.
                const double pair = XL[k][a][2] * XL[l][a][1];
                for (int m = 0; m < 3; ++m) {
                    const double z = sq(kSneutrinos[m] / mk);
                    // Y_L(k, m, 1) vanishes unless m = 1.
                    if (m == 1) {
                        s50 += 0.5 * pair / (mk * mk) * YL[k][1] * YL[l][1] * f50(x, y, z);
                        // Relative to the f50 term this one uses the right lepton couplings, a
                        // further chargino mass ratio and no factor one half.
                        s60 += pair / (mk * mk) * f60(x, y, z) * YR[k][1] * YR[l][1] * ratio;
                    }
                }
                // The f30 part uses the first column of UMIX and the f40 part the first column of
                // VMIX, so a mix-up of the two matrices changes the result.
                s34 += pair * (2.0 * ratio * f30(x, y) * U(k, 1) * U(l, 1) - f40(x, y) * V(k, 1) * V(l, 1));
            }
        }
        // A second contribution to the same sum, now with two squarks and one chargino. The left
        // mixing elements of both squarks are contracted over the generation j.
        for (int a = 0; a < 6; ++a)
            for (int b = 0; b < 6; ++b)
                for (int j = 0; j < 3; ++j)
                    s34 += f40(sq(kUpSquarksPdgOrder[a] / mk), sq(kUpSquarksPdgOrder[b] / mk)) * XL[k][b][1] *
                           XL[k][a][2] * GL[b][j] * GL[a][j];
        for (int a = 0; a < 6; ++a)
            sh += sq(kMW / mk) * XL[k][a][1] * XL[k][a][2] * h30(sq(kUpSquarksPdgOrder[a] / mk));
    }
    const double weak = n * kMW * kMW / (2.0 * kG * kG);
    // Dividing by the sum leaves the prefactor to compare. The tolerance then scales with that
    // prefactor, where a very small entry could slip under the flat 1e-12.
    EXPECT_PRED2(near, entry("MATRIX_BSM", 13) / (s50 - s60), -weak) << "f50 - f60";
    EXPECT_PRED2(near, entry("MATRIX_BSM", 14) / s34, -n / 8.0) << "f30 + f40";
    EXPECT_PRED2(near, entry("MATRIX_BSM", 15) / sh, n) << "h30";
    EXPECT_PRED2(near, entry("MATRIX_BSM", 16) / (s50 + s60), weak) << "f50 + f60";
    // If this sum vanished, the entries with f50 - f60 and f50 + f60 would not check its sign.
    EXPECT_NE(s60, 0.0);
}

TEST_F(SusyHelperTest, AnUndefinedFlagCountsAsMixing) {
    init_spectrum(sps1a_spectrum());
    compose();
    // A first read whose output is thrown away, so the text captured below comes from the
    // evaluation after the flag was changed.
    stdout_of([&] { entry("MATRIX_BSM", 15); });
    set(ParameterType::WILSON, "WPARAM_SI_BSM", LhaID{17}, std::numeric_limits<double>::quiet_NaN());
    // A NaN compares unequal to zero, and a single printed line shows that the mixing branch ran.
    // The element is then read from USQMIX, where index 2 stands for row and column 3.
    const std::string out = stdout_of([&] { entry("MATRIX_BSM", LhaID{1, 2, 2}); });
    EXPECT_EQ(count(out, "SHOULD NOT BE HERE\n"), 1) << out;
    EXPECT_DOUBLE_EQ(entry("MATRIX_BSM", LhaID{1, 2, 2}), kStopMix[0][0]) << "USQMIX (3, 3) = O_11";
}

// --------------------------------------------------------- EPSILON_SUSY

// The stop-sbottom sums of the neutralino terms at mass m, and the factors
// of the Yukawa couplings.
struct NeutralinoTerms {
    // G and S hold the same four products of mixing weights but pair them with opposite mass
    // eigenstates.
    double G;
    double S;
};

NeutralinoTerms neutralino_sums(double m) {
    // Each pair of weights adds up to 1: about 0.897 and 0.103 for the sbottoms, 0.289 and 0.711
    // for the stops. The largest product, q2 p1, is about 0.64; it goes with stop 2 and sbottom 2
    // in G and with stop 1 and sbottom 1 in S.
    const double p1 = kSbottomMix[0][0] * kSbottomMix[0][0], p2 = kSbottomMix[0][1] * kSbottomMix[0][1];
    const double q1 = kStopMix[0][0] * kStopMix[0][0], q2 = kStopMix[0][1] * kStopMix[0][1];
    // Only the square of m enters, so the sign of a neutralino mass is lost here. The callers
    // divide by the signed mass and bring it back.
    const auto z = [&](double mass) { return mass * mass / (m * m); };
    return {q1 * p1 * H2(z(kStop1), z(kSbottom2)) + q1 * p2 * H2(z(kStop1), z(kSbottom1)) +
                q2 * p1 * H2(z(kStop2), z(kSbottom2)) + q2 * p2 * H2(z(kStop2), z(kSbottom1)),
            q1 * p1 * H2(z(kStop2), z(kSbottom1)) + q1 * p2 * H2(z(kStop2), z(kSbottom2)) +
                q2 * p1 * H2(z(kStop1), z(kSbottom1)) + q2 * p2 * H2(z(kStop1), z(kSbottom2))};
}

// Entry 1 of the formula, with the bottom Yukawa coupling given.
double epsilon_1(double y_b) {
    // Both loop terms measure masses against mu: the squark argument is about 1.944 and the M2
    // argument about 0.287. Since mu also stands in the denominator, a zero mu has no finite
    // result.
    const double mu2 = kMu * kMu;
    return (-kG * kG * kM2 / kMu * H2(kMQ3 * kMQ3 / mu2, kM2 * kM2 / mu2) +
            kAb * y_b * y_b / kMu * H2(kMQ3 * kMQ3 / mu2, kMD3 * kMD3 / mu2)) /
           (16.0 * pi * pi);
}

TEST_F(SusyHelperTest, EpsilonEntriesOfSps1a) {
    init_spectrum(sps1a_spectrum());
    compose();
    // The entries are {0, 1} and {0, 2} plus the single keys 1 to 5.
    const std::string out = stdout_of([&] { EXPECT_EQ(size_of("EPSILON_SUSY"), 7u); });
    EXPECT_EQ(out, "") << "no warning for a complete MSSM spectrum";
    EXPECT_NEAR(entry("EPSILON_SUSY", 1), epsilon_1(kYb), 1e-15);
    EXPECT_DOUBLE_EQ(entry("EPSILON_SUSY", 3), entry("EPSILON_SUSY", LhaID{0, 1}) + entry("EPSILON_SUSY", 2));
    const double one_plus = 1.0 + kTanBeta * entry("EPSILON_SUSY", 3);
    // Entry 3 is the sum of {0, 1} and entry 2, and entry 5 is built on it. A value of 0.005, for
    // instance, would give (1 + 0.0487)^2, about 1.10.
    EXPECT_DOUBLE_EQ(entry("EPSILON_SUSY", 5), one_plus * one_plus);
    // The usual size of the tan(beta)-enhanced correction: |eps_b| of
    // order 1e-3 to 1e-2.
    EXPECT_GT(std::abs(entry("EPSILON_SUSY", 3)), 1e-4);
    EXPECT_LT(std::abs(entry("EPSILON_SUSY", 3)), 5e-2);
}

// The loop factors evaluated here from their definition with the card's
// inputs: the gluino, wino, chargino and neutralino terms of entries
// {0, 1}, {0, 2}, 2 and 4.
TEST_F(SusyHelperTest, EpsilonEntriesFromTheirDefinition) {
    init_spectrum(sps1a_spectrum());
    compose();
    constexpr double kGluino = 607.713704, kSstrange = 572.575215, kSoftScale = 467.034192, kAlphaInverse = 127.934;
    // The third mass is negative as in the card. Its sign has to survive into the terms below,
    // which divide by the mass.
    const double neutralinos[4] = {96.6880686, 181.088157, -363.756027, 381.729382};
    // One row per neutralino, with columns 3 and 4 of NMIX; the first two columns do not enter
    // these entries.
    const double nmix[4][2] = {{0.146433995, -0.0531186117},
                               {-0.269846720, 0.156150698},
                               {0.695877493, 0.710226984},
                               {0.649225960, -0.684377823}};
    // The strong coupling of the epsilon terms is taken at 2448 GeV, not at the gluino mass as in
    // entry 9 of the scale-independent block. The two values must not be exchanged.
    const double alpha_s = QCDHelper::alpha_s(2448.0, MassType::POLE, MassType::POLE);
    const double sin2_theta_w = entry("WPARAM_SI_SM", 4);
    const double t = kTanBeta;

    const double k_g = 2.0 * alpha_s / (3.0 * pi);
    const double k_w = (1.0 / kAlphaInverse) * kMu * kM2 / (4.0 * pi * sin2_theta_w);
    const double k_t = kYt * kYt / (16.0 * pi * pi), k_b = kYb * kYb / (16.0 * pi * pi);
    const double p1 = kSbottomMix[0][0] * kSbottomMix[0][0], p2 = kSbottomMix[0][1] * kSbottomMix[0][1];
    const double q1 = kStopMix[0][0] * kStopMix[0][0], q2 = kStopMix[0][1] * kStopMix[0][1];
    // The inverse squared mass is part of this helper. It balances the product of mu and M2 in k_w
    // and leaves the term without dimension.
    const auto W = [&](double m) { return H2(kM2 * kM2 / (m * m), kMu * kMu / (m * m)) / (m * m); };
    const auto x = [](double m, double over) { return m * m / (over * over); };
    const double w_sbottom = p1 * W(kSbottom1) + p2 * W(kSbottom2);
    const double w_stop = q1 * W(kStop1) + q2 * W(kStop2);

    // Half the electroweak term of the sbottoms plus the gluino term, which consists of a vertex
    // part with H2 and a self-energy part with B that is suppressed by tan(beta).
    const double eps01 = 0.5 * k_w * w_sbottom +
                         k_g * ((kAb / t - kMu) / kGluino * H2(x(kSbottom1, kGluino), x(kSbottom2, kGluino)) -
                                (B(kGluino, kSbottom1, kSoftScale) + B(kGluino, kSbottom2, kSoftScale)) / (2.0 * t));
    const double x_sstrange = x(kSstrange, kGluino);
    // The weights are crossed: q2 goes with stop 1 and q1 with stop 2, the reverse of w_stop
    // above. The neutralino loop below still adds to this value.
    double eps02 = -k_g * (kAt / t + kMu) / kGluino *
                   (q2 * H2(x(kStop1, kGluino), x_sstrange) + q1 * H2(x(kStop2, kGluino), x_sstrange));
    const double eps2 =
        k_w * w_stop +
        k_t * (kMu / t - kAt) *
            (kUmix[0][1] * kVmix[0][1] / kCharginos[0] * H2(x(kStop1, kCharginos[0]), x(kStop2, kCharginos[0])) +
             kUmix[1][1] * kVmix[1][1] / kCharginos[1] * H2(x(kStop1, kCharginos[1]), x(kStop2, kCharginos[1])));
    // The halves are the other way round than in eps01: here the stop part gets 0.5 and the
    // sbottom part counts in full. The gluino term reuses the neutralino sums with the gluino mass
    // as reference.
    double eps4 = k_w * (w_sbottom + 0.5 * w_stop) + k_g * (kAb / t - kMu) / kGluino * neutralino_sums(kGluino).G;
    for (int i = 0; i < 4; ++i) {
        const double m = neutralinos[i];
        const NeutralinoTerms sums = neutralino_sums(m);
        // This term takes G with the bottom Yukawa coupling, the next one S with the top coupling.
        // Dividing by the signed mass makes the third neutralino count with the opposite sign.
        eps02 += k_b * (kMu / t) * nmix[i][0] * nmix[i][1] * sums.G / m;
        eps4 += k_t * (kAt - kMu / t) * nmix[i][0] * nmix[i][1] * sums.S / m;
    }
    const struct {
        LhaID key;
        double expected;
    } cases[] = {{LhaID{0, 1}, eps01}, {LhaID{0, 2}, eps02}, {LhaID{2}, eps2}, {LhaID{4}, eps4}};
    for (const auto& c : cases) {
        EXPECT_NEAR(entry("EPSILON_SUSY", c.key), c.expected, 1e-12 * std::abs(c.expected)) << c.key.to_string();
    }
    EXPECT_NEAR(entry("EPSILON_SUSY", 3), eps01 + eps2, 1e-12 * std::abs(eps01 + eps2));
}

// SLHA writes the gluino mass eigenvalue with its sign as a phase: -m is a
// gluino of mass m with the phase i on its field. Everything that depends on
// the mass squared or on its modulus (the strong coupling at the gluino
// mass, the loop functions, the sbottom self-energies B) is that of +m; the
// chirality flip on the gluino line carries the sign, so the gluino part
// of epsilon_b, (2 alpha_s/3 pi) (A_b/tan(beta) - mu)/M_g H2(x_b1, x_b2), and
// the other gluino terms turn their sign. A negative gluino used to stop
// every observable ("missing sources"): alpha_s was asked at -607.7 GeV.
TEST_F(SusyHelperTest, ANegativeGluinoMassIsItsModulusWithTheSignAsAPhase) {
    // Index 0 collects the results for the positive gluino mass and index 1 those for the negative
    // one.
    std::map<std::string, double> at[2];
    for (int sign : {1, -1}) {
        std::string text = sps1a_spectrum();
        // The text searched for and its replacement are both 29 characters long; the minus sign
        // takes the place of one blank, so the columns of the card stay aligned.
        if (sign < 0) text.replace(text.find("   1000021     6.07713704E+02"), 29, "   1000021    -6.07713704E+02");
        init_spectrum(text);
        compose();
        auto& v = at[sign < 0];
        for (long k : {9L, 10L, 11L}) v["SI " + std::to_string(k)] = entry("WPARAM_SI_BSM", LhaID{k});
        v["eps 0_1"] = entry("EPSILON_SUSY", LhaID{0, 1});
        v["eps 0_2"] = entry("EPSILON_SUSY", LhaID{0, 2});
        for (long k : {1L, 2L, 4L}) v["eps " + std::to_string(k)] = entry("EPSILON_SUSY", LhaID{k});
        composer->remove_all_composed_blocks();
        composer.reset();
    }
    // These have to match bit by bit. The strong coupling, the factors built from it and the
    // epsilon entries without a gluino line must not see the sign at all.
    for (const char* even : {"SI 9", "SI 10", "SI 11", "eps 1", "eps 2"}) EXPECT_EQ(at[1][even], at[0][even]) << even;
    // H2(x, y) = x ln x/((1 - x)(x - y)) + y ln y/((1 - y)(y - x)).
    const auto h2 = [](double x, double y) {
        // Written out here so that the expected shift does not lean on the library's H2. The form
        // needs arguments that differ from 1 and from each other, which the two sbottom masses
        // satisfy.
        return x * std::log(x) / ((1.0 - x) * (x - y)) + y * std::log(y) / ((1.0 - y) * (y - x));
    };
    constexpr double kGluino = 607.713704;
    const double k_g = 2.0 * QCDHelper::alpha_s(2448.0, MassType::POLE, MassType::POLE) / (3.0 * pi);
    const double odd = k_g * (kAb / kTanBeta - kMu) / kGluino *
                       h2(kSbottom1 * kSbottom1 / (kGluino * kGluino), kSbottom2 * kSbottom2 / (kGluino * kGluino));
    // If the entry is an even part plus an odd part, flipping the sign leaves the even part and
    // negates the other, so the difference is twice the odd part. Its bracket over the mass is
    // -439.46 / 607.71, about -0.723.
    EXPECT_NEAR(at[0]["eps 0_1"] - at[1]["eps 0_1"], 2.0 * odd, 1e-12 * std::fabs(odd));
    EXPECT_NE(at[1]["eps 0_2"], at[0]["eps 0_2"]);
    EXPECT_NE(at[1]["eps 4"], at[0]["eps 4"]);
    for (const auto& [name, value] : at[1]) EXPECT_TRUE(std::isfinite(value)) << name;
}

// No input is guarded: a zero tan(beta), charged-Higgs mass, mu or chargino
// mass gives non-finite entries, and the formula still writes its block.
TEST_F(SusyHelperTest, UnguardedDivisionsGiveNonFiniteEntries) {
    // Names one input to set to zero, the dependent entry that must stop being finite, and the
    // number of entries its block should still have.
    struct Case {
        const char* name;
        const char* block;
        LhaID input;
        const char* dependent;
        LhaID output;
        std::size_t size;
    };
    const Case cases[] = {
        {"tan(beta) = 0", "HMIX", LhaID{2}, "WPARAM_SI_BSM", LhaID{7}, 34},
        {"m_H+ = 0", "MASS", LhaID{37}, "WPARAM_MATCH_BSM", LhaID{1}, 7},
        {"mu = 0", "HMIX", LhaID{1}, "EPSILON_SUSY", LhaID{1}, 7},
        {"lighter chargino massless", "MASS", LhaID{1000024}, "MATRIX_BSM", LhaID{15}, 911},
    };
    for (const Case& c : cases) {
        // The card is loaded afresh for each case, so a zero set by the case before does not carry
        // over.
        init_spectrum(sps1a_spectrum());
        compose();
        set(ParameterType::BSM, c.block, c.input, 0.0);
        double read = 0.0;
        stdout_of([&] { read = entry(c.dependent, c.output); });
        EXPECT_FALSE(std::isfinite(read)) << c.name << ": " << read;
        EXPECT_EQ(size_of(c.dependent), c.size) << c.name;
        composer->remove_all_composed_blocks();
        composer.reset();
    }
}

// The fifth neutralino counts only with its mass and both mixing entries;
// otherwise a non-zero mass brings one warning per evaluation.
TEST_F(SusyHelperTest, FifthNeutralinoCases) {
    init_spectrum(sps1a_spectrum());
    compose();
    // The four-neutralino values serve as the baseline; each case below may differ from them by
    // the fifth term at most.
    const double eps4_four = entry("EPSILON_SUSY", 4);
    const double eps02_four = entry("EPSILON_SUSY", LhaID{0, 2});
    composer->remove_all_composed_blocks();
    composer.reset();

    const std::string warning =
        "[WARN] EPSILON_SUSY: MASS(1000045) is present but NMIX/NMNMIX row 5 is incomplete; ignoring neutralino 5.\n";
    constexpr double m5 = 450.0, n53 = 0.3, n54 = -0.4;
    struct Case {
        const char* name;
        const char* mass;
        const char* row5;
        bool five;
        int warnings;
    };
    // Only the first row meets all conditions. The second and the last stay silent because there
    // is no mass to ignore, while the two incomplete rows with a mass of 450 GeV must warn.
    const Case cases[] = {
        {"mass and full row", "  1000045  450.0\n", "  5  3  0.3\n  5  4  -0.4\n", true, 0},
        {"zero mass", "  1000045  0.0\n", "", false, 0},
        {"mass, row without (5, 4)", "  1000045  450.0\n", "  5  3  0.3\n", false, 1},
        {"mass, no row", "  1000045  450.0\n", "", false, 1},
        {"no mass, full row", "", "  5  3  0.3\n  5  4  -0.4\n", false, 0},
    };
    const double mu_over_t = kMu / kTanBeta;
    const NeutralinoTerms fifth = neutralino_sums(m5);
    const double k_t = kYt * kYt / (16 * pi * pi), k_b = kYb * kYb / (16 * pi * pi);
    for (const Case& c : cases) {
        std::string text = with_entries(sps1a_spectrum(), "MASS", c.mass);
        text = with_entries(text, "NMIX", c.row5);
        init_spectrum(text);
        compose();
        const std::string out = stdout_of([&] { entry("EPSILON_SUSY", 4); });
        EXPECT_EQ(count(out, warning), c.warnings) << c.name << ": " << out;
        // The bracket is -498.13 - 36.69 = -534.82 and the mixing product is 0.3 * -0.4 = -0.12,
        // so the sign of the added term is that of the sum S. Without a fifth neutralino the
        // expected addition is exactly zero.
        const double eps4_extra = c.five ? k_t * (kAt - mu_over_t) * n53 * n54 * fifth.S / m5 : 0.0;
        const double eps02_extra = c.five ? k_b * mu_over_t * n53 * n54 * fifth.G / m5 : 0.0;
        EXPECT_NEAR(entry("EPSILON_SUSY", 4), eps4_four + eps4_extra, 1e-14) << c.name;
        EXPECT_NEAR(entry("EPSILON_SUSY", LhaID{0, 2}), eps02_four + eps02_extra, 1e-14) << c.name;
        if (c.warnings > 0) {
            // Logged again at the next evaluation.
            const std::string again = stdout_of([&] {
                set(ParameterType::BSM, "HMIX", LhaID{1}, kMu);
                // The value of mu written just above is the one already there. Writing it is still
                // enough to have the block evaluated, and the warning printed, once more.
                entry("EPSILON_SUSY", 4);
            });
            EXPECT_EQ(count(again, warning), 1) << c.name;
        }
        composer->remove_all_composed_blocks();
        composer.reset();
    }
}

TEST_F(SusyHelperTest, MissingYukawasAreRebuiltFromTheRunningMasses) {
    const std::string warning =
        "[WARN] EPSILON_SUSY: YU(3,3)/YD(3,3) missing; using Yukawas reconstructed from running quark masses.\n";
    struct Case {
        const char* name;
        std::string card;
        Names tail;  // the end of the BSM source list
        bool rebuilt_b;
        int warnings;
    };
    const std::string full = sps1a_spectrum();
    // A block that is absent disappears from the source list, while YU with only a (2, 2) element
    // remains a source and still triggers the warning. The bottom coupling is rebuilt only where
    // YD is missing, so a problem with YU alone leaves entry 1 unchanged.
    const Case cases[] = {
        {"both present", full, {"ALPHA", "YU", "YD"}, false, 0},
        {"YU absent", with_block(full, "YU", ""), {"ALPHA", "YD"}, false, 1},
        {"YU without (3, 3)", with_block(full, "YU", "BLOCK YU Q= 4.67034192E+02\n  2  2  4.0E-03\n"),
         {"ALPHA", "YU", "YD"}, false, 1},
        {"YD absent", with_block(full, "YD", ""), {"ALPHA", "YU"}, true, 1},
        {"both absent", with_block(with_block(full, "YU", ""), "YD", ""), {"VMIX", "NMIX", "ALPHA"}, true, 1},
    };
    for (const Case& c : cases) {
        init_spectrum(c.card);
        compose();
        const Names& bsm = composer->last_sources.at("EPSILON_SUSY").at(ParameterType::BSM);
        // Compares only as many names as the case lists, counted from the end of the sources.
        EXPECT_EQ(Names(bsm.end() - static_cast<long>(c.tail.size()), bsm.end()), c.tail) << c.name;
        const std::string out = stdout_of([&] { entry("EPSILON_SUSY", 1); });
        EXPECT_EQ(count(out, warning), c.warnings) << c.name << ": " << out;
        // y_b = g m_b(mu_W) / (sqrt2 M_W cos(beta)) when rebuilt.
        const double cos_beta = 1.0 / std::sqrt(1.0 + kTanBeta * kTanBeta);
        // The denominator sqrt2 M_W cos(beta) is about 11.6 GeV, so a running mass of 2.8 GeV
        // would give about 0.156, clearly apart from the 0.1396 of the card. The check can
        // therefore tell the two origins.
        const double y_b = c.rebuilt_b ? kG * entry("WPARAM_MATCH_SM", LhaID{5, 1}) / (sqrt2 * kMW * cos_beta) : kYb;
        EXPECT_NEAR(entry("EPSILON_SUSY", 1), epsilon_1(y_b), 1e-15) << c.name;
        composer->remove_all_composed_blocks();
        composer.reset();
    }
}

// With NMNMIX in the spectrum the neutralino mixing is read from it, even
// beside NMIX.
TEST_F(SusyHelperTest, NmssmMixingIsPreferred) {
    init_spectrum(sps1a_spectrum());
    compose();
    // The reference value with NMIX as the only mixing block.
    const double eps4_nmix = entry("EPSILON_SUSY", 4);
    composer->remove_all_composed_blocks();
    composer.reset();

    // NMNMIX: NMIX with the sign of N_13 flipped, which flips the first
    // neutralino's term.
    std::string nmnmix = "BLOCK NMNMIX\n";
    const double n13 = 0.146433995, n14 = -0.0531186117;
    // Apart from the sign of the third element in the first row, these are the NMIX values. A
    // result equal to the reference would mean that NMIX was read after all.
    const double rows[4][4] = {{0.986364430, -0.0531103553, -n13, n14},
                               {0.0993505358, 0.944949299, -0.269846720, 0.156150698},
                               {-0.0603388002, 0.0877004854, 0.695877493, 0.710226984},
                               {-0.116507132, 0.310739017, 0.649225960, -0.684377823}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            char line[64];
            std::snprintf(line, sizeof line, "  %d  %d  %.9e\n", i + 1, j + 1, rows[i][j]);
            nmnmix += line;
        }
    // The new block is appended to the complete spectrum, so both mixing blocks are in the card
    // and the choice between them is put to the test.
    init_spectrum(sps1a_spectrum() + nmnmix);
    compose();
    const Names& bsm = composer->last_sources.at("EPSILON_SUSY").at(ParameterType::BSM);
    EXPECT_NE(std::find(bsm.begin(), bsm.end(), "NMNMIX"), bsm.end());
    EXPECT_EQ(std::find(bsm.begin(), bsm.end(), "NMIX"), bsm.end());
    const double m1 = 96.6880686;
    // The term is linear in N_13, so flipping that sign negates it and moves the entry by minus
    // twice this amount.
    const double first = kYt * kYt / (16 * pi * pi) * (kAt - kMu / kTanBeta) * n13 * n14 * neutralino_sums(m1).S / m1;
    EXPECT_NEAR(entry("EPSILON_SUSY", 4), eps4_nmix - 2.0 * first, 1e-14);
}

// ------------------------------------------------------ through SOFTSUSY

// A SUSY input card goes through SOFTSUSY (here its stand-in, which answers
// with the SPS1a spectrum): the blocks are computed from that spectrum.
TEST_F(SusyHelperTest, SpectrumFromTheSoftsusyStandIn) {
    const fs::path spectrum = card("sps1a_masses.slha", sps1a_spectrum());
    const fs::path stand_in = fs::current_path() / "softsusy" / "softpoint.x";
    // The script accepts exactly one argument, leshouches, and exits with 64 otherwise. It reads
    // its standard input to the end before printing the spectrum, so the caller can finish writing
    // the card to the pipe.
    facade_test::write_text(stand_in, "#!/bin/sh\n"
                                      "[ \"$#\" -eq 1 ] && [ \"$1\" = leshouches ] || exit 64\n"
                                      "cat > /dev/null\n"
                                      "cat '" + spectrum.native() + "'\n");
    // The file was written as plain text and needs the execute permission before it can be started
    // as a program.
    fs::permissions(stand_in, fs::perms::owner_all);
    environment.set("TOLVARIN_SOFTSUSY", stand_in.c_str());
    // The flag is false where init_spectrum passes true: this card holds model inputs and has to
    // go through the spectrum program first.
    init_card(fs::path(TOLVARIN_TEST_DATA_DIR) / "../../Core/data/sps1a_input.slha", Model::SUSY, false, kUsqmix);
    compose();
    // One entry from each of two blocks and the size of a third are enough here, since the values
    // themselves are covered above; matching them shows that the printed spectrum was read.
    EXPECT_NEAR(entry("WPARAM_SI_BSM", 1), (kMCharged / kMW) * (kMCharged / kMW), 1e-12);
    EXPECT_EQ(size_of("MATRIX_BSM"), 911u);
    EXPECT_NEAR(entry("EPSILON_SUSY", 1), epsilon_1(kYb), 1e-15);
}

}  // namespace susy_parameters_helper_test
