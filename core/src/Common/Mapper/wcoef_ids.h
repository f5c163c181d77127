#pragma once

// The catalogue of built-in Wilson coefficients: names, FLHA code pairs and
// the members of each built-in group, kept by hand: one row per coefficient
// (its enumerator, fermion code and operator code) and one list per group.
// To check a row, spell its fermion code from the FLHA particle
// numbers (03 05 13 13 for b, s, mu, mu gives 3051313); the code patterns of
// whole families are tested in core/tests/Common/Mapper/WCoefCatalogueTest.cpp.

#include "Common/Mapper/WGroup.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

enum class WCoef : std::int32_t {
    C1      = 0,
    C2      = 1,
    C3      = 2,
    C4      = 3,
    C5      = 4,
    C6      = 5,
    C7      = 6,
    C8      = 7,
    C9      = 8,
    C10     = 9,
    CQ1_E   = 10,
    CQ1_MU  = 11,
    CQ1_TA  = 12,
    CQ2_E   = 13,
    CQ2_MU  = 14,
    CQ2_TA  = 15,
    CP1     = 16,
    CP2     = 17,
    CP3     = 18,
    CP4     = 19,
    CP5     = 20,
    CP6     = 21,
    CP7     = 22,
    CP8     = 23,
    CP9     = 24,
    CP10    = 25,
    CPQ1_E  = 26,
    CPQ1_MU = 27,
    CPQ1_TA = 28,
    CPQ2_E  = 29,
    CPQ2_MU = 30,
    CPQ2_TA = 31,
    CQ1     = 32,
    CQ2     = 33,
    CPQ1    = 34,
    CPQ2    = 35,
    C_V1_bc = 36,
    C_V2_bc = 37,
    C_S1_bc = 38,
    C_S2_bc = 39,
    C_T_bc  = 40,
    C_V1_bu = 41,
    C_V2_bu = 42,
    C_S1_bu = 43,
    C_S2_bu = 44,
    C_T_bu  = 45,
    C_V1_cs = 46,
    C_V2_cs = 47,
    C_S1_cs = 48,
    C_S2_cs = 49,
    C_T_cs  = 50,
    C_V1_cd = 51,
    C_V2_cd = 52,
    C_S1_cd = 53,
    C_S2_cd = 54,
    C_T_cd  = 55,
    C_V1_su = 56,
    C_V2_su = 57,
    C_S1_su = 58,
    C_S2_su = 59,
    C_T_su  = 60,
    C_V1_du = 61,
    C_V2_du = 62,
    C_S1_du = 63,
    C_S2_du = 64,
    C_T_du  = 65,
    C_BD_1  = 66,
    CT_BD_1 = 67,
    C_BD_2  = 68,
    CT_BD_2 = 69,
    C_BD_3  = 70,
    CT_BD_3 = 71,
    C_BD_4  = 72,
    C_BD_5  = 73,
    C_BS_1  = 74,
    CT_BS_1 = 75,
    C_BS_2  = 76,
    CT_BS_2 = 77,
    C_BS_3  = 78,
    CT_BS_3 = 79,
    C_BS_4  = 80,
    C_BS_5  = 81,
    C_SD_1  = 82,
    CT_SD_1 = 83,
    C_SD_2  = 84,
    CT_SD_2 = 85,
    C_SD_3  = 86,
    CT_SD_3 = 87,
    C_SD_4  = 88,
    C_SD_5  = 89,
    C_CU_1  = 90,
    CT_CU_1 = 91,
    C_CU_2  = 92,
    CT_CU_2 = 93,
    C_CU_3  = 94,
    CT_CU_3 = 95,
    C_CU_4  = 96,
    C_CU_5  = 97,
    CK9     = 98,
    CPK9    = 99,
    CK10    = 100,
    CPK10   = 101,
    CKQ1    = 102,
    CKQ2    = 103,
    CPKQ1   = 104,
    CPKQ2   = 105,
    CK_L    = 106,
};

// Name of every coefficient (the enumerator spelled the same), by value.
const std::map<WCoef, std::string>& wcoef_mapping();

// (fermion code, operator code) of the 103 coefficients that have FLHA codes;
// CQ1, CQ2, CPQ1 and CPQ2 have none.
const std::map<WCoef, std::pair<int, int>>& wcoef_flha_mapping();

// The members of each built-in group, in the order the group holds them.
// CQ1, CQ2, CPQ1 and CPQ2 belong to no group.
const std::map<WGroup, std::vector<WCoef>>& wcoef_group_mapping();

namespace wcoef_ids {

// A copy of the members of `group`. A value outside the enumeration is logged
// at ERROR and throws std::out_of_range "get_group couldn't find your group".
std::vector<WCoef> get_group(WGroup group);

}  // namespace wcoef_ids
