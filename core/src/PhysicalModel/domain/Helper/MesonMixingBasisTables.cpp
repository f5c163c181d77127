#include "PhysicalModel/domain/Helper/MesonMixingRunningParameters.h"

// The change between the group's member basis x of one flavour pair
// (operators 1 ... 5, then the parity partners of 1 ... 3) and the basis y
// of A.J. Buras, M. Misiak, J. Urban, Nucl. Phys. B 586 (2000) 397,
// hep-ph/0005183, in which the NLO evolution is block-diagonal: y0 and y5
// the vector operators, (y1, y2) the LR pair, (y3, y4) and (y6, y7) the two
// scalar pairs. Check: the product of the two tables is the unit matrix.
const double MesonMixingRunningParameters::SUSY_to_BMU[64] = {
    1.0, 0.0, 0.0,   0.0, 0.0,  0.0, 0.0, 0.0,
    0.0, 0.0, 0.0,   0.0, -0.5, 0.0, 0.0, 0.0,
    0.0, 0.0, 0.0,   1.0, 0.0,  0.0, 0.0, 0.0,
    0.0, 1.0, -0.5,  0.0, 0.0,  0.0, 0.0, 0.0,
    0.0, 0.0, 0.125, 0.0, 0.0,  0.0, 0.0, 0.0,
    0.0, 0.0, 0.0,   0.0, 0.0,  1.0, 0.0, 0.0,
    0.0, 0.0, 0.0,   0.0, 0.0,  0.0, 1.0, -0.5,
    0.0, 0.0, 0.0,   0.0, 0.0,  0.0, 0.0, 0.125,
};

const double MesonMixingRunningParameters::BMU_to_SUSY[64] = {
    1.0, 0.0,  0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
    0.0, 0.0,  0.0, 1.0, 4.0, 0.0, 0.0, 0.0,
    0.0, 0.0,  0.0, 0.0, 8.0, 0.0, 0.0, 0.0,
    0.0, 0.0,  1.0, 0.0, 0.0, 0.0, 0.0, 0.0,
    0.0, -2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
    0.0, 0.0,  0.0, 0.0, 0.0, 1.0, 0.0, 0.0,
    0.0, 0.0,  0.0, 0.0, 0.0, 0.0, 1.0, 4.0,
    0.0, 0.0,  0.0, 0.0, 0.0, 0.0, 0.0, 8.0,
};
