/*
 * Computes the D+ -> mu nu branching ratio by handing the charged-current coefficients to a
 * calculator at load time and multiplying two of its factors on request, so load_params has to run
 * before BR.
 */
#include "BusinessLogic/domain/Decays/DlnuDecay.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "Common/Logger.h"

DlnuDecay::DlnuDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                     ObservablePortsConfig& ports)
    : DecayParentConfigurable<DecayConfig>(std::move(id), matching_scale, hadronic_scale, order, ports) {}

void DlnuDecay::load_params() {
    const auto c = read_coefficients_kept(kept_coefficients, [this] {
        return PlnuCalculator::read_coefficients(*wilson_proxy, WGroup::CC_cd, WCoef::C_V1_cd, WCoef::C_V2_cd,
                                                 WCoef::C_S1_cd, WCoef::C_S2_cd);
    });
    // Built anew at every load, even when the coefficients are the kept ones. 411 and 13 are the
    // PDG codes of the D+ and the muon.
    mu_nu = PlnuCalculator(411, 13, c.C_A, c.C_P, sm_parameters);
}

double DlnuDecay::BR() { return mu_nu.R_SM_BSM() * mu_nu.BR_0_SM(); }

std::vector<ObservableValue> DlnuDecay::compute_observable(Observables observable) {
    if (observable != Observables::BR_D__MU_NU) {
        decay_inputs::fail_foreign_observable(observable, get_name());
    }
    return decay_inputs::single_value(observable, BR());
}

std::vector<ObservableValue> DlnuDecay::compute_observable(SymbolId<ObservableTag> observable) {
    return compute_observable(decay_inputs::builtin_observable(observable));
}
