/*
 * Checks the Wilson coefficient catalogue through three tables keyed by coefficient or group:
 * names, FLHA code pairs and group member lists. Hand-copied rows tie enumerators to their
 * numbers, names and codes, and the family tests then walk whole blocks by arithmetic on those
 * numbers. The expectations therefore depend on the numeric layout of WCoef, and inserting an
 * enumerator in the middle shifts the blocks after it. The group tests compare member order as
 * well as content, and the last ones cover the accessor's copy and its refusal of unknown groups.
 */
#include "Common/Mapper/WCoefMapper.h"

#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace w_coef_catalogue_test {

namespace {

using Codes = std::pair<int, int>;

WCoef coef(int value) { return static_cast<WCoef>(value); }

TEST(WCoefCatalogue, CountsAndTheFourScalarsWithoutCodes) {
    EXPECT_EQ(wcoef_mapping().size(), 107u);
    EXPECT_EQ(wcoef_flha_mapping().size(), 103u);
    EXPECT_EQ(wcoef_mapping().begin()->second, "C1");
    EXPECT_EQ(wcoef_mapping().rbegin()->second, "CK_L");
    // These four account for the difference between 107 names and 103 code pairs. They must have a
    // name, but neither codes nor a place in any group.
    for (WCoef c : {WCoef::CQ1, WCoef::CQ2, WCoef::CPQ1, WCoef::CPQ2}) {
        EXPECT_EQ(wcoef_mapping().count(c), 1u);
        EXPECT_EQ(wcoef_flha_mapping().count(c), 0u);
        for (const auto& [group, members] : wcoef_group_mapping()) {
            EXPECT_EQ(std::count(members.begin(), members.end(), c), 0) << wcoef_mapping().at(c);
        }
    }
}

// Rows copied by hand from the catalogue, one or two from each family.
TEST(WCoefCatalogue, SampleRows) {
    struct Row {
        WCoef coef;
        int value;
        const char* name;
        Codes codes;
    };
    const Row rows[] = {
        {WCoef::C1, 0, "C1", {3040405, 6161}},         {WCoef::C7, 6, "C7", {305, 4422}},
        {WCoef::C8, 7, "C8", {305, 6421}},             {WCoef::C9, 8, "C9", {3051313, 4133}},
        {WCoef::CQ1_MU, 11, "CQ1_MU", {3051313, 3230}}, {WCoef::CQ2_TA, 15, "CQ2_TA", {3051515, 3233}},
        {WCoef::CP7, 22, "CP7", {305, 4322}},          {WCoef::CPQ2_TA, 31, "CPQ2_TA", {3051515, 3133}},
        {WCoef::C_T_bc, 40, "C_T_bc", {4051516, 4343}}, {WCoef::C_S1_du, 63, "C_S1_du", {4051516, 33333}},
        {WCoef::C_BD_5, 73, "C_BD_5", {1050105, 7172}}, {WCoef::CT_CU_3, 95, "CT_CU_3", {2040204, 7272}},
        {WCoef::CPK9, 99, "CPK9", {1031313, 4233}},     {WCoef::CK_L, 106, "CK_L", {1031414, 4141}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(static_cast<int>(row.coef), row.value);
        EXPECT_EQ(wcoef_mapping().at(row.coef), row.name);
        EXPECT_EQ(wcoef_flha_mapping().at(row.coef), row.codes);
    }
}

// The code patterns the FLHA convention gives whole families.
TEST(WCoefCatalogue, FamiliesFollowTheirCodePatterns) {
    const auto& codes = wcoef_flha_mapping();
    for (int i = 0; i < 10; ++i) {  // C1..C10 and their primed twins share the fermion code
        // Only the first code is compared, because the second tells the twins apart: C7 at 6 has
        // {305, 4422} and CP7 at 22 has {305, 4322}.
        EXPECT_EQ(codes.at(coef(i)).first, codes.at(coef(16 + i)).first) << i;
    }
    const int bc_ops[] = {4141, 4241, 3231, 3131, 4343};
    for (int pair = 0; pair < 6; ++pair) {  // bc, bu, cs, cd, su, du; V1, V2, S1, S2, T
        for (int op = 0; op < 5; ++op) {
            // Each quark pair takes five consecutive values from 36. C_S1_du is pair 5, op 2, so
            // its value is 36 + 25 + 2 = 63 and its second code is the digit 3 five times, 33333.
            const Codes c = codes.at(coef(36 + 5 * pair + op));
            EXPECT_EQ(c.first, 4051516);
            // bu: 1..5, cs: 11..55, cd: 111..555, ...: the digit op+1 repeated `pair` times.
            const int repeated = std::stoi(std::string(static_cast<std::size_t>(std::max(pair, 1)), char('1' + op)));
            EXPECT_EQ(c.second, pair == 0 ? bc_ops[op] : repeated) << pair << " " << op;
        }
    }
    const int systems[] = {1050105, 3050305, 1030103, 2040204};  // BD, BS, SD, CU
    // The order follows the enumerator values, where C_x and CT_x entries alternate at first.
    // CT_CU_3 is system 3, op 5: 66 + 24 + 5 = 95, with code 7272.
    const int mixing_ops[] = {4141, 4242, 3131, 3232, 7171, 7272, 3132, 7172};
    for (int s = 0; s < 4; ++s) {
        for (int op = 0; op < 8; ++op) {
            EXPECT_EQ(codes.at(coef(66 + 8 * s + op)), (Codes{systems[s], mixing_ops[op]})) << s << " " << op;
        }
    }
    // The range stops at 105 because CK_L, at 106, has the first code 1031414.
    for (int v = 98; v <= 105; ++v) {
        EXPECT_EQ(codes.at(coef(v)).first, 1031313) << v;
    }
    std::set<Codes> distinct;
    for (const auto& [c, pair] : codes) {
        distinct.insert(pair);
    }
    // As many distinct pairs as table entries means that no two coefficients share the same codes.
    EXPECT_EQ(distinct.size(), 103u);
}

// Both ends are included, so range(0, 9) gives ten coefficients; a first above last gives an empty
// list.
std::vector<WCoef> range(int first, int last) {
    std::vector<WCoef> values;
    for (int v = first; v <= last; ++v) {
        values.push_back(coef(v));
    }
    return values;
}

TEST(WCoefCatalogue, GroupListsHoldTheirMembersInOrder) {
    using W = WCoef;
    std::vector<W> mixing;
    for (int system = 0; system < 4; ++system) {  // C_x_1..5 before CT_x_1..3
        const int base = 66 + 8 * system;
        // The offsets turn value order into group order: C_x_1 to C_x_5 sit at 0, 2, 4, 6 and 7,
        // and CT_x_1 to CT_x_3 at 1, 3 and 5.
        for (int offset : {0, 2, 4, 6, 7, 1, 3, 5}) {
            mixing.push_back(coef(base + offset));
        }
    }
    // The K list is written out because its order is not numeric: CK_L, value 106, comes before
    // CPK9, value 99.
    const std::pair<WGroup, std::vector<W>> expected[] = {
        {WGroup::B, range(0, 9)},
        {WGroup::BPrime, range(16, 31)},
        {WGroup::BScalar, range(10, 15)},
        {WGroup::CC_bc, range(36, 40)},
        {WGroup::CC_bu, range(41, 45)},
        {WGroup::CC_cs, range(46, 50)},
        {WGroup::CC_cd, range(51, 55)},
        {WGroup::CC_su, range(56, 60)},
        {WGroup::CC_du, range(61, 65)},
        {WGroup::MESON_MIXING, mixing},
        {WGroup::K, {W::CK9, W::CK10, W::CKQ1, W::CKQ2, W::CK_L, W::CPK9, W::CPK10, W::CPKQ1, W::CPKQ2}},
    };
    for (const auto& [group, members] : expected) {
        EXPECT_EQ(WCoefMapper::get_group(group), members) << static_cast<int>(group);
    }
    EXPECT_EQ(WCoefMapper::meson_mixing_group().size(), 32u);
    EXPECT_EQ(std::vector<W>(mixing.begin(), mixing.begin() + 8),
              (std::vector<W>{W::C_BD_1, W::C_BD_2, W::C_BD_3, W::C_BD_4, W::C_BD_5, W::CT_BD_1, W::CT_BD_2,
                              W::CT_BD_3}));
    // Comparing addresses shows that B_group() refers to the list stored in the group table rather
    // than to a copy.
    EXPECT_EQ(&WCoefMapper::B_group(), &wcoef_group_mapping().at(WGroup::B));
    EXPECT_EQ(WCoefMapper::B_prime_group(), range(16, 31));
    EXPECT_EQ(WCoefMapper::B_scalar_group(), range(10, 15));
    EXPECT_EQ(WCoefMapper::k_group().front(), W::CK9);
}

TEST(WCoefCatalogue, GetGroupReturnsACopy) {
    std::vector<WCoef> copy = WCoefMapper::get_group(WGroup::K);
    copy.clear();
    // Clearing the caller's vector must leave the stored list at nine members, whether it is read
    // through get_group or k_group.
    EXPECT_EQ(WCoefMapper::get_group(WGroup::K).size(), 9u);
    EXPECT_EQ(WCoefMapper::k_group().size(), 9u);
}

TEST(WCoefCatalogue, GetGroupRefusesValuesOutsideWGroup) {
    for (int value : {11, -1}) {
        expect_error<std::out_of_range>([=] { WCoefMapper::get_group(static_cast<WGroup>(value)); },
                                                "get_group couldn't find your group");
    }
}

}  // namespace

}  // namespace w_coef_catalogue_test
