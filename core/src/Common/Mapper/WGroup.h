#pragma once

#include <cstdint>
#include <map>
#include <string>

// The built-in Wilson coefficient groups. The names are the group identifiers and
// the stems of their storage-block names; "DdChargedCurrentCoefficiens" is
// spelt so in data files and must stay so.
enum class WGroup : std::int32_t {
    B            = 0,
    BPrime       = 1,
    BScalar      = 2,
    CC_bc        = 3,
    CC_bu        = 4,
    CC_cs        = 5,
    CC_cd        = 6,
    CC_su        = 7,
    CC_du        = 8,
    MESON_MIXING = 9,
    K            = 10,
};

// Name of every WGroup, ordered by value; built once on first call (and
// at load), only read afterwards.
const std::map<WGroup, std::string>& group_mapping();
