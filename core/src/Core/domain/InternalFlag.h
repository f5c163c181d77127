#pragma once

#include <cstdint>

// Flags the parameter database raises for itself. MODEL_SWITCHED tells the
// generated-model bridge that the inputs or the model changed since its last
// build; the value is part of the Python interface.
enum class InternalFlag : std::int32_t {
    MODEL_SWITCHED = 0,
};
