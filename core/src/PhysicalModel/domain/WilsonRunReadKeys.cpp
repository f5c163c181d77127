/*
 * Works out once, when a group's keys are made, the block names and key arrays that reading its
 * run values takes, and hands them out while the names and the coefficient registry's generation
 * still match. The constructor fills the tables, find() checks them and returns pointers into
 * them, and up_to() cuts one contribution's keys out of a member's nine. A Read therefore must not
 * outlive the WilsonRunReadKeys it came from.
 */
#include "PhysicalModel/domain/WilsonRunReadKeys.h"

#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/ScaleType.h"
#include "Common/Mapper/WCoefMapper.h"
#include "PhysicalModel/domain/WGroup/CoefficientGroup.h"
#include "PhysicalModel/domain/WilsonCoefficient.h"

#include <stdexcept>

WilsonRunReadKeys::WilsonRunReadKeys(const CoefficientGroup& group)
    : group_name(group.name), generation(WCoefMapper::registry().generation()) {
    try {
        // Taken before the lookup, so that a registration in between leaves an outdated number and
        // find() reports false, not a stale true.
        const std::uint64_t groups_generation = GroupMapper::registry().generation();
        if (GroupMapper::id_of(group.name).name == group.name) {
            named_by_group_at = groups_generation;
        }
    } catch (const std::exception&) {
        // A group the registry does not know is checked by the text read.
    }
    for (const auto& [basis, text] : wilsonbasis_mapping()) {
        blocks.emplace(basis, PreparedBlockName(GroupMapper::str_impl(group.name, ScaleType::HADRONIC, basis)));
    }
    for (const auto& [member_name, coefficient] : group) {
        if (!coefficient) {
            continue;
        }
        try {
            const auto [first, second] = coefficient->flha_codes();
            MemberKeys keys;
            for (std::int64_t contribution = 0; contribution < 3; ++contribution) {
                for (std::int64_t order = 0; order < 3; ++order) {
                    // The contribution picks a row of three and the order a place in it: BSM (1)
                    // at NLO (1) lands at index 4.
                    keys[contribution * 3 + order] = LhaID{first, second, order, contribution};
                }
            }
            members.emplace(coefficient->get_name(), std::move(keys));
        } catch (const std::exception&) {
            // A name without codes fails at its read, with the message of the
            // read by text.
        }
    }
}

std::optional<WilsonRunReadKeys::Read> WilsonRunReadKeys::find(const CoefficientGroup& group,
                                                               const WilsonCoefficient& member,
                                                               WilsonBasis basis) const {
    if (group.name != group_name || WCoefMapper::registry().generation() != generation) {
        return std::nullopt;
    }
    const auto block = blocks.find(basis);
    const auto keys = members.find(member.get_name());
    if (block == blocks.end() || keys == members.end()) {
        return std::nullopt;
    }
    // A later group registration only clears this flag; the block and the keys are still returned.
    const bool named_by_group = named_by_group_at && *named_by_group_at == GroupMapper::registry().generation();
    return Read{&block->second, &keys->second, named_by_group};
}

std::span<const LhaID> WilsonRunReadKeys::Read::up_to(QCDOrder highest, ContributionType contribution) const {
    const auto n = static_cast<std::int64_t>(highest);
    const auto c = static_cast<std::int64_t>(contribution);
    // An order's number is also its count of keys: NLO (2) for TOTAL (2) starts at index 6 and
    // takes keys 6 and 7.
    if (n < 1 || n > 3 || c < 0 || c > 2) {
        return {};
    }
    return std::span<const LhaID>(keys->data() + c * 3, static_cast<std::size_t>(n));
}
