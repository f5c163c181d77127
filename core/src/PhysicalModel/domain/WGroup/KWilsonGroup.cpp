/*
 * Rescales the kaon group's matched coefficients order by order. The three public functions differ
 * only in the order they pass to one shared routine, which looks up each member's matched value
 * and multiplies it by a power of the coupling ratio.
 */
#include "PhysicalModel/domain/WGroup/KWilsonGroup.h"

#include "Common/Mapper/WCoefMapper.h"

#include <cmath>

namespace k_wilson_group {

CoefficientGroupSources::Values run(const CoefficientGroupSources::MatchedValues& matched, const BlockSrc& blocks,
                                    QCDOrder order) {
    const std::vector<WCoef> members = WCoefMapper::k_group();
    // LO has the enumerator value 1, so the power is 0, 1 or 2. With a ratio of 0.5, NLO values
    // are multiplied by 0.5 and NNLO values by 0.25.
    const int n = static_cast<int>(order) - 1;
    const double factor = n == 0 ? 1.0 : std::pow(static_cast<double>(blocks.get_val("WPARAM_RUN_SM", 2)), n);
    CoefficientGroupSources::Values out;
    out.reserve(members.size());
    const auto values = matched.find(order);
    for (WCoef member : members) {
        const SymbolId<WCoefTag> id(wcoef_mapping().at(member));
        // Starting from zero keeps a member in the result even when the order, or that member
        // within it, is absent from the matched values.
        scalar_t value(0.0, 0.0);
        if (values != matched.end()) {
            if (auto it = values->second.find(id); it != values->second.end()) {
                value = it->second;
            }
        }
        out.emplace(id, factor * value);
    }
    return out;
}

}  // namespace k_wilson_group

CoefficientGroupSources::Values KCoefficientGroup::base_1_LO_calculation(const MatchedValues& matched,
                                                                         const BlockSrc& blocks) {
    return k_wilson_group::run(matched, blocks, QCDOrder::LO);
}

CoefficientGroupSources::Values KCoefficientGroup::base_1_NLO_calculation(const MatchedValues& matched,
                                                                          const BlockSrc& blocks) {
    return k_wilson_group::run(matched, blocks, QCDOrder::NLO);
}

CoefficientGroupSources::Values KCoefficientGroup::base_1_NNLO_calculation(const MatchedValues& matched,
                                                                           const BlockSrc& blocks) {
    return k_wilson_group::run(matched, blocks, QCDOrder::NNLO);
}
