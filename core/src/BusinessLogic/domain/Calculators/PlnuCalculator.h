#pragma once

#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "BusinessLogic/domain/ObservablePortsConfig.h"

#include <array>
#include <complex>
#include <map>
#include <memory>

// The leptonic decay P -> l nu of one charged pseudoscalar meson: its
// Standard-Model branching ratio and the factor by which charged-current
// coefficients beyond the Standard Model change it. Masses in GeV, the
// lifetime in GeV^-1. A decay replaces its calculator at every parameter
// load; a calculator belongs to one decay and one thread.
class PlnuCalculator {
public:
    // PDG code of a charged pseudoscalar meson -> {up-type quark, down-type
    // quark, CKM row, CKM column}, rows u, c and columns d, s, b counted from 0.
    using MesonRow = std::array<int, 4>;
    static const std::map<int, MesonRow>& meson_map();

    // Holds nothing until a decay's first parameter load replaces it.
    PlnuCalculator() = default;
    // Reads the meson's mass, lifetime, decay constant and CKM element and the
    // lepton and quark masses. C_A = C_V2 - C_V1 and C_P = C_S1 - C_S2 of the
    // meson's charged-current group. A code outside meson_map fails ("Logic
    // Error").
    PlnuCalculator(int meson_pdg, int lepton_pdg, std::complex<double> C_A, std::complex<double> C_P,
                   std::shared_ptr<ObsParameterPort> params);

    // Standard-Model branching ratio; G_F is read anew at every call. Zero
    // for a lepton at or above the meson mass, where the decay is closed.
    double BR_0_SM();
    // |C_A - m_P^2 / ((m_q1 + m_q2) m_l) C_P|^2: exactly 1 with the
    // Standard-Model coefficients C_A = -1, C_P = 0.
    double R_SM_BSM() const;

    // tau G_F^2 f^2 m_l^2 m_P (1 - m_l^2/m_P^2)^2 |V|^2 / (8 pi), in the order
    // of the factors; zero when m_l >= m_P.
    static double branching_ratio_sm(double tau, double G_F, double f_P, double m_l, double m_P, double ckm2);
    // C_A = C_V2 - C_V1 and C_P = C_S1 - C_S2 of one charged-current group
    // (a type-II charged Higgs, C_S1 = -m_b m_tau tan^2(beta)/M_H+^2,
    // lowers B -> tau nu below its SM rate):
    // the four coefficients read in the order C_V1, C_V2, C_S1, C_S2 at the
    // decay's scale, summed up to LO, SM plus new physics.
    struct Coefficients {
        std::complex<double> C_A;
        std::complex<double> C_P;
    };
    static Coefficients read_coefficients(IObsWilsonProxy& wilson, WGroup group, WCoef C_V1, WCoef C_V2, WCoef C_S1,
                                          WCoef C_S2);
    // The coefficients of a lepton l other than the lepton L that the group's
    // scalar coefficients are matched with, from those of L (`matched`, read
    // as above): C_A as it is, and in C_P the new-physics part (TOTAL minus
    // SM, read here at the decay's scale up to LO) scaled by
    // `lepton_ratio` = m_l / m_L. A charged Higgs couples to a lepton as
    // A_l m_l with one A_l for every generation (types I to IV, SUSY), so its
    // scalar coefficients are proportional to the lepton's mass.
    static Coefficients for_other_lepton(IObsWilsonProxy& wilson, WGroup group, WCoef C_S1, WCoef C_S2,
                                         const Coefficients& matched, double lepton_ratio);

    static double new_physics_factor(std::complex<double> C_A, std::complex<double> C_P, double m_P, double m_q1,
                                     double m_q2, double m_l);

private:
    std::shared_ptr<ObsParameterPort> params;
    double m_P = 0.0;
    double tau_P = 0.0;
    double f_P = 0.0;
    double m_l = 0.0;
    double m_q1 = 0.0;
    double m_q2 = 0.0;
    double ckm2 = 0.0;
    std::complex<double> C_A;
    std::complex<double> C_P;
};
