#include "PhysicalModel/domain/WGroup/GroupDefinitions.h"

#include "PhysicalModel/domain/BuildContext.h"
#include "PhysicalModel/domain/WGroup/BclnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/BulnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/BuiltInGroupDefinition.h"
#include "PhysicalModel/domain/WGroup/DdlnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/DslnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/KulnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/PIulnuWilsonGroup.h"

namespace charged_current_group_definitions {

// Coefficients given on a card hold at the scale of its block, the matching
// scale, and run from there to the decays' scale; the running also reads
// the couplings' ratios. The built-in charged-Higgs values are computed
// with the quark masses of the decays' scales: they keep the running that
// leaves them as they are.
template <class Group>
void card_values_run_to_decay_scale(const BuildContext& context, CoefficientGroup& group) {
    if (!context.wilson_input) {
        return;
    }
    CoefficientGroupSources& lo = group.running_sources[WilsonBasis::STANDARD][QCDOrder::LO];
    lo.blocks[ParameterType::WILSON].emplace_back("WPARAM_RUN_SM");
    lo.running = &Group::card_LO_calculation;
    lo.by_position = {};
}

// The six differ only in group, members and running functions: LO alone,
// reading only the matched values unless the values come from a card.
template <class Group>
GroupDefinition charged_current(WGroup group) {
    GroupDefinition d = BuiltInGroupDefinition::named(group);
    BuiltInGroupDefinition::add_basis(d, WilsonBasis::STANDARD, {{ParameterType::WILSON, {"$MATCHING_BLOCK$"}}},
                                      {{QCDOrder::LO, &Group::base_1_LO_calculation}});
    d.common_hooks.emplace_back(&card_values_run_to_decay_scale<Group>);
    return d;
}

}  // namespace charged_current_group_definitions

const GroupDefinition& GroupDefinitions::CC_bc() {
    static const GroupDefinition definition = charged_current_group_definitions::charged_current<BclnuCoefficientGroup>(WGroup::CC_bc);
    return definition;
}

const GroupDefinition& GroupDefinitions::CC_bu() {
    static const GroupDefinition definition = charged_current_group_definitions::charged_current<BulnuCoefficientGroup>(WGroup::CC_bu);
    return definition;
}

const GroupDefinition& GroupDefinitions::CC_cs() {
    static const GroupDefinition definition = charged_current_group_definitions::charged_current<DslnuCoefficientGroup>(WGroup::CC_cs);
    return definition;
}

const GroupDefinition& GroupDefinitions::CC_cd() {
    static const GroupDefinition definition = charged_current_group_definitions::charged_current<DdlnuCoefficientGroup>(WGroup::CC_cd);
    return definition;
}

const GroupDefinition& GroupDefinitions::CC_su() {
    static const GroupDefinition definition = charged_current_group_definitions::charged_current<KulnuCoefficientGroup>(WGroup::CC_su);
    return definition;
}

const GroupDefinition& GroupDefinitions::CC_du() {
    static const GroupDefinition definition = charged_current_group_definitions::charged_current<PIulnuCoefficientGroup>(WGroup::CC_du);
    return definition;
}
