#pragma once

#include "Common/BlockName.h"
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

// Port through which the physical-model layer registers, recomputes and
// removes derived blocks and derived parameters without seeing the classes of
// the parameter graph.
class IDependency {
public:
    using BlockFormula = std::function<void(const BlockSrc&, std::shared_ptr<DependentBlock>)>;
    using ParameterFormula = std::function<void(const ParamSrc&, std::shared_ptr<DependentParameter>)>;
    using BlockSources = std::unordered_map<ParameterType, std::vector<std::string>>;

    virtual ~IDependency() = default;
    // The block belongs to the instance of `type`, whatever types its sources have.
    virtual void add_block_dependency(const BlockName& name, const BlockSources& sources, ParameterType type,
                                      const BlockFormula& formula) = 0;
    // The parameter belongs to the instance of the type inside its id.
    virtual void add_param_dependency(const ParamId& id, const std::unordered_set<ParamId>& sources,
                                      const ParameterFormula& formula) = 0;
    virtual void remove_dependency(const BlockName& name, ParameterType type) = 0;
    virtual void update_dependency(const BlockName& name, ParameterType type) = 0;
};
