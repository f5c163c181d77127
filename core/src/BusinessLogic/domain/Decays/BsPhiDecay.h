#pragma once

#include "BusinessLogic/domain/Calculators/BVFFCalculator.h"
#include "BusinessLogic/domain/Calculators/BVQCDfCalculator.h"
#include "BusinessLogic/domain/Decays/BVAmplitudeTerms.h"
#include "BusinessLogic/domain/Decays/BVNodeValues.h"
#include "BusinessLogic/domain/Decays/BVllDecay.h"
#include "BusinessLogic/domain/Decays/BsPhiConfig.h"
#include "Common/KeptValues.h"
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
    bv_amplitudes::HelicityShifts helicity_shifts{};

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

    // Readers of the q² grid.
    complex T_perp_p_cached(double q2, bool conj_couplings) const;
    complex T_perp_m_cached(double q2, bool conj_couplings) const;
    complex T_par_m_cached(double q2, bool conj_couplings) const;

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
    // Finds of a lepton part that found none, each followed by a reload that
    // integrates every bin (a test tells an evaluation that computed from
    // one that found by it).
    std::size_t lepton_parts_missed() const { return kept_parts.missed(); }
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
    CountedKeptValues<BsPhiLeptonPart> kept_parts{6, KeptEviction::OLDEST};
    std::uint64_t loads = 0;
    // What load_cfg_dep_params computes when no kept part stands.
    void reload_lepton_part();
    // What the amplitudes of the last q² node share (BVNodeValues), with the
    // loop functions of C7_eff and C9_eff, which both conjugations share,
    // and C7_eff and C9_eff of the last conjugation; emptied at every load.
    struct NodeValues : BVNodeValues {
        struct Loops {
            complex A, F87, B, C, F89, h_light, h_heavy;
        };
        std::uint64_t loops_bits = 0;
        bool has_loops = false;
        Loops loops;
        std::uint64_t coefficients_bits = 0;
        int conjugate = -1;  // -1: none
        complex C7, C9;
    };

    // The window of the blend, [q2_interp_min, q2_interp_max]; a NaN q²
    // reads the low form.
    window_blend::Window window() const { return {cache.q2_interp_min, cache.q2_interp_max, true}; }
    complex cached(std::size_t set, std::size_t kind, double q2) const;
    void fill_grid(std::size_t n);
    // Entry i of the grid from BVQCDfCalculator::grid_node.
    void store_node(std::size_t i, const BVCorrectionGrid::Node& node);
    // What the amplitudes BVllDecay shares read of the cache. The node's
    // values declared inline are defined beside the amplitudes, their only
    // callers, so that the compiler may expand them in place.
    bv_amplitudes::Inputs amplitude_inputs() const {
        const BsPhiDecayCache& k = cache;
        return {.W = k.wilson_table, .m_l = k.m_l, .m_B = k.m_Bs, .m_V = k.m_phi, .m_b = k.m_b_PS, .m_b_mu = k.m_b_mu,
                .m_b_mb = k.m_b_mb, .m_s = k.m_s, .m_c = k.m_c, .mu_b = k.mu_b, .log_mu_mb = k.log_mu_mb,
                .alpha_s = k.alpha_s_mu, .delta_PS = k.delta_M, .kappa = k.kappa, .lambda_u = k.lambda_u,
                .N_prefactor = k.norm0, .pc_low_a = k.pc_a, .pc_low_b = k.pc_b, .shifts = k.helicity_shifts};
    }
    // The loop functions of the effective coefficients at q², once per node.
    inline const NodeValues::Loops& node_loops(double q2);
    // C7_eff and C9_eff at q², once per node and conjugation.
    inline void node_effective_coefficients(double q2, bool conj_couplings, complex& C7, complex& C9);
    // N of the node: its q²-dependent factor computed once.
    inline complex node_N(double q2, bool conj_couplings);
    // The grid read of T⊥+ (kind 0), T⊥- (1) or T∥- (2) at q², once per node.
    inline complex node_T(bool conj_couplings, std::size_t kind, double q2);
    inline complex node_Y(double q2);
    inline double node_ff(BV_FF kind, double q2);
    // E(q²) of the form factors' calculator and Delta_par(q²) of the
    // QCD-factorisation one.
    double node_E(double q2) const { return cache.ff_calc.E(q2); }
    complex node_Delta_par(double q2) { return cache.qcdf_calc.Delta_par(q2); }
    // The power-correction factors: 1 + a_j + (q²/6) b_j of the low-q²
    // forms, 1 + c_j of the high-q² ones.
    complex low_correction(std::size_t j, double q2) const { return soft_correction(j, q2); }
    complex high_correction(std::size_t j) const { return 1.0 + cache.pc_high[j]; }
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
