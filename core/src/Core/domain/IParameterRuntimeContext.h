#pragma once

#include "Common/BlockName.h"
#include "Common/Mapper/ParameterType.h"

#include <memory>
#include <unordered_set>
#include <vector>

class BlockAccessor;
class Parameters;

// A worker thread's private copy of the parameter database: plain copies of
// the input blocks and its own per-type instances, which it creates through
// ParametersFactory::CreateUncachedRegistered. Owned and used by one thread.
class IParameterRuntimeContext {
public:
    virtual ~IParameterRuntimeContext() = default;

    virtual const std::vector<ParameterType>& parameter_types() const = 0;
    // The context's own instance of the type, created on first call.
    virtual std::shared_ptr<Parameters> get_parameters(ParameterType type) = 0;
    virtual std::unordered_set<BlockName> available_input_blocks() const = 0;
    virtual std::shared_ptr<BlockAccessor> extract_blocks(const std::unordered_set<BlockName>& names) const = 0;
};
