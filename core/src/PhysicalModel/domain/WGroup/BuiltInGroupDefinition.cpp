/*
 * Builds a built-in group definition in two steps: `named` supplies the name and members, then
 * `add_basis` fills in the running sources of one basis.
 */
#include "PhysicalModel/domain/WGroup/BuiltInGroupDefinition.h"

#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/wcoef_ids.h"

GroupDefinition BuiltInGroupDefinition::named(WGroup group) {
    GroupDefinition definition;
    definition.name = GroupMapper::to_id(group);
    definition.members = wcoef_group_mapping().at(group);
    return definition;
}

// A second call for the same basis replaces all its orders, and an order listed twice in one call
// keeps its first function.
void BuiltInGroupDefinition::add_basis(GroupDefinition& definition, WilsonBasis basis, const BlockLists& blocks,
                                       std::initializer_list<std::pair<QCDOrder, RunningFunction>> functions) {
    std::map<QCDOrder, CoefficientGroupSources> orders;
    for (const auto& [order, function] : functions) {
        CoefficientGroupSources source;
        source.blocks = blocks;
        source.running = function;
        orders.emplace(order, std::move(source));
    }
    definition.sources[basis] = std::move(orders);
}
