#pragma once

#include "BusinessLogic/domain/Calculators/PlnuCalculator.h"
#include "BusinessLogic/domain/DecayConfig.h"
#include "BusinessLogic/domain/DecayParentConfigurable.h"

// D+ -> mu nu with the charged-current coefficients of c -> d.
class DlnuDecay : public DecayParentConfigurable<DecayConfig> {
public:
    DlnuDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
              ObservablePortsConfig& ports);

    void load_params() override;
    std::vector<ObservableValue> compute_observable(Observables observable) override;
    std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> observable) override;

    // Branching ratio of D+ -> mu nu.
    double BR();

private:
    PlnuCalculator mu_nu;
    // The charged-current coefficients as the last load read them: a new decay
    // constant, mass or lifetime reaches none of them.
    std::optional<KeptCoefficients<PlnuCalculator::Coefficients>> kept_coefficients;
};
