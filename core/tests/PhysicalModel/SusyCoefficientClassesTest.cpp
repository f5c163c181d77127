/*
 * Checks the SUSY Wilson coefficient classes against a table of expected names, storage blocks,
 * keys and source counts, and then runs their matching functions on controlled inputs. A table row
 * holds a factory instead of an object, so the coefficient is built inside the test, after the
 * fixture has loaded an MSSM or a singlet-extended card; the order matters because the source sets
 * depend on the loaded spectrum. Further tests cover single source entries, refused ids, generic
 * against muon ids, and the independence of clones. The last fixture composes the derived blocks
 * as well, gives a record a view of its declared sources, and removes them one at a time to see
 * which are read.
 */
#include "Common/Mapper/GroupMapper.h"
#include "Core/domain/Parameter.h"
#include "PhysicalModel/ComposerDoubles.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/SusyCards.h"
#include "PhysicalModel/domain/CoefficientGroupBuilder.h"
#include "PhysicalModel/domain/CoefficientRegistrations.h"
#include "PhysicalModel/domain/CoefficientRegistry.h"
#include "PhysicalModel/domain/Helper/BSM/SUSYParametersHelper.h"
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"
#include "PhysicalModel/domain/WCoef/BSM/BWilsonSUSY.h"
#include "PhysicalModel/domain/WGroup/CoefficientGroup.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

// The counts below are those of the coefficients' published source tables;
// an MSSM spectrum drops the twelve singlet Higgs entries (MASS 45, 46,
// NMHMIX rows 1-3 and NMAMIX rows 1-2, columns 1 and 2) wherever they are
// declared.
namespace susy_coefficient_classes_test {

using Maker = std::function<std::shared_ptr<WilsonCoefficient>()>;
using Counts = std::array<std::size_t, 3>;  // LO, NLO, NNLO; 0: the base's record

// The factories delay construction until they are called. The table can therefore be built before
// an object exists, and a constructor that throws does so at the call, where WrongIdsAreRefused
// has its try block.
template <class C>
Maker make() {
    return [] { return std::make_shared<C>(); };
}
// Same for the lepton-specific classes, whose constructor takes the coefficient id. The id is
// captured by value, so the factory stays valid after the caller's variable is gone.
template <class C>
Maker make(WCoef id) {
    return [id] { return std::make_shared<C>(id); };
}

// Shorthands for a typed entry id. The same block and number under another type is a different
// entry: sid("MASS", {25}) and bid("MASS", {25}) are two separate sources of CQ1 at LO.
ParamId pid(ParameterType type, const char* block, const LhaID& id) { return ParamId(type, BlockName(block), id); }
ParamId wid(const char* block, const LhaID& id) { return pid(ParameterType::WILSON, block, id); }
ParamId bid(const char* block, const LhaID& id) { return pid(ParameterType::BSM, block, id); }
ParamId sid(const char* block, const LhaID& id) { return pid(ParameterType::SM, block, id); }

// The position in this array is also the index into Counts and the third number of a record's key,
// so the order LO, NLO, NNLO must not change.
constexpr std::array<QCDOrder, 3> kOrders{QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO};

// One expected coefficient. flha1 and flha2 are the first two numbers of its record keys, and
// nmssm and mssm give the size of the source set per order on the two kinds of spectrum. name and
// block are plain pointers, so the text they point to has to outlive the case.
struct ClassCase {
    const char* label;
    Maker maker;
    const char* name;
    const char* block;
    long flha1, flha2;
    Counts nmssm, mssm;
    int lepton;  // WPARAM_SI_SM entry of the lepton, 0 for none
};

// Extra LO entries of CQ1 and CQ2 for the singlet-extended card: what the
// singlet matching reads outside the view (NMSSMRUN 1, 2, 3, 5; AU 1_1;
// STOPMIX 4; MASS 2000002 and 1000016; NMHMIX r_3 and NMAMIX r_3; and for
// CQ1, which does not read it through the view, SMINPUTS 4).
constexpr std::size_t kSingletReadsCq2 = 4 + 1 + 4 + 2 + 3 + 2;
// The sum above is 16, so this is 17. On the singlet card CQ1 at LO is expected to have 262 + 17 =
// 279 sources and CQ2 at LO 245 + 16 = 261.
constexpr std::size_t kSingletReadsCq1 = kSingletReadsCq2 + 1;

// Builds the table anew on each call. The lepton rows point into a static list that the next call
// clears, so a returned table must not be used after class_cases() is called again.
std::vector<ClassCase> class_cases() {
    const char* b = "BCoefficients_EW_SCALE";
    const char* p = "BPrimeCoefficients_EW_SCALE";
    const char* s = "BScalarCoefficients_EW_SCALE";
    // Where the two count triples differ, the difference is the twelve singlet Higgs entries: C7
    // at LO has 88 sources with them and 88 - 12 = 76 without, while its NLO set has 88 on both
    // spectra. A zero stands for an order at which the class records no sources of its own.
    std::vector<ClassCase> cases = {
        {"C1", make<C1_susy>(), "C1_SUSY", b, 3040405, 6161, {0, 0, 19}, {0, 0, 19}, 0},
        {"C3", make<C3_susy>(), "C3_SUSY", b, 3050707, 4133, {0, 0, 38}, {0, 0, 38}, 0},
        {"C4", make<C4_susy>(), "C4_SUSY", b, 3050707, 6153, {0, 38, 74}, {0, 38, 74}, 0},
        {"C5", make<C5_susy>(), "C5_SUSY", b, 3050707, 4536, {0, 0, 38}, {0, 0, 38}, 0},
        {"C6", make<C6_susy>(), "C6_SUSY", b, 3050707, 6556, {0, 0, 38}, {0, 0, 38}, 0},
        {"C7", make<C7_susy>(), "C7_SUSY", b, 305, 4422, {88, 88, 5}, {76, 88, 5}, 0},
        {"C8", make<C8_susy>(), "C8_SUSY", b, 305, 6421, {74, 93, 5}, {62, 93, 5}, 0},
        {"C9", make<C9_susy>(), "C9_SUSY", b, 3051313, 4133, {7, 114, 0}, {7, 114, 0}, 0},
        {"C10", make<C10_susy>(), "C10_SUSY", b, 3051313, 4137, {6, 118, 0}, {6, 118, 0}, 0},
        {"CP7", make<CP7_susy>(), "CP7_SUSY", p, 305, 4322, {63, 0, 0}, {63, 0, 0}, 0},
        {"CP8", make<CP8_susy>(), "CP8_SUSY", p, 305, 4321, {51, 0, 0}, {51, 0, 0}, 0},
        {"CP9", make<CP9_susy>(), "CP9_SUSY", p, 3051313, 4233, {81, 0, 0}, {81, 0, 0}, 0},
        {"CP10", make<CP10_susy>(), "CP10_SUSY", p, 3051313, 4237, {79, 0, 0}, {79, 0, 0}, 0},
    };
    // What changes from one lepton to the next: the name suffix, the first number of the record
    // key, and the WPARAM_SI_SM entry with the lepton's mass.
    struct Lepton {
        const char* suffix;
        long code;
        int mass;
    };
    // The fourth row belongs to the generic ids and repeats the muon's code 3051313 and mass entry
    // 32. The four id arrays below are read with the same index, so they must keep the order
    // electron, muon, tau, generic.
    const Lepton leptons[4] = {{"_E", 3051111, 31}, {"_MU", 3051313, 32}, {"_TA", 3051515, 33}, {"", 3051313, 32}};
    const WCoef cpq1[4] = {WCoef::CPQ1_E, WCoef::CPQ1_MU, WCoef::CPQ1_TA, WCoef::CPQ1};
    const WCoef cpq2[4] = {WCoef::CPQ2_E, WCoef::CPQ2_MU, WCoef::CPQ2_TA, WCoef::CPQ2};
    const WCoef cq1[4] = {WCoef::CQ1_E, WCoef::CQ1_MU, WCoef::CQ1_TA, WCoef::CQ1};
    const WCoef cq2[4] = {WCoef::CQ2_E, WCoef::CQ2_MU, WCoef::CQ2_TA, WCoef::CQ2};
    static std::vector<std::string> names;  // the cases keep pointers into it
    // The list is emptied so that repeated calls do not make it grow; this is also what ends the
    // life of the pointers handed out by the previous call.
    names.clear();
    // Four stems times four leptons give 16 names. The room must be reserved before the first one
    // is added: a reallocation would move the strings, and for short ones the characters move too,
    // leaving earlier c_str() pointers dangling. Adding a stem or a lepton means raising this
    // number.
    names.reserve(16);
    // Stores the full name, for example "CQ1" + "_TA" + "_SUSY" = "CQ1_TA_SUSY", and returns a
    // pointer to the stored text, because ClassCase holds no string of its own.
    auto named = [&](const char* stem, const Lepton& l) {
        names.push_back(std::string(stem) + l.suffix + "_SUSY");
        return names.back().c_str();
    };
    for (int i = 0; i < 4; ++i) {
        const Lepton& l = leptons[i];
        cases.push_back({"CPQ1", make<CPQ1_susy>(cpq1[i]), named("CPQ1", l), p, l.code, 3130, {215, 0, 0},
                         {215, 0, 0}, l.mass});
        cases.push_back({"CPQ2", make<CPQ2_susy>(cpq2[i]), named("CPQ2", l), p, l.code, 3133, {211, 0, 0},
                         {211, 0, 0}, l.mass});
        // The scalar classes lose the twelve singlet entries at both orders on an MSSM card: 262 -
        // 12 = 250 at LO and 276 - 12 = 264 at NLO. The extra reads of the singlet matching are
        // added at LO only.
        cases.push_back({"CQ1", make<CQ1_susy>(cq1[i]), named("CQ1", l), s, l.code, 3230,
                         {262 + kSingletReadsCq1, 276, 0}, {250, 264, 0}, l.mass});
        cases.push_back({"CQ2", make<CQ2_susy>(cq2[i]), named("CQ2", l), s, l.code, 3233,
                         {245 + kSingletReadsCq2, 272, 0}, {233, 260, 0}, l.mass});
    }
    return cases;
}

// Loads one of the two cards and compares a coefficient with its table row. The card has to be
// loaded before the coefficient is made and its sets are read.
class SusyCoefficientClasses : public physical_model_test::ShippedDatabaseTest {
protected:
    void load(const std::string& spectrum) {
        init_card(card("susy.slha", spectrum), Model::SUSY, true, physical_model_test::kUsqmix);
    }
    void load_mssm() { load(physical_model_test::sps1a_spectrum()); }
    void load_nmssm() { load(physical_model_test::nmssm_spectrum()); }

    // Name, block, contribution, the three records' keys and set sizes, and
    // the lepton's mass entry in every recorded set.
    static void check_identity(const ClassCase& c, bool nmssm) {
        const auto coef = c.maker();
        const std::string where = std::string(c.name) + (nmssm ? " (NMSSM)" : " (MSSM)");
        EXPECT_EQ(coef->get_name(), c.name) << where;
        EXPECT_EQ(coef->get_storage_block(), c.block) << where;
        EXPECT_EQ(coef->get_contribution_type(), ContributionType::BSM) << where;
        EXPECT_FALSE(coef->is_owned()) << where;
        // The assertion leaves this function only, so the remaining classes are still checked by
        // the caller's loop. It also guards the lookups by order that follow.
        ASSERT_EQ(coef->get_matching().size(), 3u) << where;
        const Counts& counts = nmssm ? c.nmssm : c.mssm;
        for (std::size_t o = 0; o < 3; ++o) {
            const MatchingInfo& record = coef->get_matching().at(kOrders[o]);
            // Messages count orders from 1, so "order 1" is LO, whereas the key on the next line
            // uses the index from 0.
            const std::string at = where + " order " + std::to_string(o + 1);
            // The key is the two codes, the order index and a final 1: C7 at NLO gives {305, 4422,
            // 1, 1}. Orders without sources carry such a key as well.
            EXPECT_EQ(record.lhaid, (LhaID{c.flha1, c.flha2, static_cast<long>(o), 1})) << at;
            EXPECT_EQ(record.sources.size(), counts[o]) << at;
            // An order without sources must still be callable and give exactly zero. The view
            // passed in is empty, so the call also shows that this record needs no input.
            if (counts[o] == 0) {
                const ParamSrc::Map none;
                EXPECT_EQ(record.compute(ParamSrc(none, "empty")), scalar_t(0.0, 0.0)) << at;
            }
            // A lepton-specific set holds the mass of its own lepton and neither of the other two:
            // CQ1_TA has entry 33 but not 31 or 32. Orders with an empty set are left out, since
            // the expected count of 1 could not hold there.
            if (c.lepton != 0 && counts[o] != 0) {
                for (int lepton = 31; lepton <= 33; ++lepton)
                    EXPECT_EQ(record.sources.count(wid("WPARAM_SI_SM", LhaID{lepton})), lepton == c.lepton ? 1u : 0u)
                        << at << " lepton " << lepton;
            }
        }
    }
};

TEST_F(SusyCoefficientClasses, EveryClassAndIdOnAnMssmSpectrum) {
    load_mssm();
    for (const ClassCase& c : class_cases()) check_identity(c, false);
}

TEST_F(SusyCoefficientClasses, EveryClassAndIdOnASingletExtendedSpectrum) {
    load_nmssm();
    for (const ClassCase& c : class_cases()) check_identity(c, true);
}

// One question about a source set: whether the entry id is in the set of the coefficient at the
// given order. The text in what is the failure message.
struct Membership {
    const char* what;
    Maker maker;
    QCDOrder order;
    ParamId id;
    bool member;
};

std::vector<Membership> membership_cases() {
    using O = QCDOrder;
    // Rows tend to come in near pairs, so that a set of the right size with a wrong entry is still
    // noticed. BSM MASS 37, for instance, is a source of C7 at NLO but not at LO, and MATRIX_BSM
    // 9_5_3 enters CQ1 at NLO but not at LO.
    std::vector<Membership> cases = {
        // The type is part of an entry's identity.
        {"SM MASS 24 in C7 LO", make<C7_susy>(), O::LO, sid("MASS", {24}), true},
        {"BSM MASS 24 in C7 LO", make<C7_susy>(), O::LO, bid("MASS", {24}), false},
        {"BSM MASS 37 in C7 LO", make<C7_susy>(), O::LO, bid("MASS", {37}), false},
        {"BSM MASS 37 in C7 NLO", make<C7_susy>(), O::NLO, bid("MASS", {37}), true},
        {"SM and BSM MASS 25 in CQ1 LO (SM)", make<CQ1_susy>(WCoef::CQ1_TA), O::LO, sid("MASS", {25}), true},
        {"SM and BSM MASS 25 in CQ1 LO (BSM)", make<CQ1_susy>(WCoef::CQ1_TA), O::LO, bid("MASS", {25}), true},
        {"SM MASS 37 in CP9 LO", make<CP9_susy>(), O::LO, sid("MASS", {37}), false},
        // {14, 0} against {14}.
        {"WPARAM_SI_BSM 14_0 in C1", make<C1_susy>(), O::NNLO, wid("WPARAM_SI_BSM", {14, 0}), true},
        {"WPARAM_SI_BSM 14 in C1", make<C1_susy>(), O::NNLO, wid("WPARAM_SI_BSM", {14}), false},
        {"WPARAM_SI_BSM 15 in C1", make<C1_susy>(), O::NNLO, wid("WPARAM_SI_BSM", {15}), false},
        // The empty ALPHA identifier.
        {"ALPHA {} in C7 LO", make<C7_susy>(), O::LO, bid("ALPHA", LhaID{}), true},
        {"ALPHA 1 in C7 LO", make<C7_susy>(), O::LO, bid("ALPHA", {1}), false},
        {"ALPHA {} in C8 NLO", make<C8_susy>(), O::NLO, bid("ALPHA", LhaID{}), true},
        {"ALPHA {} in CQ1 NLO", make<CQ1_susy>(WCoef::CQ1_MU), O::NLO, bid("ALPHA", LhaID{}), false},
        {"WPARAM_MATCH_SM 5 in C7 LO", make<C7_susy>(), O::LO, wid("WPARAM_MATCH_SM", {5}), false},
        // The stop products of CQ1 stop at 2 at LO, run to 5 at NLO.
        {"9_5_2 in CQ1 LO", make<CQ1_susy>(WCoef::CQ1_MU), O::LO, wid("MATRIX_BSM", {9, 5, 2}), true},
        {"9_5_3 in CQ1 LO", make<CQ1_susy>(WCoef::CQ1_MU), O::LO, wid("MATRIX_BSM", {9, 5, 3}), false},
        {"9_5_3 in CQ1 NLO", make<CQ1_susy>(WCoef::CQ1_MU), O::NLO, wid("MATRIX_BSM", {9, 5, 3}), true},
        // The chargino-sneutrino couplings of the coefficient's own lepton
        // (last index 0 e, 1 mu, 2 tau), sneutrinos 0 .. 2, at every order.
        {"5_1_2_1 in CQ1 NLO", make<CQ1_susy>(WCoef::CQ1_MU), O::NLO, wid("MATRIX_BSM", {5, 1, 2, 1}), true},
        {"5_1_2_2 in CQ1 NLO", make<CQ1_susy>(WCoef::CQ1_MU), O::NLO, wid("MATRIX_BSM", {5, 1, 2, 2}), false},
        {"5_1_3_1 in CQ1 NLO", make<CQ1_susy>(WCoef::CQ1_MU), O::NLO, wid("MATRIX_BSM", {5, 1, 3, 1}), false},
        {"6_1_2_1 in CQ1 LO", make<CQ1_susy>(WCoef::CQ1_MU), O::LO, wid("MATRIX_BSM", {6, 1, 2, 1}), true},
        {"5_1_2_0 in CQ2 LO", make<CQ2_susy>(WCoef::CQ2_E), O::LO, wid("MATRIX_BSM", {5, 1, 2, 0}), true},
        {"5_1_2_1 in CQ2 LO", make<CQ2_susy>(WCoef::CQ2_E), O::LO, wid("MATRIX_BSM", {5, 1, 2, 1}), false},
        {"6_0_1_0 in CQ2 NLO", make<CQ2_susy>(WCoef::CQ2_E), O::NLO, wid("MATRIX_BSM", {6, 0, 1, 0}), true},
        {"5_1_2_2 in CQ2 NLO", make<CQ2_susy>(WCoef::CQ2_E), O::NLO, wid("MATRIX_BSM", {5, 1, 2, 2}), false},
        {"6_0_2_2 in CPQ1 LO", make<CPQ1_susy>(WCoef::CPQ1_TA), O::LO, wid("MATRIX_BSM", {6, 0, 2, 2}), true},
        {"6_0_2_1 in CPQ1 LO", make<CPQ1_susy>(WCoef::CPQ1_TA), O::LO, wid("MATRIX_BSM", {6, 0, 2, 1}), false},
        {"WPARAM_SI_SM 5 in CQ2 LO", make<CQ2_susy>(WCoef::CQ2_E), O::LO, wid("WPARAM_SI_SM", {5}), true},
        {"WPARAM_SI_SM 5 in CQ2 NLO", make<CQ2_susy>(WCoef::CQ2_E), O::NLO, wid("WPARAM_SI_SM", {5}), false},
        {"HMIX 2 in CQ1 NLO", make<CQ1_susy>(WCoef::CQ1_E), O::NLO, bid("HMIX", {2}), true},
        {"MINPAR 3 in CQ1 NLO", make<CQ1_susy>(WCoef::CQ1_E), O::NLO, bid("MINPAR", {3}), false},
        // No chargino index 2.
        {"3_1_5_2 in C3", make<C3_susy>(), O::NNLO, wid("MATRIX_BSM", {3, 1, 5, 2}), true},
        {"3_2_0_1 in C3", make<C3_susy>(), O::NNLO, wid("MATRIX_BSM", {3, 2, 0, 1}), false},
        {"4_0_0_1 in C7 NLO", make<C7_susy>(), O::NLO, wid("MATRIX_BSM", {4, 0, 0, 1}), false},
        {"4_0_0_1 in C8 LO", make<C8_susy>(), O::LO, wid("MATRIX_BSM", {4, 0, 0, 1}), false},
        {"3_0_0_1 in CP8 LO", make<CP8_susy>(), O::LO, wid("MATRIX_BSM", {3, 0, 0, 1}), false},
        {"3_0_0_1 in CP7 LO", make<CP7_susy>(), O::LO, wid("MATRIX_BSM", {3, 0, 0, 1}), true},
        {"BSM GAUGE 2 in C10 NLO", make<C10_susy>(), O::NLO, bid("GAUGE", {2}), true},
        {"SM GAUGE 2 in C9 NLO", make<C9_susy>(), O::NLO, sid("GAUGE", {2}), true},
        {"UMIX 1_2 in C9 NLO", make<C9_susy>(), O::NLO, bid("UMIX", {1, 2}), false},
        {"UMIX 1_1 in CPQ2 LO", make<CPQ2_susy>(WCoef::CPQ2_TA), O::LO, bid("UMIX", {1, 1}), false},
        {"UMIX 1_1 in CPQ1 LO", make<CPQ1_susy>(WCoef::CPQ1_TA), O::LO, bid("UMIX", {1, 1}), true},
        {"12_0_2_0_0 in CPQ1 LO", make<CPQ1_susy>(WCoef::CPQ1_E), O::LO, wid("MATRIX_BSM", {12, 0, 2, 0, 0}), false},
        {"12_5_1_2_2 in CPQ1 LO", make<CPQ1_susy>(WCoef::CPQ1_E), O::LO, wid("MATRIX_BSM", {12, 5, 1, 2, 2}), true},
        {"9_5_5 in C4 NNLO", make<C4_susy>(), O::NNLO, wid("MATRIX_BSM", {9, 5, 5}), true},
        {"9_5_5 in C4 NLO", make<C4_susy>(), O::NLO, wid("MATRIX_BSM", {9, 5, 5}), false},
    };
    return cases;
}

TEST_F(SusyCoefficientClasses, MembershipCases) {
    load_nmssm();
    for (const Membership& m : membership_cases()) {
        const auto coef = m.maker();
        // The sources form a set, so count can give only 0 or 1 and compares directly with the
        // expected membership.
        EXPECT_EQ(coef->get_sources(m.order).count(m.id), m.member ? 1u : 0u) << m.what;
    }
}

// The singlet Higgs entries follow the spectrum; their third columns are in
// no dipole set, and the singlet matching's own reads reach the scalar LO
// sets only.
TEST_F(SusyCoefficientClasses, SingletEntriesFollowTheSpectrum) {
    // Samples of the twelve entries an MSSM card drops, which are 2 masses, 3 x 2 entries of
    // NMHMIX and 2 x 2 of NMAMIX. Each of these four kinds has one representative here.
    const std::vector<ParamId> singlet = {bid("MASS", {45}), bid("MASS", {46}), bid("NMHMIX", {3, 2}),
                                          bid("NMAMIX", {2, 1})};
    // Samples of the additional reads that kSingletReadsCq2 counts, including the third columns of
    // both mixing blocks, which are not among the twelve dropped entries.
    const std::vector<ParamId> reads = {bid("NMSSMRUN", {1}), bid("NMSSMRUN", {5}), bid("AU", {1, 1}),
                                        bid("STOPMIX", {2, 2}), bid("MASS", {2000002}), bid("MASS", {1000016}),
                                        bid("NMHMIX", {3, 3}), bid("NMAMIX", {1, 3})};
    for (bool nmssm : {false, true}) {
        // Each pass loads its card first and then makes new coefficients, so no set is carried
        // over from the other spectrum.
        nmssm ? load_nmssm() : load_mssm();
        const std::string where = nmssm ? "NMSSM" : "MSSM";
        const auto c7 = std::make_shared<C7_susy>();
        const auto c8 = std::make_shared<C8_susy>();
        const auto cq1 = std::make_shared<CQ1_susy>(WCoef::CQ1_MU);
        const auto cq2 = std::make_shared<CQ2_susy>(WCoef::CQ2_TA);
        for (const ParamId& id : singlet) {
            const std::size_t expected = nmssm ? 1u : 0u;
            EXPECT_EQ(c7->get_sources(QCDOrder::LO).count(id), expected) << where << " C7 " << id;
            EXPECT_EQ(c8->get_sources(QCDOrder::LO).count(id), expected) << where << " C8 " << id;
            // The casts to the common base give the list a single element type, which the braces
            // need when CQ1 and CQ2 are looped over together.
            for (const auto& q : {std::static_pointer_cast<WilsonCoefficient>(cq1),
                                  std::static_pointer_cast<WilsonCoefficient>(cq2)})
                for (QCDOrder o : {QCDOrder::LO, QCDOrder::NLO})
                    EXPECT_EQ(q->get_sources(o).count(id), expected) << where << " " << q->get_name() << " " << id;
            // The dipole takes the singlet entries at LO only, on either card; this agrees with
            // the NLO count of 88 in both columns of the table.
            EXPECT_EQ(c7->get_sources(QCDOrder::NLO).count(id), 0u) << where << id;
        }
        for (const ParamId& id : reads) {
            EXPECT_EQ(cq1->get_sources(QCDOrder::LO).count(id), nmssm ? 1u : 0u) << where << " CQ1 LO " << id;
            EXPECT_EQ(cq2->get_sources(QCDOrder::LO).count(id), nmssm ? 1u : 0u) << where << " CQ2 LO " << id;
            EXPECT_EQ(c7->get_sources(QCDOrder::LO).count(id), 0u) << where << id;
        }
        // This entry is the one that makes the extra reads of CQ1 17 against 16 for CQ2, so it is
        // asked of CQ1 alone.
        EXPECT_EQ(cq1->get_sources(QCDOrder::LO).count(sid("SMINPUTS", {4})), nmssm ? 1u : 0u) << where;
        EXPECT_EQ(c7->get_sources(QCDOrder::LO).count(bid("NMHMIX", {1, 3})), 0u) << where;
    }
}

TEST_F(SusyCoefficientClasses, WrongIdsAreRefused) {
    load_mssm();
    struct Refusal {
        Maker maker;
        const char* message;
    };
    // A value without a name in the mapping. It is expected to fail in the name lookup, before the
    // class can judge the family, hence the different message in the last two cases; that text is
    // the one libstdc++ gives for std::map::at.
    const WCoef unnamed = static_cast<WCoef>(9999);
    // The first eight ids are valid coefficients of another family, such as CQ1_E given to the CQ2
    // class. Since both kinds of refusal are std::out_of_range, the message is needed to tell them
    // apart.
    const std::vector<Refusal> cases = {
        {make<CQ2_susy>(WCoef::CQ1_E), "Coefficient is not a CQ2 lepton-specific coefficient"},
        {make<CQ2_susy>(WCoef::CPQ2_TA), "Coefficient is not a CQ2 lepton-specific coefficient"},
        {make<CQ1_susy>(WCoef::CQ2_MU), "Coefficient is not a CQ1 lepton-specific coefficient"},
        {make<CQ1_susy>(WCoef::CPQ1_E), "Coefficient is not a CQ1 lepton-specific coefficient"},
        {make<CPQ1_susy>(WCoef::CQ1), "Coefficient is not a CPQ1 lepton-specific coefficient"},
        {make<CPQ1_susy>(WCoef::CPQ2_MU), "Coefficient is not a CPQ1 lepton-specific coefficient"},
        {make<CPQ2_susy>(WCoef::C7), "Coefficient is not a CPQ2 lepton-specific coefficient"},
        {make<CPQ2_susy>(WCoef::CPQ1), "Coefficient is not a CPQ2 lepton-specific coefficient"},
        {make<CQ1_susy>(unnamed), "map::at"},
        {make<CPQ2_susy>(unnamed), "map::at"},
    };
    for (const Refusal& r : cases) {
        try {
            // The constructor runs here. If it returns, the next line records a failure and the
            // loop goes on; an exception of another type is not caught and ends the test.
            r.maker();
            ADD_FAILURE() << "accepted: " << r.message;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
    }
}

// Records compared entry by entry: key and sources.
void expect_same_records(const WilsonCoefficient& a, const WilsonCoefficient& b, const std::string& where) {
    // Equality here means the same key and the same source set at all three orders. The compute
    // functions are not compared, and neither are names, which differ on purpose between a generic
    // and a muon coefficient.
    for (QCDOrder o : kOrders) {
        EXPECT_EQ(a.get_matching().at(o).lhaid, b.get_matching().at(o).lhaid) << where;
        EXPECT_EQ(a.get_matching().at(o).sources, b.get_matching().at(o).sources) << where;
    }
}

TEST_F(SusyCoefficientClasses, GenericIdsAreTheMuonsOnes) {
    load_nmssm();
    CoefficientRegistry registry;
    register_all_coefficients(registry);
    BuildContext ctx;
    ctx.model = Model::SUSY;
    struct Generic {
        WCoef generic, muon;
        const char* registry_name;
        const char* own_name;
    };
    // The registry answers a generic id with the muon's coefficient, name included: asking for CQ1
    // gives "CQ1_MU_SUSY". Constructing the class directly with CQ1 gives "CQ1_SUSY" instead, so
    // both names are listed.
    const Generic cases[4] = {{WCoef::CQ1, WCoef::CQ1_MU, "CQ1_MU_SUSY", "CQ1_SUSY"},
                              {WCoef::CQ2, WCoef::CQ2_MU, "CQ2_MU_SUSY", "CQ2_SUSY"},
                              {WCoef::CPQ1, WCoef::CPQ1_MU, "CPQ1_MU_SUSY", "CPQ1_SUSY"},
                              {WCoef::CPQ2, WCoef::CPQ2_MU, "CPQ2_MU_SUSY", "CPQ2_SUSY"}};
    for (const Generic& g : cases) {
        const auto from_generic = registry.create(ctx, g.generic);
        const auto from_muon = registry.create(ctx, g.muon);
        EXPECT_EQ(from_generic->get_name(), g.registry_name);
        EXPECT_EQ(from_muon->get_name(), g.registry_name);
        expect_same_records(*from_generic, *from_muon, g.registry_name);
        // The class made with the generic id itself keeps its own name and
        // the muon's records.
        std::shared_ptr<WilsonCoefficient> own;
        // The class is a compile-time choice and the id a run-time value, so the four ids are told
        // apart by hand. Exactly one line applies per case; a new generic id needs its own line,
        // or own stays null and is dereferenced below.
        if (g.generic == WCoef::CQ1) own = std::make_shared<CQ1_susy>(g.generic);
        if (g.generic == WCoef::CQ2) own = std::make_shared<CQ2_susy>(g.generic);
        if (g.generic == WCoef::CPQ1) own = std::make_shared<CPQ1_susy>(g.generic);
        if (g.generic == WCoef::CPQ2) own = std::make_shared<CPQ2_susy>(g.generic);
        EXPECT_EQ(own->get_name(), g.own_name);
        expect_same_records(*own, *from_muon, g.own_name);
    }
    // Every SUSY key of the three groups answers with a class of its own.
    for (WCoef c : {WCoef::C1, WCoef::C3, WCoef::C4, WCoef::C5, WCoef::C6, WCoef::C7, WCoef::C8, WCoef::C9,
                    WCoef::C10, WCoef::CP7, WCoef::CP8, WCoef::CP9, WCoef::CP10, WCoef::CQ1_E, WCoef::CQ2_TA,
                    WCoef::CPQ1_TA, WCoef::CPQ2_E}) {
        EXPECT_TRUE(registry.has_own_entry(c, Model::SUSY, 0)) << wcoef_mapping().at(c);
        // The expected name comes from the id, for example CQ2_TA gives "CQ2_TA_SUSY". The generic
        // ids are not in this list because the registry returns them under the muon's name.
        EXPECT_EQ(registry.create(ctx, c)->get_name(), wcoef_mapping().at(c) + "_SUSY");
    }
}

TEST_F(SusyCoefficientClasses, ClonesShareNothing) {
    load_mssm();
    for (const ClassCase& c : class_cases()) {
        const auto first = c.maker();
        const auto copy = first->clone();
        // Compares the dynamic types, so a clone() inherited from a base class that returned a
        // base object would be caught here.
        ASSERT_EQ(typeid(*copy), typeid(*first)) << c.name;
        // The returned pointer must be the sole owner; a count above 1 would mean that something
        // else still holds the copy.
        EXPECT_EQ(copy.use_count(), 1) << c.name;
        expect_same_records(*first, *copy, c.name);
        // A changed copy leaves the first as it was, and the other way round.
        copy->set_storage_block("elsewhere");
        // The patch adds a source to the LO record of the copy. The LO set of the first object
        // must keep its size from the table, which for C1 means staying at 0.
        copy->add_matching_patch(QCDOrder::LO, {wid("EW_SCALE", {1})},
                                 [](const ParamSrc&) { return scalar_t(1.0, 0.0); });
        EXPECT_EQ(first->get_storage_block(), c.block) << c.name;
        EXPECT_EQ(first->get_sources(QCDOrder::LO).size(), c.mssm[0]) << c.name;
        first->set_owned(true);
        EXPECT_FALSE(copy->is_owned()) << c.name;
    }
    // A clone of a claimed coefficient carries the group's block and flag,
    // and outlives the object it was made from.
    std::shared_ptr<WilsonCoefficient> claimed = std::make_shared<CQ2_susy>(WCoef::CQ2_TA);
    // Flag and block are set before cloning, because the clone takes the state of that moment. The
    // original is released before the checks, so these would fail on a clone that still depended
    // on it.
    claimed->set_owned(true);
    claimed->set_storage_block("BScalarCoefficients_EW_SCALE_claimed");
    const auto clone = claimed->clone();
    const auto clone_of_clone = clone->clone();
    claimed.reset();
    EXPECT_TRUE(clone->is_owned());
    EXPECT_EQ(clone->get_storage_block(), "BScalarCoefficients_EW_SCALE_claimed");
    EXPECT_EQ(clone->get_name(), "CQ2_TA_SUSY");
    // 260 is the NLO count of CQ2 in the MSSM column, the card loaded at the start of this test.
    EXPECT_EQ(clone->get_sources(QCDOrder::NLO).size(), 260u);
    EXPECT_TRUE(*clone_of_clone == *clone);
    expect_same_records(*clone_of_clone, *clone, "clone of a clone");

    // The same for members a group has taken: their copies carry what the
    // group stamped on them.
    CoefficientRegistry registry;
    register_all_coefficients(registry);
    for (WGroup g : {WGroup::B, WGroup::BPrime, WGroup::BScalar}) {
        BuildContext ctx;
        ctx.model = Model::SUSY;
        ctx.contribution = ContributionType::BSM;
        ctx.group = SymbolId<WGroupTag>(group_mapping().at(g));
        const auto group = CoefficientGroupBuilder(registry).build(ctx);
        // The block name is set before the group claims its members, and both the name and the
        // owned flag are then expected on the members' copies.
        group->set_matching_storage_block(std::string(group_mapping().at(g)) + "_EW_SCALE_taken");
        group->claim_coefficients();
        for (const char* member : {"C7", "C10", "CP9", "CPQ1_E", "CQ1_TA", "CQ2_MU"}) {
            // One list of names serves the three groups, so a name the current group does not hold
            // is passed over.
            if (group->count(member) == 0) continue;
            const auto& taken = group->at(member);
            const auto copy = taken->clone();
            EXPECT_EQ(copy->get_storage_block(), group_mapping().at(g) + "_EW_SCALE_taken") << member;
            EXPECT_TRUE(copy->is_owned()) << member;
            EXPECT_EQ(copy->get_contribution_type(), ContributionType::BSM) << member;
            expect_same_records(*copy, *taken, member);
        }
    }
}

// ---- the compute functions on views of exactly their sources ---------------

// The entries a record declares and its body does not read through the
// view. Removing any other source must fail the body. With the singlet
// states the LO dipoles take the Higgs mixing from NMHMIX and NMAMIX instead
// of ALPHA, and read an absent MASS 45 or 46 as 0 (the other one keeps the
// singlet form on).
std::set<std::string> unread_entries(const std::string& name, QCDOrder order, bool nmssm) {
    // The ids are kept as text, in the same form check_records uses for what it finds. The
    // comparison there is exact in both directions: an entry that starts to be read must be taken
    // out here, and a newly declared but unread one must be added.
    std::set<std::string> unread;
    auto add = [&](const ParamId& id) { unread.insert(to_string(id)); };
    if (nmssm && (name == "C7_SUSY" || name == "C8_SUSY") && order == QCDOrder::LO) {
        add(bid("ALPHA", LhaID{}));
        add(bid("MASS", {45}));
        add(bid("MASS", {46}));
    }
    // These are 2 + 2 x 6 = 14 entries. Of the 76 sources on the MSSM card 62 are therefore read;
    // on the singlet card the three above are added, and 88 - 17 = 71 are read.
    if (name == "C7_SUSY" && order == QCDOrder::LO) {
        add(wid("WPARAM_MATCH_SM", {6}));
        add(wid("WPARAM_SI_BSM", {19}));
        for (long a = 0; a <= 1; ++a)
            for (long k = 0; k <= 5; ++k) add(wid("MATRIX_BSM", {4, a, k, 1}));
    }
    // Five entries, so 93 - 5 = 88 sources are read. They do not depend on the spectrum.
    if (name == "C8_SUSY" && order == QCDOrder::NLO) {
        add(bid("ALPHA", LhaID{}));
        for (long m : {25, 35, 36}) add(bid("MASS", {m}));
        add(bid("MINPAR", {3}));
    }
    if (name == "C10_SUSY" && order == QCDOrder::NLO)
        for (const char* block : {"UMIX", "VMIX"})
            for (long r = 1; r <= 2; ++r) add(bid(block, {r, 2}));
    if (name == "C4_SUSY" && order == QCDOrder::NLO) {
        add(wid("EW_SCALE", {1}));
        add(bid("MASS", {37}));
    }
    if (name == "CP7_SUSY")
        for (long a = 0; a <= 1; ++a)
            for (long k = 0; k <= 5; ++k) add(wid("MATRIX_BSM", {3, a, k, 1}));
    // The prefix also matches the generic "CPQ1_SUSY". Four of the 215 declared entries are
    // unread, on both spectra.
    if (name.rfind("CPQ1_", 0) == 0) {
        add(bid("UMIX", {1, 1}));
        add(bid("UMIX", {2, 1}));
        add(bid("VMIX", {1, 2}));
        add(bid("VMIX", {2, 2}));
    }
    return unread;
}

// The match is anchored at the start, so "CQ1_SUSY" and "CQ1_E_SUSY" are scalar while
// "CPQ1_E_SUSY" is not.
bool is_scalar(const std::string& name) { return name.rfind("CQ1_", 0) == 0 || name.rfind("CQ2_", 0) == 0; }

// Adds the composed blocks to the loaded card, so that the records can be evaluated and not just
// inspected. prepare() must run before view_of(), which looks up WILSON entries that the two
// helpers compose.
class SusyRecordsOnViews : public SusyCoefficientClasses {
protected:
    void prepare(bool nmssm) {
        nmssm ? load_nmssm() : load_mssm();
        composer = std::make_shared<physical_model_test::RecordingComposer>();
        // Both helpers are run for group B alone, at order 2; the records of the primed and scalar
        // groups are evaluated on the same blocks.
        WilsonParameterHelper(composer).init(2, GroupMapper::to_id(WGroup::B));
        SUSYParameterHelper susy(composer);
        facade_test::stdout_of([&] { susy.init(2, GroupMapper::to_id(WGroup::B)); });
    }
    void TearDown() override {
        // The composer is still null if loading the card threw, hence the test. The composed
        // blocks are removed before the base fixture takes down its own state.
        if (composer) composer->remove_all_composed_blocks();
        SusyCoefficientClasses::TearDown();
    }
    // Collects exactly the declared sources, each from the database of its own type, so an id
    // passed here must carry a type. An entry a body reads but does not declare is then absent
    // from the view and shows up as an error.
    static ParamSrc::Map view_of(const std::unordered_set<ParamId>& sources) {
        ParamSrc::Map view;
        for (const ParamId& id : sources)
            view[id] = parameters(id.parameter_type().value())->get_parameter(id.block(), id.id());
        return view;
    }
    // Turns an evaluation into text: empty when it completes with a finite value, otherwise the
    // reason. A NaN or infinity is reported separately, so it does not pass for a completed run.
    static std::string failure_of(const MatchingInfo& record, const ParamSrc::Map& view) {
        try {
            const scalar_t v = record.compute(ParamSrc(view, "record"));
            return std::isfinite(v.real()) && std::isfinite(v.imag()) ? "" : "not finite";
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    // Every recorded order of every class and id completes on its own
    // sources; without any one read source it fails with the view's error.
    void check_records(bool nmssm) {
        prepare(nmssm);
        const std::string prefix = "Missing source Parameter '";
        for (const ClassCase& c : class_cases()) {
            const auto coef = c.maker();
            for (QCDOrder o : kOrders) {
                const MatchingInfo& record = coef->get_matching().at(o);
                if (record.sources.empty()) continue;
                const std::string at = coef->get_name() + " order " + std::to_string(static_cast<int>(o));
                const ParamSrc::Map full = view_of(record.sources);
                // With all declared sources present the record must complete. Otherwise removing
                // entries would prove nothing, so the whole check stops here.
                ASSERT_EQ(failure_of(record, full), "") << at;
                // The scalar sets hold entries read outside the view (and,
                // with the singlet states, entries the replaced value does
                // not need): the lepton's mass shows the view is the one used.
                // A record that reads nothing at all has no body yet.
                if (is_scalar(coef->get_name())) {
                    if (failure_of(record, ParamSrc::Map{}).empty()) continue;
                    ParamSrc::Map without = full;
                    // Only the lepton's mass is removed for the scalar classes, entry 33 for
                    // CQ1_TA for example, and the evaluation must then fail with the
                    // missing-source message.
                    without.erase(wid("WPARAM_SI_SM", {c.lepton}));
                    EXPECT_EQ(failure_of(record, without).rfind(prefix, 0), 0u) << at;
                    continue;
                }
                const std::set<std::string> unread = unread_entries(coef->get_name(), o, nmssm);
                std::set<std::string> completes_without;
                // One evaluation per source, each on a fresh copy of the full view lacking just
                // that entry: 118 runs for C10 at NLO. Removing them one by one ties a failure to
                // a single entry.
                for (const auto& [id, parameter] : full) {
                    ParamSrc::Map without = full;
                    without.erase(id);
                    const std::string failure = failure_of(record, without);
                    if (failure.empty()) {
                        completes_without.insert(to_string(id));
                    } else {
                        // The failure must be the view's own message about a missing source. A
                        // non-finite result or another exception would mean the body went on
                        // without the entry.
                        EXPECT_EQ(failure.rfind(prefix, 0), 0u) << at << " without " << id << ": " << failure;
                    }
                }
                // Compares whole sets, so the message shows both entries that are unexpectedly
                // unread and entries expected to be unread that the body does use.
                EXPECT_EQ(completes_without, unread) << at;
            }
        }
    }
    std::shared_ptr<physical_model_test::RecordingComposer> composer;
};

// On this card the unread entries are the fixed lists per class, without the singlet additions.
TEST_F(SusyRecordsOnViews, EveryRecordReadsExactlyItsSourcesOnSps1a) { check_records(false); }

// Here the LO dipoles have three more unread entries, and the scalar LO records carry the extra
// singlet reads in their sets.
TEST_F(SusyRecordsOnViews, EveryRecordReadsExactlyItsSourcesOnTheSingletEdit) { check_records(true); }

}  // namespace susy_coefficient_classes_test
