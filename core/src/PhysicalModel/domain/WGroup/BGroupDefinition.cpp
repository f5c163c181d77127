/*
 * Builds the B group's definition once: one basis entry for STANDARD and one for TRADITIONAL, then
 * a pass that pairs each map-based running with its by-position form.
 */
#include "PhysicalModel/domain/WGroup/GroupDefinitions.h"

#include "PhysicalModel/domain/WGroup/BWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/BuiltInGroupDefinition.h"

const GroupDefinition& GroupDefinitions::B() {
    static const GroupDefinition definition = [] {
        using G = BCoefficientGroup;
        GroupDefinition d = BuiltInGroupDefinition::named(WGroup::B);
        BuiltInGroupDefinition::add_basis(
            d, WilsonBasis::STANDARD,
            {{ParameterType::WILSON, {"$MATCHING_BLOCK$", "WPARAM_RUN_SM", "WPARAM_MATCH_SM", "B_SCALE", "U_MATRIX"}},
             {ParameterType::SM, {"SMINPUTS", "MASS"}}},
            {{QCDOrder::LO, &G::base_1_LO_calculation},
             {QCDOrder::NLO, &G::base_1_NLO_calculation},
             {QCDOrder::NNLO, &G::base_1_NNLO_calculation}});
        // The traditional basis has no NNLO running.
        BuiltInGroupDefinition::add_basis(
            d, WilsonBasis::TRADITIONAL,
            {{ParameterType::WILSON, {"$MATCHING_BLOCK$", "WPARAM_RUN_SM", "WPARAM_MATCH_SM", "V_MATRIX"}}},
            {{QCDOrder::LO, &G::base_2_LO_calculation}, {QCDOrder::NLO, &G::base_2_NLO_calculation}});
        // Has to follow both add_basis calls, since it walks the sources they filled. target()
        // gives null unless the running holds exactly a PlainRunning pointer, and the result is
        // dereferenced unchecked, so a lambda registered above would break this. A function absent
        // from by_position's table gets an empty form.
        for (auto& [basis, orders] : d.sources) {
            for (auto& [order, source] : orders) {
                source.by_position = G::by_position(*source.running.target<CoefficientGroupSources::PlainRunning>());
            }
        }
        return d;
    }();
    return definition;
}
