#pragma once

#include <utility>
#include <vector>

namespace fit_app {

struct BackendContourResult {
    bool success = false;
    std::vector<std::pair<double, double>> points;  // in the order the contour search returns them
};

}  // namespace fit_app
