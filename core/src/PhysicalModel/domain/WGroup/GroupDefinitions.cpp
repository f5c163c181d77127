/*
 * Resolves a group identifier to its definition. A lookup first tries to map the identifier to a
 * built-in enumerator and turns to the custom registry when there is none; registration writes to
 * that same registry.
 */
#include "PhysicalModel/domain/WGroup/GroupDefinitions.h"

#include "Common/Mapper/GroupMapper.h"

#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace group_definitions_detail {

std::unordered_map<SymbolId<WGroupTag>, GroupDefinition>& custom_registry() {
    // A function-local static exists from its first use, whatever the initialisation order of
    // other files. An unordered_map keeps its elements in place when it grows, which the
    // references handed out by get_custom rely on.
    static std::unordered_map<SymbolId<WGroupTag>, GroupDefinition> registry;
    return registry;
}

}  // namespace group_definitions_detail

const GroupDefinition& GroupDefinitions::get(const SymbolId<WGroupTag>& id) {
    const std::optional<WGroup> group = GroupMapper::enum_of(id);
    if (!group) {
        return get_custom(id);
    }
    switch (*group) {
        case WGroup::B: return B();
        case WGroup::BPrime: return BPrime();
        case WGroup::BScalar: return BScalar();
        case WGroup::CC_bc: return CC_bc();
        case WGroup::CC_bu: return CC_bu();
        case WGroup::CC_cs: return CC_cs();
        case WGroup::CC_cd: return CC_cd();
        case WGroup::CC_su: return CC_su();
        case WGroup::CC_du: return CC_du();
        case WGroup::MESON_MIXING: return MesonMixing();
        case WGroup::K: return K();
    }
    return get_custom(id);
}

bool GroupDefinitions::has_custom(const SymbolId<WGroupTag>& id) {
    // Built-in groups are not consulted: their names give false unless also registered as custom.
    return group_definitions_detail::custom_registry().count(id) != 0;
}

const GroupDefinition& GroupDefinitions::get_custom(const SymbolId<WGroupTag>& id) {
    auto& registry = group_definitions_detail::custom_registry();
    auto it = registry.find(id);
    if (it == registry.end()) {
        throw std::runtime_error("Unknown custom WGroupId");
    }
    return it->second;
}

void GroupDefinitions::register_custom(const GroupDefinition& definition) {
    GroupDefinition& stored = group_definitions_detail::custom_registry()[definition.name];
    // A definition obtained from get_custom and registered again is the stored object itself, so
    // there is nothing to copy.
    if (&stored != &definition) {
        stored = definition;
    }
}
