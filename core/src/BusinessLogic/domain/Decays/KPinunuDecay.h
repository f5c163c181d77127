#pragma once

#include "BusinessLogic/domain/DecayConfig.h"
#include "BusinessLogic/domain/DecayParentConfigurable.h"

#include <complex>

// K+ -> pi+ nu nu and K_L -> pi0 nu nu from the coefficient C_L of the kaon
// group, the top and charm CKM factors and, for the charged kaon, the charm
// contribution P_c.
class KPinunuDecay : public DecayParentConfigurable<DecayConfig> {
public:
    KPinunuDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                 ObservablePortsConfig& ports);

    // Also prints "C_L = <re> + <im> i" on standard output.
    void load_params() override;
    std::vector<ObservableValue> compute_observable(Observables observable) override;
    std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> observable) override;

    // Charm contribution: a fit in m_c, alpha_s(M_Z) and the Wolfenstein
    // lambda.
    double P_c() const;
    static double P_c(double m_c, double alpha_s_MZ, double lambda);
    // Branching ratio of K+ -> pi+ nu nu.
    double BR_p() const;
    // Branching ratio of K_L -> pi0 nu nu.
    double BR_L() const;

protected:
    void repeat_kept_load_output() override;

private:
    // The line every load writes to standard output.
    void print_C_L() const;
    double alpha_s_MZ = 0.0;
    double sin2_theta_W = 0.0;
    double m_c = 0.0;
    std::complex<double> lambda_c;
    std::complex<double> lambda_t;
    double lambda = 0.0;
    double kappa_L = 0.0;
    double kappa_plus = 0.0;
    double Delta_EM = 0.0;
    std::complex<double> C_L;
};
