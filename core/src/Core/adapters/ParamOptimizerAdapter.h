#pragma once

#include <memory>
#include <vector>

#include "Common/Mapper/ParameterType.h"
#include "Core/adapters/IParamOptimizer.h"
#include "Core/adapters/ParamOptimizer.h"

// The batched-edit port over the block accessors of the parameter instances
// of the given types, bound to the instances the constructing thread sees.
class ParamOptimizerAdapter : public IParamOptimizer {
public:
    explicit ParamOptimizerAdapter(std::vector<ParameterType> types);
    ~ParamOptimizerAdapter() override = default;

    void set_value(const BlockName& block, const LhaID& id, scalar_t value) override;
    void set_param(const BlockName& block, const LhaID& id, std::shared_ptr<Parameter> param) override;
    void remove(const BlockName& block, const LhaID& id) override;
    void commit(bool coalesce) override;
    void clear() override;
    // ParamOptimizer::holds_value.
    bool holds_value(const BlockName& block, const LhaID& id, scalar_t value) const;

private:
    std::shared_ptr<ParamOptimizer> optimizer_;  // sole owner
};
