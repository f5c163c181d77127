#pragma once

#include <set>
#include <utility>
#include <vector>

using ContourPath = std::vector<std::pair<double, double>>;

// Polylines where a function equals a level; a closed one repeats its first
// point at the end.
struct Contour {
    std::set<ContourPath> paths;
    double level = 0.0;
    bool success = false;
};
