#pragma once

#include "Common/LhaID.h"
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/Extractor.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One MARTY parameter resolved to a database entry.
struct ResolvedParam {
    std::string block;
    LhaID lhaId;
    bool isComplex = false;
    bool isBsm = false;
};

// Resolves MARTY parameter names through the SM mapping, then the model's.
class IParameterResolver {
public:
    virtual ~IParameterResolver() = default;
    virtual std::unordered_map<std::string, ResolvedParam> resolve(const std::vector<Extractor::Parameter>& parameters,
                                                                   bool smOnly) const = 0;
    virtual std::unique_ptr<IParameterResolver> clone() const = 0;
};
