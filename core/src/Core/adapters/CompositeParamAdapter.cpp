/*
 * Passes requests to add, remove or update dependent blocks and parameters on to
 * DependentBlockManager. Blocks are addressed by the text of their name and a parameter type,
 * parameters by their ParamId.
 */
#include "Core/adapters/CompositeParamAdapter.h"

#include "Core/domain/DependentBlockManager.h"

#include <utility>

void CompositeParamAdapter::add_block_dependency(const BlockName& name, const BlockSources& sources,
                                                 ParameterType type, const BlockFormula& formula) {
    DependentBlockManager::addDependentBlock(name.to_string(), sources, type, formula);
}

void CompositeParamAdapter::add_param_dependency(const ParamId& id, const std::unordered_set<ParamId>& sources,
                                                 const ParameterFormula& formula) {
    DependentBlockManager::addDependentParameter(id, sources, formula);
}

void CompositeParamAdapter::add_param_dependency(const ParamId& id, std::unordered_set<ParamId>&& sources,
                                                 ParameterFormula&& formula) {
    // Named rvalue references are lvalues, so without std::move the sources and the formula would
    // be passed on as lvalues. The caller must not rely on either afterwards.
    DependentBlockManager::addDependentParameter(id, std::move(sources), std::move(formula));
}

void CompositeParamAdapter::remove_dependency(const BlockName& name, ParameterType type) {
    DependentBlockManager::removeDependentBlock(name.to_string(), type);
}

void CompositeParamAdapter::update_dependency(const BlockName& name, ParameterType type) {
    DependentBlockManager::update(name.to_string(), type);
}
