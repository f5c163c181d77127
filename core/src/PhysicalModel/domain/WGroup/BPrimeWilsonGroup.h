#pragma once

#include "PhysicalModel/domain/WGroup/CoefficientGroupClass.h"

// The group of the primed coefficients CP1 ... CP10 and the primed scalar
// coefficients of the three leptons. At LO each runs to the hadronic scale as
// a power of eta = alpha_s(mu_W)/alpha_s(mu_b); the gluon dipole CP8 mixes
// into the photon dipole CP7 as C8 does into C7.
//
// The running function keeps no state and may run on several threads at
// once; a group object is used by one thread at a time.
class BPrimeCoefficientGroup : public CoefficientGroupClass<BPrimeCoefficientGroup> {
public:
    explicit BPrimeCoefficientGroup(WilsonGroupAdapterConfig config);
    BPrimeCoefficientGroup(const BPrimeCoefficientGroup& other) = default;

    // Reads the LO values and WPARAM_RUN_SM {2}; the sixteen members.
    static Values base_1_LO_calculation(const MatchedValues& matched, const BlockSrc& blocks);
};
