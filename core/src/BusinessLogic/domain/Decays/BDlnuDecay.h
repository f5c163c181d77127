#pragma once

#include "BusinessLogic/domain/Decays/BDlnuConfig.h"
#include "BusinessLogic/domain/Decays/SemileptonicRecoilDecay.h"

#include <array>
#include <complex>
#include <cstdint>
#include <optional>

class IObsWilsonProxy;

// B -> D tau nu for both B charges: branching ratio, forward-backward
// asymmetry, tau polarisation and R_D, with the charged-current coefficients
// of b -> c. The vector form factor V_1 is the CLN parametrisation, the
// scalar S_1 follows from it; every rate is an integral over the recoil w.
// Amplitudes and rates are in units of m_B.
class BDlnuDecay : public SemileptonicRecoilDecay<BDlnuDecay, BDlnuConfig> {
public:
    using SemileptonicRecoilDecay::SemileptonicRecoilDecay;

    static double w_max(double r, double m);
    double phi(double m, double w) const;
    // Form factors.
    double V_1(double w) const;
    double S_1(double w) const;
    // Helicity amplitudes over m_B.
    double H_V0(double w) const;
    double H_Vt(double w) const;
    double H_S(double w) const;
    double H_T(double w) const;

    // Integrals from w = 1 to w_up of phi(m, w) times a weight (1, x_l or
    // sqrt(x_l)) and two helicity amplitudes; 0 without quadrature unless
    // every coefficient combination named beside them is non-zero.
    double F_V0_1(double m, double w_up) { return integral<by_1, H::V0, H::V0>(__func__, C::V, m, w_up); }
    double F_V0_2(double m, double w_up) { return integral<by_x, H::V0, H::V0>(__func__, C::V, m, w_up); }
    double F_Vt(double m, double w_up) { return integral<by_x, H::Vt, H::Vt>(__func__, C::V, m, w_up); }
    double F_S(double m, double w_up) { return integral<by_1, H::S, H::S>(__func__, C::S, m, w_up); }
    double F_T_1(double m, double w_up) { return integral<by_1, H::T, H::T>(__func__, C::T, m, w_up); }
    double F_T_2(double m, double w_up) { return integral<by_x, H::T, H::T>(__func__, C::T, m, w_up); }
    double G_V0_Vt(double m, double w_up) { return integral<by_x, H::V0, H::Vt>(__func__, C::V, m, w_up); }
    double G_V0_S(double m, double w_up) { return integral<by_sqrt_x, H::V0, H::S>(__func__, C::V | C::S, m, w_up); }
    double G_V0_T(double m, double w_up) { return integral<by_sqrt_x, H::V0, H::T>(__func__, C::V | C::T, m, w_up); }
    double G_Vt_S(double m, double w_up) { return integral<by_sqrt_x, H::Vt, H::S>(__func__, C::V | C::S, m, w_up); }
    double G_Vt_T(double m, double w_up) { return integral<by_sqrt_x, H::Vt, H::T>(__func__, C::V | C::T, m, w_up); }
    // No power of x_l here, unlike the other interferences.
    double G_S_T(double m, double w_up) { return integral<by_1, H::S, H::T>(__func__, C::S | C::T, m, w_up); }

    // Rates of lepton helicity -1/2 and +1/2 over the normalisation.
    double gamma_m(double m, double w_up);
    double gamma_p(double m, double w_up);

    // Forward-backward asymmetry of the tau.
    double A_FB();
    // Gamma(B -> D tau nu) / Gamma(B -> D e nu).
    double R_D() { return ratio_to_electron_mode(); }

private:
    friend SemileptonicRecoilDecay;

    // The CC_bc coefficients of B -> D tau nu, as its rates combine them, with
    // a flag for each combination that is not zero (an integral it multiplies
    // is computed only then).
    struct Coefficients {
        enum Flag : unsigned { V = 1, S = 2, T = 4 };
        std::complex<double> C_V;  // C_V1 + C_V2
        std::complex<double> C_S;  // C_S1 + C_S2
        std::complex<double> C_T;
        // Eight bytes, as every other member: the set is keyed by its words.
        std::uint64_t nonzero = 0;

        // Reads C_V2, C_V1, C_S2, C_S1 and C_T, the given part of each.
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

    static constexpr semileptonic_recoil::InputLayout layout{"B_Dlnu", 421, 411, MassType::MSBAR, false};
    // Delta, after A and rho^2.
    void read_form_factor_inputs(ObsParameterPort& port);
    std::array<double, 2> amplitude_inputs() const { return {rho2, Delta}; }
    enum class H { V0, Vt, S, T };
    static constexpr double (BDlnuDecay::*amplitudes[])(double) const = {&BDlnuDecay::H_V0, &BDlnuDecay::H_Vt,
                                                                          &BDlnuDecay::H_S, &BDlnuDecay::H_T};
    static constexpr auto rate_plus = &BDlnuDecay::gamma_p;
    static constexpr auto rate_minus = &BDlnuDecay::gamma_m;
    static const decay_inputs::ChargedObservable<BDlnuDecay, B_Charge> observables[8];

    double Delta = 0.0;  // size of the correction that turns V_1 into S_1
};
