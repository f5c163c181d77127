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
    // case), else the custom one; std::runtime_error "Unknown custom WGroupId"
    // for a name registered nowhere.
    static const GroupDefinition& get(const SymbolId<WGroupTag>& id);

    // The built-in definitions, one per WGroup, each built on its first call
    // (thread-safe) and never changed. In every running source the block
    // "$MATCHING_BLOCK$" stands for the group's matching block.
    static const GroupDefinition& B();
    static const GroupDefinition& BPrime();
    // Hook for SUSY: the NMSSM term of CQ2 at LO, added to the BSM part.
    static const GroupDefinition& BScalar();
    static const GroupDefinition& CC_bc();
    static const GroupDefinition& CC_bu();
    static const GroupDefinition& CC_cs();
    static const GroupDefinition& CC_cd();
    static const GroupDefinition& CC_su();
    static const GroupDefinition& CC_du();
    // Hook for every model: composes the group's running matrices.
    static const GroupDefinition& MesonMixing();
    static const GroupDefinition& K();

    static bool has_custom(const SymbolId<WGroupTag>& id);
    // A reference into the registry, valid until the process ends; a later
    // registration under the same name changes it in place.
    static const GroupDefinition& get_custom(const SymbolId<WGroupTag>& id);
    // Stores a copy under `definition.name`, replacing the whole definition
    // of an equal name (any letter case). Validates nothing.
    static void register_custom(const GroupDefinition& definition);
};
