#pragma once

#include "ExternalIntegration/MartyInterface/adapters/IMappingDatabasePort.h"
#include "ExternalIntegration/MartyInterface/adapters/IParameterResolver.h"

#include <memory>

// Resolves against an SM port and a BSM port; clones share both.
class ParameterResolverProxy : public IParameterResolver {
public:
    ParameterResolverProxy(std::shared_ptr<IMappingDatabasePort> smPort, std::shared_ptr<IMappingDatabasePort> bsmPort);
    // A name in neither mapping fails under "Mapping" with "Parameter not
    // found: <name>"; with smOnly, a name only the model maps fails under
    // "LogicError".
    std::unordered_map<std::string, ResolvedParam> resolve(const std::vector<Extractor::Parameter>& parameters,
                                                           bool smOnly) const override;
    std::unique_ptr<IParameterResolver> clone() const override;

private:
    std::shared_ptr<IMappingDatabasePort> smPort;
    std::shared_ptr<IMappingDatabasePort> bsmPort;
};
