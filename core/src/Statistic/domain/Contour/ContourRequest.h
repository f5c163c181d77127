#pragma once

#include "Statistic/domain/FitBackend/ParameterDefinition.h"

#include <array>
#include <cstddef>

// What an extractor receives.
struct ContourRequest {
    double level = 0.0;  // the Δ(-log L) of the region
    std::array<double, 4> bounds{};  // x_min, x_max, y_min, y_max
    fit_app::ParameterDefinition x_param;
    fit_app::ParameterDefinition y_param;
    std::size_t resolution = 40;
};
