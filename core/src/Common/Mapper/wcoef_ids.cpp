// The catalogue of built-in Wilson coefficients: names, FLHA code pairs and
// the members of each built-in group, kept by hand: one row per coefficient
// (its enumerator, fermion code and operator code) and one list per group.
// To check a row, spell its fermion code from the FLHA particle
// numbers (03 05 13 13 for b, s, mu, mu gives 3051313); the code patterns of
// whole families are tested in core/tests/Common/Mapper/WCoefCatalogueTest.cpp.

#include "Common/Mapper/wcoef_ids.h"

#include "Common/Logger.h"

#include <array>
#include <stdexcept>

namespace {

// One coefficient with its two FLHA codes, kept as plain integers so that the whole table can be a
// compile-time constant. Only the map of code pairs is built from these rows; names and group
// members are separate lists, so a new coefficient has to be entered in each table that should
// know it.
struct FlhaRow {
    // Becomes the key of the code map, so an enumerator may head one row only.
    WCoef coef;
    // Particle numbers run together at two digits each, without the leading zero: 0305 is written
    // 305, because C++ would read 0305 as an octal literal, which is 197.
    int fermion;
    // Separates rows that share a fermion code: C9 and C10 both have 3051313 and differ only in
    // 4133 against 4137.
    int op;
};

// No two rows hold the same pair, though either code alone repeats. The four meson-mixing families
// use the same eight operator codes and differ in fermion code (1050105, 3050305, 1030103,
// 2040204), while the six charged-current families share 4051516 and differ in operator code, such
// as 1 for C_V1_bu and 11 for C_V1_cs. The array size must follow the number of rows: too many
// rows do not compile, but too few leave a zero-filled tail whose enumerator 0 is C1.
constexpr std::array<FlhaRow, 103> kFlhaRows{{
    {WCoef::C1,      3040405,  6161},
    {WCoef::C2,      3040405,  4141},
    {WCoef::C3,      3050707,  4133},
    {WCoef::C4,      3050707,  6153},
    {WCoef::C5,      3050707,  4536},
    {WCoef::C6,      3050707,  6556},
    {WCoef::C7,          305,  4422},
    {WCoef::C8,          305,  6421},
    {WCoef::C9,      3051313,  4133},
    {WCoef::C10,     3051313,  4137},
    {WCoef::CQ1_E,   3051111,  3230},
    {WCoef::CQ1_MU,  3051313,  3230},
    {WCoef::CQ1_TA,  3051515,  3230},
    {WCoef::CQ2_E,   3051111,  3233},
    {WCoef::CQ2_MU,  3051313,  3233},
    {WCoef::CQ2_TA,  3051515,  3233},
    {WCoef::CP1,     3040405,  6262},
    {WCoef::CP2,     3040405,  4242},
    {WCoef::CP3,     3050707,  4233},
    {WCoef::CP4,     3050707,  6253},
    {WCoef::CP5,     3050707,  4636},
    {WCoef::CP6,     3050707,  6656},
    {WCoef::CP7,         305,  4322},
    {WCoef::CP8,         305,  4321},
    {WCoef::CP9,     3051313,  4233},
    {WCoef::CP10,    3051313,  4237},
    {WCoef::CPQ1_E,  3051111,  3130},
    {WCoef::CPQ1_MU, 3051313,  3130},
    {WCoef::CPQ1_TA, 3051515,  3130},
    {WCoef::CPQ2_E,  3051111,  3133},
    {WCoef::CPQ2_MU, 3051313,  3133},
    {WCoef::CPQ2_TA, 3051515,  3133},
    {WCoef::C_V1_bc, 4051516,  4141},
    {WCoef::C_V2_bc, 4051516,  4241},
    {WCoef::C_S1_bc, 4051516,  3231},
    {WCoef::C_S2_bc, 4051516,  3131},
    {WCoef::C_T_bc,  4051516,  4343},
    {WCoef::C_V1_bu, 4051516,     1},
    {WCoef::C_V2_bu, 4051516,     2},
    {WCoef::C_S1_bu, 4051516,     3},
    {WCoef::C_S2_bu, 4051516,     4},
    {WCoef::C_T_bu,  4051516,     5},
    {WCoef::C_V1_cs, 4051516,    11},
    {WCoef::C_V2_cs, 4051516,    22},
    {WCoef::C_S1_cs, 4051516,    33},
    {WCoef::C_S2_cs, 4051516,    44},
    {WCoef::C_T_cs,  4051516,    55},
    {WCoef::C_V1_cd, 4051516,   111},
    {WCoef::C_V2_cd, 4051516,   222},
    {WCoef::C_S1_cd, 4051516,   333},
    {WCoef::C_S2_cd, 4051516,   444},
    {WCoef::C_T_cd,  4051516,   555},
    {WCoef::C_V1_su, 4051516,  1111},
    {WCoef::C_V2_su, 4051516,  2222},
    {WCoef::C_S1_su, 4051516,  3333},
    {WCoef::C_S2_su, 4051516,  4444},
    {WCoef::C_T_su,  4051516,  5555},
    {WCoef::C_V1_du, 4051516, 11111},
    {WCoef::C_V2_du, 4051516, 22222},
    {WCoef::C_S1_du, 4051516, 33333},
    {WCoef::C_S2_du, 4051516, 44444},
    {WCoef::C_T_du,  4051516, 55555},
    {WCoef::C_BD_1,  1050105,  4141},
    {WCoef::CT_BD_1, 1050105,  4242},
    {WCoef::C_BD_2,  1050105,  3131},
    {WCoef::CT_BD_2, 1050105,  3232},
    {WCoef::C_BD_3,  1050105,  7171},
    {WCoef::CT_BD_3, 1050105,  7272},
    {WCoef::C_BD_4,  1050105,  3132},
    {WCoef::C_BD_5,  1050105,  7172},
    {WCoef::C_BS_1,  3050305,  4141},
    {WCoef::CT_BS_1, 3050305,  4242},
    {WCoef::C_BS_2,  3050305,  3131},
    {WCoef::CT_BS_2, 3050305,  3232},
    {WCoef::C_BS_3,  3050305,  7171},
    {WCoef::CT_BS_3, 3050305,  7272},
    {WCoef::C_BS_4,  3050305,  3132},
    {WCoef::C_BS_5,  3050305,  7172},
    {WCoef::C_SD_1,  1030103,  4141},
    {WCoef::CT_SD_1, 1030103,  4242},
    {WCoef::C_SD_2,  1030103,  3131},
    {WCoef::CT_SD_2, 1030103,  3232},
    {WCoef::C_SD_3,  1030103,  7171},
    {WCoef::CT_SD_3, 1030103,  7272},
    {WCoef::C_SD_4,  1030103,  3132},
    {WCoef::C_SD_5,  1030103,  7172},
    {WCoef::C_CU_1,  2040204,  4141},
    {WCoef::CT_CU_1, 2040204,  4242},
    {WCoef::C_CU_2,  2040204,  3131},
    {WCoef::CT_CU_2, 2040204,  3232},
    {WCoef::C_CU_3,  2040204,  7171},
    {WCoef::CT_CU_3, 2040204,  7272},
    {WCoef::C_CU_4,  2040204,  3132},
    {WCoef::C_CU_5,  2040204,  7172},
    {WCoef::CK9,     1031313,  4133},
    {WCoef::CPK9,    1031313,  4233},
    {WCoef::CK10,    1031313,  4137},
    {WCoef::CPK10,   1031313,  4237},
    {WCoef::CKQ1,    1031313,  3230},
    {WCoef::CKQ2,    1031313,  3233},
    {WCoef::CPKQ1,   1031313,  3130},
    {WCoef::CPKQ2,   1031313,  3133},
    {WCoef::CK_L,    1031414,  4141},
}};

}  // namespace

// Covers all 107 enumerators, including the four that have neither FLHA codes nor a group, so a
// coefficient found here is not certain to be found in the other two maps.
const std::map<WCoef, std::string>& wcoef_mapping() {
    // Built on the first call; the language makes other threads that arrive meanwhile wait until
    // it is complete. If an enumerator were listed twice, one of the two rows would be dropped
    // without an error.
    static const std::map<WCoef, std::string> table{
        {WCoef::C1,      "C1"},
        {WCoef::C2,      "C2"},
        {WCoef::C3,      "C3"},
        {WCoef::C4,      "C4"},
        {WCoef::C5,      "C5"},
        {WCoef::C6,      "C6"},
        {WCoef::C7,      "C7"},
        {WCoef::C8,      "C8"},
        {WCoef::C9,      "C9"},
        {WCoef::C10,     "C10"},
        {WCoef::CQ1_E,   "CQ1_E"},
        {WCoef::CQ1_MU,  "CQ1_MU"},
        {WCoef::CQ1_TA,  "CQ1_TA"},
        {WCoef::CQ2_E,   "CQ2_E"},
        {WCoef::CQ2_MU,  "CQ2_MU"},
        {WCoef::CQ2_TA,  "CQ2_TA"},
        {WCoef::CP1,     "CP1"},
        {WCoef::CP2,     "CP2"},
        {WCoef::CP3,     "CP3"},
        {WCoef::CP4,     "CP4"},
        {WCoef::CP5,     "CP5"},
        {WCoef::CP6,     "CP6"},
        {WCoef::CP7,     "CP7"},
        {WCoef::CP8,     "CP8"},
        {WCoef::CP9,     "CP9"},
        {WCoef::CP10,    "CP10"},
        {WCoef::CPQ1_E,  "CPQ1_E"},
        {WCoef::CPQ1_MU, "CPQ1_MU"},
        {WCoef::CPQ1_TA, "CPQ1_TA"},
        {WCoef::CPQ2_E,  "CPQ2_E"},
        {WCoef::CPQ2_MU, "CPQ2_MU"},
        {WCoef::CPQ2_TA, "CPQ2_TA"},
        {WCoef::CQ1,     "CQ1"},
        {WCoef::CQ2,     "CQ2"},
        {WCoef::CPQ1,    "CPQ1"},
        {WCoef::CPQ2,    "CPQ2"},
        {WCoef::C_V1_bc, "C_V1_bc"},
        {WCoef::C_V2_bc, "C_V2_bc"},
        {WCoef::C_S1_bc, "C_S1_bc"},
        {WCoef::C_S2_bc, "C_S2_bc"},
        {WCoef::C_T_bc,  "C_T_bc"},
        {WCoef::C_V1_bu, "C_V1_bu"},
        {WCoef::C_V2_bu, "C_V2_bu"},
        {WCoef::C_S1_bu, "C_S1_bu"},
        {WCoef::C_S2_bu, "C_S2_bu"},
        {WCoef::C_T_bu,  "C_T_bu"},
        {WCoef::C_V1_cs, "C_V1_cs"},
        {WCoef::C_V2_cs, "C_V2_cs"},
        {WCoef::C_S1_cs, "C_S1_cs"},
        {WCoef::C_S2_cs, "C_S2_cs"},
        {WCoef::C_T_cs,  "C_T_cs"},
        {WCoef::C_V1_cd, "C_V1_cd"},
        {WCoef::C_V2_cd, "C_V2_cd"},
        {WCoef::C_S1_cd, "C_S1_cd"},
        {WCoef::C_S2_cd, "C_S2_cd"},
        {WCoef::C_T_cd,  "C_T_cd"},
        {WCoef::C_V1_su, "C_V1_su"},
        {WCoef::C_V2_su, "C_V2_su"},
        {WCoef::C_S1_su, "C_S1_su"},
        {WCoef::C_S2_su, "C_S2_su"},
        {WCoef::C_T_su,  "C_T_su"},
        {WCoef::C_V1_du, "C_V1_du"},
        {WCoef::C_V2_du, "C_V2_du"},
        {WCoef::C_S1_du, "C_S1_du"},
        {WCoef::C_S2_du, "C_S2_du"},
        {WCoef::C_T_du,  "C_T_du"},
        {WCoef::C_BD_1,  "C_BD_1"},
        {WCoef::CT_BD_1, "CT_BD_1"},
        {WCoef::C_BD_2,  "C_BD_2"},
        {WCoef::CT_BD_2, "CT_BD_2"},
        {WCoef::C_BD_3,  "C_BD_3"},
        {WCoef::CT_BD_3, "CT_BD_3"},
        {WCoef::C_BD_4,  "C_BD_4"},
        {WCoef::C_BD_5,  "C_BD_5"},
        {WCoef::C_BS_1,  "C_BS_1"},
        {WCoef::CT_BS_1, "CT_BS_1"},
        {WCoef::C_BS_2,  "C_BS_2"},
        {WCoef::CT_BS_2, "CT_BS_2"},
        {WCoef::C_BS_3,  "C_BS_3"},
        {WCoef::CT_BS_3, "CT_BS_3"},
        {WCoef::C_BS_4,  "C_BS_4"},
        {WCoef::C_BS_5,  "C_BS_5"},
        {WCoef::C_SD_1,  "C_SD_1"},
        {WCoef::CT_SD_1, "CT_SD_1"},
        {WCoef::C_SD_2,  "C_SD_2"},
        {WCoef::CT_SD_2, "CT_SD_2"},
        {WCoef::C_SD_3,  "C_SD_3"},
        {WCoef::CT_SD_3, "CT_SD_3"},
        {WCoef::C_SD_4,  "C_SD_4"},
        {WCoef::C_SD_5,  "C_SD_5"},
        {WCoef::C_CU_1,  "C_CU_1"},
        {WCoef::CT_CU_1, "CT_CU_1"},
        {WCoef::C_CU_2,  "C_CU_2"},
        {WCoef::CT_CU_2, "CT_CU_2"},
        {WCoef::C_CU_3,  "C_CU_3"},
        {WCoef::CT_CU_3, "CT_CU_3"},
        {WCoef::C_CU_4,  "C_CU_4"},
        {WCoef::C_CU_5,  "C_CU_5"},
        {WCoef::CK9,     "CK9"},
        {WCoef::CPK9,    "CPK9"},
        {WCoef::CK10,    "CK10"},
        {WCoef::CPK10,   "CPK10"},
        {WCoef::CKQ1,    "CKQ1"},
        {WCoef::CKQ2,    "CKQ2"},
        {WCoef::CPKQ1,   "CPKQ1"},
        {WCoef::CPKQ2,   "CPKQ2"},
        {WCoef::CK_L,    "CK_L"},
    };
    // The reference stays valid until static objects are destroyed at program exit, so callers
    // need no copy of the table.
    return table;
}

// Turns the constant rows into a map for lookup by enumerator. The row {C7, 305, 4422} becomes the
// key C7 with the pair (305, 4422).
const std::map<WCoef, std::pair<int, int>>& wcoef_flha_mapping() {
    // The lambda is called on the spot, so the loop that fills the map runs once, as part of the
    // static's initialisation, and the finished table can be const.
    static const std::map<WCoef, std::pair<int, int>> table = [] {
        std::map<WCoef, std::pair<int, int>> rows;
        // The order of the rows has no effect on the result, since the map sorts by enumerator
        // value.
        for (const FlhaRow& row : kFlhaRows) {
            // emplace leaves an existing key alone, so a second row for the same coefficient would
            // be ignored silently and the first one would win.
            rows.emplace(row.coef, std::pair{row.fermion, row.op});
        }
        return rows;
    }();
    return table;
}

// The group sizes 10, 16, 6, six times 5, 32 and 9 add up to 103, the same coefficients that have
// FLHA rows, each in exactly one group. The scalar coefficients are split unevenly: the unprimed
// CQ ones form BScalar, while the primed CPQ ones sit at the end of BPrime.
const std::map<WGroup, std::vector<WCoef>>& wcoef_group_mapping() {
    // The vectors keep the order written here, which is not always enumerator order: MESON_MIXING
    // lists C_BD_1 to C_BD_5 before CT_BD_1, whose value 67 lies between those of C_BD_1 and
    // C_BD_2. Sorting a list would therefore change the position of its members.
    static const std::map<WGroup, std::vector<WCoef>> table{
        {WGroup::B,
         {WCoef::C1, WCoef::C2, WCoef::C3, WCoef::C4, WCoef::C5, WCoef::C6, WCoef::C7, WCoef::C8,
          WCoef::C9, WCoef::C10}},
        {WGroup::BPrime,
         {WCoef::CP1, WCoef::CP2, WCoef::CP3, WCoef::CP4, WCoef::CP5, WCoef::CP6, WCoef::CP7,
          WCoef::CP8, WCoef::CP9, WCoef::CP10, WCoef::CPQ1_E, WCoef::CPQ1_MU, WCoef::CPQ1_TA,
          WCoef::CPQ2_E, WCoef::CPQ2_MU, WCoef::CPQ2_TA}},
        {WGroup::BScalar,
         {WCoef::CQ1_E, WCoef::CQ1_MU, WCoef::CQ1_TA, WCoef::CQ2_E, WCoef::CQ2_MU, WCoef::CQ2_TA}},
        {WGroup::CC_bc,
         {WCoef::C_V1_bc, WCoef::C_V2_bc, WCoef::C_S1_bc, WCoef::C_S2_bc, WCoef::C_T_bc}},
        {WGroup::CC_bu,
         {WCoef::C_V1_bu, WCoef::C_V2_bu, WCoef::C_S1_bu, WCoef::C_S2_bu, WCoef::C_T_bu}},
        {WGroup::CC_cs,
         {WCoef::C_V1_cs, WCoef::C_V2_cs, WCoef::C_S1_cs, WCoef::C_S2_cs, WCoef::C_T_cs}},
        {WGroup::CC_cd,
         {WCoef::C_V1_cd, WCoef::C_V2_cd, WCoef::C_S1_cd, WCoef::C_S2_cd, WCoef::C_T_cd}},
        {WGroup::CC_su,
         {WCoef::C_V1_su, WCoef::C_V2_su, WCoef::C_S1_su, WCoef::C_S2_su, WCoef::C_T_su}},
        {WGroup::CC_du,
         {WCoef::C_V1_du, WCoef::C_V2_du, WCoef::C_S1_du, WCoef::C_S2_du, WCoef::C_T_du}},
        {WGroup::MESON_MIXING,
         {WCoef::C_BD_1, WCoef::C_BD_2, WCoef::C_BD_3, WCoef::C_BD_4, WCoef::C_BD_5,
          WCoef::CT_BD_1, WCoef::CT_BD_2, WCoef::CT_BD_3, WCoef::C_BS_1, WCoef::C_BS_2,
          WCoef::C_BS_3, WCoef::C_BS_4, WCoef::C_BS_5, WCoef::CT_BS_1, WCoef::CT_BS_2,
          WCoef::CT_BS_3, WCoef::C_SD_1, WCoef::C_SD_2, WCoef::C_SD_3, WCoef::C_SD_4,
          WCoef::C_SD_5, WCoef::CT_SD_1, WCoef::CT_SD_2, WCoef::CT_SD_3, WCoef::C_CU_1,
          WCoef::C_CU_2, WCoef::C_CU_3, WCoef::C_CU_4, WCoef::C_CU_5, WCoef::CT_CU_1,
          WCoef::CT_CU_2, WCoef::CT_CU_3}},
        {WGroup::K,
         {WCoef::CK9, WCoef::CK10, WCoef::CKQ1, WCoef::CKQ2, WCoef::CK_L, WCoef::CPK9,
          WCoef::CPK10, WCoef::CPKQ1, WCoef::CPKQ2}},
    };
    return table;
}

namespace wcoef_ids {

// Looks the group up in the shared table and hands back its own vector, which the caller may
// reorder or shorten without touching the catalogue.
std::vector<WCoef> get_group(WGroup group) {
    // Bound by reference, since a plain auto would copy the whole map with all its vectors on each
    // call.
    const auto& groups = wcoef_group_mapping();
    // find is used because the map is const and has no operator[]; it also leaves the failure to
    // the branch below, with its own message.
    auto it = groups.find(group);
    // Reached by a value cast from an integer: WGroup has a fixed 32-bit underlying type, so
    // static_cast<WGroup>(11) is a legal value although the last enumerator is 10.
    if (it == groups.end()) {
        // This must leave the function by throwing, because the line after the branch dereferences
        // the iterator, which is not allowed for end().
        TOLVARIN_FAIL(std::out_of_range, "Invalid WGroup", "get_group couldn't find your group");
    }
    // The vector is copied here, so code that asks for the same group repeatedly pays for an
    // allocation each time.
    return it->second;
}

}  // namespace wcoef_ids
