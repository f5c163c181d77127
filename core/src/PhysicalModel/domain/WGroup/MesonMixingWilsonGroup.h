#pragma once

#include "PhysicalModel/domain/WGroup/CoefficientGroupClass.h"

// The Delta F = 2 group: for the flavour pairs b d, b s, s d and c u the
// coefficients of operators 1 ... 5 and of the parity partners of 1 ... 3.
// Its LO running applies the NLO evolution matrix U = U(0) + alpha_s(mu_b)/4pi
// U(1) of UM_MATRIX_5 (five active flavours at the hadronic scale) or
// UM_MATRIX_4 (four or fewer) in the basis where U is block-diagonal, one
// pair at a time.
//
// The running function keeps no state and may run on several threads at
// once; a group object is used by one thread at a time.
class MesonMixingCoefficientGroup : public CoefficientGroupClass<MesonMixingCoefficientGroup> {
public:
    explicit MesonMixingCoefficientGroup(WilsonGroupAdapterConfig config);
    MesonMixingCoefficientGroup(const MesonMixingCoefficientGroup& other) = default;

    // Composes ETA_POWS_MIXING, UM_MATRIX_5 and UM_MATRIX_4 through the
    // group's composer, unguarded (a second call is the composer's business).
    void init_running_parameter_blocks();

    // Reads B_SCALE {1}, WPARAM_RUN_SM {1} and the running matrix of the
    // hadronic scale's flavour number; entries the matrix lacks count as 0,
    // a matrix block missing from the view fails with std::out_of_range.
    static Values base_1_LO_calculation(const MatchedValues& matched, const BlockSrc& blocks);
};
