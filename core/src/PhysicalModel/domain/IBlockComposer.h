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

// The one door through which the Wilson side creates computed blocks and
// computed parameters in WILSON, and the record of what it created so that
// all of it can be taken out again. One composer per Wilson build, shared by
// the parameter helpers, the groups and the coefficient manager of that
// build.
class IBlockComposer {
public:
    using BlockSources = std::unordered_map<ParameterType, std::vector<std::string>>;
    using BlockFormula = std::function<void(const BlockSrc&, std::shared_ptr<DependentBlock>)>;
    using ParameterFormula = std::function<void(const ParamSrc&, std::shared_ptr<DependentParameter>)>;

    virtual ~IBlockComposer() = default;

    // A dependent block of WILSON computed by formula from the source blocks
    // listed per type. A block of the same name is replaced.
    virtual void compose_block(const std::string& name, const BlockSources& sources,
                               const BlockFormula& formula) = 0;
    // One dependent parameter of WILSON at id's block and entry, whatever
    // type id carries; a source without a type is read from WILSON.
    virtual void compose_parameter(const ParamId& id, const std::unordered_set<ParamId>& sources,
                                   const ParameterFormula& formula) = 0;
    virtual void remove_block(const std::string& name) = 0;
    // Has the block recompute at its next read.
    virtual void update(const std::string& name) = 0;
    // Removes every recorded block from WILSON: the hadronic-scale run
    // blocks first, then the intermediate ("__") blocks, then the matching
    // blocks, then the rest.
    virtual void remove_all_composed_blocks() = 0;

    // Names of the blocks composed through this composer, each once, exact
    // and case-sensitive. Helpers test it where a block is to be composed
    // only once.
    std::unordered_set<std::string> composed_blocks;
};
