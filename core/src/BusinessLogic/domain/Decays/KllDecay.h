#pragma once

#include "BusinessLogic/domain/DecayParentConfigurable.h"
#include "BusinessLogic/domain/Decays/KllDecayConfig.h"

#include <complex>

// K_L -> l+ l- and K_S -> l+ l-: the short-distance coefficients of the kaon
// group (C10, C_Q1, C_Q2 and their chirality-flipped partners) with the top
// CKM factor, the charm contribution P_c and the two-photon long-distance
// amplitudes N_L and N_S. The observables carry "mu_mu" in their names for
// every configured lepton.
class KllDecay : public DecayParentConfigurable<KllDecayConfig> {
public:
    KllDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
             ObservablePortsConfig& ports);

    void load_params() override;
    std::vector<ObservableValue> compute_observable(Observables observable) override;
    std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> observable) override;
    // Stores the record; a generation outside 1..3 is refused
    // (std::invalid_argument naming it) and the record kept.
    void set_config_spe(KllDecayConfig config) override;

    const KllDecayConfig& config() const { return configuration; }

    // Branching ratio of K_L -> l+ l-.
    double BR_L();
    // Branching ratio of K_S -> l+ l-.
    double BR_S();
    // Long-distance two-photon amplitudes of K_L and K_S.
    std::complex<double> N_L();
    std::complex<double> N_S() const;
    // The two-photon loop function at the lepton velocity beta.
    static std::complex<double> C_gg(double beta);
    // Charm contribution to K_L -> mu mu: a fit in m_c, alpha_s(M_Z) and the
    // Wolfenstein lambda.
    double P_c() const;
    // The same with every input explicit.
    static double P_c(double m_c, double alpha_s_MZ, double lambda, double mu_c);

private:
    KllDecayConfig configuration;

    double G_F = 0.0;
    double alpha_em = 0.0;
    double alpha_0 = 0.0;
    double alpha_s_MZ = 0.0;
    double sin2_theta_W = 0.0;
    double m_l = 0.0;
    double m_c = 0.0;
    double m_pi = 0.0;
    double M_rho = 0.0;
    double m_K = 0.0;
    double f_K = 0.0;
    double tau_L = 0.0;
    double tau_S = 0.0;
    std::complex<double> lambda_c;
    std::complex<double> lambda_t;
    double lambda = 0.0;
    double x = 0.0;
    double r = 0.0;
    double beta = 0.0;
    double mu_c = 0.0;
    double k1 = 0.0;
    double k2 = 0.0;
    std::complex<double> C10;
    std::complex<double> C_S;
    std::complex<double> C_P;
};
