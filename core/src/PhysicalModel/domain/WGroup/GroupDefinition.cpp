/*
 * Collects the hooks for a model by extending a copy of the common list with the per-model lists,
 * dropping plain functions that are already present.
 */
#include "PhysicalModel/domain/WGroup/GroupDefinition.h"

namespace group_definition_detail {

bool holds_function(const std::vector<GroupDefinition::Hook>& hooks, GroupDefinition::HookFunction function) {
    for (const GroupDefinition::Hook& hook : hooks) {
        // The target is null unless the hook wraps exactly this function pointer type, so lambdas
        // and other callables cannot be compared and are appended each time.
        const auto* target = hook.target<GroupDefinition::HookFunction>();
        if (target && *target == function) {
            return true;
        }
    }
    return false;
}

void append_hooks(std::vector<GroupDefinition::Hook>& result, const std::vector<GroupDefinition::Hook>& hooks) {
    for (const GroupDefinition::Hook& hook : hooks) {
        const auto* target = hook.target<GroupDefinition::HookFunction>();
        // The check runs against the growing result, so repeats within one list are dropped too.
        if (target && holds_function(result, *target)) {
            continue;
        }
        result.push_back(hook);
    }
}

}  // namespace group_definition_detail

std::vector<GroupDefinition::Hook> GroupDefinition::hooks_for(Model model) const {
    std::vector<Hook> result = common_hooks;
    // With common {f}, SM {f, g} and MARTY {g, h}, MARTY gets f, g, h in that order.
    if (model == Model::MARTY) {
        if (auto it = model_hooks.find(Model::SM); it != model_hooks.end()) {
            group_definition_detail::append_hooks(result, it->second);
        }
    }
    if (auto it = model_hooks.find(model); it != model_hooks.end()) {
        group_definition_detail::append_hooks(result, it->second);
    }
    return result;
}
