#pragma once

#include "PhysicalModel/domain/WGroup/ChargedCurrentCoefficientGroup.h"

// The charged-current group of s -> u transitions with a charged lepton and
// its neutrino.
class KulnuCoefficientGroup : public ChargedCurrentCoefficientGroup<KulnuCoefficientGroup, WGroup::CC_su> {
public:
    using ChargedCurrentCoefficientGroup::ChargedCurrentCoefficientGroup;
};
