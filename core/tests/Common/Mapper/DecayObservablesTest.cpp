// Which built-in decay provides which observables, and in which order: the
// families of values and the stored orders are those the catalogue states.
#include "Common/Mapper/DecayObservables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace decay_observables_test {

namespace {

// Keeps the catalogue order, and plain integers make a failed comparison readable. A decay missing
// from the table throws at at().
std::vector<int> values_of(Decays decay) {
    std::vector<int> values;
    for (Observables observable : decay_observable_mapping().at(decay)) values.push_back(static_cast<int>(observable));
    return values;
}

// Both ends are included: range(13, 13) gives {13} and range(38, 393) gives 356 values. The last
// value must not lie more than one below the first, or the size would wrap to a huge number.
std::vector<int> range(int first, int last) {
    std::vector<int> values(last - first + 1);
    std::iota(values.begin(), values.end(), first);
    return values;
}

std::vector<int> concat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace

TEST(DecayObservables, ListsPartitionEveryObservableButTest) {
    const auto& table = decay_observable_mapping();
    ASSERT_EQ(table.size(), 17u);
    std::vector<int> all;
    for (const auto& [decay, observables] : table) {
        EXPECT_FALSE(observables.empty()) << static_cast<int>(decay);
        for (Observables observable : observables) all.push_back(static_cast<int>(observable));
    }
    std::sort(all.begin(), all.end());
    // Comparing the sorted values with 1 to 530 finds a gap, a value listed twice and a stray
    // value in one step.
    EXPECT_EQ(all, range(1, 530));
}

TEST(DecayObservables, EachDecayHoldsItsFamilyOfValues) {
    const std::vector<std::tuple<Decays, int, int>> families{
        {Decays::B__l_l, 1, 6},          {Decays::B__l_nu, 7, 8},
        {Decays::B__Kstar_gamma, 9, 12}, {Decays::B__Xs_gamma, 13, 13},
        {Decays::B__D_l_nu, 14, 21},     {Decays::B__Dstar_l_nu, 22, 31},
        {Decays::B__Xs_l_l, 32, 37},     {Decays::B__Kstar_l_l, 38, 393},
        {Decays::Bs__phi_l_l, 394, 466}, {Decays::B__K_l_l, 467, 492},
        {Decays::Lambda_b__Lambda_l_l, 493, 513}, {Decays::M0_Mix, 514, 521},
        {Decays::K__l_l, 522, 523},      {Decays::K__l_nu, 524, 525},
        {Decays::K__pi_nu_nu, 526, 527}, {Decays::D__l_nu, 528, 528},
        {Decays::Ds__l_nu, 529, 530},
    };
    for (const auto& [decay, first, last] : families) {
        auto values = values_of(decay);
        // Sorting leaves only the question of membership; the order within a list is checked
        // separately. Each family begins right after the one before it ends, as with 1-6, 7-8 and
        // 9-12.
        std::sort(values.begin(), values.end());
        EXPECT_EQ(values, range(first, last)) << static_cast<int>(decay);
    }
}

TEST(DecayObservables, ListsKeepTheirStoredOrder) {
    // Order matters to callers: the mapper returns these lists as they stand, so a reordered table
    // changes what users see.
    EXPECT_EQ(values_of(Decays::B__Kstar_gamma), (std::vector<int>{12, 11, 10, 9}));
    EXPECT_EQ(values_of(Decays::B__l_l), (std::vector<int>{1, 3, 2, 4, 6, 5}));
    EXPECT_EQ(values_of(Decays::B__l_nu), (std::vector<int>{8, 7}));
    EXPECT_EQ(values_of(Decays::B__K_l_l),
              (std::vector<int>{472, 473, 474, 468, 469, 470, 480, 481, 482, 476, 477, 478, 488,
                                489, 490, 484, 485, 486, 491, 492, 471, 479, 487, 467, 475, 483}));
    EXPECT_EQ(values_of(Decays::Bs__phi_l_l),
              concat({range(395, 417), range(419, 441), range(443, 466), {394, 418, 442}}));
    EXPECT_EQ(values_of(Decays::Lambda_b__Lambda_l_l),
              concat({range(494, 499), range(501, 506), range(508, 513), {500, 493, 507}}));
}

// B -> K* l l: every value of 38-393 in ascending order except 72, which
// follow: dGamma_dq2 of the six channels, then eleven quantities for the
// three B0 -> K*0 channels before the three B -> K* channels.
TEST(DecayObservables, KstarListPutsSeventyTwoValuesLast) {
    // The same quantity in the next channel lies 59 higher, as in 38, 97, 156 or 41, 100, 159,
    // which helps when checking or extending this list.
    const std::vector<int> tail{38,  97,  156, 215, 274, 333, 218, 277, 336, 41,  100, 159, 235, 294, 353,
                                58,  117, 176, 238, 297, 356, 61,  120, 179, 239, 298, 357, 62,  121, 180,
                                246, 305, 364, 69,  128, 187, 247, 306, 365, 70,  129, 188, 248, 307, 366,
                                71,  130, 189, 256, 315, 374, 79,  138, 197, 258, 317, 376, 81,  140, 199,
                                257, 316, 375, 80,  139, 198, 263, 322, 381, 86,  145, 204};
    std::vector<int> expected;
    for (int value : range(38, 393)) {
        // Taking the values from an ascending range leaves the first 284 in order without a
        // further sort.
        if (std::find(tail.begin(), tail.end(), value) == tail.end()) expected.push_back(value);
    }
    expected.insert(expected.end(), tail.begin(), tail.end());

    const auto values = values_of(Decays::B__Kstar_l_l);
    // 393 - 38 + 1 = 356, made up of 284 leading values and the 72 of the tail.
    ASSERT_EQ(values.size(), 356u);
    // The list starts at 39 because 38, the lowest value of the family, is the first of the tail.
    EXPECT_EQ(values.front(), 39);
    EXPECT_EQ(values.back(), 204);
    EXPECT_EQ(values, expected);
}

}  // namespace decay_observables_test
