#pragma once

#include "Common/LhaID.h"
#include "Common/Mapper/ContributionType.h"
#include "Common/Mapper/GenericMapperWithExt.h"
#include "Common/Mapper/PairHash.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/WGroup.h"
#include "Common/Mapper/wcoef_ids.h"

#include <utility>
#include <vector>

// Names, identifiers and FLHA codes of Wilson coefficients, built-in and
// defined by scripts, and the members of the built-in groups.
class WCoefMapper : public GenericMapperWithExt<WCoefTag, WCoef, std::pair<int, int>, PairHash,
                                                wcoef_mapping, wcoef_flha_mapping> {
public:
    using FlhaKey = std::pair<int, int>;

    // The FLHA code pair under which the coefficient is stored. CQ1, CQ2, CPQ1
    // and CPQ2 have no codes of their own and take those of the muon
    // coefficient of the same kind. std::out_of_range "map::at" when none.
    static FlhaKey flha_base(WCoef coef);
    // As above for a built-in name in any letter case; a name defined by a
    // script gives the pair it was registered with. std::runtime_error
    // "No FLHA key for <name>" when there is none.
    static FlhaKey flha_base(const Id& id);

    // FLHA identifier of one value of a coefficient: the code pair, the QCD
    // order's value minus one and the contribution's value.
    static LhaID flha_full(WCoef coef, QCDOrder order, ContributionType type);
    static LhaID flha_full(const Id& id, QCDOrder order, ContributionType type);

    // The built-in coefficient stored under an FLHA code pair (the inverse of
    // wcoef_flha_mapping; the generic CQ1, CQ2, CPQ1 and CPQ2 never come
    // out). std::out_of_range "Unsupported FLHA key" for a pair without one.
    // Defined beside the MARTY-backed coefficient, its one user.
    static WCoef from_flha(int operator_code, int coefficient_code);

    static const std::vector<WCoef>& B_group() { return wcoef_group_mapping().at(WGroup::B); }
    static const std::vector<WCoef>& B_prime_group() { return wcoef_group_mapping().at(WGroup::BPrime); }
    static const std::vector<WCoef>& B_scalar_group() { return wcoef_group_mapping().at(WGroup::BScalar); }
    static const std::vector<WCoef>& b_clnu_group() { return wcoef_group_mapping().at(WGroup::CC_bc); }
    static const std::vector<WCoef>& b_ulnu_group() { return wcoef_group_mapping().at(WGroup::CC_bu); }
    static const std::vector<WCoef>& c_slnu_group() { return wcoef_group_mapping().at(WGroup::CC_cs); }
    static const std::vector<WCoef>& c_dlnu_group() { return wcoef_group_mapping().at(WGroup::CC_cd); }
    static const std::vector<WCoef>& s_ulnu_group() { return wcoef_group_mapping().at(WGroup::CC_su); }
    static const std::vector<WCoef>& d_ulnu_group() { return wcoef_group_mapping().at(WGroup::CC_du); }
    static const std::vector<WCoef>& meson_mixing_group() { return wcoef_group_mapping().at(WGroup::MESON_MIXING); }
    static const std::vector<WCoef>& k_group() { return wcoef_group_mapping().at(WGroup::K); }

    // A copy of the group's members; a value outside WGroup is logged and
    // throws std::out_of_range "get_group couldn't find your group".
    static std::vector<WCoef> get_group(WGroup group) { return wcoef_ids::get_group(group); }
};
