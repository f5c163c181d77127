#pragma once

#include "PhysicalModel/domain/WGroup/ChargedCurrentCoefficientGroup.h"

// The charged-current group of b -> u transitions with a charged lepton and
// its neutrino.
class BulnuCoefficientGroup : public ChargedCurrentCoefficientGroup<BulnuCoefficientGroup, WGroup::CC_bu> {
public:
    using ChargedCurrentCoefficientGroup::ChargedCurrentCoefficientGroup;
};
