#pragma once

#include "PhysicalModel/domain/WGroup/CoefficientGroupClass.h"

// The group of the scalar coefficients CQ1 and CQ2 of the three leptons.
// Every member runs alone, as a quark mass does: the order-n value at the
// hadronic scale is eta^(n - 4/beta0) times the matched one, eta =
// alpha_s(mu_W)/alpha_s(mu_b) (WPARAM_RUN_SM {2}), beta0 = WPARAM_SI_SM {5}.
//
// The running functions keep no state and may run on several threads at
// once; a group object is used by one thread at a time.
class BScalarCoefficientGroup : public CoefficientGroupClass<BScalarCoefficientGroup> {
public:
    explicit BScalarCoefficientGroup(WilsonGroupAdapterConfig config);
    BScalarCoefficientGroup(const BScalarCoefficientGroup& other) = default;

    static Values base_1_LO_calculation(const MatchedValues& matched, const BlockSrc& blocks);
    static Values base_1_NLO_calculation(const MatchedValues& matched, const BlockSrc& blocks);
};
