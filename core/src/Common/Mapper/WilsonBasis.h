#pragma once

#include <cstdint>
#include <map>
#include <string>

// Operator bases in which coefficients are run to the hadronic scale.
enum class WilsonBasis : std::int32_t {
    STANDARD    = 0,
    TRADITIONAL = 1,
};

// Name of every WilsonBasis, ordered by value; built once on first call (and
// at load), only read afterwards.
const std::map<WilsonBasis, std::string>& wilsonbasis_mapping();
