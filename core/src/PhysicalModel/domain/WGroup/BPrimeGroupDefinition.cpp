/*
 * Builds the primed group's definition, which has one basis, STANDARD, and runs at LO alone.
 */
#include "PhysicalModel/domain/WGroup/GroupDefinitions.h"

#include "PhysicalModel/domain/WGroup/BPrimeWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/BuiltInGroupDefinition.h"

const GroupDefinition& GroupDefinitions::BPrime() {
    // The lambda runs once, even when first calls race; later calls return the same object.
    static const GroupDefinition definition = [] {
        GroupDefinition d = BuiltInGroupDefinition::named(WGroup::BPrime);
        BuiltInGroupDefinition::add_basis(d, WilsonBasis::STANDARD,
                                          {{ParameterType::WILSON, {"$MATCHING_BLOCK$", "WPARAM_RUN_SM", "WPARAM_SI_SM"}}},
                                          {{QCDOrder::LO, &BPrimeCoefficientGroup::base_1_LO_calculation}});
        return d;
    }();
    return definition;
}
