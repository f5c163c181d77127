#pragma once

#include "Core/adapters/IDependency.h"

// Forwards the dependency port to DependentBlockManager unchanged, except
// that a block's name goes on as its canonical text alone: the block is
// stored and found under that one name. Adds no check, default or log of its
// own, catches nothing, and holds nothing; it acts on the calling thread's
// instances.
class CompositeParamAdapter : public IDependency {
public:
    ~CompositeParamAdapter() override {}
    void add_block_dependency(const BlockName& name, const BlockSources& sources, ParameterType type,
                              const BlockFormula& formula) override;
    void add_param_dependency(const ParamId& id, const std::unordered_set<ParamId>& sources,
                              const ParameterFormula& formula) override;
    // The same, for a caller that hands over sources and formula of its own:
    // they are forwarded as they are, where the port's form copies them.
    void add_param_dependency(const ParamId& id, std::unordered_set<ParamId>&& sources, ParameterFormula&& formula);
    void remove_dependency(const BlockName& name, ParameterType type) override;
    void update_dependency(const BlockName& name, ParameterType type) override;
};
