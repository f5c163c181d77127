/*
 * Groups the settings of a contour computation; the defaults are SLICE profiling, the
 * LAPLACE_NUISANCE backend and MINUIT contouring with no fallback algorithm set.
 */
#pragma once

#include "Statistic/domain/Contour/ContourEnums.h"
#include "Statistic/domain/Contour/ContourEvent.h"

#include <cstddef>
#include <optional>

struct ContourOptions {
    ProfilingMethod profiling_method = ProfilingMethod::SLICE;
    ProfileBackend profile_backend = ProfileBackend::LAPLACE_NUISANCE;
    ContourAlgorithm primary_contour_method = ContourAlgorithm::MINUIT;
    std::optional<ContourAlgorithm> fallback_contour_method;
    std::size_t resolution = 40;
    ContourEventCallback event_callback;  // may be empty
};
