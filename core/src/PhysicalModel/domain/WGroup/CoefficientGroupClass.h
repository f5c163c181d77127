#pragma once

#include "PhysicalModel/domain/WGroup/CoefficientGroup.h"

#include <memory>

// The shape every built-in group class shares: no state beyond the base's,
// a Standard-Model twin that is a new, empty group of the same class on the
// same services, and a copy through the base's copy constructor (each member
// cloned). `Derived` must be constructible from a WilsonGroupAdapterConfig.
template <class Derived>
class CoefficientGroupClass : public CoefficientGroup {
public:
    using Values = CoefficientGroupSources::Values;
    using MatchedValues = CoefficientGroupSources::MatchedValues;

    using CoefficientGroup::CoefficientGroup;

    std::shared_ptr<CoefficientGroup> get_sm_group() override {
        return std::make_shared<Derived>(WilsonGroupAdapterConfig(config));
    }
    std::shared_ptr<CoefficientGroup> clone() const override {
        return std::make_shared<Derived>(static_cast<const Derived&>(*this));
    }
};
