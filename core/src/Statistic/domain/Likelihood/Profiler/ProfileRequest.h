#pragma once

#include <cstddef>
#include <map>
#include <vector>

// One point of a profile: positions of θ minimised over, positions held, and
// a start over all of θ (may be empty).
struct ProfileRequest {
    std::vector<std::size_t> free_params;
    std::map<std::size_t, double> fixed_params;
    std::vector<double> start;
};
