#pragma once

#include <cstdint>
#include <map>
#include <string>

// Kinds of parameters: the parameter types that own the blocks of the database.
enum class ParameterType : std::int32_t {
    SM          = 0,
    BSM         = 1,
    FLAVOR      = 2,
    WILSON      = 3,
    DECAY       = 4,
    PASSTHROUGH = 5,
    OBSERVABLE  = 6,
};

// Name of every ParameterType, ordered by value; built once on first call (and
// at load), only read afterwards.
const std::map<ParameterType, std::string>& parametertype_mapping();
