#pragma once

#include "BusinessLogic/domain/Calculators/BVFFCalculator.h"
#include "BusinessLogic/domain/Calculators/BVQCDfCalculator.h"
#include "BusinessLogic/domain/Decays/BVNodeValues.h"
#include "BusinessLogic/domain/Decays/BVllDecay.h"
#include "BusinessLogic/domain/Decays/BsPhiConfig.h"
#include "BusinessLogic/domain/Decays/KeptValues.h"
#include "BusinessLogic/domain/Decays/WilsonTable.h"
#include "Math/domain/linalg/scalar.h"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The numbers a load of the Bs -> phi l l decay reads or derives that its
// amplitudes read beside the form factors and the grid. Masses in GeV, q² in
// GeV², the lifetime in GeV^-1. Plain numbers only (KeptKey::add_words): a
// kept value's key holds every one of them, and a member added here is in it.
struct BsPhiInputs {
    using complex = std::complex<double>;

    double G_F = 0.0;
    double alpha_e = 0.0;
    double mu_b = 0.0;
    double log_mu_mb = 0.0;
    double m_s = 0.0;
    double m_c = 0.0;
    double m_b_PS = 0.0;
    double m_b_mu = 0.0;
    double m_b_mb = 0.0;
    double alpha_s_mu = 0.0;
    double m_Bs = 0.0;
    double m_phi = 0.0;
    double tau_Bs = 0.0;
    complex lambda_u;
    double kappa = 0.0;
    double delta_M = 0.0;
    complex norm0;
    double q2_max = 0.0;
    double q2_interp_min = 0.0;
    double q2_interp_max = 0.0;
    double y_s = 0.0;
    complex mix_minus{1.0, -0.04};
    complex mix_plus{1.0, 0.04};
    std::array<complex, 6> pc_a{};
    std::array<complex, 6> pc_b{};
    std::array<complex, 8> pc_high{};

    void add_bits(KeptKey& key) const { key.add_words(*this); }
};

// What a load computes anew for each lepton: its mass and kinematic limits,
// the grid and the bin integrals. Kept whole per lepton
// (BsPhiDecay::kept_parts).
struct BsPhiLeptonPart {
    // [conjugation set][T_perp+, T_perp-, T_par-][grid point]
    using Grid = std::array<std::array<std::array<scalar_t, 100>, 3>, 2>;

    double m_l = 0.0;
    double q2_min = 0.0;
    double grid_q2_min = 0.0;
    Grid T_grid{};
    std::array<std::vector<double>, 15> binned;
    std::vector<double> bin_widths;
    // Per bin, whether a part of it lies inside the kinematic range.
    std::vector<bool> bin_has_rate;

    void add_bits(KeptKey& key) const {
        key.add_each(m_l, q2_min, grid_q2_min, T_grid, binned, bin_widths, bin_has_rate);
    }
};

// Everything the Bs -> phi l l decay reads or computes.
struct BsPhiDecayCache : BsPhiInputs, BsPhiLeptonPart {
    using complex = std::complex<double>;
    using Grid = BsPhiLeptonPart::Grid;

    std::map<WCoef, complex> wilson_cache;
    // The map's values for the amplitudes' reads, refilled with it.
    WilsonTable wilson_table;
    BVFFCalculator ff_calc;
    BVQCDfCalculator qcdf_calc;
};

// Bs -> phi l+ l- (l = e, mu, tau), untagged and integrated over the Bs
// mixing: binned rates, CP-averaged angular coefficients, CP asymmetries,
// optimised observables and the mu/e ratio. Every load reads every input,
// tabulates the hard-scattering corrections of the decay and of its CP
// conjugate on a 100-point q² grid (worker threads when configured) and
// integrates the time-integrated angular combinations over the bins. Used by
// one thread at a time.
class BsPhiDecay : public BVllDecay<BsPhiDecay, BsPhiConfig> {
public:
    using complex = std::complex<double>;
    using Lepton = BsPhiConfig::Lepton;

    // The nineteen numbers the angular coefficients of one q² and one
    // conjugation are formed from: real and imaginary parts of A⊥(−1), A⊥(+1),
    // A∥(−1), A∥(+1), A0(−1), A0(+1), At, AS, then β, β² and √q².
    struct AmplitudeSet {
        double perp_L_re, perp_L_im, perp_R_re, perp_R_im;
        double par_L_re, par_L_im, par_R_re, par_R_im;
        double zero_L_re, zero_L_im, zero_R_re, zero_R_im;
        double t_re, t_im, S_re, S_im;
        double beta, beta2, sqrt_q2;
    };

    BsPhiDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
               ObservablePortsConfig& ports);

    void load_params() override;
    using RareDecay::compute_observable;
    std::vector<ObservableValue> compute_observable(Observables observable) override;
    // The lepton `observable` is computed for; nothing for the ratio, which
    // computes both, and for another decay's.
    static std::optional<Lepton> lepton_of(Observables observable);
    void set_config_spe(BsPhiConfig config) override;

    void fill_wilson_cache();
    void set_cfg_flags(Lepton gen);
    void load_cfg_dep_params();

    // Kinematics and normalisation.
    double beta_l(double q2) const;
    double lambda(double q2) const;
    complex N(double q2, bool conj_couplings) const;

    // Readers of the q² grid.
    complex T_perp_p_cached(double q2, bool conj_couplings) const;
    complex T_perp_m_cached(double q2, bool conj_couplings) const;
    complex T_par_m_cached(double q2, bool conj_couplings) const;

    complex C7_eff(double q2, bool conj_couplings);
    complex C9_eff(double q2, bool conj_couplings);
    complex delta_A_perp(double q2, double chirality, bool conj_couplings);
    complex delta_A_par(double q2, double chirality, bool conj_couplings);
    complex delta_A_0(double q2, double chirality, bool conj_couplings);

    // The two q² forms of the amplitudes that BVllDecay blends (and those of
    // A⊥, A∥, A0 at high q² it assembles from high_q2_amplitude), with the
    // couplings conjugated or not; A_perp ... A_S give those of the decay
    // (conj false) or of its CP conjugate (true).
    complex A_perp_low(double q2, double chirality, bool conj_couplings);
    complex A_par_low(double q2, double chirality, bool conj_couplings);
    complex A_0_low(double q2, double chirality, bool conj_couplings);
    complex A_t_low(double q2, bool conj_couplings);
    complex A_S_low(double q2, bool conj_couplings);
    complex A_t_high(double q2, bool conj_couplings);
    complex A_S_high(double q2, bool conj_couplings);

    // Angular coefficients of the decay or of its CP conjugate.
    double J1s(double q2, bool conj);
    double J1c(double q2, bool conj);
    double J2s(double q2, bool conj);
    double J2c(double q2, bool conj);
    double J3(double q2, bool conj);
    double J4(double q2, bool conj);
    double J5(double q2, bool conj);
    double J6s(double q2, bool conj);
    double J6c(double q2, bool conj);
    double J7(double q2, bool conj);
    double J8(double q2, bool conj);
    double J9(double q2, bool conj);
    // Mixing terms of the time integration.
    double h1s(double q2);
    double h1c(double q2);
    double h2s(double q2);
    double h2c(double q2);
    double h3(double q2);
    double h4(double q2);
    double h5(double q2);
    double h6s(double q2);
    double h6c(double q2);
    double h7(double q2);
    double h8(double q2);
    double h9(double q2);
    double s8(double q2);
    double s9(double q2);
    // J1s ... J9 from one stored set of amplitudes.
    std::array<double, 12> J_from_amplitudes(const AmplitudeSet& set, double q2) const;
    // The set of (q², conj), amplitudes evaluated once each.
    AmplitudeSet amplitude_set(double q2, bool conj);
    // h1s ... h9, s8, s9 from the sets of the decay and of its conjugate.
    std::array<double, 14> mixing_from_amplitudes(const AmplitudeSet& decay, const AmplitudeSet& conjugate,
                                                  double q2) const;

    // Refills `binned` (integrals over the part of each bin inside the
    // kinematic range) and `bin_widths` (the widths of the listed bins).
    void compute_binned_J_i();
    // 3/4 of the summed rate combinations of bin i; NaN for a bin the tables
    // do not hold.
    double dG_dq2_avg_bin(std::size_t i) const;

    // Binned observables.
    std::vector<ObservableValue> dBR_dq2_binned(bool use_conjugate, Observables obs, bool as_branching_ratio);
    std::vector<ObservableValue> A_FB_CPV(Observables obs);
    std::vector<ObservableValue> F_L(Observables obs);
    std::vector<ObservableValue> A_T_2(Observables obs);
    std::vector<ObservableValue> A_T_Re_CPV(Observables obs);
    std::vector<ObservableValue> A_T_Im_CPV(Observables obs);
    std::vector<ObservableValue> Pp_4(Observables obs);
    std::vector<ObservableValue> Pp_6(Observables obs);
    std::vector<ObservableValue> S_i(int i, Observables obs);
    std::vector<ObservableValue> A_i(int i, Observables obs);
    std::vector<ObservableValue> P_2_CPV(Observables obs);
    std::vector<ObservableValue> P_3_CPV(Observables obs);
    std::vector<ObservableValue> Pp_5_CPV(Observables obs);
    std::vector<ObservableValue> Pp_8_CPV(Observables obs);
    std::vector<ObservableValue> Q_8_m(Observables obs);
    std::vector<ObservableValue> Q_8_p(Observables obs);
    std::vector<ObservableValue> Q_9(Observables obs);
    std::vector<ObservableValue> Rm1_BsPhi(Observables obs);

    BsPhiDecayCache cache;
    BsPhiConfig cfg;
    // Bins integrated.
    std::size_t bin_integrations = 0;
    // What the shared code reads of the decay (RareDecay, BVllDecay): the
    // decay takes the conjugated couplings, its CP conjugate those stored.
    static constexpr BsPhiConfig BsPhiDecay::*configuration = &BsPhiDecay::cfg;
    static constexpr bool decay_couplings_conjugated = true;

private:
    friend class BVllDecay<BsPhiDecay, BsPhiConfig>;
    using Grid = BsPhiDecayCache::Grid;
    // The part of each lepton computed under the same numbers of the load
    // (one count per load, configuration and coefficient read) and of the
    // databases (the stamp), the same bins and threads: a facade of muon and
    // electron observables, or the ratio, switches between them.
    KeptValues<BsPhiLeptonPart> kept_parts{6, KeptEviction::OLDEST};
    std::uint64_t loads = 0;
    // What load_cfg_dep_params computes when no kept part stands.
    void reload_lepton_part();
    // What the amplitudes of the last q² node share (BVNodeValues), with the
    // loop parts of C7_eff and C9_eff, which both conjugations share;
    // emptied at every load.
    struct NodeValues : BVNodeValues {
        std::uint64_t q2_bits = 0;
        bool has_loops = false;
        complex C7_loops, C9_loops;
    };

    // The window of the blend, [q2_interp_min, q2_interp_max]; a NaN q²
    // reads the low form.
    window_blend::Window window() const { return {cache.q2_interp_min, cache.q2_interp_max, true}; }
    complex cached(std::size_t set, std::size_t kind, double q2) const;
    void fill_grid(std::size_t n);
    // Entry i of the grid from BVQCDfCalculator::grid_node.
    void store_node(std::size_t i, const BVCorrectionGrid::Node& node);
    // The q²-dependent parts of C7_eff and C9_eff, and the charm term of
    // C9_eff with its CKM ratio.
    complex C7_loops(double q2);
    complex C9_loops(double q2);
    complex C9_charm(double q2, bool conj_couplings);
    void node_effective_coefficients(double q2, bool conj_couplings, complex& C7, complex& C9);
    // N of the node: its q²-dependent factor computed once.
    complex node_N(double q2, bool conj_couplings);
    // The grid read of T⊥+ (kind 0), T⊥- (1) or T∥- (2) at q², once per node.
    complex node_T(bool conj_couplings, std::size_t kind, double q2);
    complex node_Y(double q2);
    double node_ff(BV_FF kind, double q2);
    // A⊥ (k 0), A∥ (1) or A0 (2) at high q², with its form factor `form`.
    complex high_q2_amplitude(double q2, double chirality, bool conj_couplings, std::size_t k, BV_FF form);
    // The form factor of the time-like and scalar amplitudes at low q².
    complex timelike_form_factor(double q2);
    // 2 m_b,PS (1 + α_s ΔM / (3π)): the scheme term shifts the mass relatively.
    double m_b_tilde() const;
    // One entry per current bin: value(i); std::bad_optional_access without
    // a bin list, NaN for a bin the tables do not hold. A ratio is NaN in a
    // bin without rate (wholly outside the kinematic range, or without
    // width).
    std::vector<ObservableValue> per_bin(Observables obs, const std::function<double(std::size_t)>& value,
                                         bool ratio = true) const;
    // Whether bin i had a part inside the kinematic range of the lepton at
    // the last load (true for a bin the tables do not hold).
    bool bin_has_rate(std::size_t i) const;
    // Entry i of table k, NaN past the table's end.
    double table(std::size_t k, std::size_t i) const;

    NodeValues node;
};
