#pragma once

#include "ExternalIntegration/MartyInterface/adapters/IParameterResolver.h"

#include <memory>
#include <string>

// Makes the resolver of one model from its two mapping files.
class IInterpreterPortsFactory {
public:
    virtual ~IInterpreterPortsFactory() = default;
    virtual std::unique_ptr<IParameterResolver> makeResolver(const std::string& model, const std::string& modelPath,
                                                             const std::string& smPath) const = 0;
};
