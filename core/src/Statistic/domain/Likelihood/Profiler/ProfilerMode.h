#pragma once

#include <cstdint>

// Any value other than LAPLACE_NUISANCE behaves as MINUIT.
enum class ProfilerMode : std::int32_t { MINUIT = 0, LAPLACE_NUISANCE = 1 };
