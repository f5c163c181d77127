/*
 * Carries the scalar coefficients to the hadronic scale with one factor common to the whole group.
 * The LO and NLO entry points differ only in the order they hand to run, which reads the
 * couplings, forms the factor and scales the matched values of that order. Values of the other
 * order do not enter, so the NLO result is the NLO part alone.
 */
#include "PhysicalModel/domain/WGroup/BScalarWilsonGroup.h"

#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/WCoefMapper.h"
#include "PhysicalModel/domain/WGroup/QuarkBilinearRunning.h"

namespace b_scalar_wilson_group {

// Both couplings are read before the first member is looked up.
CoefficientGroupSources::Values run(const CoefficientGroupSources::MatchedValues& matched, const BlockSrc& blocks,
                                    QCDOrder order) {
    const std::vector<WCoef> members = WCoefMapper::B_scalar_group();
    const double eta = static_cast<double>(blocks.get_val("WPARAM_RUN_SM", 2));
    // With beta0 = 23/3, the exponent below is -12/23 at LO and 11/23 at NLO.
    const double beta0 = static_cast<double>(blocks.get_val("WPARAM_SI_SM", 5));
    // eta^(n - 4/beta0) for the order-n value.
    const double factor = (order == QCDOrder::LO ? 1.0 : eta) * quark_bilinear_running::scalar_factor(eta, beta0);
    CoefficientGroupSources::Values out;
    for (WCoef member : members) {
        // A missing order or member throws std::out_of_range here, so the caller never gets a
        // partly filled map.
        const auto& values = matched.at(order);
        const SymbolId<WCoefTag> id(wcoef_mapping().at(member));
        out[id] = factor * values.at(id);
    }
    return out;
}

}  // namespace b_scalar_wilson_group

BScalarCoefficientGroup::BScalarCoefficientGroup(WilsonGroupAdapterConfig config)
    : CoefficientGroupClass<BScalarCoefficientGroup>(std::move(config)) {
    TOLVARIN_LOG(TRACE, "", "In BScalarCoefficientGroup constructor");
    // Assigned in the body because an inherited member cannot stand in the initialiser list.
    name = group_mapping().at(WGroup::BScalar);
}

CoefficientGroupSources::Values BScalarCoefficientGroup::base_1_LO_calculation(const MatchedValues& matched,
                                                                               const BlockSrc& blocks) {
    return b_scalar_wilson_group::run(matched, blocks, QCDOrder::LO);
}

CoefficientGroupSources::Values BScalarCoefficientGroup::base_1_NLO_calculation(const MatchedValues& matched,
                                                                                const BlockSrc& blocks) {
    return b_scalar_wilson_group::run(matched, blocks, QCDOrder::NLO);
}
