#pragma once

#include <optional>
#include <string>
#include <utility>

namespace fit_app {

// One named parameter as the fit backend registers it. Names must be
// distinct within one minimisation: the backend addresses parameters by name.
struct ParameterDefinition {
    std::string name;
    double value = 0.0;
    double error = 0.0;  // uncertainty scale; the initial step derives from it
    std::optional<std::pair<double, double>> limits;  // (lower, upper)
    bool fixed = false;
};

}  // namespace fit_app
