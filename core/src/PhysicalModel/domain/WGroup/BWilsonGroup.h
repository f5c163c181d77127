#pragma once

#include "PhysicalModel/domain/WGroup/CoefficientGroupClass.h"

// The group of C1 ... C10: four-quark coefficients, the dipoles C7 and C8,
// and the semileptonic C9 and C10. Its running functions take the matched
// values from the matching scale to the hadronic scale, in the standard
// basis (U_MATRIX, up to NNLO) and in the traditional basis (V_MATRIX, up to
// NLO). Each returns the coefficient of (alpha_s(mu_b)/4pi)^n of its own
// order n only, so it carries eta^n, eta = alpha_s(mu_W)/alpha_s(mu_b).
//
// The running functions keep no state and may run on several threads at
// once; a group object is used by one thread at a time.
class BCoefficientGroup : public CoefficientGroupClass<BCoefficientGroup> {
public:
    explicit BCoefficientGroup(WilsonGroupAdapterConfig config);
    BCoefficientGroup(const BCoefficientGroup& other) = default;

    // Standard basis: C7 and C8 run as their effective combinations.
    static Values base_1_LO_calculation(const MatchedValues& matched, const BlockSrc& blocks);
    static Values base_1_NLO_calculation(const MatchedValues& matched, const BlockSrc& blocks);
    static Values base_1_NNLO_calculation(const MatchedValues& matched, const BlockSrc& blocks);
    // Traditional basis: the matched values change basis first.
    static Values base_2_LO_calculation(const MatchedValues& matched, const BlockSrc& blocks);
    static Values base_2_NLO_calculation(const MatchedValues& matched, const BlockSrc& blocks);

    // Each of the five in its form by position (C1 ... C10), standing for it;
    // an empty form for any other function.
    static CoefficientGroupSources::ByPosition by_position(CoefficientGroupSources::PlainRunning running);
};
