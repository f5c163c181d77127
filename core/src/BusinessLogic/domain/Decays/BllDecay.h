#pragma once

#include "BusinessLogic/domain/DecayConfig.h"
#include "BusinessLogic/domain/DecayParentConfigurable.h"
#include "Common/Mapper/wcoef_ids.h"

#include <array>
#include <complex>
#include <optional>

// B_s and B_d -> l+ l-: the CP-averaged branching ratios and, for B_s, the
// untagged time-integrated one, with C10, C10' and the scalar and
// pseudoscalar coefficients of both chiralities at the hadronic scale.
class BllDecay : public DecayParentConfigurable<DecayConfig> {
public:
    BllDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
             ObservablePortsConfig& ports);

    void load_params() override;
    std::vector<ObservableValue> compute_observable(Observables observable) override;
    std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> observable) override;

    // Branching ratio of B_q -> l+ l-, q the light quark's PDG code (1 = d,
    // 3 = s), l the lepton generation counted from 1. The lepton's scalar
    // and pseudoscalar coefficients are read at each call.
    double BR_avg_Bq_ll(int q, int l);
    // Untagged time-integrated branching ratio of B_s -> l+ l-, with the
    // width difference y_s.
    double BR_untag_Bs_ll(int l);

    // The coefficient of a lepton-specific family for the zero-based lepton
    // generation; std::out_of_range "Invalid zero-based lepton generation
    // index for <family>" outside 0..2.
    static WCoef lepton_coefficient(WCoef electron_coefficient, const char* family, int zero_based_generation);

private:
    struct ScalarCoefficients {
        std::complex<double> S;
        std::complex<double> P;
    };
    // S = C_Q1 - C'_Q1 and P = C_Q2 - C'_Q2 of lepton l, read in the order
    // C'_Q1, C_Q1, C'_Q2, C_Q2.
    ScalarCoefficients scalar_coefficients(int l);
    // The same, read again only when the stamp taken before the last read of
    // that lepton's coefficients no longer stands (a kept decay's loads).
    ScalarCoefficients scalar_coefficients_kept(int l);
    double lepton_mass(int l) const;

    double G_F = 0.0;
    double alpha_em = 0.0;
    double m_e = 0.0;
    double m_mu = 0.0;
    double m_tau = 0.0;
    double m_Bd = 0.0;
    double m_Bs = 0.0;
    double f_Bd = 0.0;
    double f_Bs = 0.0;
    double tau_Bd = 0.0;
    double tau_Bs = 0.0;
    std::complex<double> lambda_d;
    std::complex<double> lambda_s;
    double y_s = 0.0;
    double k = 0.0;
    // m_B / (m_b + m_q) of B_d and B_s, MS-bar masses at the hadronic scale.
    double r_d = 0.0;
    double r_s = 0.0;
    std::complex<double> C10_SM;
    std::complex<double> delta_C10;
    struct VectorCoefficients {
        std::complex<double> C10_SM;
        std::complex<double> C10;
    };
    // C10 of the SM and C10 as last read by a load, and C10' apart.
    std::optional<KeptCoefficients<VectorCoefficients>> kept_vectors;
    std::optional<KeptCoefficients<std::complex<double>>> kept_c10_prime;
    // Per lepton generation l - 1.
    std::array<std::optional<KeptCoefficients<ScalarCoefficients>>, 3> kept_scalars;
};
