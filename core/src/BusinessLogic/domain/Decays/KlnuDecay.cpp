/*
 * Forms two ratios of the kaon and pion decays to a muon and neutrino. load_params builds one
 * calculator per meson and two scalars from the parameter set; BR_K_BR_pi and R_mu23 only combine
 * these, so a load must come before either. The tag overload of compute_observable converts its
 * argument and ends in the enum overload, which picks the formula.
 */
#include "BusinessLogic/domain/Decays/KlnuDecay.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "Common/Logger.h"

#include <cmath>

KlnuDecay::KlnuDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                     ObservablePortsConfig& ports)
    : DecayParentConfigurable<DecayConfig>(std::move(id), matching_scale, hadronic_scale, order, ports) {}

void KlnuDecay::load_params() {
    using namespace decay_inputs;
    static const ParamId f_K_id = flavour_id("FCONST", {321, 1});
    static const ParamId f_pi_id = flavour_id("FCONST", {211, 1});
    static const ParamId ratio_id = flavour_id("FCONSTRATIO", {321, 211, 1, 1});
    static const ParamId delta_id = decay_id("K_lnu", {1});

    const auto su = read_coefficients_kept(kept_su, [this] {
        return PlnuCalculator::read_coefficients(*wilson_proxy, WGroup::CC_su, WCoef::C_V1_su, WCoef::C_V2_su,
                                                 WCoef::C_S1_su, WCoef::C_S2_su);
    });
    // Rebuilt at each load even when the coefficients were kept, so that the calculator is made
    // from the current parameters.
    kaon = PlnuCalculator(321, 13, su.C_A, su.C_P, sm_parameters);
    const auto du = read_coefficients_kept(kept_du, [this] {
        return PlnuCalculator::read_coefficients(*wilson_proxy, WGroup::CC_du, WCoef::C_V1_du, WCoef::C_V2_du,
                                                 WCoef::C_S1_du, WCoef::C_S2_du);
    });
    pion = PlnuCalculator(211, 13, du.C_A, du.C_P, sm_parameters);

    const double f_K = real_value(*sm_parameters, f_K_id);
    const double f_pi = real_value(*sm_parameters, f_pi_id);
    const double r = real_value(*sm_parameters, ratio_id);
    // This is 1 when the ratio entry agrees with the two constants: f_pi = 0.125, f_K = 0.15 and r
    // = 1.2 give 1. With r = 1.212 it is 1.01, and the rate ratio grows by 1.0201.
    const double f = f_pi * r / f_K;
    decay_constant_factor = f * f;
    delta = real_value(*sm_parameters, delta_id);
}

double KlnuDecay::BR_K_BR_pi() {
    const double kaon_rate = kaon.BR_0_SM() * kaon.R_SM_BSM();
    const double pion_rate = pion.BR_0_SM() * pion.R_SM_BSM();
    return kaon_rate / pion_rate * (1.0 - delta) * decay_constant_factor;
}

// Neither delta nor the decay-constant factor enters here, unlike in BR_K_BR_pi.
double KlnuDecay::R_mu23() const { return std::sqrt(kaon.R_SM_BSM() / pion.R_SM_BSM()); }

std::vector<ObservableValue> KlnuDecay::compute_observable(Observables observable) {
    double value = 0.0;
    switch (observable) {
    case Observables::BR_K__MU_NU__BR_PI__MU_NU:
        value = BR_K_BR_pi();
        break;
    case Observables::R_MU23:
        value = R_mu23();
        break;
    default:
        decay_inputs::fail_foreign_observable(observable, get_name());
    }
    return decay_inputs::single_value(observable, value);
}

std::vector<ObservableValue> KlnuDecay::compute_observable(SymbolId<ObservableTag> observable) {
    return compute_observable(decay_inputs::builtin_observable(observable));
}
