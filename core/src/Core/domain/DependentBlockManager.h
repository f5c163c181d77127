#pragma once

#include "Common/Mapper/ParameterType.h"
#include "Common/ParamId.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class BlockSrc;
class DependentBlock;
class DependentParameter;
class ParamSrc;

// Registers derived values into the per-type Parameters instances: dependent
// blocks computed from source blocks and dependent parameters computed from
// source entries, each with its sources checked first; updates and removes
// dependent blocks by name. Keeps no state; works on the instances that
// Parameters::GetInstance gives the calling thread.
class DependentBlockManager {
public:
    using BlockFunction = std::function<void(const BlockSrc&, std::shared_ptr<DependentBlock>)>;
    using ParameterFunction = std::function<void(const ParamSrc&, std::shared_ptr<DependentParameter>)>;

    DependentBlockManager() = delete;

    // A missing source fails with std::invalid_argument listing it and the
    // blocks each requested type holds; nothing is created then. A block
    // stored under the same name in the target instance is replaced.
    static void addDependentBlock(std::string name,
                                  std::unordered_map<ParameterType, std::vector<std::string>> sources,
                                  ParameterType target, BlockFunction recalculateLambda);
    // An existing dependent target entry is rebound in place; a plain entry
    // that nothing reads is replaced; a plain entry that other parameters
    // read is refused (std::logic_error), since they would keep reading it.
    static void addDependentParameter(ParamId target, std::unordered_set<ParamId> sources,
                                      ParameterFunction recalculateLambda);
    static void update(const std::string& name, ParameterType type);
    // Destroys and erases the block; an absent name does nothing. A block the
    // instance took from the input stages is refused (std::logic_error).
    static void removeDependentBlock(const std::string& name, ParameterType type);
};
