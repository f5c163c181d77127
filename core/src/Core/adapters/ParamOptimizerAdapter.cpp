/*
 * Resolves each requested parameter type to its block accessor once, in the constructor, and hands
 * the list to one ParamOptimizer. The other methods forward to that optimizer, so edits wait in
 * its queue until commit or clear, and no later call looks the instances up again.
 */
#include "Core/adapters/ParamOptimizerAdapter.h"

#include <utility>

#include "Core/domain/Parameters.h"

ParamOptimizerAdapter::ParamOptimizerAdapter(std::vector<ParameterType> types) {
    std::vector<std::shared_ptr<BlockAccessor>> accessors;
    accessors.reserve(types.size());
    for (ParameterType type : types) {
        const auto instance = Parameters::GetInstance(type);
        // A null instance still takes a slot, so the list keeps one entry per requested type, in
        // the order of types.
        accessors.push_back(instance ? instance->get_accessor() : nullptr);
    }
    optimizer_ = std::make_shared<ParamOptimizer>(std::move(accessors));
}

void ParamOptimizerAdapter::set_value(const BlockName& block, const LhaID& id, scalar_t value) {
    optimizer_->set_value(block, id, value);
}

void ParamOptimizerAdapter::set_param(const BlockName& block, const LhaID& id, std::shared_ptr<Parameter> param) {
    optimizer_->set_param(block, id, std::move(param));
}

void ParamOptimizerAdapter::remove(const BlockName& block, const LhaID& id) { optimizer_->remove(block, id); }

void ParamOptimizerAdapter::commit(bool coalesce) { optimizer_->commit(coalesce); }

void ParamOptimizerAdapter::clear() { optimizer_->clear(); }

bool ParamOptimizerAdapter::holds_value(const BlockName& block, const LhaID& id, scalar_t value) const {
    return optimizer_->holds_value(block, id, value);
}
