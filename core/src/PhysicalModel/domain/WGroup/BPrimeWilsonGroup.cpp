#include "PhysicalModel/domain/WGroup/BPrimeWilsonGroup.h"

#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/WCoefMapper.h"
#include "PhysicalModel/domain/Helper/BWilsonRunningParameters.h"

#include <cmath>
#include <cstddef>

namespace b_prime_wilson_group {

// Positions of CP7 and CP8 among the group's members.
constexpr std::size_t kPhotonDipole = 6;
constexpr std::size_t kGluonDipole = 7;

}  // namespace b_prime_wilson_group

BPrimeCoefficientGroup::BPrimeCoefficientGroup(WilsonGroupAdapterConfig config)
    : CoefficientGroupClass<BPrimeCoefficientGroup>(std::move(config)) {
    TOLVARIN_LOG(TRACE, "", "In BPrimeCoefficientGroup constructor");
    name = group_mapping().at(WGroup::BPrime);
}

CoefficientGroupSources::Values BPrimeCoefficientGroup::base_1_LO_calculation(const MatchedValues& matched,
                                                                              const BlockSrc& blocks) {
    using b_prime_wilson_group::kGluonDipole;
    using b_prime_wilson_group::kPhotonDipole;
    const std::vector<WCoef> members = WCoefMapper::B_prime_group();
    const double eta = static_cast<double>(blocks.get_val("WPARAM_RUN_SM", 2));
    Values out;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const SymbolId<WCoefTag> id(wcoef_mapping().at(members[i]));
        const scalar_t value = matched.at(QCDOrder::LO).at(id);
        out[id] = std::pow(eta, BWilsonRunningParameters::exp_prime_running[i]) * value;
    }
    // QCD does not tell the chiralities apart: the gluon dipole mixes into
    // the photon dipole as C8 does into C7,
    //   C7'(mu_b) = eta^(16/23) C7'(mu_W) + 8/3 (eta^(14/23) - eta^(16/23)) C8'(mu_W)
    // (Buras, Misiak, Muenz, Pokorski, Nucl. Phys. B424 (1994) 374).
    const SymbolId<WCoefTag> cp7(wcoef_mapping().at(members[kPhotonDipole]));
    const SymbolId<WCoefTag> cp8(wcoef_mapping().at(members[kGluonDipole]));
    const double* exponents = BWilsonRunningParameters::exp_prime_running;
    const double photon_power = std::pow(eta, exponents[kPhotonDipole]);
    const double gluon_power = std::pow(eta, exponents[kGluonDipole]);
    out[cp7] += 8.0 / 3.0 * (gluon_power - photon_power) * matched.at(QCDOrder::LO).at(cp8);
    return out;
}
