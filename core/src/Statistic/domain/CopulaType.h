/*
 * Names the two copula families, with fixed 32-bit values.
 */
#pragma once

#include <cstdint>

enum class CopulaType : std::int32_t {
    GAUSSIAN  = 0,
    STUDENT_T = 1,
};
