#pragma once

#include "PhysicalModel/domain/WGroup/CoefficientGroup.h"

// The group the builder makes from a definition; it adds nothing but its
// Standard-Model twin and its copy.
class GenericCoefficientGroup : public CoefficientGroup {
public:
    using CoefficientGroup::CoefficientGroup;
    GenericCoefficientGroup(const GenericCoefficientGroup& other) = default;

    // A copy whose contribution is SM; its members keep their own until the
    // copy is initialised.
    std::shared_ptr<CoefficientGroup> get_sm_group() override;
    std::shared_ptr<CoefficientGroup> clone() const override;
};
