#pragma once

#include <cstdint>
#include <map>
#include <string>

// Parts of a Wilson coefficient: Standard Model, new physics, their sum.
enum class ContributionType : std::int32_t {
    SM    = 0,
    BSM   = 1,
    TOTAL = 2,
};

// Name of every ContributionType, ordered by value; built once on first call (and
// at load), only read afterwards.
const std::map<ContributionType, std::string>& contributiontype_mapping();
