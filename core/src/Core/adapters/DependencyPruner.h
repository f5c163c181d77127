#pragma once

#include "Common/BlockName.h"
#include "Common/LhaID.h"
#include "Common/Mapper/ParameterType.h"
#include "Core/adapters/IDependencyPruner.h"

// Cuts a dependent block (or one dependent entry) of the calling thread's
// instance of the type off its sources, keeping its present values, and ties
// it back later, recomputing at the next read. A plain block or entry, a
// second detach and a reattach of what was never detached change nothing.
class DependencyPruner : public IDependencyPruner<ParameterType, BlockName, LhaID> {
public:
    ~DependencyPruner() override {}
    void reattach_block(ParameterType type, const BlockName& block) override;
    void detach_block(ParameterType type, const BlockName& block) override;
    void reattach_parameter(ParameterType type, const BlockName& block, const LhaID& id) override;
    void detach_parameter(ParameterType type, const BlockName& block, const LhaID& id) override;
};
