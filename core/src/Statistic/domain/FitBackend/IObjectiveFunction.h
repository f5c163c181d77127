#pragma once

#include <vector>

namespace fit_app {

// The function a backend minimises: one value per parameter definition.
class IObjectiveFunction {
public:
    virtual ~IObjectiveFunction() = default;
    virtual double operator()(const std::vector<double>& theta) const = 0;
    // Minuit's Up: 0.5 for a negative log-likelihood, or a contour level.
    virtual double error_definition() const = 0;
};

}  // namespace fit_app
