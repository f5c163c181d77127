#pragma once

#include <cstdint>

// The kind of a one-dimensional marginal. HALF_GAUSSIAN is the split
// (asymmetric) Gaussian, LIKELIHOOD the tabulated marginal.
enum class MarginalType : std::int32_t {
    GAUSSIAN      = 0,
    HALF_GAUSSIAN = 1,
    FLAT          = 2,
    LIKELIHOOD    = 3,
};
