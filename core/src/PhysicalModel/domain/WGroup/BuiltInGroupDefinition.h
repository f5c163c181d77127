#pragma once

#include "Common/Mapper/WGroup.h"
#include "PhysicalModel/domain/WGroup/GroupDefinition.h"

#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The form every built-in group definition takes: the group's name and
// members from the mappers, and per basis one running source per order, the
// orders of a basis reading the same blocks. Running functions and hooks are
// stored as plain function pointers, so hooks_for can tell them apart.
struct BuiltInGroupDefinition {
    using RunningFunction = CoefficientGroupSources::Values (*)(const CoefficientGroupSources::MatchedValues&,
                                                                const BlockSrc&);
    using BlockLists = std::unordered_map<ParameterType, std::vector<std::string>>;

    // Name from the group mapper, members a copy of the coefficient mapper's
    // list of the group; no sources, no hooks.
    static GroupDefinition named(WGroup group);
    // One source per (order, function), each declaring `blocks`.
    static void add_basis(GroupDefinition& definition, WilsonBasis basis, const BlockLists& blocks,
                          std::initializer_list<std::pair<QCDOrder, RunningFunction>> functions);
};
