#pragma once

#include "PhysicalModel/domain/WGroup/ChargedCurrentCoefficientGroup.h"

// The charged-current group of c -> s transitions with a charged lepton and
// its neutrino.
class DslnuCoefficientGroup : public ChargedCurrentCoefficientGroup<DslnuCoefficientGroup, WGroup::CC_cs> {
public:
    using ChargedCurrentCoefficientGroup::ChargedCurrentCoefficientGroup;
};
