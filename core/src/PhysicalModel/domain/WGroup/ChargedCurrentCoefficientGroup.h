#pragma once

#include "Common/Mapper/WGroup.h"
#include "Common/Mapper/wcoef_ids.h"
#include "PhysicalModel/domain/WGroup/CoefficientGroupClass.h"

#include <vector>

// The LO matched values of `members`, unchanged, keyed by the members' names.
CoefficientGroupSources::Values unchanged_at_lo(const std::vector<WCoef>& members,
                                                const CoefficientGroupSources::MatchedValues& matched);

// The shape of the six charged-current groups (b -> c, b -> u, c -> s,
// c -> d, s -> u, d -> u, each with a charged lepton and its neutrino): five
// members C_V1, C_V2, C_S1, C_S2, C_T, taken to the hadronic scale at LO
// unchanged. The group's members are the coefficient mapper's list of
// `Group`.
template <class Derived, WGroup Group>
class ChargedCurrentCoefficientGroup : public CoefficientGroupClass<Derived> {
public:
    using Values = CoefficientGroupSources::Values;
    using MatchedValues = CoefficientGroupSources::MatchedValues;

    explicit ChargedCurrentCoefficientGroup(WilsonGroupAdapterConfig config)
        : CoefficientGroupClass<Derived>(std::move(config)) {
        this->name = group_mapping().at(Group);
    }

    // The LO matched value of every member, the block view unread.
    // std::out_of_range "unordered_map::at" without LO values or a member.
    static Values base_1_LO_calculation(const MatchedValues& matched, const BlockSrc&) {
        return unchanged_at_lo(wcoef_group_mapping().at(Group), matched);
    }
};
