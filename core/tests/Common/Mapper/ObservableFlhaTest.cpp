// FLHA identifiers of the built-in observables: the sample the catalogue
// states, the structure every identifier must have, and the four large
// families rebuilt from their quantity codes and channel table.
#include "Common/Mapper/ObservableFlha.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace observable_flha_test {

namespace {

// The cast checks nothing, so a caller has to keep the value within the enum.
Observables obs(int value) { return static_cast<Observables>(value); }

using Parts = std::vector<std::int64_t>;

}  // namespace

TEST(ObservableFlha, EveryObservableButThreeHasOne) {
    // The loop below covers the values 1 to 530 without two of them, which is 528. As that is also
    // the table's size, the table can hold no row outside that range.
    const auto& table = observable_flha_mapping();
    EXPECT_EQ(table.size(), 528u);
    for (auto without : {Observables::TEST, Observables::BR_K__MU_NU__BR_PI__MU_NU, Observables::R_MU23}) {
        EXPECT_EQ(table.count(without), 0u) << static_cast<int>(without);
    }
    for (int value = 1; value <= 530; ++value) {
        if (value == 524 || value == 525) continue;
        EXPECT_EQ(table.count(obs(value)), 1u) << value;
    }
}

// Identifiers written out in the catalogue's own examples.
TEST(ObservableFlha, StatedIdentifiers) {
    // The third number counts the daughters that follow it: BR_BS_MUMU has 2 and then 13, -13.
    // Whole lists are compared, so the order and the signs of the daughters matter.
    const std::vector<std::pair<Observables, Parts>> cases{
        {Observables::BR_BS_MUMU, {531, 1, 2, 13, -13}},
        {Observables::BR_BS_MUMU_UNTAG, {531, 15, 2, 13, -13}},
        {Observables::BR_B_XS_GAMMA, {5, 1, 2, 3, 22}},
        {Observables::A_FB_B__Xs_mu_mu, {5, 5, 3, 3, 13, -13}},
        {Observables::PHI_D, {511, 71, 1, -511}},
        {Observables::S_2S_B__KSTAR_MU_MU, {521, 95321, 3, 323, 13, -13}},
        {Observables::S_2S_BS_PHI_MU_MU, {531, 9532, 3, 333, 13, -13}},
        {Observables::R_1_B__K_L_L, {521, 9121, 3, 321, 13, -13}},
        {Observables::DBR_DQ2_B__KSTAR_E_E, {521, 1, 3, 323, 11, -11}},
        // rows of the table of the smaller families
        {Observables::R_TAU_NU, {521, 9132, 2, -15, 16}},
        {Observables::P_TAU_B__D0_TAU_NU, {521, 9212, 3, 421, -15, 16}},
        {Observables::P_D_B0__DSTAR_TAU_NU, {511, 9221, 3, 413, -15, 16}},
        {Observables::A_FS, {531, 74, 1, -531}},
        {Observables::ABS_EPSILON_K, {311, 75, 1, -311}},
        {Observables::X_D, {421, 72, 1, -421}},
        {Observables::BR_KS__MU_MU, {310, 1, 2, 13, -13}},
        {Observables::BR_K__PI_NU_NU, {321, 1, 3, 211, 14, -14}},
        {Observables::BR_KL__PI0_NU_NU, {130, 1, 3, 111, 14, -14}},
        {Observables::BR_D__MU_NU, {411, 1, 2, -13, 14}},
        {Observables::BR_DS__TAU_NU, {431, 1, 2, -15, 16}},
    };
    // at throws for an observable without a row, so a missing entry fails the test instead of
    // being compared as an empty list.
    for (const auto& [observable, parts] : cases) {
        EXPECT_EQ(observable_flha_mapping().at(observable).parts(), parts) << static_cast<int>(observable);
    }
}

// Two observables with one identifier would make the way back from identifier to observable
// ambiguous, which is why the lists must be distinct.
TEST(ObservableFlha, IdentifiersAreDistinctAndCountTheirDaughters) {
    std::set<Parts> seen;
    for (const auto& [observable, flha] : observable_flha_mapping()) {
        const auto& parts = flha.parts();
        // An identifier has three leading numbers and at least one daughter, hence four. The
        // assertion also stops the test before parts[2] is read from a list that is too short.
        ASSERT_GE(parts.size(), 4u) << static_cast<int>(observable);
        // For {531, 1, 2, 13, -13} the size is 5, and 5 - 3 gives the stated 2.
        EXPECT_EQ(parts[2], static_cast<std::int64_t>(parts.size()) - 3) << static_cast<int>(observable);
        // insert reports false when the same list is already in the set.
        EXPECT_TRUE(seen.insert(parts).second) << "shared by " << static_cast<int>(observable);
    }
}

// Each family block repeats one list of (quantity, type code) over its
// channels; the lists and channels below are typed from the catalogue.
TEST(ObservableFlha, LargeFamiliesRepeatTheirTypeCodesOverChannels) {
    // One channel of a family: the observables that share a parent and daughters and differ only
    // in the type code.
    struct Block {
        // The enumerator value of the channel's first observable; the others follow it without
        // gaps, in the order of the code list.
        int first;
        std::int64_t parent;
        Parts daughters;
    };
    // A code's position is its offset from the block's first value, so inserting or moving one
    // shifts the expectation for those after it. In the block that starts at 38, code 10 belongs
    // to value 38 and code 1 to value 39.
    const Parts kstar_codes{10,     1,      5,      -5,    50,    3,     931,   932,   9411,   9412,
                            9413,   9414,   9415,   9416,  -9416, 942,   933,   9431,  9432,   9433,
                            9511,   9512,   9513,   9514,  9515,  9516,  9518,  9524,  9525,   9526,
                            9528,   95312,  95322,  95321, 9533,  9534,  9535,  95362, 9537,   9538,
                            9539,   -95312, -95322, -95321, -9533, -9534, -9535, -95361, -95362, -9537,
                            -9538,  -9539,  -9511,  -9512, -9513, -9524, -9525, -9526, -9528};
    const Parts phi_codes{10,   1,     -5,    931,   9412,  -9416, -9417, 9524,  9526, 9532,  9533, 9534,
                          9537, -9535, -9536, -9538, -9539, -9512, -9513, -9525, -9528, 961, 962, 963};
    const Parts k_codes{10, 1, 5, 934};
    const Parts lambda_codes{10, 1, 51, 52, 53, 931, 932};
    // The lengths are checked first, because one code too many or too few would otherwise show up
    // as a long run of mismatches.
    ASSERT_EQ(kstar_codes.size(), 59u);
    ASSERT_EQ(phi_codes.size(), 24u);

    // Blocks of one family start one list length apart: 38, 97, 156 for the 59 codes, 394, 418,
    // 442 for the 24, then steps of 4 and 7. The lists are held by address, so they must outlive
    // this table.
    const std::vector<std::pair<const Parts*, std::vector<Block>>> families{
        {&kstar_codes,
         {{38, 521, {323, 11, -11}},
          {97, 521, {323, 13, -13}},
          {156, 521, {323, 15, -15}},
          {215, 511, {313, 11, -11}},
          {274, 511, {313, 13, -13}},
          {333, 511, {313, 15, -15}}}},
        {&phi_codes, {{394, 531, {333, 11, -11}}, {418, 531, {333, 13, -13}}, {442, 531, {333, 15, -15}}}},
        {&k_codes,
         {{467, 511, {311, 11, -11}},
          {471, 521, {321, 11, -11}},
          {475, 511, {311, 13, -13}},
          {479, 521, {321, 13, -13}},
          {483, 511, {311, 15, -15}},
          {487, 521, {321, 15, -15}}}},
        {&lambda_codes,
         {{493, 5122, {3122, 11, -11}}, {500, 5122, {3122, 13, -13}}, {507, 5122, {3122, 15, -15}}}},
    };
    // Counts the comparisons, so that a block or a list that went missing cannot let the test pass
    // unnoticed.
    int checked = 0;
    for (const auto& [codes, blocks] : families) {
        for (const auto& block : blocks) {
            for (std::size_t i = 0; i < codes->size(); ++i) {
                // Parent, type code, the daughter count 3, then the daughters. The block at 97
                // with i = 1 gives value 98 and expects 521, 1, 3, 323, 13, -13.
                Parts expected{block.parent, (*codes)[i], 3};
                expected.insert(expected.end(), block.daughters.begin(), block.daughters.end());
                const int value = block.first + static_cast<int>(i);
                EXPECT_EQ(observable_flha_mapping().at(obs(value)).parts(), expected) << value;
                ++checked;
            }
        }
    }
    // Six blocks of 59 codes, three of 24, six of 4 and three of 7, together 471 observables.
    EXPECT_EQ(checked, 354 + 72 + 24 + 21);
}

}  // namespace observable_flha_test
