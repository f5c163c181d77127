#pragma once

#include "Common/Mapper/ExperimentObs.h"
#include "Common/ParamId.h"
#include "Statistic/domain/IStatParameterProxy.h"
#include "Statistic/domain/MarginalConfig.h"
#include "Statistic/domain/MarginalType.h"
#include "Statistic/domain/NuisanceDefinition.h"

#include <memory>

// Marginal configurations from what the database knows: for a parameter, a
// distribution of its value around its central value with its combined
// uncertainty (or the range of its nuisance specification, for FLAT); for a
// measurement, a distribution of its error around 0. Only GAUSSIAN and FLAT
// are produced. Immutable.
class MarginalConfigFactory {
public:
    // Throws std::invalid_argument for a null port.
    explicit MarginalConfigFactory(std::shared_ptr<IStatParameterProxy> parameter_proxy);

    MarginalConfig create(ParamId id, MarginalType type) const;
    MarginalConfig create(ParamId id, MarginalType type, const NuisanceSpec& spec) const;
    MarginalConfig create(ExperimentObs obs, MarginalType type) const;

private:
    std::shared_ptr<IStatParameterProxy> parameter_proxy;
};
