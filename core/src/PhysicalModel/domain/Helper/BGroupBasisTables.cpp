#include "PhysicalModel/domain/Helper/BWilsonRunningParameters.h"

// The change from the standard operator basis (C1 ... C6 of Chetyrkin,
// Misiak and Muenz, with C7 and C8) to the traditional basis (O1 the
// colour-crossed current-current operator, O2 ... O6, then C7 and C8), at LO
// and the O(alpha_s) correction of the change at NLO, after
//   K. Chetyrkin, M. Misiak, M. Muenz, Phys. Lett. B 400 (1997) 206,
//   hep-ph/9612313.
// Entries are exact fractions. Check: the LO table maps C2 = 1, all else 0,
// onto the traditional C2 = 1 and C1 = 0.
const double BWilsonRunningParameters::std_to_trad_LO[8][8] = {
    {1.0 / 2.0,  0.0, 0.0,        0.0,        0.0,        0.0,         0.0, 0.0},
    {-1.0 / 6.0, 1.0, 0.0,        0.0,        0.0,        0.0,         0.0, 0.0},
    {0.0,        0.0, 1.0,        -1.0 / 6.0, 16.0,       -8.0 / 3.0,  0.0, 0.0},
    {0.0,        0.0, 0.0,        1.0 / 2.0,  0.0,        8.0,         0.0, 0.0},
    {0.0,        0.0, 1.0,        -1.0 / 6.0, 4.0,        -2.0 / 3.0,  0.0, 0.0},
    {0.0,        0.0, 0.0,        1.0 / 2.0,  0.0,        2.0,         0.0, 0.0},
    {0.0,        0.0, -1.0 / 3.0, -4.0 / 9.0, -4.0 / 3.0, -16.0 / 9.0, 1.0, 0.0},
    {0.0,        0.0, 1.0,        -1.0 / 6.0, 4.0,        -2.0 / 3.0,  0.0, 1.0},
};

const double BWilsonRunningParameters::std_to_trad_NLO[8][8] = {
    {-5.0 / 6.0,   -2.0,      0.0,          0.0,           0.0,           0.0,             0.0, 0.0},
    {-11.0 / 18.0, 2.0 / 3.0, 0.0,          0.0,           0.0,           0.0,             0.0, 0.0},
    {0.0,          0.0,       2.0 / 3.0,    -11.0 / 18.0,  736.0 / 9.0,   -350.0 / 27.0,   0.0, 0.0},
    {0.0,          0.0,       -2.0,         -5.0 / 6.0,    -160.0 / 3.0,  -322.0 / 9.0,    0.0, 0.0},
    {0.0,          0.0,       -2.0 / 3.0,   11.0 / 18.0,   -680.0 / 9.0,  -20.0 / 27.0,    0.0, 0.0},
    {0.0,          0.0,       2.0,          5.0 / 6.0,     104.0 / 3.0,   404.0 / 9.0,     0.0, 0.0},
    {0.0,          0.0,       -16.0 / 9.0,  -28.0 / 27.0,  -256.0 / 27.0, -3616.0 / 81.0,  0.0, 0.0},
    {0.0,          0.0,       -2.0 / 3.0,   11.0 / 18.0,   -680.0 / 9.0,  -20.0 / 27.0,    0.0, 0.0},
};

// CP1 ... CP10, CPQ1_E, CPQ1_MU, CPQ1_TA, CPQ2_E, CPQ2_MU, CPQ2_TA. The
// dipoles run with the LO anomalous dimensions over 2 beta0 (five flavours):
// 16/23 for CP7, 14/23 for CP8; the scalar currents as a quark mass,
// -12/23; the others are taken unchanged.
const double BWilsonRunningParameters::exp_prime_running[16] = {
    0.0,          0.0,          0.0,          0.0,          0.0,          0.0,          16.0 / 23.0, 14.0 / 23.0,
    0.0,          0.0,          -12.0 / 23.0, -12.0 / 23.0, -12.0 / 23.0, -12.0 / 23.0, -12.0 / 23.0, -12.0 / 23.0,
};
