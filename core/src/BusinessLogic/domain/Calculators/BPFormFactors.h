#pragma once

#include <cstdint>

// Kinds of B -> P form factors: f+, f0, fT and the soft form factor xi_P,
// which the calculators answer with f+.
enum class BP_FF : std::int32_t {
    F_PLUS = 0,
    F_ZERO = 1,
    F_T = 2,
    XI_P = 3,
};

// Parameter set of the B -> P form factors; set s is stored under the first
// index s + 1 of the decay block.
enum class BP_FF_Src : std::int32_t {
    AS = 0,
    GRvDV = 1,
    GKvD_SR_LAT = 2,
    GKvD_SR = 3,
    FLAG24 = 4,
    HPQCD22 = 5,
};
