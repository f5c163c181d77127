#pragma once

#include "Statistic/domain/FitBackend/ParameterDefinition.h"

#include <cstddef>
#include <vector>

// A negative log-likelihood of one parameter vector θ: the fit parameters
// first, then the nuisances, in the order of get_param_defs().
class ILikelihood {
public:
    virtual ~ILikelihood() = default;
    virtual double nll(const std::vector<double>& theta) const = 0;
    virtual std::vector<fit_app::ParameterDefinition> get_param_defs() const = 0;
    virtual std::size_t dim() const = 0;
};
