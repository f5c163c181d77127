#pragma once

#include <cstdint>

// Which number of a database entry is meant: its value or one of its
// standard deviations.
enum class DataType : std::int32_t {
    VALUE        = 0,
    STD_STAT     = 1,
    STD_SYST     = 2,
    STD_COMBINED = 3,
};
