#pragma once

#include "BusinessLogic/domain/Calculators/PlnuCalculator.h"
#include "BusinessLogic/domain/DecayConfig.h"
#include "BusinessLogic/domain/DecayParentConfigurable.h"

// Ds+ -> mu nu and Ds+ -> tau nu with the charged-current coefficients of
// c -> s.
class DslnuDecay : public DecayParentConfigurable<DecayConfig> {
public:
    DslnuDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
               ObservablePortsConfig& ports);

    void load_params() override;
    // A foreign observable throws std::invalid_argument without a log line.
    std::vector<ObservableValue> compute_observable(Observables observable) override;
    std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> observable) override;

    // Branching ratio of Ds+ -> l nu for the muon (2) or the tau (3);
    // std::invalid_argument for another generation.
    double BR(int generation);

private:
    PlnuCalculator mu_nu;
    PlnuCalculator tau_nu;
    // The charged-current coefficients of the tau as the last load read them: a new decay
    // constant, mass or lifetime reaches none of them.
    std::optional<KeptCoefficients<PlnuCalculator::Coefficients>> kept_coefficients;
};
