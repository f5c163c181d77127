/*
 * Computes the leptonic Ds+ branching ratios for the muon and the tau from one set of
 * charged-current coefficients. A load reads the set belonging to the tau, derives the muon's from
 * it and rebuilds both calculators. A request then picks a calculator by generation and multiplies
 * two of its factors, so it reflects the last load and needs one to have run.
 */
#include "BusinessLogic/domain/Decays/DslnuDecay.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"

#include <stdexcept>

DslnuDecay::DslnuDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                       ObservablePortsConfig& ports)
    : DecayParentConfigurable<DecayConfig>(std::move(id), matching_scale, hadronic_scale, order, ports) {}

void DslnuDecay::load_params() {
    // The scalar coefficients of CC_cs are matched with the tau; the muon's
    // are scaled from them by m_mu / m_tau.
    const auto tau = read_coefficients_kept(kept_coefficients, [this] {
        return PlnuCalculator::read_coefficients(*wilson_proxy, WGroup::CC_cs, WCoef::C_V1_cs, WCoef::C_V2_cs,
                                                 WCoef::C_S1_cs, WCoef::C_S2_cs);
    });
    static const ParamId muon_mass = decay_inputs::sm_id("MASS", LhaID{13});
    static const ParamId tau_mass = decay_inputs::sm_id("MASS", LhaID{15});
    // With masses of about 0.1057 and 1.777 GeV this is near 0.059. It is taken from the
    // parameters at every load, so a changed lepton mass reaches the muon coefficients even when
    // the tau's are the kept ones.
    const double lepton_ratio = decay_inputs::real_value(*sm_parameters, muon_mass) /
                                decay_inputs::real_value(*sm_parameters, tau_mass);
    const auto mu = PlnuCalculator::for_other_lepton(*wilson_proxy, WGroup::CC_cs, WCoef::C_S1_cs, WCoef::C_S2_cs, tau,
                                                     lepton_ratio);
    // 431 is the PDG code of the Ds+; each calculator must get the coefficients of its own lepton.
    mu_nu = PlnuCalculator(431, 13, mu.C_A, mu.C_P, sm_parameters);
    tau_nu = PlnuCalculator(431, 15, tau.C_A, tau.C_P, sm_parameters);
}

double DslnuDecay::BR(int generation) {
    PlnuCalculator* calculator = nullptr;
    // Generation 1 is refused too, as the class holds no electron calculator.
    if (generation == 2) {
        calculator = &mu_nu;
    } else if (generation == 3) {
        calculator = &tau_nu;
    } else {
        throw std::invalid_argument("DslnuDecay supports only muon (2) and tau (3) generations");
    }
    return calculator->R_SM_BSM() * calculator->BR_0_SM();
}

std::vector<ObservableValue> DslnuDecay::compute_observable(Observables observable) {
    switch (observable) {
    case Observables::BR_DS__MU_NU:
        return decay_inputs::single_value(observable, BR(2));
    case Observables::BR_DS__TAU_NU:
        return decay_inputs::single_value(observable, BR(3));
    default:
        throw std::invalid_argument("Observable " + observable_mapping().at(observable) + " does not belong to " +
                                    get_name());
    }
}

std::vector<ObservableValue> DslnuDecay::compute_observable(SymbolId<ObservableTag> observable) {
    return compute_observable(decay_inputs::builtin_observable(observable));
}
