#pragma once

#include "Common/Mapper/WGroup.h"
#include "Common/Mapper/wcoef_ids.h"
#include "PhysicalModel/domain/WGroup/CoefficientGroupClass.h"

#include <vector>

// The LO matched values of `members`, unchanged, keyed by the members' names.
CoefficientGroupSources::Values unchanged_at_lo(const std::vector<WCoef>& members,
                                                const CoefficientGroupSources::MatchedValues& matched);

// The LO values of a charged-current group's members (V1, V2, S1, S2, T in
// the order of `members`) run from the matching scale to the scale of the
// decays of `group`: the vector members unchanged, the scalar ones as a
// quark mass, the tensor one with the tensor current's anomalous dimension.
// Five flavours from the matching scale to mu_b (WPARAM_RUN_SM {2}); the
// b -> c and b -> u decays are read there. The c -> s and c -> d decays go on
// with four flavours to the charm scale (WPARAM_RUN_SM {3} = alpha_s(mu_b) /
// alpha_s(mu_c)), those of s -> u and d -> u to the kaon scale (2 GeV,
// WPARAM_RUN_SM {3} {4}), both at or above the charm threshold.
CoefficientGroupSources::Values run_to_decay_scale(WGroup group, const std::vector<WCoef>& members,
                                                   const CoefficientGroupSources::MatchedValues& matched,
                                                   const BlockSrc& blocks);

// The shape of the six charged-current groups (b -> c, b -> u, c -> s,
// c -> d, s -> u, d -> u, each with a charged lepton and its neutrino): five
// members C_V1, C_V2, C_S1, C_S2, C_T. The group's members are the
// coefficient mapper's list of `Group`.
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

    // The LO matched values run to the decays' scale (run_to_decay_scale).
    static Values card_LO_calculation(const MatchedValues& matched, const BlockSrc& blocks) {
        return run_to_decay_scale(Group, wcoef_group_mapping().at(Group), matched, blocks);
    }
};
