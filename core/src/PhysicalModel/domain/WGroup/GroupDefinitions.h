#pragma once

#include "Common/Mapper/SymbolId.h"
#include "PhysicalModel/domain/WGroup/GroupDefinition.h"

// The catalogue of coefficient groups: the built-in definitions, one per
// WGroup, and a process-wide registry of custom ones. Built-in names take
// precedence over custom registrations of the same name.
//
// The custom registry has no lock: registrations must not overlap any other
// use of it; lookups alone may run on several threads at once.
class GroupDefinitions {
public:
    GroupDefinitions() = delete;

    // The built-in definition when `id` names a built-in group (any letter
    // case), else the custom one. std::runtime_error "Unknown built-in WGroup"
    // for a built-in group without a definition, "Unknown custom WGroupId"
    // for a name registered nowhere.
    static const GroupDefinition& get(const SymbolId<WGroupTag>& id);

    static bool has_custom(const SymbolId<WGroupTag>& id);
    // A reference into the registry, valid until the process ends; a later
    // registration under the same name changes it in place.
    static const GroupDefinition& get_custom(const SymbolId<WGroupTag>& id);
    // Stores a copy under `definition.name`, replacing the whole definition
    // of an equal name (any letter case). Validates nothing.
    static void register_custom(const GroupDefinition& definition);
};
