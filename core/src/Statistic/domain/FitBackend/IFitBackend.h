#pragma once

#include "Statistic/domain/FitBackend/BackendContourResult.h"
#include "Statistic/domain/FitBackend/BackendFitResult.h"
#include "Statistic/domain/FitBackend/ContourSettings.h"
#include "Statistic/domain/FitBackend/FitOptions.h"
#include "Statistic/domain/FitBackend/IObjectiveFunction.h"
#include "Statistic/domain/FitBackend/ParameterDefinition.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace fit_app {

// A minimiser. Implementations keep no state between calls, so one instance
// may serve any number of calls, also from several threads.
class IFitBackend {
public:
    virtual ~IFitBackend() = default;
    virtual BackendFitResult minimise(const IObjectiveFunction& objective, const std::vector<ParameterDefinition>& params,
                                      const FitOptions& options) const = 0;
    // The listed positions are held at the given values for this call only.
    virtual BackendFitResult minimise(const IObjectiveFunction& objective, const std::vector<ParameterDefinition>& params,
                                      const FitOptions& options, const std::vector<std::size_t>& fixed_indices,
                                      const std::vector<double>& fixed_values) const = 0;
    // Never throws: every failure is success false with no points.
    virtual BackendContourResult contour(const IObjectiveFunction& objective, const BackendFitResult& fit,
                                         unsigned int ix, unsigned int iy,
                                         const ContourSettings& settings) const = 0;
};

// A new Minuit2 backend; never empty.
std::unique_ptr<IFitBackend> make_minuit_backend();

}  // namespace fit_app
