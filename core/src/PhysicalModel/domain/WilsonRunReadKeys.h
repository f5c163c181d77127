#pragma once

#include "Common/LhaID.h"
#include "Common/Mapper/ContributionType.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/WilsonBasis.h"
#include "PhysicalModel/domain/PreparedBlockName.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

class CoefficientGroup;
class WilsonCoefficient;

// What a read of a group's run values would otherwise work out from texts at
// every call: the run block of each basis, from the group's name, and the
// FLHA code pair of each member, from the coefficient's name and the
// coefficient registry. The names they were made from and the registry's
// generation are kept beside them and compared at each read, so that a
// renamed group or member, or a registration that may have moved a code
// pair, sends the read back to working them out.
//
// Names and codes only, no pointer into a database: every thread reads its
// own parameter context's blocks with them. Never changed after it is made,
// so worker threads may read it at the same time.
class WilsonRunReadKeys {
public:
    // The run-block keys {codes, order - 1, contribution} of one member, for
    // SM, BSM and TOTAL, each for LO, NLO and NNLO.
    using MemberKeys = std::array<LhaID, 9>;

    struct Read {
        const PreparedBlockName* block;
        const MemberKeys* keys;
        // Whether the group registry gives the group's name as it is (the
        // name the run block is checked under when a read finds only zeros).
        bool block_named_by_group = false;

        // The keys of LO up to `highest`, in order; empty for an order or
        // contribution outside those.
        std::span<const LhaID> up_to(QCDOrder highest, ContributionType contribution) const;
    };

    explicit WilsonRunReadKeys(const CoefficientGroup& group);

    // The run block of `basis` and the keys of `member` for `group` as it is
    // now; none when they may no longer hold or were never worked out.
    std::optional<Read> find(const CoefficientGroup& group, const WilsonCoefficient& member,
                             WilsonBasis basis) const;

private:
    std::string group_name;
    std::uint64_t generation = 0;
    // The group registry's generation when it was found to give group_name
    // as it is; none when it did not.
    std::optional<std::uint64_t> named_by_group_at;
    std::map<WilsonBasis, PreparedBlockName> blocks;
    std::unordered_map<std::string, MemberKeys> members;  // by coefficient name
};
