#pragma once

#include <cstdint>

// How the parameters other than the two scanned ones are profiled.
enum class ProfilingMethod : std::int32_t { SLICE = 0, FREE_PROJECTION = 1, PRIOR_CONSTRAINED_PROJECTION = 2 };

enum class ContourAlgorithm : std::int32_t { AMS = 0, MINUIT = 1 };

enum class ProfileBackend : std::int32_t { MINUIT = 0, LAPLACE_NUISANCE = 1 };

enum class ContourEventKind : std::int32_t { STARTED = 0, POINT = 1, PATH = 2, FINISHED = 3, FAILED = 4 };
