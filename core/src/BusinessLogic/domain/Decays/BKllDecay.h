#pragma once

#include "BusinessLogic/domain/Calculators/BPFFCalculator.h"
#include "BusinessLogic/domain/Calculators/BPQCDfCalculator.h"
#include "BusinessLogic/domain/Decays/BKllConfig.h"
#include "Common/KeptValues.h"
#include "BusinessLogic/domain/Decays/RareDecay.h"
#include "BusinessLogic/domain/Decays/WindowBlend.h"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

// The numbers a load of the B -> K l l decay reads or derives that are the
// same for every lepton and charge. Plain numbers only (KeptKey::add_words):
// a kept value's key holds every one of them, and a member added here is in
// it.
struct BKllSharedInputs {
    using complex = std::complex<double>;

    double G_F = 0.0;
    double alpha_em = 0.0;
    double mu_b = 0.0;
    double log_mu_b = 0.0;
    double m_s = 0.0;
    double m_c = 0.0;
    double m_b_PS = 0.0;
    double m_b_mu_b = 0.0;
    double m_b_m_b = 0.0;
    double alpha_s_mu_b = 0.0;
    double delta_m_b = 0.0;
    complex lambda_u;
    double q2_switch_low = 0.0;
    double q2_switch_high = 0.0;
    std::array<complex, 4> corr_a{};
    std::array<complex, 4> corr_b{};
    std::array<complex, 4> corr_c{};

    void add_bits(KeptKey& key) const { key.add_words(*this); }
};

// What a load computes anew for each lepton and B charge beside the
// calculators: masses and kinematic limits, the grid and the bin integrals.
struct BKllLeptonNumbers {
    using complex = std::complex<double>;
    using Grid = std::array<complex, 50>;

    double m_l = 0.0;
    double m_B = 0.0;
    double m_K = 0.0;
    double tau_B = 0.0;
    double Gamma_0 = 0.0;
    double q2_min = 0.0;
    double q2_max = 0.0;
    double q2_grid_min = 0.0;
    Grid T_P_grid{};
    std::vector<double> binned_a;
    std::vector<double> binned_b;
    std::vector<double> binned_c;
    std::vector<double> bin_widths;

    void add_bits(KeptKey& key) const {
        key.add_each(m_l, m_B, m_K, tau_B, Gamma_0, q2_min, q2_max, q2_grid_min, T_P_grid, binned_a, binned_b,
                     binned_c, bin_widths);
    }
};

// The same with the calculators of the charge.
struct BKllLeptonPart : BKllLeptonNumbers {
    BPFFCalculator ff_calculator;
    BPQCDfCalculator qcdf_calculator;
};

// Everything the B -> K l l decay reads or computes. Masses in GeV, q² in
// GeV², the lifetime in GeV^-1.
struct BKllCache : BKllSharedInputs, BKllLeptonPart {
    using complex = std::complex<double>;
    using Grid = BKllLeptonNumbers::Grid;

    std::map<WCoef, complex> wilson_cache;
};

// B+ -> K+ l+ l- and B0 -> K0 l+ l- (l = e, mu, tau): binned rates, branching
// ratios, the forward-backward asymmetry, the flat term and the mu/e ratio.
// Every load reads every input, rebuilds the calculators for the selected
// charge, tabulates T_P on a 50-point q² grid (worker threads when
// configured) and integrates the angular coefficients over the bins. Used by
// one thread at a time.
class BKllDecay : public RareDecay<BKllDecay, BKllConfig> {
public:
    using complex = std::complex<double>;
    using Lepton = BKllConfig::Lepton;
    using B_Charge = BKllConfig::B_Charge;
    // The nodes of the q² grid of T_P.
    static constexpr std::size_t grid_points = 50;

    BKllDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
              ObservablePortsConfig& ports);

    void load_params() override;
    using RareDecay::compute_observable;
    std::vector<ObservableValue> compute_observable(Observables observable) override;
    void set_config_spe(BKllConfig config) override;

    void fill_wilson_cache();
    void load_cfg_dependent_params();

    // Observable -> (lepton, charge) of the four differential families.
    static const std::map<Observables, std::pair<Lepton, B_Charge>>& cfg_map();
    // The row of cfg_map for `observable`; nothing for the ratios and for
    // another decay's.
    static std::optional<std::pair<Lepton, B_Charge>> lepton_and_charge_of(Observables observable);
    static const std::unordered_set<SymbolId<ObservableTag>>& dBR_dq2_ids();
    static const std::unordered_set<SymbolId<ObservableTag>>& dG_dq2_ids();
    static const std::unordered_set<SymbolId<ObservableTag>>& A_FB_ids();
    static const std::unordered_set<SymbolId<ObservableTag>>& F_H_ids();

    // Kinematics and effective coefficients.
    double beta_l(double q2) const;
    double lambda(double q2) const;
    double N(double q2) const;
    complex C7_eff(double q2);
    complex C9_eff(double q2);

    // Amplitudes in their two q² forms and blended.
    complex F_A_low(double q2);
    complex F_A_high(double q2);
    complex F_V_low(double q2);
    complex F_V_high(double q2);
    complex F_P_low(double q2);
    complex F_P_high(double q2);
    complex F_S_low(double q2);
    complex F_S_high(double q2);
    complex interpolate(double q2, complex low, complex high) const;
    complex F_A(double q2);
    complex F_V(double q2);
    complex F_P(double q2);
    complex F_S(double q2);
    complex T_P_cached(double q2) const;
    // The b mass of the low-q² vector amplitude with full form factors.
    double m_b_tilde() const;

    // Angular coefficients: dGamma/dq² = 2 (a + c/3).
    double a(double q2);
    double b(double q2);
    double c(double q2);

    // Per-bin integrals of a, b, c over the part of each bin inside the
    // kinematic range, and the widths of the listed bins.
    void compute_binned_abc();
    std::vector<ObservableValue> dBR_dq2(Observables obs, bool with_lifetime);
    std::vector<ObservableValue> A_FB(Observables obs);
    std::vector<ObservableValue> F_H(Observables obs);
    std::vector<ObservableValue> Rm1_BK(Observables obs, B_Charge charge);

    BKllConfig cfg;
    BKllCache cache;
    // What the shared code reads of the decay (RareDecay).
    static constexpr BKllConfig BKllDecay::*configuration = &BKllDecay::cfg;

private:
    // The four amplitudes and the kinematic factors at one q².
    struct Node {
        double q2 = 0.0;
        double N = 0.0, lambda = 0.0, beta = 0.0;
        complex F_A, F_V, F_P, F_S;
    };
    // binned_a, binned_b, binned_c and bin_widths.
    using BinTables = std::array<std::vector<double>, 4>;

    using Form = complex (BKllDecay::*)(double);
    complex blend(double q2, Form high, Form low);
    // The window of the blend, [q2_switch_low, q2_switch_high].
    window_blend::Window window() const { return {cache.q2_switch_low, cache.q2_switch_high, false}; }
    complex wc(WCoef c);
    // The scalar coefficient of the configured lepton: base 10 (C_Q1), 13
    // (C_Q2), 26 (C'_Q1), 29 (C'_Q2); std::out_of_range naming `name` for a
    // generation above 2.
    complex scalar_coefficient(int base, const char* name);
    // The correction factor 1 + a_1 + b_1 q²/6 of the low-q² forms.
    complex correction(double q2) const;
    // A node with q², N, lambda and beta, the amplitudes left to set.
    Node kinematics_at(double q2) const;
    Node node_at(double q2);
    static double a_of(const Node& n, double m_l, double m_B, double m_K);
    static double b_of(const Node& n, double m_l);
    static double c_of(const Node& n);
    // The nodes of a fill and T_P's parts there (BPQCDfCalculator::Parts),
    // kept while the calculator's inputs stay the same: a draw that moves
    // only form factors combines them with the new ξ_P instead of filling
    // the grid again.
    struct GridParts {
        std::array<double, grid_points> q2{};
        std::array<BPQCDfCalculator::Parts, grid_points> parts{};
        void add_bits(KeptKey& key) const { key.add_words(*this); }
    };
    void fill_grid(std::size_t n);
    // Fills T_P_grid node by node and returns the nodes' parts.
    GridParts fill_grid_parts(std::size_t n);
    KeptKey grid_key(bool serial) const;
    KeptKey bins_key() const;
    // The integrals of every bin, from the amplitudes of the load.
    BinTables integrate_bins();
    std::vector<ObservableValue> per_bin(Observables obs, double (*value)(const BKllCache&, std::size_t, double),
                                         double factor);

    // One grid and one set of bin integrals per lepton and charge is what
    // alternating observables need.
    KeptValues<GridParts> kept_grid_parts{6, KeptValues<GridParts>::Eviction::OLDEST};
    KeptValues<BinTables> kept_bins{6, KeptValues<BinTables>::Eviction::OLDEST};
    // The lepton part of each lepton and charge computed under the same
    // numbers of the load and the databases, the same bins and threads: a
    // facade of muon and electron observables switches between them at
    // every evaluation.
    struct Calculators {
        BPFFCalculator ff;
        BPQCDfCalculator qcdf;
    };
    struct KeptPart {
        BKllLeptonNumbers numbers;
        B_Charge charge;
        // Those of the charge, taken when the part was left for one of the
        // other charge; none before.
        std::shared_ptr<const Calculators> calculators;
        void add_bits(KeptKey& key) const { key.add_each(numbers, charge); }
    };
    KeptValues<KeptPart> kept_parts{6, KeptEviction::OLDEST};
    // The key of the kept part in hand; none when the part in hand is not kept.
    std::optional<std::vector<std::uint64_t>> part_in_hand;
    // The charge the calculators in hand were built for; none while they
    // are being rebuilt.
    std::optional<B_Charge> calculators_charge;
    // What load_cfg_dependent_params computes when no kept part stands.
    void reload_lepton_part();

public:
    // The bin integrals kept, for tests: an integration is a key the store
    // did not hold before.
    const KeptValues<BinTables>& kept_bin_store() const { return kept_bins; }
};
