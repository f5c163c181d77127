#pragma once

// How an entry is read: FIXED reads the central value, SHIFTABLE the central
// value plus the entry's shift.
enum class ParameterMode : int {
    FIXED = 0,
    SHIFTABLE = 1,
};
