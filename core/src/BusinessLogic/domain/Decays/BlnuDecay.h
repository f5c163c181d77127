#pragma once

#include "BusinessLogic/domain/Calculators/PlnuCalculator.h"
#include "BusinessLogic/domain/DecayConfig.h"
#include "BusinessLogic/domain/DecayParentConfigurable.h"

// B+ -> tau nu with the charged-current coefficients of b -> u.
class BlnuDecay : public DecayParentConfigurable<DecayConfig> {
public:
    BlnuDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
              ObservablePortsConfig& ports);

    void load_params() override;
    std::vector<ObservableValue> compute_observable(Observables observable) override;
    std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> observable) override;

    // Ratio of the branching ratio to its Standard-Model value.
    scalar_t R() const;
    // Branching ratio of B+ -> tau nu.
    double BR();

private:
    PlnuCalculator tau_nu;
    // The charged-current coefficients as the last load read them: a new decay
    // constant, mass or lifetime reaches none of them.
    std::optional<KeptCoefficients<PlnuCalculator::Coefficients>> kept_coefficients;
};
