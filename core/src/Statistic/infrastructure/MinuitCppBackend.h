#pragma once

#include "Statistic/domain/FitBackend/IFitBackend.h"

namespace fit_app {

// The fit backend over Minuit2: MIGRAD, optionally HESSE, and MnContours.
// No data members: every call builds and releases its own Minuit2 objects,
// except the minimum, which the result's state keeps for a later contour.
class MinuitCppBackend : public IFitBackend {
public:
    BackendFitResult minimise(const IObjectiveFunction& objective, const std::vector<ParameterDefinition>& params,
                              const FitOptions& options) const override;
    // Throws std::invalid_argument for mismatched fixed lists, and for a
    // definition whose limits are NaN, equal or reversed or whose name
    // repeats an earlier one: Minuit2 would divide by zero, be poisoned,
    // swap the limits silently or redefine the earlier parameter.
    BackendFitResult minimise(const IObjectiveFunction& objective, const std::vector<ParameterDefinition>& params,
                              const FitOptions& options, const std::vector<std::size_t>& fixed_indices,
                              const std::vector<double>& fixed_values) const override;
    BackendContourResult contour(const IObjectiveFunction& objective, const BackendFitResult& fit, unsigned int ix,
                                 unsigned int iy, const ContourSettings& settings) const override;
};

// The initial MIGRAD step of a parameter: 5 % of its error when that is
// finite and not zero, else 1 % of its value when that is, else 0.001.
double initial_step(const ParameterDefinition& definition);

}  // namespace fit_app
