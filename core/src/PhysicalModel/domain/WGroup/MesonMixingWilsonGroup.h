#pragma once

#include "PhysicalModel/domain/WGroup/CoefficientGroupClass.h"

// The Delta F = 2 group: for the flavour pairs b d, b s, s d and c u the
// coefficients of operators 1 ... 5 and of the parity partners of 1 ... 3.
// Its LO running applies the NLO evolution matrix U = U(0) + alpha_s(mu_h)/4pi
// U(1) from the matching scale to the hadronic scale mu_h (B_SCALE, which the
// mixing decay sets to each meson's own scale), in the basis where U is
// block-diagonal, one pair at a time: UM_MATRIX_5 when five flavours are
// active at mu_h (the b counted from m_b(m_b) on), UM_MATRIX_4 (five down to
// m_b(m_b), four below) when four are.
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

    // Reads B_SCALE {1}, ETA_POWS_MIXING {0, 3} and {0, 4} (alpha_s and the
    // flavour number at the hadronic scale) and the running matrix of that
    // flavour number; entries the matrix lacks count as 0, a matrix block
    // missing from the view fails with std::out_of_range, fewer than four
    // flavours with std::invalid_argument.
    static Values base_1_LO_calculation(const MatchedValues& matched, const BlockSrc& blocks);
};
