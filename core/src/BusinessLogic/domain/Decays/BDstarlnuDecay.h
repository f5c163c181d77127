#pragma once

#include "BusinessLogic/domain/DecayParentConfigurable.h"
#include "BusinessLogic/domain/Decays/BDstarlnuConfig.h"
#include "BusinessLogic/domain/Decays/SemileptonicRecoil.h"

#include <complex>
#include <optional>
#include <utility>

// B -> D* tau nu for both B charges: branching ratio, forward-backward
// asymmetry, tau polarisation, longitudinal D* fraction and R_D*, with the
// charged-current coefficients of b -> c. The axial form factor h_A1 is the
// CLN parametrisation with the ratios R_1, R_2, R_3; every rate is an
// integral over the recoil w. Amplitudes are in units of m_B h_A1(w).
class BDstarlnuDecay : public DecayParentConfigurable<BDstarlnuConfig> {
public:
    using B_Charge = BDstarlnuConfig::B_Charge;

    BDstarlnuDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                   ObservablePortsConfig& ports);

    // Reads the coefficients and inputs, then the charge-dependent inputs of
    // the configured charge; empties the rate cache.
    void load_params() override;
    std::vector<ObservableValue> compute_observable(Observables observable) override;
    std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> observable) override;
    // Stores the charge that the next parameter load reads.
    void set_config_spe(BDstarlnuConfig config) override;

    // Brings the charge-dependent inputs to `charge` unless they already are;
    // the charge counts as loaded only once all of them were read.
    void set_cfg_flags(B_Charge charge);
    void fill_wilson_cache();
    // Reads the charge-dependent inputs of `charge` and empties the rate
    // cache.
    void load_cfg_dep_params(B_Charge charge);
    std::optional<B_Charge> loaded_charge() const { return loaded; }
    // The cached tau rates (Gamma+, Gamma-); 0.0 until computed.
    std::pair<double, double> tau_rates() const { return {tau.plus, tau.minus}; }
    const BDstarlnuConfig& config() const { return configuration; }

    // Kinematics; w the recoil, m a lepton mass over m_B.
    double t(double w) const;
    double lambda_D(double w) const;
    double x_l(double m, double w) const;
    double w_max(double m) const;
    double phi(double m, double w) const;
    // Form factors.
    double h_A1(double w) const;
    double R_1(double w) const;
    double R_2(double w) const;
    double R_3(double w) const;
    // Helicity amplitudes over m_B h_A1(w).
    double H_Vp(double w) const;
    double H_Vm(double w) const;
    double H_V0(double w) const;
    double H_Vt(double w) const;
    double H_S(double w) const;
    double H_Tp(double w) const;
    double H_Tm(double w) const;
    double H_T0(double w) const;

    // Integrals from w = 1 to w_up of phi(m, w) times amplitudes; 0 without
    // quadrature when the coefficients they multiply are zero.
    double F_V0_1(double m, double w_up);
    double F_V0_2(double m, double w_up);
    double F_Vp_1(double m, double w_up);
    double F_Vp_2(double m, double w_up);
    double F_Vm_1(double m, double w_up);
    double F_Vm_2(double m, double w_up);
    double F_Vt(double m, double w_up);
    double F_S(double m, double w_up);
    double F_T0_1(double m, double w_up);
    double F_T0_2(double m, double w_up);
    double F_Tp_1(double m, double w_up);
    double F_Tp_2(double m, double w_up);
    double F_Tm_1(double m, double w_up);
    double F_Tm_2(double m, double w_up);
    double G_Vp_Vm_1(double m, double w_up);
    double G_Vp_Vm_2(double m, double w_up);
    double G_Vp_Tp(double m, double w_up);
    double G_Vp_Tm(double m, double w_up);
    double G_Vm_Tp(double m, double w_up);
    double G_Vm_Tm(double m, double w_up);
    double G_V0_Vt(double m, double w_up);
    double G_V0_S(double m, double w_up);
    double G_V0_T0(double m, double w_up);
    double G_Vt_S(double m, double w_up);
    double G_Vt_T0(double m, double w_up);
    double G_S_T0(double m, double w_up);

    // Rates of lepton helicity -1/2 and +1/2 over the normalisation.
    double Gamma_tau_m(double m, double w_up);
    double Gamma_tau_p(double m, double w_up);
    // Gamma+ + Gamma- of the electron, with the electron's coefficients.
    double electron_rate();

    // Branching ratio of B -> D* tau nu.
    double BR();
    // Forward-backward asymmetry of the tau.
    double A_FB();
    // Longitudinal polarisation of the tau.
    double P_tau();
    // Longitudinal polarisation fraction of the D*.
    double P_D();
    // Gamma(B -> D* tau nu) / Gamma(B -> D* e nu).
    double R_Dstar();

private:
    // The integral of phi(m, w) amplitudes(m, w), kept while the form-factor
    // inputs and r are unchanged; the second form also while the quark masses
    // are.
    template <class Amplitudes>
    double integral(const char* name, bool needed, double m, double w_up, Amplitudes amplitudes);
    template <class Amplitudes>
    double integral_with_quark_masses(const char* name, bool needed, double m, double w_up, Amplitudes amplitudes);
    void fill_rate_cache();

    BDstarlnuConfig configuration;
    std::optional<B_Charge> loaded;

    double G_F = 0.0;
    double m_e = 0.0;
    double m_tau = 0.0;
    double A = 0.0;
    double rho2 = 0.0;
    double R1_at_1 = 0.0;
    double R2_at_1 = 0.0;
    semileptonic_recoil::ChargeInputs in;
    double sqrt_r = 0.0;
    double one_minus_r2 = 0.0;

    std::complex<double> C_V1;
    std::complex<double> C_V2;
    std::complex<double> Delta_V;  // C_V1 - C_V2
    std::complex<double> C_P;      // C_S1 - C_S2
    std::complex<double> C_T;
    bool V1_nonzero = false;
    bool V2_nonzero = false;
    bool Delta_V_nonzero = false;
    bool P_nonzero = false;
    bool T_nonzero = false;
    // The electron's coefficients, for the rates in R_D*'s denominator: the
    // group's Standard-Model parts. The group's new physics is matched for
    // the tau (a charged Higgs couples through the lepton's mass), and read
    // into the electron rates it would put the tau's scalar coefficient into
    // both rates of the ratio.
    std::complex<double> C_V1_e;
    std::complex<double> C_V2_e;
    std::complex<double> C_P_e;
    std::complex<double> C_T_e;

    semileptonic_recoil::TauRates tau;
    semileptonic_recoil::RecoilIntegrals integrals;
    semileptonic_recoil::RecoilIntegrals integrals_with_quark_masses;
};
