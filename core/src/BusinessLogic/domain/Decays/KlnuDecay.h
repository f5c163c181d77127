#pragma once

#include "BusinessLogic/domain/Calculators/PlnuCalculator.h"
#include "BusinessLogic/domain/DecayConfig.h"
#include "BusinessLogic/domain/DecayParentConfigurable.h"

// The ratios of K+ -> mu nu to pi+ -> mu nu, with the charged-current
// coefficients of s -> u and d -> u.
class KlnuDecay : public DecayParentConfigurable<DecayConfig> {
public:
    KlnuDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
              ObservablePortsConfig& ports);

    void load_params() override;
    std::vector<ObservableValue> compute_observable(Observables observable) override;
    std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> observable) override;

    // BR(K+ -> mu nu) / BR(pi+ -> mu nu) with the decay-constant ratio of its
    // own entry and the radiative correction (1 - delta).
    double BR_K_BR_pi();
    // sqrt(R(K) / R(pi)), the square root of the ratio of the new-physics
    // factors.
    double R_mu23() const;

private:
    double delta = 0.0;
    // (f_pi r / f_K)^2: replaces the calculators' (f_K / f_pi)^2 by r^2.
    double decay_constant_factor = 0.0;
    PlnuCalculator kaon;
    PlnuCalculator pion;
    // The charged-current coefficients of the kaon and the pion as the last load
    // read them: a new decay
    // constant, mass or lifetime reaches none of them.
    std::optional<KeptCoefficients<PlnuCalculator::Coefficients>> kept_su;
    std::optional<KeptCoefficients<PlnuCalculator::Coefficients>> kept_du;
};
