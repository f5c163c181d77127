#pragma once

#include <cstdint>

// Kinds of uncertainty: statistical, systematic, both combined.
enum class UncertaintyType : std::int32_t {
    STAT     = 0,
    SYST     = 1,
    COMBINED = 2,
};
