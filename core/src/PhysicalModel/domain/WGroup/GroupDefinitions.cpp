#include "PhysicalModel/domain/WGroup/GroupDefinitions.h"

#include "Common/Mapper/GroupMapper.h"

#include <stdexcept>
#include <unordered_map>

namespace group_definitions_detail {

std::unordered_map<SymbolId<WGroupTag>, GroupDefinition>& custom_registry() {
    static std::unordered_map<SymbolId<WGroupTag>, GroupDefinition> registry;
    return registry;
}

}  // namespace group_definitions_detail

const GroupDefinition& GroupDefinitions::get(const SymbolId<WGroupTag>& id) {
    if (GroupMapper::enum_of(id)) {
        // The built-in definitions arrive with their group classes.
        throw std::runtime_error("Unknown built-in WGroup");
    }
    return get_custom(id);
}

bool GroupDefinitions::has_custom(const SymbolId<WGroupTag>& id) {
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
    if (&stored != &definition) {
        stored = definition;
    }
}
