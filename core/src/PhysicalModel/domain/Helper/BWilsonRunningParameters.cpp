#include "PhysicalModel/domain/Helper/BWilsonRunningParameters.h"

// k = 0 ... 3 exact; the four penguin eigenvalues rounded to six digits
// (within 5e-7 of the exact roots the tables were derived with).
const double BWilsonRunningParameters::ai[10] = {
    14.0 / 23.0, 16.0 / 23.0, 6.0 / 23.0, -12.0 / 23.0, 0.408619, -0.422989, -0.899395, 0.145649, -1.0, -1.0,
};

const double BWilsonRunningParameters::ai2[10] = {
    6.0 / 23.0, -12.0 / 23.0, 0.4086, -0.423, -0.8994, 0.1456, 16.0 / 23.0, 14.0 / 23.0, 11.0 / 23.0, 29.0 / 23.0,
};
