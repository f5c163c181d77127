#pragma once

#include "PhysicalModel/domain/WGroup/ChargedCurrentCoefficientGroup.h"

// The charged-current group of b -> c transitions with a charged lepton and
// its neutrino.
class BclnuCoefficientGroup : public ChargedCurrentCoefficientGroup<BclnuCoefficientGroup, WGroup::CC_bc> {
public:
    using ChargedCurrentCoefficientGroup::ChargedCurrentCoefficientGroup;
};
