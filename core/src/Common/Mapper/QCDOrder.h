#pragma once

#include <cstdint>
#include <map>
#include <string>

// Perturbative QCD orders of a Wilson coefficient or a decay; NONE is named "None".
enum class QCDOrder : std::int32_t {
    NONE = 0,
    LO   = 1,
    NLO  = 2,
    NNLO = 3,
};

// Name of every QCDOrder, ordered by value; built once on first call (and
// at load), only read afterwards.
const std::map<QCDOrder, std::string>& order_mapping();
