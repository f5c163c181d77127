#pragma once

#include <cstdint>
#include <map>
#include <string>

// Quark-mass schemes.
enum class MassType : std::int32_t {
    POLE  = 0,
    MSBAR = 1,
};

// Name of every MassType, ordered by value; built once on first call (and
// at load), only read afterwards.
const std::map<MassType, std::string>& masstype_mapping();
