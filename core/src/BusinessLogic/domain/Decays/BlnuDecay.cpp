/*
 * Computes B+ -> tau nu by handing the b -> u charged-current coefficients to a PlnuCalculator.
 * load_params has to run first, since R and BR only query the calculator it builds.
 */
#include "BusinessLogic/domain/Decays/BlnuDecay.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "Common/Logger.h"

BlnuDecay::BlnuDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                     ObservablePortsConfig& ports)
    : DecayParentConfigurable<DecayConfig>(std::move(id), matching_scale, hadronic_scale, order, ports) {}

void BlnuDecay::load_params() {
    const auto c = read_coefficients_kept(kept_coefficients, [this] {
        return PlnuCalculator::read_coefficients(*wilson_proxy, WGroup::CC_bu, WCoef::C_V1_bu, WCoef::C_V2_bu,
                                                 WCoef::C_S1_bu, WCoef::C_S2_bu);
    });
    // Rebuilt at each load even when the coefficients are kept, so that changed masses or
    // constants take effect. 521 and 15 are the PDG codes of B+ and tau.
    tau_nu = PlnuCalculator(521, 15, c.C_A, c.C_P, sm_parameters);
}

scalar_t BlnuDecay::R() const { return scalar_t(tau_nu.R_SM_BSM(), 0.0); }

// Scales the Standard-Model branching ratio by the same ratio that R reports.
double BlnuDecay::BR() { return tau_nu.R_SM_BSM() * tau_nu.BR_0_SM(); }

std::vector<ObservableValue> BlnuDecay::compute_observable(Observables observable) {
    double value = 0.0;
    switch (observable) {
    case Observables::R_TAU_NU:
        value = static_cast<double>(R());
        break;
    case Observables::BR_BU_TAU_NU:
        value = BR();
        break;
    default:
        decay_inputs::fail_foreign_observable(observable, get_name());
    }
    return decay_inputs::single_value(observable, value);
}

std::vector<ObservableValue> BlnuDecay::compute_observable(SymbolId<ObservableTag> observable) {
    return compute_observable(decay_inputs::builtin_observable(observable));
}
