#pragma once

#include <cstdint>
#include <map>
#include <string>

// The two scales of a coefficient group; the names are the scale parts of block names.
enum class ScaleType : std::int32_t {
    MATCHING = 0,
    HADRONIC = 1,
};

// Name of every ScaleType, ordered by value; built once on first call (and
// at load), only read afterwards.
const std::map<ScaleType, std::string>& scaletype_mapping();
