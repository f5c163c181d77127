// The catalogue of built-in observables: its size, a sample of names checked
// letter by letter, and the large families rebuilt from their token lists,
// which must give back every stored name.
#include "Common/Mapper/Observables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace observables_test {

namespace {

// The cast checks no range, so the tests can also build values such as 531 and -1, for which the
// table holds no entry.
Observables obs(int value) { return static_cast<Observables>(value); }

std::string lower(std::string s) {
    // The lambda takes its argument as unsigned char because std::tolower is undefined for
    // negative values other than EOF, which a plain char may hold.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

TEST(Observables, NameTableCoversValuesZeroTo530InOrder) {
    const auto& table = observable_mapping();
    // This has to be an ASSERT: the begin() and rbegin() reads at the end of the test are
    // undefined on an empty map.
    ASSERT_EQ(table.size(), 531u);
    int expected = 0;
    for (const auto& [value, name] : table) {
        // The map iterates in ascending key order, so a running counter finds any gap. If 200 were
        // absent and 531 present, the size would still be 531, but key 201 would meet the expected
        // 200.
        EXPECT_EQ(static_cast<int>(value), expected) << name;
        ++expected;
    }
    EXPECT_EQ(table.begin()->second, "test");
    EXPECT_EQ(table.rbegin()->second, "BR_Ds__tau_nu");
}

TEST(Observables, ValuesOutsideTheCatalogueHaveNoName) {
    // at() throws for an absent key, and 531 and -1 are the nearest values on either side of the
    // catalogue. The cast to void discards the result, as only the exception matters.
    EXPECT_THROW((void)observable_mapping().at(obs(531)), std::out_of_range);
    EXPECT_THROW((void)observable_mapping().at(obs(-1)), std::out_of_range);
}

TEST(Observables, NamesAreUniqueIgnoringCaseAndUseTheirAlphabet) {
    std::set<std::string> seen;
    for (const auto& [value, name] : observable_mapping()) {
        // insert() reports false in second when the lower-cased name is already in the set, so two
        // names that differ only in case fail here.
        EXPECT_TRUE(seen.insert(lower(name)).second) << name;
        EXPECT_GE(name.size(), 3u) << name;
        // The limit is reached by names such as dGamma_dq2_Lambda_b__Lambda_tau_tau: 10 characters
        // for the quantity, 18 for the decay with its separators and 7 for the lepton pair make
        // 35.
        EXPECT_LE(name.size(), 35u) << name;
        for (char c : name) {
            // Each extra character is in use: the star in K*, the plus in B+, the apostrophe in
            // P'_5, the hyphen in R-1, the bars in |epsilon_K|, and the slash and spaces in the
            // ratio at 524.
            const bool allowed = std::isalnum(static_cast<unsigned char>(c)) ||
                                 std::string_view("_*+'-|/ ").find(c) != std::string_view::npos;
            EXPECT_TRUE(allowed) << name;
        }
    }
}

// Names whose spelling is easy to get wrong, written out from the catalogue.
TEST(Observables, SampleOfNamesKeepsTheirExactSpelling) {
    // Some rows pin spellings that differ between close relatives: 256 has A_1c where 374 has
    // A_1C, and 522 writes K_L where 527 writes KL.
    const std::vector<std::pair<int, std::string>> cases{
        {0, "test"},
        {2, "BRuntag_Bs__mu_mu"},
        {9, "IA_B0__K0*_gamma"},
        {13, "BR_B__Xs_gamma"},
        {25, "P_D0*_B__D0*_tau_nu"},
        {30, "P_D*_B0__D*_tau_nu"},
        {39, "dBR_dq2_B__K*_e_e"},
        {125, "P'_5_B__K*_mu_mu"},
        {204, "A_6c_B__K*_tau_tau"},
        {215, "dGamma_dq2_B0__K*0_e_e"},
        {256, "A_1c_B0__K*0_e_e"},
        {374, "A_1C_B0__K*0_tau_tau"},
        {376, "A_2S_B0__K*0_tau_tau"},
        {392, "R-1_B__K*_l_l"},
        {399, "A_T_Re_CPV_Bs__phi_e_e"},
        {466, "R-1_Bs__phi_l_l"},
        {482, "F_H_B+__K+_mu_mu"},
        {494, "dG_dq2_CPA_Lambda_b__Lambda_e_e"},
        {520, "|epsilon_K|"},
        {522, "BR_K_L__mu_mu"},
        {524, "BR_K__mu_nu / BR_pi__mu_nu"},
        {527, "BR_KL__pi0_nu_nu"},
    };
    for (const auto& [value, name] : cases) {
        EXPECT_EQ(observable_mapping().at(obs(value)), name) << "value " << value;
    }
}

// Enumerator identifiers follow their own rules (upper case, "P'" written
// P_PRIME, two spellings of the Bs -> phi separator, mixed case for
// B -> Xs l l); the values here are the ones the catalogue gives them.
TEST(Observables, EnumeratorIdentifiersCarryTheirValues) {
    // These checks run at compile time, so moving an enumerator stops the build rather than
    // failing a test run.
    static_assert(static_cast<int>(Observables::TEST) == 0);
    static_assert(static_cast<int>(Observables::BR_BS_MUMU_UNTAG) == 2);
    static_assert(static_cast<int>(Observables::BR_B_XS_GAMMA) == 13);
    static_assert(static_cast<int>(Observables::BR_B__Xs_mu_mu) == 33);
    static_assert(static_cast<int>(Observables::A_FB_B__Xs_tau_tau) == 37);
    static_assert(static_cast<int>(Observables::DBR_DQ2_B__KSTAR_E_E) == 39);
    static_assert(static_cast<int>(Observables::P_PRIME_5_B__KSTAR_MU_MU) == 125);
    static_assert(static_cast<int>(Observables::S_2S_B__KSTAR_MU_MU) == 130);
    static_assert(static_cast<int>(Observables::A_1C_B0__KSTAR0_TAU_TAU) == 374);
    static_assert(static_cast<int>(Observables::R_1_B0__KSTAR0_L_L) == 393);
    static_assert(static_cast<int>(Observables::A_FB_CPV_BS__PHI_E_E) == 396);
    static_assert(static_cast<int>(Observables::F_L_BS_PHI_E_E) == 397);
    static_assert(static_cast<int>(Observables::S_2S_BS_PHI_MU_MU) == 427);
    static_assert(static_cast<int>(Observables::Q_9_BS_PHI_TAU_TAU) == 465);
    // The identifier does not show the charge, but the value does: 467 + 8*1 + 4*1 + 3 = 482 is
    // F_H_B+__K+_mu_mu, while the neutral channel has 478.
    static_assert(static_cast<int>(Observables::F_H_B__K_MU_MU) == 482);
    static_assert(static_cast<int>(Observables::R_1_B__K_L_L) == 491);
    static_assert(static_cast<int>(Observables::DBR_DQ2_LAMBDA_B__LAMBDA_E_E) == 494);
    static_assert(static_cast<int>(Observables::ABS_EPSILON_K) == 520);
    static_assert(static_cast<int>(Observables::BR_K__MU_NU__BR_PI__MU_NU) == 524);
    static_assert(static_cast<int>(Observables::BR_DS__TAU_NU) == 530);
    SUCCEED();
}

// The four large families are a product of token lists; rebuilding them here
// from the lists alone must give every stored name of values 38 to 513.
TEST(Observables, LargeFamiliesFollowTheirTemplates) {
    const std::vector<std::string> pairs{"e_e", "mu_mu", "tau_tau"};
    std::vector<std::pair<int, std::string>> expected;

    const std::vector<std::string> kstar_channels{"B__K*_e_e",   "B__K*_mu_mu",   "B__K*_tau_tau",
                                                  "B0__K*0_e_e", "B0__K*0_mu_mu", "B0__K*0_tau_tau"};
    // The position in this list is the offset of the value within a channel, so the order matters
    // as much as the spelling. P'_5 has index 28, which gives 38 + 59*1 + 28 = 125 for
    // B__K*_mu_mu.
    const std::vector<std::string> kstar_quantities{
        "dGamma_dq2", "dBR_dq2",  "A_FB",     "A_FB_CPV", "q0_A_FB", "A_CP",     "F_L",      "F_T",
        "A_T_1",      "A_T_2",    "A_T_3",    "A_T_4",    "A_T_5",   "A_T_RE",   "A_T_RE_CPV", "A_IM",
        "alpha_K",    "H_T_1",    "H_T_2",    "H_T_3",    "P_1",     "P_2",      "P_3",      "P_4",
        "P_5",        "P_6",      "P_8",      "P'_4",     "P'_5",    "P'_6",     "P'_8",     "S_1c",
        "S_2c",       "S_2s",     "S_3",      "S_4",      "S_5",     "S_6c",     "S_7",      "S_8",
        "S_9",        "A_1c",     "A_FL",     "A_2s",     "A_3",     "A_4",      "A_5",      "A_6s",
        "A_6c",       "A_7",      "A_8",      "A_9",      "P_1_CPV", "P_2_CPV",  "P_3_CPV",  "P'_4_CPV",
        "P'_5_CPV",   "P'_6_CPV", "P'_8_CPV"};
    // The loops below index up to the literal 59, so a shorter list would be read past its end if
    // the test went on.
    ASSERT_EQ(kstar_quantities.size(), 59u);
    for (int c = 0; c < 6; ++c)
        for (int q = 0; q < 59; ++q)
            expected.emplace_back(38 + 59 * c + q, kstar_quantities[q] + "_" + kstar_channels[c]);
    // The only two names of the family that write a harmonic index in capitals.
    for (auto& [value, name] : expected) {
        // For this value the template yields A_1c, since 374 = 38 + 59*5 + 41, so the rebuilt name
        // is replaced before the comparison.
        if (value == 374) name = "A_1C_B0__K*0_tau_tau";
        if (value == 376) name = "A_2S_B0__K*0_tau_tau";
    }

    // Here Re and Im are in mixed case, unlike A_T_RE in the K* list, so the two lists can't share
    // tokens. A_T_Re_CPV has index 5, giving 399 for the e_e pair.
    const std::vector<std::string> phi_quantities{
        "dGamma_dq2", "dBR_dq2", "A_FB_CPV", "F_L",     "A_T_2",    "A_T_Re_CPV", "A_T_Im_CPV", "P'_4",
        "P'_6",       "S_2s",    "S_3",      "S_4",     "S_7",      "A_5",        "A_6c",       "A_8",
        "A_9",        "P_2_CPV", "P_3_CPV",  "P'_5_CPV", "P'_8_CPV", "Q_8m",      "Q_8p_CPV",   "Q_9_CPV"};
    ASSERT_EQ(phi_quantities.size(), 24u);
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 24; ++q)
            expected.emplace_back(394 + 24 * p + q, phi_quantities[q] + "_Bs__phi_" + pairs[p]);

    // Both mesons of one lepton pair come before the next pair, hence a stride of 4 per meson and
    // 8 per pair.
    const std::vector<std::string> k_mesons{"B0__K0", "B+__K+"};
    const std::vector<std::string> k_quantities{"dGamma_dq2", "dBR_dq2", "A_FB", "F_H"};
    for (int p = 0; p < 3; ++p)
        for (int m = 0; m < 2; ++m)
            for (int q = 0; q < 4; ++q)
                expected.emplace_back(467 + 8 * p + 4 * m + q,
                                      k_quantities[q] + "_" + k_mesons[m] + "_" + pairs[p]);

    const std::vector<std::string> lambda_quantities{"dGamma_dq2", "dG_dq2_CPA", "A_FB_l", "A_FB_h",
                                                     "A_FB_lh",    "F_L",        "F_T"};
    // The last name built has value 493 + 7*2 + 6 = 513, the upper end of the families.
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 7; ++q)
            expected.emplace_back(493 + 7 * p + q,
                                  lambda_quantities[q] + "_Lambda_b__Lambda_" + pairs[p]);

    // The sum is 471, although 38 to 513 spans 476 values: 392, 393, 466, 491 and 492 lie between
    // the families and come from no template.
    ASSERT_EQ(expected.size(), 354u + 72u + 24u + 21u);
    for (const auto& [value, name] : expected) {
        EXPECT_EQ(observable_mapping().at(obs(value)), name) << "value " << value;
    }
}

TEST(Observables, ConcurrentFirstCallsShareOneCompleteTable) {
    // The vector gets its full size before any thread starts, so each thread writes its own
    // element without a lock and no reallocation can move the slots.
    std::vector<const std::map<Observables, std::string>*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &observable_mapping(); });
    // All threads must be joined before the results are read, because join() is what makes their
    // writes visible here.
    for (auto& t : threads) t.join();
    for (const auto* table : seen) {
        // Equal addresses show that every caller got the same object, not merely tables with equal
        // contents.
        EXPECT_EQ(table, seen.front());
        EXPECT_EQ(table->size(), 531u);
    }
}

}  // namespace observables_test
