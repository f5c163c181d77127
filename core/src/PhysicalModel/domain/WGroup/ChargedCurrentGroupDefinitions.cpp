#include "PhysicalModel/domain/WGroup/GroupDefinitions.h"

#include "PhysicalModel/domain/WGroup/BclnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/BulnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/BuiltInGroupDefinition.h"
#include "PhysicalModel/domain/WGroup/DdlnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/DslnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/KulnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/PIulnuWilsonGroup.h"

namespace charged_current_group_definitions {

// The six differ only in group, members and running function: LO alone,
// reading only the matched values.
GroupDefinition charged_current(WGroup group, BuiltInGroupDefinition::RunningFunction running) {
    GroupDefinition d = BuiltInGroupDefinition::named(group);
    BuiltInGroupDefinition::add_basis(d, WilsonBasis::STANDARD, {{ParameterType::WILSON, {"$MATCHING_BLOCK$"}}},
                                      {{QCDOrder::LO, running}});
    return d;
}

}  // namespace charged_current_group_definitions

const GroupDefinition& GroupDefinitions::CC_bc() {
    static const GroupDefinition definition = charged_current_group_definitions::charged_current(
        WGroup::CC_bc, &BclnuCoefficientGroup::base_1_LO_calculation);
    return definition;
}

const GroupDefinition& GroupDefinitions::CC_bu() {
    static const GroupDefinition definition = charged_current_group_definitions::charged_current(
        WGroup::CC_bu, &BulnuCoefficientGroup::base_1_LO_calculation);
    return definition;
}

const GroupDefinition& GroupDefinitions::CC_cs() {
    static const GroupDefinition definition = charged_current_group_definitions::charged_current(
        WGroup::CC_cs, &DslnuCoefficientGroup::base_1_LO_calculation);
    return definition;
}

const GroupDefinition& GroupDefinitions::CC_cd() {
    static const GroupDefinition definition = charged_current_group_definitions::charged_current(
        WGroup::CC_cd, &DdlnuCoefficientGroup::base_1_LO_calculation);
    return definition;
}

const GroupDefinition& GroupDefinitions::CC_su() {
    static const GroupDefinition definition = charged_current_group_definitions::charged_current(
        WGroup::CC_su, &KulnuCoefficientGroup::base_1_LO_calculation);
    return definition;
}

const GroupDefinition& GroupDefinitions::CC_du() {
    static const GroupDefinition definition = charged_current_group_definitions::charged_current(
        WGroup::CC_du, &PIulnuCoefficientGroup::base_1_LO_calculation);
    return definition;
}
