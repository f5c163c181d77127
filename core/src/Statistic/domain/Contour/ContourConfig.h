/*
 * Bundles the fit result with the choice of profiling and contouring methods and an optional
 * progress callback.
 */
#pragma once

#include "Statistic/domain/Contour/ContourEnums.h"
#include "Statistic/domain/Contour/ContourEvent.h"
#include "Statistic/domain/Fit/FitResult.h"
#include "Statistic/domain/Likelihood/Profiler/ProfilerMode.h"

#include <cstddef>
#include <optional>

// What a contour engine is built from.
struct ContourConfig {
    // Positions of the scanned parameters in fit.p_hat; ContourEngine rejects equal ones.
    std::size_t x_index = 0;
    std::size_t y_index = 1;
    FitResult fit;
    ProfilingMethod profiling_method = ProfilingMethod::SLICE;
    ContourAlgorithm primary_contour_method = ContourAlgorithm::MINUIT;
    // When empty, the primary method runs alone.
    std::optional<ContourAlgorithm> fallback_contour_method;
    ProfilerMode profiler_mode = ProfilerMode::MINUIT;
    ContourEventCallback event_callback;
};
