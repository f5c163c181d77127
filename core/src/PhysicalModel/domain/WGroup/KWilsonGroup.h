#pragma once

#include "PhysicalModel/domain/CoefficientGroupSources.h"

// The running of the kaon group (CK9, CK10, CKQ1, CKQ2, CK_L and the primed
// CPK9 ... CPKQ2); the group has no class of its own. The coefficients do not
// mix or run, but each order changes its expansion coupling: the matched
// value of order n multiplies (alpha_s(mu_W)/4pi)^n, the run value
// (alpha_s(mu_b)/4pi)^n, so order n comes back times eta^n, eta =
// alpha_s(mu_W)/alpha_s(mu_b) (WPARAM_RUN_SM {2}, not read at LO). A member
// without a matched value of the order is zero; the result always holds the
// nine members.
//
// Pure functions; safe on any thread.
class KCoefficientGroup {
public:
    using Values = CoefficientGroupSources::Values;
    using MatchedValues = CoefficientGroupSources::MatchedValues;

    KCoefficientGroup() = delete;

    static Values base_1_LO_calculation(const MatchedValues& matched, const BlockSrc& blocks);
    static Values base_1_NLO_calculation(const MatchedValues& matched, const BlockSrc& blocks);
    static Values base_1_NNLO_calculation(const MatchedValues& matched, const BlockSrc& blocks);
};
