#include "PhysicalModel/domain/WGroup/BPrimeWilsonGroup.h"

#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/WCoefMapper.h"
#include "PhysicalModel/domain/Helper/BWilsonRunningParameters.h"

#include <cmath>

BPrimeCoefficientGroup::BPrimeCoefficientGroup(WilsonGroupAdapterConfig config)
    : CoefficientGroupClass<BPrimeCoefficientGroup>(std::move(config)) {
    TOLVARIN_LOG(TRACE, "", "In BPrimeCoefficientGroup constructor");
    name = group_mapping().at(WGroup::BPrime);
}

CoefficientGroupSources::Values BPrimeCoefficientGroup::base_1_LO_calculation(const MatchedValues& matched,
                                                                              const BlockSrc& blocks) {
    const std::vector<WCoef> members = WCoefMapper::B_prime_group();
    const double eta = static_cast<double>(blocks.get_val("WPARAM_RUN_SM", 2));
    Values out;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const SymbolId<WCoefTag> id(wcoef_mapping().at(members[i]));
        const scalar_t value = matched.at(QCDOrder::LO).at(id);
        out[id] = std::pow(eta, BWilsonRunningParameters::exp_prime_running[i]) * value;
    }
    return out;
}
