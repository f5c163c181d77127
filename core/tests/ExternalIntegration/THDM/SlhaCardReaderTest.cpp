/*
 * Writes small SLHA cards to a scratch file, reads them into a THDM model and checks which
 * parameter basis is chosen, which values arrive, and the exact text given when a card is refused.
 * The first half goes through the model's own LesHouches reader, with a table of cards for the
 * choice of basis and separate tests for values and precedence. The second half goes through
 * SlhaCardReader::read, which also takes a set of database inputs and hands back what the card
 * itself gave. Both halves build cards by joining text fragments, so the order of the fragments
 * decides which block a row falls into. The calculator's built-in defaults serve as the reference
 * for values a card must leave alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ExternalIntegration/THDM/SlhaCardReader.h"
#include "ExternalIntegration/THDM/THDM.h"
#include "ExternalIntegration/MassTestSupport.h"
#include "ExternalIntegration/ThdmCards.h"

namespace slha_card_reader_test {

namespace {

using namespace spectrum_test;
using tolvarin::thdm::SM;
using tolvarin::thdm::THDM;

struct ReadResult {
    bool ok;
    std::string why;
};

// The reason is dropped on success, so a comparison with an empty string says nothing about what
// the reader leaves in its output string after accepting a card.
ReadResult read_card(THDM& model, const std::string& card) {
    const fs::path path = scratch_dir() / "card.lha";
    write_text(path, card);
    std::string why;
    const bool ok = model.read_LesHouches(path.c_str(), &why);
    return {ok, ok ? "" : why};
}

// Collects the getter's nine outputs in its own order, which the expected lists must follow:
// lambda_1 to lambda_5 sit at 0 to 4 and tan(beta) at 8.
std::array<double, 9> gen_of(const THDM& m) {
    std::array<double, 9> g{};
    m.get_param_gen(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8]);
    return g;
}

// The four Higgs masses (MASS 25, 35, 36, 37) come first, then sin(beta-alpha) at index 4;
// tan(beta) is last, at index 8.
std::array<double, 9> phys_of(const THDM& m) {
    std::array<double, 9> p{};
    m.get_param_phys(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    return p;
}

// The Higgs basis has only eight values: seven couplings (MINPAR 11 to 17) and the charged mass.
// There is no tan(beta) among them.
std::array<double, 8> higgs_of(const THDM& m) {
    std::array<double, 8> h{};
    m.get_param_higgs(h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]);
    return h;
}

// N is deduced from the first argument alone, because a braced list takes no part in deduction. An
// expected list that is too long fails to compile, but one that is too short is filled up with
// zeros and compared as such.
template <std::size_t N>
void expect_near(const std::array<double, N>& actual, const std::array<double, N>& expected, double tolerance) {
    for (std::size_t i = 0; i < N; ++i) {
        // The allowance is absolute near zero and relative for large values: with a tolerance of
        // 1e-12, an expected 0 allows 1e-12 and an expected 40000 allows about 4e-8.
        EXPECT_NEAR(actual[i], expected[i], tolerance * (1.0 + std::abs(expected[i]))) << "element " << i;
    }
}

const std::string kModsel = "Block MODSEL\n    0   10\n";
// These rows carry no block header, so they must directly follow MINPAR rows. Placed after a MASS
// header they would be read as masses. More MINPAR rows may be appended behind them.
const std::string kLambdas = "   11    0.5\n   12    0.25\n   13    2.0\n   14   -0.5\n   15    0.25\n";
// Opens its own block, which ends the one before it. MINPAR rows therefore have to be joined on
// before this fragment.
const std::string kHeavyMasses = "Block MASS\n   25  125.0\n   35  400.0\n   36  420.0\n   37  440.0\n";

// Which basis a card selects, or why it is refused. The reason names the
// entry at fault.
struct BasisCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only characters
    // GoogleTest accepts there, hence no spaces or hyphens.
    const char* name;
    std::string card;
    std::string why;  // empty: the card is accepted
};

// The choice hangs on two entries. With lambda_1 present, a positive tan(beta) selects the generic
// basis and a missing or zero one the Higgs basis; without lambda_1 the physical basis is taken.
// Faults in a single entry are reported ahead of an incomplete basis: the card with Yukawa type 7
// has no couplings or masses either, yet the message names entry 24. The value 1e999 is
// well-formed text but overflows a double to infinity, so it is refused as not finite rather than
// as no number.
const BasisCase kBasisCases[] = {
    {"GenericBasis", kGenericCard, ""},
    {"PhysicalBasis", kPhysicalCard, ""},
    {"HiggsBasisWithoutTanBeta", kModsel + "Block MINPAR\n" + kLambdas + "Block MASS\n   37  500.0\n", ""},
    {"HiggsBasisWithTanBetaZero", kModsel + "Block MINPAR\n    3    0.0\n" + kLambdas + "Block MASS\n   37  500.0\n",
     ""},
    {"KeywordsAndNamesInAnyCase",
     "block modsel\n 0 10\nBlock MinPar\n 3 2.0\n" + kLambdas + "BLOCK mass\n 37 440\n", ""},
    {"BlankLinesAndCommentsSkipped", "  \n\t\n# comment\n" + kModsel + "   # note\n" + "Block MINPAR\n    3 2.0\n \t \n" +
                                         kLambdas, ""},
    {"FortranExponent", kModsel + "Block MINPAR\n    3    2.0D0\n" + kLambdas, ""},
    {"LambdaOneNeedsTheOtherFour",
     kModsel + "Block MINPAR\n    3  2.0\n   11  0.5\n   13  2.0\n   14 -0.5\n   15  0.25\n   20  0.98\n" + kHeavyMasses,
     "MINPAR 11 (lambda_1) selects the generic basis, which needs MINPAR 12 to 15 as well"},
    {"PhysicalBasisAllowsNoLambda",
     kModsel + "Block MINPAR\n    3  2.0\n   12  0.25\n   20  0.98\n" + kHeavyMasses,
     "without MINPAR 11 (lambda_1) the physical basis is chosen, which allows none of MINPAR 12 to 15"},
    {"PhysicalBasisNeedsAllMasses", kModsel + "Block MINPAR\n    3  2.0\n   20  0.98\nBlock MASS\n   25  125.0\n",
     "the physical basis needs MINPAR 20 (sin(beta-alpha)) and MASS 25, 35, 36 and 37 greater than 0"},
    {"HiggsBasisNeedsChargedMass", kModsel + "Block MINPAR\n" + kLambdas,
     "without tan(beta) the Higgs basis is chosen, which needs MINPAR 11 to 15 and MASS 37 greater than 0"},
    {"NegativeTanBeta", kModsel + "Block MINPAR\n    3   -2.0\n" + kLambdas,
     "MINPAR 3 (tan(beta)) must be a number not below 0"},
    {"NoModsel", "Block MINPAR\n    3    2.0\n" + kLambdas,
     "the card does not select the two-Higgs-doublet model (MODSEL entry 0 must be 10)"},
    {"LastModselLineCounts", "Block MODSEL\n    0   10\n    1    0\nBlock MINPAR\n    3    2.0\n" + kLambdas,
     "the card does not select the two-Higgs-doublet model (MODSEL entry 0 must be 10)"},
    {"ValueThatIsNoNumber", kModsel + "Block MINPAR\n    3    two\n" + kLambdas,
     "MINPAR entry 3 holds 'two', which is not a number"},
    {"ValueWithTrailingText", kModsel + "Block MASS\n   37    440GeV\n", "MASS entry 37 holds '440GeV', which is not a number"},
    {"IndexThatIsNoNumber", kModsel + "Block MINPAR\n   x3    2.0\n",
     "block MINPAR holds the entry 'x3', which is not an integer index"},
    {"EntryWithoutValue", kModsel + "Block SMINPUTS\n    3\n", "SMINPUTS entry 3 has no value"},
    {"ModselValueThatIsNoNumber", "Block MODSEL\n    0   ten\n", "MODSEL entry 0 holds 'ten', which is not a number"},
    {"AlphaSZero", kModsel + "Block SMINPUTS\n    3    0.0\n", "SMINPUTS entry 3 must be positive, not 0.0"},
    {"NegativeFermiConstant", kModsel + "Block SMINPUTS\n    2   -1.2e-5\n", "SMINPUTS entry 2 must be positive, not -1.2e-5"},
    {"YukawaTypeOutOfRange", kModsel + "Block MINPAR\n   24    7\n", "MINPAR entry 24 (Yukawa type) must be an integer 0 to 4, not 7"},
    {"YukawaTypeFraction", kModsel + "Block MINPAR\n   24    2.5\n",
     "MINPAR entry 24 (Yukawa type) must be an integer 0 to 4, not 2.5"},
    // Values that are no finite numbers, whatever the entry means.
    {"NotANumberM12", kModsel + "Block MINPAR\n    3    2.0\n" + kLambdas + "   18    nan\n",
     "MINPAR entry 18 holds 'nan', which is not a finite number"},
    {"InfiniteTanBeta", kModsel + "Block MINPAR\n    3    inf\n" + kLambdas,
     "MINPAR entry 3 holds 'inf', which is not a finite number"},
    {"InfiniteChargedMass", kModsel + "Block MASS\n   37   -Infinity\n", "MASS entry 37 holds '-Infinity', which is not a finite number"},
    {"InfiniteAlphaS", kModsel + "Block SMINPUTS\n    3    1e999\n", "SMINPUTS entry 3 holds '1e999', which is not a finite number"},
    {"NotANumberModsel", "Block MODSEL\n    0   NaN\n", "MODSEL entry 0 holds 'NaN', which is not a finite number"},
};

class CardBasis : public ::testing::TestWithParam<BasisCase> {};

// Comparing the whole message, not just the verdict, makes sure that a card is refused for the
// intended fault and not for some other one.
TEST_P(CardBasis, AcceptsOrNamesTheFault) {
    THDM model;
    const ReadResult r = read_card(model, GetParam().card);
    EXPECT_EQ(r.ok, GetParam().why.empty());
    EXPECT_EQ(r.why, GetParam().why);
}

// The generator turns each case's name into the test suffix, so a failure shows the case by name
// instead of by its index.
INSTANTIATE_TEST_SUITE_P(Cases, CardBasis, ::testing::ValuesIn(kBasisCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CardReader, GenericCardSetsItsCouplings) {
    THDM model;
    ASSERT_TRUE(read_card(model, kGenericCard).ok);
    expect_near(gen_of(model), {0.5, 0.25, 2.0, -0.5, 0.25, 0.0, 0.0, 40000.0, 2.0}, 1e-12);
    EXPECT_EQ(model.get_yukawas_type(), 1);
}

TEST(CardReader, PhysicalCardSetsItsMassesAndInputs) {
    THDM model;
    ASSERT_TRUE(read_card(model, kPhysicalCard).ok);
    expect_near(phys_of(model), {125.0, 400.0, 420.0, 440.0, 0.98, 0.0, 0.0, 15000.0, 3.0}, 1e-9);
    EXPECT_EQ(model.get_yukawas_type(), 2);
    const SM sm = model.get_SM();
    // SMINPUTS 1 holds the inverse coupling, while the model stores the coupling itself. Taking
    // the reciprocal twice can cost a last digit, which EXPECT_DOUBLE_EQ tolerates.
    EXPECT_DOUBLE_EQ(1.0 / sm.get_alpha(), 127.934);
    EXPECT_DOUBLE_EQ(sm.get_GF(), 1.16637e-5);
    EXPECT_DOUBLE_EQ(sm.get_alpha_s(), 0.118);
    EXPECT_DOUBLE_EQ(sm.get_MZ(), 91.1876);
    EXPECT_DOUBLE_EQ(sm.get_qmass_pole(6), 173.0);
    EXPECT_DOUBLE_EQ(sm.get_lmass_pole(3), 1.777);
}

TEST(CardReader, HiggsCardSetsTheHiggsBasis) {
    THDM model;
    // Entries 16 and 17 are appended to the coupling rows while MINPAR is still open; the MASS
    // header has to come after them.
    ASSERT_TRUE(read_card(model, kModsel + "Block MINPAR\n" + kLambdas + "   16  0.1\n   17 -0.1\nBlock MASS\n   37  500.0\n").ok);
    expect_near(higgs_of(model), {0.5, 0.25, 2.0, -0.5, 0.25, 0.1, -0.1, 500.0}, 1e-12);
    // Seen from the generic basis, a model set in the Higgs basis has tan(beta) = 0, matching the
    // card that gives none.
    EXPECT_EQ(gen_of(model)[8], 0.0);
}

// The MASS table is applied after the whole card, so it wins wherever it stands.
TEST(CardReader, MassBlockOverridesStandardModelInputs) {
    THDM model;
    const SM defaults;
    // MASS stands first here, so a reader that applied blocks in file order would end with the
    // SMINPUTS values 171.0, 1.7 and 91.5. The rows 40 and -1 check that unknown particle codes
    // are passed over without refusing the card.
    ASSERT_TRUE(read_card(model, kModsel + "Block MASS\n    6  175.0\n   15  1.8\n   23  91.0\n   40  9.0\n   -1  9.0\n" +
                                     "Block SMINPUTS\n    4  91.5\n    5  4.0\n    6  171.0\n    7  1.7\n" +
                                     "Block MINPAR\n    3  2.0\n" + kLambdas)
                    .ok);
    const SM sm = model.get_SM();
    EXPECT_DOUBLE_EQ(sm.get_qmass_pole(6), 175.0);
    EXPECT_DOUBLE_EQ(sm.get_lmass_pole(3), 1.8);
    EXPECT_DOUBLE_EQ(sm.get_MZ(), 91.0);
    // mb(mb) of SMINPUTS 5 is not an input of the calculator.
    EXPECT_DOUBLE_EQ(sm.get_qmass_pole(5), defaults.get_qmass_pole(5));

    // A second card with SMINPUTS 5 as its only Standard-Model input allows a strict comparison of
    // the MS-bar mass, since the first card also changes the Z and top masses.
    THDM only_mb;
    ASSERT_TRUE(read_card(only_mb, kModsel + "Block SMINPUTS\n    5  4.0\n" + "Block MINPAR\n    3  2.0\n" + kLambdas).ok);
    EXPECT_DOUBLE_EQ(only_mb.get_SM().get_qmass_MSbar(5), defaults.get_qmass_MSbar(5));
}

TEST(CardReader, RefusedCardKeepsItsStandardModelInputsAndYukawaType) {
    THDM model;
    // The card has no MODSEL block and is refused for that, yet its G_F has already reached the
    // model. A caller must not take a refusal to mean that the model is unchanged.
    ASSERT_FALSE(read_card(model, "Block SMINPUTS\n    2  1.1e-5\nBlock MINPAR\n    3  2.0\n" + kLambdas).ok);
    EXPECT_DOUBLE_EQ(model.get_SM().get_GF(), 1.1e-5);

    THDM typed;
    // Refused because lambda_1 stands without entries 12 to 15, after the Yukawa type was taken
    // over.
    ASSERT_FALSE(read_card(typed, kModsel + "Block MINPAR\n    3  2.0\n   11  0.5\n   24  0\n").ok);
    EXPECT_EQ(typed.get_yukawas_type(), 0);
}

// Lines of a decay table belong to no block, even right after MINPAR: the
// branching-ratio line below would otherwise read as tan(beta) = 2.
TEST(CardReader, DecayTableEndsTheBlockBeforeIt) {
    THDM model;
    // The last row would likewise pass for MINPAR 11 and turn lambda_1 from 0.5 into 2, so both
    // tan(beta) and lambda_1 in the comparison below guard the block's end.
    ASSERT_TRUE(read_card(model, kModsel + "Block MINPAR\n    3  5.0\n" + kLambdas +
                                     "DECAY 25 4.0e-03\n    3.0e-01  2   5  -5\n   11  2  22  22\n")
                    .ok);
    expect_near(gen_of(model), {0.5, 0.25, 2.0, -0.5, 0.25, 0.0, 0.0, 0.0, 5.0}, 1e-10);
}

// A card's G_F sets v for every basis: the charged and CP-odd masses then
// obey m_H+^2 - m_A^2 = v^2 (lambda_5 - lambda_4) / 2 with v^2 = 1/(sqrt(2) G_F).
TEST(CardReader, FermiConstantOfTheCardReachesThePhysicalBasis) {
    const double GF = 1.0e-5;
    THDM model;
    ASSERT_TRUE(read_card(model, kModsel + "Block SMINPUTS\n    2  1.0e-5\nBlock MINPAR\n    3  3.0\n   20  0.98\n" +
                                     kHeavyMasses)
                    .ok);
    const auto g = gen_of(model);
    const double v2 = 1.0 / (std::sqrt(2.0) * GF);
    // The left side is 193600 - 176400 = 17200. Had the couplings been derived with the default
    // G_F of 1.16637e-5, the right side would come to about 17200 * 1.16637 = 20062, far outside
    // the tolerance.
    EXPECT_NEAR(440.0 * 440.0 - 420.0 * 420.0, 0.5 * v2 * (g[4] - g[3]), 1e-6);
}

TEST(CardReader, UnreadableFileIsRefused) {
    THDM model;
    const fs::path missing = scratch_dir() / "missing.lha";
    std::string why;
    ::testing::internal::CaptureStderr();
    // The reader both prints to stderr and fills the reason; the reason is the system's own error
    // text, without the path.
    EXPECT_FALSE(model.read_LesHouches(missing.c_str(), &why));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: Cannot read from file: " + missing.string() + "\n");
    EXPECT_EQ(why, "No such file or directory");
    // A directory opens but cannot be read.
    EXPECT_FALSE(model.read_LesHouches(missing.parent_path().c_str(), &why));
    // Opening a directory for reading succeeds on Linux and only the read itself fails, so this
    // covers the check after reading, not the one on opening. The string is reused, which also
    // shows that the earlier reason is replaced.
    EXPECT_EQ(why, "Is a directory");
}

}  // namespace

}  // namespace slha_card_reader_test

namespace slha_card_reader_test {

namespace {

using tolvarin::thdm::SlhaCardReader;

// The database's Standard-Model inputs of the shipped defaults (PDG 2024,
// alpha_em of PDG 2022), with a CKM matrix of moduli that no built-in
// matrix has.
StandardModelInputs database_inputs() {
    // Several values differ slightly from those in the physical card (127.951 against 127.934, for
    // example), so a test can tell which source was used.
    StandardModelInputs inputs;
    inputs.sminputs = {{1, 127.951}, {2, 1.1663788e-05}, {3, 0.118}, {4, 91.188},
                       {5, 4.183},   {6, 172.57},        {7, 1.77693}};
    // Keys are PDG particle codes. The entry for 4 is the MS-bar m_c(m_c), while the light quarks,
    // the leptons and the W enter the calculator unchanged.
    inputs.masses = {{1, 0.006128}, {2, 0.002816}, {3, 0.1219},   {4, 1.273},
                     {11, 0.00051099895}, {13, 0.1056583755}, {15, 1.77693}, {24, 80.3692}};
    inputs.ckm = std::array<std::array<double, 3>, 3>{
        {{0.9743, 0.2250, 0.0037}, {0.2249, 0.9735, 0.0418}, {0.0086, 0.0411, 0.9991}}};
    return inputs;
}

struct DatabaseRead {
    bool ok;
    std::string why;
    // Holds only what the card supplied, already in the database's conventions; values filled in
    // from the database do not appear here.
    StandardModelInputs given;
};

DatabaseRead read_for_database(THDM& model, const std::string& card, const StandardModelInputs& database) {
    const fs::path path = scratch_dir() / "card.lha";
    write_text(path, card);
    DatabaseRead result{false, "", {}};
    // Unlike read_card, this keeps whatever reason the reader wrote, even on success, so that
    // tests can print it when a read fails unexpectedly.
    result.ok = SlhaCardReader::read(model, path.c_str(), database, result.given, &result.why);
    return result;
}

}  // namespace

// The card's Standard-Model inputs where it gives them, else the database's:
// the MS-bar masses of b and c come out as the database gave them (to the
// 1e-5 of the calculator's inversion), every other value exactly; the
// calculator's built-in alpha_s 0.119, pole masses and CKM matrix are gone.
TEST(CardReaderForDatabase, TakesTheDatabaseInputsTheCardLacks) {
    THDM model;
    const DatabaseRead read = read_for_database(model, spectrum_test::kPhysicalCard, database_inputs());
    ASSERT_TRUE(read.ok) << read.why;
    const SM sm = model.get_SM();
    // Card and database agree on 0.118, so this line cannot tell them apart; it only excludes the
    // built-in 0.119.
    EXPECT_DOUBLE_EQ(sm.get_alpha_s(), 0.118);
    EXPECT_DOUBLE_EQ(1.0 / sm.get_alpha(), 127.934) << "the card's";
    EXPECT_DOUBLE_EQ(sm.get_MZ(), 91.1876) << "the card's";
    EXPECT_DOUBLE_EQ(sm.get_qmass_pole(6), 173.0) << "the card's";
    EXPECT_DOUBLE_EQ(sm.get_lmass_pole(3), 1.777) << "the card's";
    EXPECT_DOUBLE_EQ(sm.get_MW(), 80.3692);
    EXPECT_DOUBLE_EQ(sm.get_lmass_pole(2), 0.1056583755);
    for (const auto& [quark, mass] : {std::pair{1, 0.006128}, {2, 0.002816}, {3, 0.1219}}) {
        EXPECT_DOUBLE_EQ(sm.get_qmass_pole(quark), mass) << quark;
    }
    EXPECT_NEAR(sm.get_qmass_MSbar(5), 4.183, 4.183e-5);
    EXPECT_NEAR(sm.get_qmass_MSbar(4), 1.273, 1.273e-5);
    EXPECT_GT(sm.get_qmass_pole(5), sm.get_qmass_MSbar(5)) << "a pole mass lies above its MS-bar mass";
    EXPECT_GT(sm.get_qmass_pole(4), sm.get_qmass_MSbar(4));
    // The array is copied out of the temporary, so it stays valid afterwards. It counts from 0
    // while the model's element indices count from 1.
    const auto ckm = *database_inputs().ckm;
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) EXPECT_DOUBLE_EQ(sm.get_CKM_element(i, j), ckm[i - 1][j - 1]) << i << j;
    }
    // The card gave SMINPUTS 1, 2, 3, 4, 6 and 7 and no Standard-Model mass.
    EXPECT_EQ(read.given.sminputs, (std::map<int, double>{{1, 127.934}, {2, 1.16637e-05}, {3, 0.118},
                                                          {4, 91.1876}, {6, 173.0}, {7, 1.777}}));
    EXPECT_TRUE(read.given.masses.empty());
}

// The card's own masses: a pole mass of c goes back to the database as the
// MS-bar m_c(m_c) it amounts to, which, handed to the calculator in turn,
// gives that pole mass again; the card's MS-bar m_b(m_b) wins over its b pole
// mass, and MASS 6 over SMINPUTS 6.
TEST(CardReaderForDatabase, CardMassesComeBackInTheDatabaseConventions) {
    // Top and bottom are each given twice with different values, so the checks below can tell
    // which entry wins.
    const std::string card = kModsel + "Block SMINPUTS\n    5    4.20\n    6  170.0\n" +
                             "Block MINPAR\n    3    2.0\n" + kLambdas +
                             "Block MASS\n    2    0.0025\n    4    1.55\n    5    4.90\n    6  172.0\n";
    THDM model;
    const DatabaseRead read = read_for_database(model, card, database_inputs());
    ASSERT_TRUE(read.ok) << read.why;
    const SM sm = model.get_SM();
    EXPECT_DOUBLE_EQ(sm.get_qmass_pole(4), 1.55);
    EXPECT_DOUBLE_EQ(sm.get_qmass_pole(6), 172.0);
    EXPECT_DOUBLE_EQ(sm.get_qmass_pole(2), 0.0025);
    EXPECT_NEAR(sm.get_qmass_MSbar(5), 4.20, 4.20e-5);

    // The winning top mass replaces the card's 170.0 here as well, so both returned tables agree
    // on 172.0.
    EXPECT_EQ(read.given.sminputs, (std::map<int, double>{{5, 4.20}, {6, 172.0}}));
    ASSERT_EQ(read.given.masses.size(), 4u);
    EXPECT_EQ(read.given.masses.at(2), 0.0025);
    // The 4.90 is handed back although the model was set from the 4.20 of SMINPUTS 5, so a
    // returned mass is not proof that the calculator used it.
    EXPECT_EQ(read.given.masses.at(5), 4.90) << "a pole mass where the database reads one";
    EXPECT_EQ(read.given.masses.at(6), 172.0);
    const double m_c = read.given.masses.at(4);
    EXPECT_LT(m_c, 1.55) << "MASS 4 is read as m_c(m_c), below the pole mass";

    StandardModelInputs database = database_inputs();
    // Replaces the 1.273 of the database with the converted mass. The second card has no MASS
    // block, so charm can only come from here, and it repeats the bottom and top masses to keep
    // the conversion under the same conditions.
    database.masses[4] = m_c;
    THDM again;
    const DatabaseRead round = read_for_database(again, kModsel + "Block MINPAR\n    3    2.0\n" + kLambdas +
                                                             "Block SMINPUTS\n    5    4.20\n    6  172.0\n",
                                                 database);
    ASSERT_TRUE(round.ok) << round.why;
    // The tolerance covers two conversions, from pole to MS-bar mass and back, each of them
    // numerical.
    EXPECT_NEAR(again.get_SM().get_qmass_pole(4), 1.55, 1e-4);
}

// Every value used must be a positive number; the message names the entry
// and where it came from.
TEST(CardReaderForDatabase, UnusableInputsNameTheEntryAndItsSource) {
    // Gives no Standard-Model input at all, so every such value comes from the database and a
    // spoiled one is bound to be used.
    const std::string generic = kModsel + "Block MINPAR\n    3    2.0\n" + kLambdas;
    struct Case {
        std::string card;
        // Spoils one entry of the database copy; it does nothing in the case where the card is at
        // fault.
        std::function<void(StandardModelInputs&)> change;
        std::string why;
    };
    // These messages print the parsed number, not the card's text: 0.0 appears as 0 and -80.0 as
    // -80, whereas the SMINPUTS check in the table of basis cases quotes 0.0 as written.
    const std::vector<Case> cases = {
        {generic, [](StandardModelInputs& d) { d.sminputs[3] = std::nan(""); },
         "the database's SMINPUTS 3 must be a positive number, not nan"},
        {generic, [](StandardModelInputs& d) { d.masses[24] = -80.0; },
         "the database's MASS 24 must be a positive number, not -80"},
        {generic, [](StandardModelInputs& d) { d.sminputs[5] = std::numeric_limits<double>::infinity(); },
         "the database's SMINPUTS 5 must be a positive number, not inf"},
        {generic + "Block MASS\n    4    0.0\n", [](StandardModelInputs&) {},
         "the card's MASS 4 must be a positive number, not 0"},
        {generic, [](StandardModelInputs& d) { (*d.ckm)[0][1] = 1.5; },
         "the database's CKM element 1.5 is not a modulus between 0 and 1"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one spoiled entry from causing the refusal expected of
        // the next.
        StandardModelInputs database = database_inputs();
        c.change(database);
        THDM model;
        const DatabaseRead read = read_for_database(model, c.card, database);
        EXPECT_FALSE(read.ok) << c.why;
        EXPECT_EQ(read.why, c.why);
    }
}

}  // namespace slha_card_reader_test
