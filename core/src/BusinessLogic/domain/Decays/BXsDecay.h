#pragma once

#include "BusinessLogic/domain/DecayParentConfigurable.h"
#include "Common/KeptValues.h"
#include "Common/Mapper/wcoef_ids.h"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// B -> Xs gamma above the photon-energy cut E0 at NNLO in the strong coupling
// (the 2006 analysis with the charm-mass interpolation of the O(alpha_s^2)
// remainder):
//
//   BR = 6 alpha_em(0) BR_sl |V_ts* V_tb / V_cb|^2 / (pi C) (P + N + eps_em) (1 + c).
//
// Matrices are indexed by operator pairs (O_i, O_j), i, j = 1 ... 8, at row
// i - 1 and column j - 1. Masses and scales in GeV. Coefficients are read with
// insert-on-miss access, so one object is used by one thread at a time.
class BXsDecay : public DecayParentConfigurable<DecayConfig> {
public:
    using complex = std::complex<double>;
    using Matrix = std::array<std::array<double, 8>, 8>;
    using WilsonMap = std::map<WCoef, complex>;

    BXsDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
             ObservablePortsConfig& ports);

    void load_params() override;
    std::vector<ObservableValue> compute_observable(Observables observable) override;
    std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> observable) override;

    // Two-loop functions of z = (m_c/m_b)^2 and the NLO and NNLO constants.
    double a(double z);
    double b(double z);
    std::array<double, 8> r_1(double z);
    Matrix K_1();
    std::array<double, 8> r_hat_2(double z);
    Matrix K_2_b0();
    Matrix K_2_rem(double z);
    double gen_P00(const Matrix& K);
    double gen_P01(const Matrix& K);
    double P22_rem();
    double P();
    double BR_B_Xs_gamma();

    // Charm-mass expansions and normalisation factors.
    double r22(double z) const;
    double dr2_dlogz(double z) const;
    double r2_large_z(double z) const;
    double r22_large_z(double z) const;
    double N();
    double C() const;
    double C2_em(double eta) const;
    double C8_em(double eta) const;
    complex C7_em(double eta);
    double epsilon_em();

    // Photon-energy-cut functions of delta = 1 - 2 E0/m_b.
    complex G(double t) const;
    double phi_22(double z, double delta);
    double phi_27(double z, double delta);
    double phi_47(double delta) const;
    double phi_77(double delta) const;
    double phi_78(double delta) const;
    double phi_88(double delta) const;
    Matrix phi_1(double delta, double z);
    double F2nf(double x) const;
    double F2a(double x) const;
    double F2na(double x) const;
    double h77(double delta);
    double phi_77_rem(double delta);
    double h22(double z, double delta) const;
    double h27(double z, double delta) const;
    double h28(double z, double delta) const;
    double h88(double delta) const;
    Matrix phi_2_b0(double delta, double z);

    // Powers of eta and weights of the non-perturbative correction, as
    // stored decimals.
    static const std::array<double, 8> a_i;
    static const std::array<double, 8> d_i;

    double alpha_em = 0.0;
    double alpha_em_0 = 0.0;
    double m_b = 0.0;
    double mb_mu0_ratio = 0.0;
    double m_c = 0.0;
    double m_s = 0.0;
    double m_W = 0.0;
    double ckm_ratio = 0.0;
    double mu_b = 0.0;
    double mu_0 = 0.0;
    double beta0 = 0.0;
    double alpha_s_mub = 0.0;
    double alpha_s_mb = 0.0;
    double eta = 0.0;
    double e_0 = 0.0;
    double br_sl = 0.0;
    double sl_par_1 = 0.0;
    double sl_par_2 = 0.0;
    double sl_par_3 = 0.0;
    double np_par = 0.0;
    double mu_c = 0.0;
    double z_a = 0.0;
    double z_b = 0.0;
    double z = 0.0;
    double delta = 0.0;
    double mc_muc = 0.0;
    double mc_3gev = 0.0;
    double log_mub = 0.0;
    double log_muc = 0.0;
    double x_b = 0.0;
    double br_corr = 0.0;
    WilsonMap wilson_lo;
    WilsonMap wilson_nlo;
    WilsonMap wilson_nnlo;
    WilsonMap wilson_lo_mu0;

private:
    // The integrals of the photon spectrum depend on their arguments alone;
    // each is kept under its kind and arguments. A few values per kind cover
    // alternating inputs.
    enum class Integral : std::uint64_t { PHI_22 = 1, PHI_27 = 2, H77 = 3, PHI_77_REM = 4 };
    template <class Compute>
    double kept_integral(Integral kind, double first, double second, Compute compute);

    // K_1, K_2_b0 and K_2_rem at z_a and z_b, kept under every member they
    // read.
    struct Matrices {
        Matrix K1, K2_b0, K2_rem_a, K2_rem_b;
        void add_bits(KeptKey& key) const { key.add_words(*this); }
    };
    const Matrices& matrices();
    Matrices build_matrices();

    KeptValues<double> kept_integrals{16, KeptEviction::OLDEST};
    KeptValues<Matrices> kept_matrices{1, KeptEviction::OLDEST};

public:
    // What is kept, for the tests of the kept values: a value computed is a
    // key that was not in the store before.
    const KeptValues<double>& kept_integral_store() const { return kept_integrals; }
    const KeptValues<Matrices>& kept_matrix_store() const { return kept_matrices; }
};
