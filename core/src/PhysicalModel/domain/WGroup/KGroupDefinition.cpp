/*
 * Describes the kaon group as data: one standard basis whose three orders share the same source
 * blocks and differ in the running function.
 */
#include "PhysicalModel/domain/WGroup/GroupDefinitions.h"

#include "PhysicalModel/domain/WGroup/BuiltInGroupDefinition.h"
#include "PhysicalModel/domain/WGroup/KWilsonGroup.h"

const GroupDefinition& GroupDefinitions::K() {
    // The lambda lets the definition be filled step by step while the static itself stays const;
    // it runs once, on the first call.
    static const GroupDefinition definition = [] {
        using G = KCoefficientGroup;
        GroupDefinition d = BuiltInGroupDefinition::named(WGroup::K);
        // WPARAM_RUN_SM: the coupling ratio that each order above LO carries.
        BuiltInGroupDefinition::add_basis(d, WilsonBasis::STANDARD,
                                          {{ParameterType::WILSON, {"$MATCHING_BLOCK$", "WPARAM_RUN_SM"}}},
                                          {{QCDOrder::LO, &G::base_1_LO_calculation},
                                           {QCDOrder::NLO, &G::base_1_NLO_calculation},
                                           {QCDOrder::NNLO, &G::base_1_NNLO_calculation}});
        return d;
    }();
    return definition;
}
