/*
 * Hands edits, commits and value checks to one adapter bound at construction to four parameter
 * types.
 */
#include "Statistic/adapters/StatParamOptimizerProxy.h"

// The edit guard in ObservableInterfaceProxy.cpp looks up old values in the same four types, so a
// change to either list needs the other changed too.
StatParamOptimizerProxy::StatParamOptimizerProxy()
    : adapter({ParameterType::SM, ParameterType::FLAVOR, ParameterType::DECAY, ParameterType::WILSON}) {}

void StatParamOptimizerProxy::set_value(const BlockName& block, const LhaID& id, scalar_t value) {
    adapter.set_value(block, id, value);
}

void StatParamOptimizerProxy::set_param(const BlockName& block, const LhaID& id, std::shared_ptr<Parameter> param) {
    adapter.set_param(block, id, param);
}

void StatParamOptimizerProxy::remove(const BlockName& block, const LhaID& id) { adapter.remove(block, id); }

void StatParamOptimizerProxy::commit(bool coalesce) { adapter.commit(coalesce); }

void StatParamOptimizerProxy::clear() { adapter.clear(); }

bool StatParamOptimizerProxy::holds_value(const BlockName& block, const LhaID& id, scalar_t value) const {
    return adapter.holds_value(block, id, value);
}
