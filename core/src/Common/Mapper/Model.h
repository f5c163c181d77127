#pragma once

#include <cstdint>
#include <map>
#include <string>

// Physics models the library can be initialised on.
enum class Model : std::int32_t {
    SM    = 0,
    SUSY  = 1,
    THDM  = 2,
    MARTY = 3,
};

// Name of every Model, ordered by value; built once on first call (and
// at load), only read afterwards.
const std::map<Model, std::string>& model_mapping();
