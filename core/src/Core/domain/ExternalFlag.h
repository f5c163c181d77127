#pragma once

#include <cstdint>

// Run flags a script sets in its TolvarinConfig; the values are part of the
// Python interface.
enum class ExternalFlag : std::int32_t {
    // The LHA input already holds a spectrum: no spectrum calculator runs.
    IS_LHA_SPECTRUM = 0,
    // Wilson coefficients are read from block FWCOEF instead of being matched.
    HAS_WILSON_INPUT = 1,
    HAS_TH_OBSERVABLE_INPUT = 2,
    // Check the MARTY installation even when the model is not MARTY.
    TOL_AS_SM_MARTY = 3,
};
