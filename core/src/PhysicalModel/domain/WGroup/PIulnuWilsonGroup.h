#pragma once

#include "PhysicalModel/domain/WGroup/ChargedCurrentCoefficientGroup.h"

// The charged-current group of d -> u transitions with a charged lepton and
// its neutrino.
class PIulnuCoefficientGroup : public ChargedCurrentCoefficientGroup<PIulnuCoefficientGroup, WGroup::CC_du> {
public:
    using ChargedCurrentCoefficientGroup::ChargedCurrentCoefficientGroup;
};
