/*
 * Describes the meson mixing group: a standard basis with an LO running function alone, and a hook
 * that has the running matrices composed when the group is built. The blocks that the hook
 * prepares are among those the running function reads later.
 */
#include "PhysicalModel/domain/WGroup/GroupDefinitions.h"

#include "PhysicalModel/domain/BuildContext.h"
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"
#include "PhysicalModel/domain/WGroup/BuiltInGroupDefinition.h"
#include "PhysicalModel/domain/WGroup/MesonMixingWilsonGroup.h"

namespace meson_mixing_group_definition {

// No parameter helper composes the group's running matrices: every build of
// the group does, once per composer.
void compose_meson_mixing_hook(const BuildContext& context, CoefficientGroup&) {
    WilsonParameterHelper::compose_meson_mixing_running_blocks(context.config.composer);
}

}  // namespace meson_mixing_group_definition

const GroupDefinition& GroupDefinitions::MesonMixing() {
    static const GroupDefinition definition = [] {
        GroupDefinition d = BuiltInGroupDefinition::named(WGroup::MESON_MIXING);
        // Both evolution matrices are listed because the running function picks one only when
        // called, from the number of active flavours at the hadronic scale.
        BuiltInGroupDefinition::add_basis(
            d, WilsonBasis::STANDARD,
            {{ParameterType::WILSON, {"$MATCHING_BLOCK$", "WPARAM_RUN_SM", "UM_MATRIX_5", "UM_MATRIX_4", "B_SCALE",
                                        "ETA_POWS_MIXING"}}},
            {{QCDOrder::LO, &MesonMixingCoefficientGroup::base_1_LO_calculation}});
        // Filed as a common hook because the running needs the matrices whatever the model.
        d.common_hooks.emplace_back(&meson_mixing_group_definition::compose_meson_mixing_hook);
        return d;
    }();
    return definition;
}
