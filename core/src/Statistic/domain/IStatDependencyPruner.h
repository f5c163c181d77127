#pragma once

#include "Common/LhaID.h"
#include "Common/Mapper/ParameterType.h"

#include <string>

// Cuts dependent blocks and entries off their sources, and ties them back.
class IStatDependencyPruner {
public:
    virtual ~IStatDependencyPruner() = default;
    virtual void reattach_block(ParameterType type, const std::string& block) = 0;
    virtual void detach_block(ParameterType type, const std::string& block) = 0;
    virtual void reattach_parameter(ParameterType type, const std::string& block, const LhaID& id) = 0;
    virtual void detach_parameter(ParameterType type, const std::string& block, const LhaID& id) = 0;
};
