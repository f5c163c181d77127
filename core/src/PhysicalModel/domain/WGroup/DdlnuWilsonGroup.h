#pragma once

#include "PhysicalModel/domain/WGroup/ChargedCurrentCoefficientGroup.h"

// The charged-current group of c -> d transitions with a charged lepton and
// its neutrino.
class DdlnuCoefficientGroup : public ChargedCurrentCoefficientGroup<DdlnuCoefficientGroup, WGroup::CC_cd> {
public:
    using ChargedCurrentCoefficientGroup::ChargedCurrentCoefficientGroup;
};
