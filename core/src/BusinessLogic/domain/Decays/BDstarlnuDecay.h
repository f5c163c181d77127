#pragma once

#include "BusinessLogic/domain/Decays/BDstarlnuConfig.h"
#include "BusinessLogic/domain/Decays/SemileptonicRecoilDecay.h"

#include <array>
#include <complex>
#include <cstdint>
#include <optional>

class IObsWilsonProxy;

// B -> D* tau nu for both B charges: branching ratio, forward-backward
// asymmetry, tau polarisation, longitudinal D* fraction and R_D*, with the
// charged-current coefficients of b -> c. The axial form factor h_A1 is the
// CLN parametrisation with the ratios R_1, R_2, R_3; every rate is an
// integral over the recoil w. Amplitudes are in units of m_B h_A1(w).
class BDstarlnuDecay : public SemileptonicRecoilDecay<BDstarlnuDecay, BDstarlnuConfig> {
public:
    using SemileptonicRecoilDecay::SemileptonicRecoilDecay;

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

    // Integrals from w = 1 to w_up of phi(m, w) times a weight (1, x_l or
    // sqrt(x_l)) and two helicity amplitudes; 0 without quadrature unless
    // every coefficient combination named beside them is non-zero. The
    // vector integrals need C_V1 or C_V2, the tensor ones C_T; the
    // interferences the flags of both sides.
    double F_V0_1(double m, double w_up) { return integral<by_1, H::V0, H::V0>(__func__, C::V1_or_V2, m, w_up); }
    double F_V0_2(double m, double w_up) { return integral<by_x, H::V0, H::V0>(__func__, C::V1_or_V2, m, w_up); }
    double F_Vp_1(double m, double w_up) { return integral<by_1, H::Vp, H::Vp>(__func__, C::V1_or_V2, m, w_up); }
    double F_Vp_2(double m, double w_up) { return integral<by_x, H::Vp, H::Vp>(__func__, C::V1_or_V2, m, w_up); }
    double F_Vm_1(double m, double w_up) { return integral<by_1, H::Vm, H::Vm>(__func__, C::V1_or_V2, m, w_up); }
    double F_Vm_2(double m, double w_up) { return integral<by_x, H::Vm, H::Vm>(__func__, C::V1_or_V2, m, w_up); }
    double F_Vt(double m, double w_up) { return integral<by_x, H::Vt, H::Vt>(__func__, C::V1_or_V2, m, w_up); }
    double F_S(double m, double w_up) { return integral<by_1, H::S, H::S>(__func__, C::P, m, w_up); }
    double F_T0_1(double m, double w_up) { return integral<by_1, H::T0, H::T0>(__func__, C::T, m, w_up); }
    double F_T0_2(double m, double w_up) { return integral<by_x, H::T0, H::T0>(__func__, C::T, m, w_up); }
    double F_Tp_1(double m, double w_up) { return integral<by_1, H::Tp, H::Tp>(__func__, C::T, m, w_up); }
    double F_Tp_2(double m, double w_up) { return integral<by_x, H::Tp, H::Tp>(__func__, C::T, m, w_up); }
    double F_Tm_1(double m, double w_up) { return integral<by_1, H::Tm, H::Tm>(__func__, C::T, m, w_up); }
    double F_Tm_2(double m, double w_up) { return integral<by_x, H::Tm, H::Tm>(__func__, C::T, m, w_up); }
    double G_Vp_Vm_1(double m, double w_up) { return integral<by_1, H::Vp, H::Vm>(__func__, C::V1 | C::V2, m, w_up); }
    double G_Vp_Vm_2(double m, double w_up) { return integral<by_x, H::Vp, H::Vm>(__func__, C::V1 | C::V2, m, w_up); }
    double G_Vp_Tp(double m, double w_up) { return integral<by_sqrt_x, H::Vp, H::Tp>(__func__, C::V1 | C::T, m, w_up); }
    double G_Vp_Tm(double m, double w_up) { return integral<by_sqrt_x, H::Vp, H::Tm>(__func__, C::V2 | C::T, m, w_up); }
    double G_Vm_Tp(double m, double w_up) { return integral<by_sqrt_x, H::Vm, H::Tp>(__func__, C::V2 | C::T, m, w_up); }
    double G_Vm_Tm(double m, double w_up) { return integral<by_sqrt_x, H::Vm, H::Tm>(__func__, C::V1 | C::T, m, w_up); }
    double G_V0_Vt(double m, double w_up) { return integral<by_x, H::V0, H::Vt>(__func__, C::V1_minus_V2, m, w_up); }
    double G_V0_S(double m, double w_up) { return integral<by_sqrt_x, H::V0, H::S>(__func__, C::V1_minus_V2 | C::P, m, w_up); }
    double G_V0_T0(double m, double w_up) { return integral<by_sqrt_x, H::V0, H::T0>(__func__, C::V1_or_V2 | C::T, m, w_up); }
    double G_Vt_S(double m, double w_up) { return integral<by_sqrt_x, H::Vt, H::S>(__func__, C::V1_minus_V2 | C::P, m, w_up); }
    double G_Vt_T0(double m, double w_up) { return integral<by_sqrt_x, H::Vt, H::T0>(__func__, C::V1_or_V2 | C::T, m, w_up); }
    double G_S_T0(double m, double w_up) { return integral<by_sqrt_x, H::S, H::T0>(__func__, C::P | C::T, m, w_up); }

    // Rates of lepton helicity -1/2 and +1/2 over the normalisation.
    double Gamma_tau_m(double m, double w_up);
    double Gamma_tau_p(double m, double w_up);

    // Forward-backward asymmetry of the tau.
    double A_FB();
    // Longitudinal polarisation fraction of the D*.
    double P_D();
    // Gamma(B -> D* tau nu) / Gamma(B -> D* e nu).
    double R_Dstar() { return ratio_to_electron_mode(); }

private:
    friend SemileptonicRecoilDecay;

    // The CC_bc coefficients of B -> D* tau nu, as its rates combine them, with
    // a flag for each combination that is not zero (an integral it multiplies
    // is computed only then).
    struct Coefficients {
        enum Flag : unsigned { V1 = 1, V2 = 2, V1_minus_V2 = 4, P = 8, T = 16, V1_or_V2 = 32 };
        std::complex<double> C_V1;
        std::complex<double> C_V2;
        std::complex<double> Delta_V;  // C_V1 - C_V2
        std::complex<double> C_P;      // C_S1 - C_S2
        std::complex<double> C_T;
        // Eight bytes, as every other member: the set is keyed by its words.
        std::uint64_t nonzero = 0;

        // Reads C_V1, C_V2, C_S2, C_S1 and C_T, the given part of each.
        static Coefficients read(IObsWilsonProxy& proxy, ContributionType part);
    };
    using C = Coefficients;
    Coefficients coefficients;
    Coefficients electron_coefficients;
    // Both sets as the last load read them: a new form factor, mass, decay
    // constant or lifetime reaches neither.
    struct ReadCoefficients {
        Coefficients total;
        Coefficients sm;
    };
    std::optional<KeptCoefficients<ReadCoefficients>> kept_coefficients;

    static constexpr semileptonic_recoil::InputLayout layout{"B_Dslnu", 423, 413, MassType::POLE, true};
    // R_1(1) and R_2(1), after A and rho^2.
    void read_form_factor_inputs(ObsParameterPort& port);
    std::array<double, 5> amplitude_inputs() const { return {in.sqrt_r, in.one_minus_r2, rho2, R1_at_1, R2_at_1}; }
    enum class H { Vp, Vm, V0, Vt, S, Tp, Tm, T0 };
    static constexpr double (BDstarlnuDecay::*amplitudes[])(double) const = {
        &BDstarlnuDecay::H_Vp, &BDstarlnuDecay::H_Vm, &BDstarlnuDecay::H_V0, &BDstarlnuDecay::H_Vt,
        &BDstarlnuDecay::H_S,  &BDstarlnuDecay::H_Tp, &BDstarlnuDecay::H_Tm, &BDstarlnuDecay::H_T0};
    static constexpr auto rate_plus = &BDstarlnuDecay::Gamma_tau_p;
    static constexpr auto rate_minus = &BDstarlnuDecay::Gamma_tau_m;
    static const decay_inputs::ChargedObservable<BDstarlnuDecay, B_Charge> observables[10];

    double R1_at_1 = 0.0;
    double R2_at_1 = 0.0;
};
