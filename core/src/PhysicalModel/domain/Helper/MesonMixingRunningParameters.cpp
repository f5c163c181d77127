/*
 * Holds the numbers of the meson-mixing evolution as constants: the exponents, then the
 * four-flavour sectors, then the five-flavour ones. Nothing is computed here, but the tables are
 * tied to each other by sums and by shared columns, which a change to one entry has to keep.
 */
#include "PhysicalModel/domain/Helper/MesonMixingRunningParameters.h"

// Magic numbers of the NLO evolution of the Delta F = 2 operators in the
// basis of A.J. Buras, M. Misiak, J. Urban, Nucl. Phys. B 586 (2000) 397,
// hep-ph/0005183: the exponents are the LO anomalous dimensions over
// 2 beta0 (6/23, 3/23, -24/23, ... for five flavours, 6/25, 3/25, -24/25,
// ... for four).

const double MesonMixingRunningParameters::ai[5] = {0.2609, 0.1304, -1.0435, -0.6315, 0.7184};
// Same order as ai, position by position: 6/25 = 0.24 stands where ai has 6/23 = 0.2609.
const double MesonMixingRunningParameters::bi[5] = {0.24, 0.12, -0.96, -0.581, 0.661};

// The four terms are (p, q) = (0,0), (0,1), (1,0), (1,1). The two mixed terms vanish here, and the
// outer two equal the columns of a0_LR_5.
const double MesonMixingRunningParameters::a0_LR_4[2][2][4] = {
    {{1.0, 0, 0, 0}, {0, 0, 0, 0}},
    {{0.6667, 0, 0, -0.6667}, {0, 0, 0, 1.0}},
};
const double MesonMixingRunningParameters::a1_LR_4[2][2][4] = {
    {{-2.0241, 0, 0, 0.9279}, {0, 0, 0, -1.3918}},
    {{-16.6828, 0, 0, -4.4701}, {0, 0, 0, 6.7052}},
};
const double MesonMixingRunningParameters::b_LR_4[2][2][4] = {
    {{-0.0753, -0.0029, 0, 0}, {0, 0.0043, 0, 0}},
    {{-0.0502, -0.0019, 5.0, -0.8327}, {0, 0.0029, 0, 1.2491}},
};
// The outer columns repeat b_LR_5, so the two tables change together. With both ratios at 1, a1, b
// and c cancel: for [0][1], -1.3918 + 0.0043 + 1.3875 = 0.
const double MesonMixingRunningParameters::c_LR_4[2][2][4] = {
    {{1.1744, 0, 0, 0}, {1.3875, 0, 0, 0}},
    {{0.7829, 0, 0, 16.2548}, {0.925, 0, 0, -8.8822}},
};
const double MesonMixingRunningParameters::a0_S_4[2][2][4] = {
    {{1.0153, 0, 0, -0.0153}, {1.9325, 0, 0, -1.9325}},
    {{-0.0081, 0, 0, 0.0081}, {-0.0153, 0, 0, 1.0153}},
};
const double MesonMixingRunningParameters::a1_S_4[2][2][4] = {
    {{4.2458, 0, 0, 0.364}, {8.081, 0, 0, 45.9008}},
    {{0.0587, 0, 0, -0.0534}, {0.1117, 0, 0, -6.7398}},
};
const double MesonMixingRunningParameters::b_S_4[2][2][4] = {
    {{0.57, -0.0334, 0.002, 0.0064}, {1.0848, -4.2075, 0.0038, 0.8087}},
    {{-0.0045, 0.0003, -0.0011, -0.0034}, {-0.0086, 0.0334, -0.002, -0.4249}},
};
// The outer columns repeat b_S_5.
const double MesonMixingRunningParameters::c_S_4[2][2][4] = {
    {{-5.2272, 0, 0, 0.0724}, {-38.8778, 0, 0, -12.7939}},
    {{0.0415, 0, 0, -0.038}, {0.3083, 0, 0, 6.7219}},
};

const double MesonMixingRunningParameters::a0_LR_5[2][2][2] = {
    {{1.0, 0}, {0, 0}},
    {{0.6667, -0.6667}, {0, 1.0}},
};
const double MesonMixingRunningParameters::a1_LR_5[2][2][2] = {
    {{-2.0994, 0.925}, {0, -1.3875}},
    {{-11.7329, -5.3048}, {0, 7.9572}},
};
const double MesonMixingRunningParameters::b_LR_5[2][2][2] = {
    {{1.1744, 0}, {1.3875, 0}},
    {{0.7829, 16.2548}, {0.925, -8.8822}},
};
const double MesonMixingRunningParameters::a0_S_5[2][2][2] = {
    {{1.0153, -0.0153}, {1.9325, -1.9325}},
    {{-0.0081, 0.0081}, {-0.0153, 1.0153}},
};
const double MesonMixingRunningParameters::a1_S_5[2][2][2] = {
    {{4.8177, 0.3371}, {9.1696, 42.5021}},
    {{0.0531, -0.0566}, {0.1011, -7.1314}},
};
// Cancels a1_S_5 at eta = 1 up to rounding: for [0][0], 4.8177 + 0.3371 - 5.2272 + 0.0724 = 0.
const double MesonMixingRunningParameters::b_S_5[2][2][2] = {
    {{-5.2272, 0.0724}, {-38.8778, -12.7939}},
    {{0.0415, -0.038}, {0.3083, 6.7219}},
};
