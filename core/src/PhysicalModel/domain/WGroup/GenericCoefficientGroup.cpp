/*
 * Both methods go through the copy constructor; the twin differs from a clone by its contribution
 * type alone.
 */
#include "PhysicalModel/domain/WGroup/GenericCoefficientGroup.h"

std::shared_ptr<CoefficientGroup> GenericCoefficientGroup::get_sm_group() {
    auto twin = std::make_shared<GenericCoefficientGroup>(*this);
    twin->contribution_type = ContributionType::SM;
    return twin;
}

std::shared_ptr<CoefficientGroup> GenericCoefficientGroup::clone() const {
    return std::make_shared<GenericCoefficientGroup>(*this);
}
