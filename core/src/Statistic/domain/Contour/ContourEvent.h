#pragma once

#include "Statistic/domain/Contour/ContourEnums.h"

#include <cstddef>
#include <functional>
#include <string>

// One progress report of a contour computation; fields an event does not use
// stay zero or empty.
struct ContourEvent {
    ContourEventKind kind = ContourEventKind::STARTED;
    double level = 0.0;
    std::size_t path_index = 0;
    std::size_t point_index = 0;
    double x = 0.0;
    double y = 0.0;
    std::size_t path_count = 0;
    std::size_t point_count = 0;
    double elapsed_seconds = 0.0;
    std::string message;
};

using ContourEventCallback = std::function<void(const ContourEvent&)>;
