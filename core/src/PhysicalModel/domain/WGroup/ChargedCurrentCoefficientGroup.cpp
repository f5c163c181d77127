/*
 * Turns the LO matched values of a charged-current group into its run values, either copied as
 * they stand or multiplied by one factor per member position. The factors are built from coupling
 * ratios in WPARAM_RUN_SM, first over the five-flavour range and then, for the lighter decays,
 * over the four-flavour range below it.
 */
#include "PhysicalModel/domain/WGroup/ChargedCurrentCoefficientGroup.h"

#include "Common/Mapper/WCoefMapper.h"
#include "PhysicalModel/domain/WGroup/QuarkBilinearRunning.h"

#include <array>
#include <stdexcept>

CoefficientGroupSources::Values unchanged_at_lo(const std::vector<WCoef>& members,
                                                const CoefficientGroupSources::MatchedValues& matched) {
    // A copy: the list is walked while nothing else is read.
    const std::vector<WCoef> list = members;
    CoefficientGroupSources::Values out;
    for (WCoef member : list) {
        // Looked up inside the loop, so an empty member list gives an empty result even without LO
        // values.
        const auto& lo = matched.at(QCDOrder::LO);
        const SymbolId<WCoefTag> id = WCoefMapper::to_id(member);
        out[id] = lo.at(id);
    }
    return out;
}

namespace charged_current_coefficient_group {

struct DecayScaleFactors {
    double scalar;
    double tensor;
};

DecayScaleFactors decay_scale_factors(WGroup group, const BlockSrc& blocks) {
    using namespace quark_bilinear_running;
    const auto run_sm = [&blocks](int id) { return static_cast<double>(blocks.get_val("WPARAM_RUN_SM", id)); };
    const double eta_b = run_sm(2);
    DecayScaleFactors f{scalar_factor(eta_b, beta0(5)), tensor_factor(eta_b, beta0(5))};
    double eta_below_b = 1.0;
    switch (group) {
        case WGroup::CC_bc:
        case WGroup::CC_bu: return f;
        case WGroup::CC_cs:
        case WGroup::CC_cd: eta_below_b = run_sm(3); break;
        // Both ratios belong to the four-flavour range, so their product serves as one ratio: 0.6
        // and 0.9 give 0.54.
        case WGroup::CC_su:
        case WGroup::CC_du: eta_below_b = run_sm(3) * run_sm(4); break;
        default: throw std::invalid_argument("No charged-current transition for this group");
    }
    // Factors of successive ranges multiply, each with the beta0 of its own flavour number. With
    // eta_below_b at 1 this step would change nothing, hence the early return for the b decays.
    f.scalar *= scalar_factor(eta_below_b, beta0(4));
    f.tensor *= tensor_factor(eta_below_b, beta0(4));
    return f;
}

}  // namespace charged_current_coefficient_group

CoefficientGroupSources::Values run_to_decay_scale(WGroup group, const std::vector<WCoef>& members,
                                                   const CoefficientGroupSources::MatchedValues& matched,
                                                   const BlockSrc& blocks) {
    const charged_current_coefficient_group::DecayScaleFactors f =
        charged_current_coefficient_group::decay_scale_factors(group, blocks);
    // The factor is chosen by position, not by name, so `members` must be in the order V1, V2, S1,
    // S2, T. With f.scalar at 1.5, a matched S1 of 0.2 becomes 0.3.
    const std::array<double, 5> factor_by_position{1.0, 1.0, f.scalar, f.scalar, f.tensor};
    if (members.size() != factor_by_position.size()) {
        throw std::logic_error("A charged-current group has the five members V1, V2, S1, S2, T");
    }
    const auto& lo = matched.at(QCDOrder::LO);
    CoefficientGroupSources::Values out;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const SymbolId<WCoefTag> id = WCoefMapper::to_id(members[i]);
        out[id] = factor_by_position[i] * lo.at(id);
    }
    return out;
}
