#pragma once

#include "BusinessLogic/domain/Calculators/BVFFCalculator.h"
#include "BusinessLogic/domain/Calculators/BVQCDfCalculator.h"
#include "BusinessLogic/domain/Decays/BKstarllConfig.h"
#include "BusinessLogic/domain/Decays/BVAmplitudeTerms.h"
#include "BusinessLogic/domain/Decays/BVNodeValues.h"
#include "BusinessLogic/domain/Decays/BVllDecay.h"
#include "BusinessLogic/domain/Decays/BinQuadrature.h"
#include "BusinessLogic/domain/Decays/DileptonBin.h"
#include "Common/KeptValues.h"
#include "BusinessLogic/domain/Decays/WilsonTable.h"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The numbers a load reads or derives for one lepton and B charge that the
// amplitudes read beside their form factors: masses and kinematic limits in
// GeV and GeV², the lifetime in GeV^-1, the inputs of the power corrections.
// Plain numbers only (KeptKey::add_words): a kept value's key holds every
// one of them, and a member added here is in it.
struct BKstarllLeptonInputs {
    using complex = std::complex<double>;

    double m_l = 0.0;
    double m_B = 0.0;
    double m_V = 0.0;
    double tau_B = 0.0;
    complex N_prefactor;
    double q2_min = 0.0;
    double q2_max = 0.0;
    double q2_grid_min = 0.0;
    double vD_t_plus = 0.0;
    double vD_t_0 = 0.0;
    double vD_z_0 = 0.0;
    double vD_z_Jpsi = 0.0;
    double vD_z_psi2S = 0.0;
    std::array<complex, 3> vD_alpha_perp{};
    std::array<complex, 3> vD_alpha_par{};
    std::array<complex, 2> vD_alpha_0{};
    double K_q0sq = 0.0;
    double K_mJpsi2 = 0.0;
    std::array<double, 3> K_par1{};
    std::array<double, 3> K_par2{};
    std::array<double, 3> K_par3{};

    void add_bits(KeptKey& key) const { key.add_words(*this); }
};

// The q² grids of the hard-scattering corrections of the decay and its
// conjugate, plain numbers as well.
struct BKstarllGrids {
    using Grid = std::array<std::complex<double>, 100>;

    Grid T_perp_p_grid{};
    Grid T_perp_m_grid{};
    Grid T_par_m_grid{};
    Grid T_perp_p_grid_bar{};
    Grid T_perp_m_grid_bar{};
    Grid T_par_m_grid_bar{};

    void add_bits(KeptKey& key) const { key.add_words(*this); }
};

// What a load computes anew for each lepton and B charge: the calculators of
// the charge, the inputs above, the correction grid and the bin integrals.
struct BKstarllLeptonPart : BKstarllLeptonInputs, BKstarllGrids {
    using complex = std::complex<double>;
    using Grid = BKstarllGrids::Grid;

    BVFFCalculator ff_calculator;
    BVQCDfCalculator qcdf_calculator;
    std::array<std::vector<double>, 15> J_binned;
    std::array<std::vector<double>, 15> J_binned_bar;
};

// The numbers a load reads or derives that are the same for every lepton and
// charge and that the amplitudes read, but the coefficients: plain numbers
// (KeptKey::add_words), each in every key made of them.
struct BKstarllSharedInputs {
    using complex = std::complex<double>;

    double G_F = 0.0;
    double alpha_em = 0.0;
    double mu_b = 0.0;
    double log_mub_mb = 0.0;
    double m_s = 0.0;
    double m_c = 0.0;
    double m_b = 0.0;
    double m_b_mub = 0.0;
    double m_b_mb = 0.0;
    double delta_PS = 0.0;
    double alpha_s_b = 0.0;
    complex lambda_ut;
    double kappa = 0.0;
    double q2_low_max = 0.0;
    double q2_high_min = 0.0;
    std::array<complex, 6> pc_low_a{};
    std::array<complex, 6> pc_low_b{};
    std::array<complex, 8> pc_high{};
    std::array<complex, 6> pc_low_a_phase{};
    std::array<complex, 6> pc_low_b_phase{};
    std::array<complex, 8> pc_high_phase{};
    // Of B0 -> K*0 and of B+ -> K*+, both read by every load.
    std::array<bv_amplitudes::HelicityShifts, 2> helicity_shifts{};

    void add_bits(KeptKey& key) const { key.add_words(*this); }
};

// What the B -> K* l l decay reads that is the same for every lepton and
// charge; each lepton and charge has a BKstarllLeptonPart of its own.
struct BKstarllCache : BKstarllSharedInputs {
    using complex = std::complex<double>;
    using Grid = BKstarllGrids::Grid;

    std::map<WCoef, complex> wilson_cache;
    // The map's values for the amplitudes' reads, refilled with it.
    WilsonTable wilson_table;
};

// B+ -> K*+ l+ l- and B0 -> K*0 l+ l- (l = e, mu, tau): binned rates, angular
// coefficients and asymmetries, optimised observables, the zero of A_FB and
// the mu/e ratio. Every load reads every input, rebuilds the calculators for
// the selected charge, tabulates the hard-scattering corrections on a 100-point
// q² grid (worker threads when configured) and integrates the angular
// coefficients over the bins. Used by one thread at a time.
class BKstarllDecay : public BVllDecay<BKstarllDecay, BKstarllConfig> {
public:
    using complex = std::complex<double>;
    using Lepton = BKstarllConfig::Lepton;
    using B_Charge = BKstarllConfig::B_Charge;
    using Power_Corrections_Impl = BKstarllConfig::Power_Corrections_Impl;

    BKstarllDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                  ObservablePortsConfig& ports);

    void load_params() override;
    using RareDecay::compute_observable;
    std::vector<ObservableValue> compute_observable(Observables observable) override;
    // The lepton and B charge `observable` is computed for; nothing for the
    // ratios, which compute both leptons, and for another decay's.
    static std::optional<std::pair<Lepton, B_Charge>> lepton_and_charge_of(Observables observable);
    bool is_observable_binned(SymbolId<ObservableTag> observable) const override;
    using DecayParent::is_observable_binned;
    void set_config_spe(BKstarllConfig config) override;
    // The origin's kept grids, angular text, bin integrals and loop
    // functions, when it is a B -> K* l l decay; from then on this decay
    // shares the grid parts it fills with the origin's other copies (see
    // BVCorrectionGrid).
    void adopt_kept_values(const DecayParent& origin) override;
    // A series of observables switches lepton and charge back and forth: the
    // angular table a switch writes would be replaced by the next one, so
    // that only the last is written, at the series' end.
    void begin_observable_series() override;
    void end_observable_series() override;

    void fill_wilson_cache();
    void load_cfg_dependent_params();

    // q² grid of the hard-scattering corrections.
    complex T_perp_p_cached(double q2, bool conjugate) const;
    complex T_perp_m_cached(double q2, bool conjugate) const;
    complex T_par_m_cached(double q2, bool conjugate) const;

    // The power corrections of the other prescriptions, in place of those of
    // QCD factorisation (delta_A_perp_QCDf, ...).
    complex delta_A_perp_vD(double q2, bool c);
    complex delta_A_par_vD(double q2, bool c);
    complex delta_A_0_vD(double q2, bool c);
    complex delta_A_perp_K(double q2, bool c);
    complex delta_A_par_K(double q2, bool c);
    complex delta_A_0_K(double q2, bool c);

    // A⊥L, A⊥R, A∥L, A∥R, A0L, A0R, At, AS at (q², c); at a node of the
    // angular table or of a bin, each pair found kept while what it read
    // stands.
    std::array<complex, 8> helicity_amplitudes(double q2, bool c);
    // Refills J_binned and J_binned_bar for the current bins; an absent bin
    // list leaves them empty.
    void compute_binned_J_i();
    double dG_dq2_avg_bin(std::size_t i) const;
    // The same from the bin integrals of the decay (b) and its conjugate (c).
    static double dG_dq2_avg_bin(const std::array<std::vector<double>, 15>& b,
                                 const std::array<std::vector<double>, 15>& c, std::size_t i);
    std::function<double(double)> t1_integrand();
    std::function<double(double)> t5_numerator_integrand();
    std::function<double(double)> t5_denominator_integrand();
    std::function<double(double)> afb_numerator();

    // Binned observables.
    std::vector<ObservableValue> A_FB_binned(Observables obs, bool cpv);
    std::vector<ObservableValue> A_CP_binned(Observables obs);
    std::vector<ObservableValue> F_L_binned(Observables obs);
    std::vector<ObservableValue> F_T_binned(Observables obs);
    std::vector<ObservableValue> A_T_1_binned(Observables obs);
    std::vector<ObservableValue> A_T_2_binned(Observables obs);
    std::vector<ObservableValue> A_T_3_binned(Observables obs);
    std::vector<ObservableValue> A_T_4_binned(Observables obs);
    std::vector<ObservableValue> A_T_5_binned(Observables obs);
    std::vector<ObservableValue> A_T_Re_binned(Observables obs);
    std::vector<ObservableValue> A_T_Re_CPV_binned(Observables obs);
    std::vector<ObservableValue> A_Im_binned(Observables obs);
    std::vector<ObservableValue> alpha_K_binned(Observables obs);
    std::vector<ObservableValue> H_T_1_binned(Observables obs);
    std::vector<ObservableValue> H_T_2_binned(Observables obs);
    std::vector<ObservableValue> H_T_3_binned(Observables obs);
    std::vector<ObservableValue> P_2_binned(Observables obs);
    std::vector<ObservableValue> P_3_binned(Observables obs);
    std::vector<ObservableValue> P_6_binned(Observables obs);
    std::vector<ObservableValue> P_8_binned(Observables obs);
    std::vector<ObservableValue> dBR_dq2_binned(bool unused, Observables obs, bool with_lifetime);
    std::vector<ObservableValue> S_i_binned(std::size_t i, bool cpv, Observables obs);
    std::vector<ObservableValue> Pp_i_binned(std::size_t i, bool cpv, Observables obs);
    std::vector<ObservableValue> P_i_CPV_binned(std::size_t i, Observables obs);
    ObservableValue q0(Observables obs);
    std::vector<ObservableValue> Rm1_BKstar(Observables obs, B_Charge charge);

    // Diagnostic tables "B_Ksll_FF.csv", "B_Ksll_J.csv", "B_Ksll_T.csv" in the
    // working directory. A table that cannot be written fails the call. A
    // table whose text is the one this process last wrote to a file that
    // nobody has replaced, changed or removed since is left as it is.
    void test_ff();
    void test_J();
    void test_T();
    // Appends x as a stream in the classic locale with the default precision
    // writes it (printf's %g with six digits).
    static void append_table_number(std::string& text, double x);

    BKstarllConfig config;
    BKstarllCache cache;
    // The part of the lepton and charge in hand: those of the last load or
    // switch.
    BKstarllLeptonPart& part() { return lepton_parts[in_hand].part; }
    const BKstarllLeptonPart& part() const { return lepton_parts[in_hand].part; }
    // What the shared code reads of the decay (RareDecay, BVllDecay).
    static constexpr BKstarllConfig BKstarllDecay::*configuration = &BKstarllDecay::config;
    static constexpr bool decay_couplings_conjugated = false;
    // Grids kept for the loads to come. One per lepton and charge is what
    // alternating observables need; a series of probes from one point, a
    // few moving a mass each before the next returns to it, needs the
    // point's grid kept across several fills met once.
    static constexpr std::size_t kept_grid_slots = 16;
    // Adaptive integrals of A_T_1 and A_T_5 evaluated, not found kept (a
    // test tells one from the other by them).
    std::size_t integrals_evaluated() const { return integral_nodes.integrals.kept(); }
    // The texts of the angular table and the bin integrations the stores of
    // its lepton parts kept: those computed, not found kept (a test tells one
    // from the other by them).
    std::size_t angular_texts_kept() const;
    std::size_t bin_integrals_kept() const;
    // The loop functions and spectator integrals its grid fills keep (for
    // tests of the kept node values).
    const BaseQCDfCalculator::LoopStore& loop_store() const { return grid.loop_store(); }
    // Grid parts kept for the worker copies of one facade, however many
    // threads they run on (BVCorrectionGrid).
    static constexpr std::size_t shared_grid_parts_slots = BVCorrectionGrid::shared_parts_slots;

private:
    friend class BVllDecay<BKstarllDecay, BKstarllConfig>;
    using Grid = BKstarllCache::Grid;

    // What no form factor and no grid entry enters of one node of the
    // angular table or of a bin (its loop functions, C7_eff and C9_eff of the
    // decay and the conjugate, Y and the root of N), kept from one load to
    // the next for the node's q²: a move of a form-factor coefficient, the
    // commonest of a Monte Carlo draw, computes none of them again.
    struct FormFactorFreeNode {
        std::uint64_t q2_bits = 0;
        bool has_loops = false;
        std::array<bool, 2> has_coefficients{};
        bool has_Y = false;
        bool has_root = false;
        std::array<complex, 2> C7{}, C9{};
        complex Y;
        double root = 0.0;
        std::array<complex, 7> loops{};  // A, F87, B, C, F89, h_light, h_heavy
        // One amplitude or chirality pair of the node, with what it read that
        // the set's inputs do not cover (form factors, E, the grid's T, the
        // calculator's Delta_par), bit for bit: the form factors of a Monte
        // Carlo draw or a fit step move one at a time, and each amplitude
        // reads only two or three of them.
        struct KeptAmplitudes {
            bool known = false;
            std::uint8_t reads = 0;
            std::array<std::uint8_t, 8> what{};
            std::array<complex, 2> values{};
            // The bits of each read's real and imaginary parts.
            std::array<std::array<std::uint64_t, 2>, 8> read{};
        };
        // A⊥, A∥, A0 (each L and R), At, AS; of the decay, then the conjugate.
        std::array<std::array<KeptAmplitudes, 5>, 2> amplitudes{};
    };
    // The nodes of the table's rows, then those of the bins, all computed
    // from the same numbers, those of form_factor_free_inputs(), which they
    // are kept under.
    struct FormFactorFreeNodes {
        std::vector<FormFactorFreeNode> nodes;
        // What the nodes read when the set was made (the shadow mode only).
        kept_shadow::Witness witness;
    };
    // One set per lepton and charge the ratios and a series of observables
    // alternate between.
    static constexpr std::size_t form_factor_free_slots = 4;
    KeptValues<FormFactorFreeNodes> form_factor_free{form_factor_free_slots, KeptEviction::OLDEST};
    // The set of `inputs`, found or made in place of the one used longest
    // ago, with `count` nodes at least; it holds until the next set is made.
    FormFactorFreeNodes& form_factor_free_nodes(std::vector<std::uint64_t>&& inputs, std::size_t count);
    // Every number the form-factor-free node values read (integral_inputs()
    // but the form factors and the grid).
    std::vector<std::uint64_t> form_factor_free_inputs() const;

    // The window of the blend, [q2_low_max, q2_high_min].
    window_blend::Window window() const { return {cache.q2_low_max, cache.q2_high_min, false}; }
    complex cached(const Grid& grid, double q2) const;
    // What the amplitudes BVllDecay shares read of the cache.
    bv_amplitudes::Inputs amplitude_inputs() const {
        const BKstarllCache& k = cache;
        const BKstarllLeptonPart& p = part();
        return {.W = k.wilson_table, .m_l = p.m_l, .m_B = p.m_B, .m_V = p.m_V, .m_b = k.m_b, .m_b_mu = k.m_b_mub,
                .m_b_mb = k.m_b_mb, .m_s = k.m_s, .m_c = k.m_c, .mu_b = k.mu_b, .log_mu_mb = k.log_mub_mb,
                .alpha_s = k.alpha_s_b, .delta_PS = k.delta_PS, .kappa = k.kappa, .lambda_u = k.lambda_ut,
                .N_prefactor = p.N_prefactor, .pc_low_a = k.pc_low_a, .pc_low_b = k.pc_low_b,
                .shifts = k.helicity_shifts[config.charge == B_Charge::B_PLUS ? 1 : 0]};
    }
    // The members declared inline are defined beside the amplitudes, their
    // only callers, and called there dozens of times per q² node: inline,
    // the compiler may expand them in place (the library is compiled
    // position-independent, where an ordinary member cannot be).
    // ΔA⊥ (k 0), ΔA∥ (1) or ΔA0 (2) of the configured prescription other
    // than QCD factorisation; 0 for an unknown one.
    inline complex other_power_correction(std::size_t k, double q2, bool c);
    void fill_grid(std::size_t n);
    // Entry k of the six tables from BVQCDfCalculator::grid_node.
    void store_node(std::size_t k, const BVCorrectionGrid::Node& node);
    void load_BCvDV_inputs();
    void load_KMPW_inputs();
    // Writes the table atomically under the process-wide lock; fails with the
    // reason when the file cannot be written.
    void write_table(const char* name, const std::string& header, double first, double step,
                     const std::function<void(std::string&, double)>& row);
    // The text of a table: the header, then 201 rows.
    std::string table_text(const std::string& header, double first, double step,
                           const std::function<void(std::string&, double)>& row);
    // Puts `content` in the file `name`, unless it is there already as this
    // process wrote it.
    // `text_id`, when not 0, names the text: texts of one id are the same
    // (see AngularText), and the same id spares comparing them.
    void write_table_file(const char* name, const std::string& content, std::uint64_t text_id = 0);
    // The same, without a message: what went wrong, or nothing.
    std::string try_write_table_file(const char* name, const std::string& content, std::uint64_t text_id = 0);
    // What angular_values does with the angular table: nothing; write it and
    // raise its failure (an explicit call); write it and warn of its failure
    // (a load, whose values do not depend on this diagnostic).
    enum class AngularTable { NONE, RAISE_FAILURE, WARN_OF_FAILURE };
    // The angular table and the bin integrals for the amplitudes' inputs
    // `inputs` (integral_inputs()), each computed unless kept: the table's
    // rows and the bins' nodes on one call of the workers, since neither
    // reads the other. The table is written before a failure of the bins is
    // raised.
    void angular_values(const std::vector<std::uint64_t>& inputs, AngularTable table, bool with_bins);
    // One line of the angular table after its q²: the decay's and the
    // conjugate's twelve coefficients.
    void angular_row(std::string& out, double q2, FormFactorFreeNode* kept = nullptr);
    // The angular table's text from the q² and the rest of each row, kept
    // for the amplitudes' inputs `inputs`.
    void keep_angular_text(const std::vector<std::uint64_t>& inputs, std::span<const double> q2,
                           const std::vector<std::string>& texts);
    // A bin integration under way: what it reads (the amplitudes' inputs,
    // then the bins' ends), and the 15 slot integrands of the decay, then
    // the 15 of the conjugate, at each node of the range each bin is
    // integrated over ((0, 0) for one without a part inside the kinematic
    // range).
    struct BinNodes {
        std::vector<std::uint64_t> key;
        BinQuadrature<30> quadrature;
    };
    // The nodes to compute for the current bins, or none when the integrals
    // kept for them are put in place; an absent bin list integrates no bin.
    std::optional<BinNodes> bin_nodes(const std::vector<std::uint64_t>& inputs);
    // The ranges each listed bin is integrated over.
    Bins bin_ranges(const Bins& list) const;
    // In the shadow mode (kept_shadow), the bin integrals in place computed
    // again from no kept value; `what` names them when the two differ.
    // `key` is what they are kept under, `then` what they read when they
    // were kept (shadow_witness).
    void shadow_bin_integrals(const char* what, const KeptKey::Bits& key, const kept_shadow::Witness& then);
    // Every number the amplitudes may read, by structure, kept in the
    // shadow mode beside what is kept of them.
    kept_shadow::Witness shadow_witness() const;
    // `kept`, when given, is the node's kept form-factor-free values.
    void integrate_bin_node(BinNodes& nodes, std::size_t item, FormFactorFreeNode* kept = nullptr);
    // J_binned and J_binned_bar from the computed nodes, kept for the next load.
    void store_bin_integrals(BinNodes&& nodes);
    // work(i) for every i of [0, items) on the configured number of
    // threads, each thread with node values of its own; in turn on this
    // thread when one is configured. Each is the last call of what makes it
    // (a load, test_J, compute_binned_J_i): the threads sleep once they have
    // left it.
    void on_workers(std::size_t items, const std::function<void(std::size_t)>& work);
    // One entry per current bin: value(i, bin); std::bad_optional_access
    // without a bin list. A ratio is NaN in a bin without rate (wholly
    // outside the kinematic range, or without width).
    std::vector<ObservableValue> per_bin(Observables obs, const std::function<double(std::size_t)>& value,
                                         bool ratio = true);
    // A listed bin against the kinematic range of the configured lepton and
    // charge, [4 m_l², (m_B - m_V)²], over which its integrals are taken.
    DileptonBin in_kinematic_range(const std::pair<double, double>& listed) const;
    const DecayParent::Bins& current_bins() const;
    // The 15 slot integrands at one node from its amplitudes.
    std::array<double, 15> slots_at(double q2, const std::array<complex, 8>& A) const;

    // What the amplitudes of the last q² node share (BVNodeValues), with
    // C7_eff and C9_eff, the phase factors of the power corrections and the
    // loop functions; emptied whenever an input they read may change.
    struct NodeValues : BVNodeValues {
        std::uint64_t q2_bits = 0;
        int conjugate = -1;  // -1: nothing kept
        complex C7, C9;
        // e^{i phi_a}, e^{i phi_b} of each low-q² correction, by its phases.
        struct Rotations {
            bool known = false;
            std::array<std::uint64_t, 4> key{};
            complex a, b;
        };
        std::array<Rotations, 6> rotations{};
        // The loop functions of C7_eff and C9_eff at the node, the same for
        // the decay and its conjugate.
        struct Loops {
            bool known = false;
            std::uint64_t q2_bits = 0;
            complex A, F87, B, C, F89, h_light, h_heavy;
        };
        Loops loops;
        // e^{i phi_j} of each high-q² correction, by its phase.
        struct HighRotation {
            bool known = false;
            std::array<std::uint64_t, 2> key{};
            complex factor;
        };
        std::array<HighRotation, 8> high_rotations{};
        // The kept node of the q² computed (set only while a row of the
        // table or a bin node is).
        FormFactorFreeNode* kept = nullptr;
        // The kept amplitude being computed, whose reads are noted.
        FormFactorFreeNode::KeptAmplitudes* noting = nullptr;
        // Whether the pair cannot be kept: it read more than there is room
        // for, or one thing twice with two values.
        bool unkept = false;
        // The reads noted so far, by what (each below 32), and where.
        std::uint32_t noted = 0;
        std::array<std::uint8_t, 32> noted_at{};
        void start_noting(FormFactorFreeNode::KeptAmplitudes& kept) {
            kept.reads = 0;
            noting = &kept;
            unkept = false;
            noted = 0;
        }
        void note(std::uint8_t what, complex value) {
            if (noting == nullptr) {
                return;
            }
            const std::uint64_t re = bits_of(value.real()), im = bits_of(value.imag());
            // The two chiralities of a pair read the same values, once each.
            const std::uint32_t bit = std::uint32_t{1} << what;
            if ((noted & bit) != 0) {
                const std::array<std::uint64_t, 2>& known = noting->read[noted_at[what]];
                unkept = unkept || known[0] != re || known[1] != im;
                return;
            }
            if (noting->reads == noting->read.size()) {
                unkept = true;
                return;
            }
            noted |= bit;
            noted_at[what] = noting->reads;
            noting->what[noting->reads] = what;
            noting->read[noting->reads++] = {re, im};
        }
        // kept, when it is that of q².
        FormFactorFreeNode* kept_at(std::uint64_t bits) const {
            return kept != nullptr && kept->q2_bits == bits ? kept : nullptr;
        }
    };
    // Makes `node` the kept node of q² on this thread until the guard goes,
    // emptied first when it was of another q².
    struct KeptNodeInUse {
        NodeValues& values;
        KeptNodeInUse(NodeValues& v, FormFactorFreeNode& node, double q2) : values(v) {
            const std::uint64_t bits = bits_of(q2);
            if (node.q2_bits != bits) {
                node = FormFactorFreeNode{};
                node.q2_bits = bits;
            }
            values.kept = &node;
        }
        ~KeptNodeInUse() { values.kept = nullptr; }
        KeptNodeInUse(const KeptNodeInUse&) = delete;
        KeptNodeInUse& operator=(const KeptNodeInUse&) = delete;
    };
    // 1 + r_j e^{i phi_j} of the high-q² correction j, once per phase.
    inline complex high_correction(std::size_t j);
    inline void node_effective_coefficients(double q2, bool c, complex& C7, complex& C9);
    // The loop functions of the effective coefficients at q², once per node.
    inline const NodeValues::Loops& node_loops(double q2);
    inline complex node_Y(double q2);
    // N(q², c) with its root computed once per node.
    inline complex node_N(double q2, bool c);
    // The grid read of T⊥+ (kind 0), T⊥- (1) or T∥- (2) at q², once per node.
    inline complex node_T(bool c, std::size_t kind, double q2);
    // 1 + a_j e^{i phi_a} + (q²/6) b_j e^{i phi_b} of entry j.
    inline complex low_correction(std::size_t j, double q2);
    // The form factor of `kind` at q², computed once per node.
    inline double node_ff(BV_FF kind, double q2);
    // E(q²) of the form factors' calculator, and Delta_par(q²) of the
    // QCD-factorisation one: read by the amplitudes apart from their inputs.
    inline double node_E(double q2);
    inline complex node_Delta_par(double q2);
    // What `read` was (what, re, im) at q², noted nowhere.
    complex read_again(std::uint8_t what, double q2);
    // Pair `pair` of the node (what compute gives) of the decay or its
    // conjugate, computed again unless all it read stands.
    template <class Compute>
    std::array<complex, 2> kept_pair(FormFactorFreeNode& node, bool c, std::size_t pair, double q2, Compute compute);

    // The amplitudes met by the adaptive integrals of the binned observables
    // (A_T_1, A_T_5), by (q², conjugate), and those integrals by bin: shared
    // by every such observable and kept from one evaluation to the next (a
    // bin integration in between, for instance) while every number they read
    // is bit for bit the one they were computed from; emptied at every load,
    // a new lepton or charge and a new configuration as well.
    struct IntegralNodes {
        std::map<std::pair<std::uint64_t, bool>, std::array<complex, 8>> amplitudes;
        // By integrand (0: A_T_1, 1, 2: numerator, denominator of A_T_5) and
        // the bin's ends: room for every bin of a fit's observables.
        static constexpr std::size_t integral_slots = 3 * 64;
        CountedKeptValues<double> integrals{integral_slots, KeptEviction::OLDEST};
        // What both were computed from: see integral_inputs().
        std::vector<std::uint64_t> inputs;
        void clear() {
            amplitudes.clear();
            integrals.clear();
            inputs.clear();
        }
    };
    // The amplitudes of an integrand at (q², c), computed once until emptied.
    std::array<complex, 8> integrand_amplitudes(double q2, bool c);
    // Every number the amplitudes read (the configuration, the cache's
    // inputs, the coefficients, both calculators and the grid), as bits.
    std::vector<std::uint64_t> integral_inputs() const;
    // Empties the kept amplitudes and integrals unless their inputs are
    // those of now.
    void follow_integral_inputs();
    // The integral of `integrand` over the part of the listed bin inside the
    // kinematic range, kept under `kind`; NaN when the quadrature fails.
    double kept_integral(std::uint64_t kind, const std::function<double(double)>& integrand,
                         const std::pair<double, double>& listed);

    // The angular table's text and the bin integrals of the last load, kept
    // under every number the amplitudes read (integral_inputs) and, for the
    // integrals, the bins: a load that moves only inputs no amplitude reads
    // (a coefficient of another form-factor source, the mass of another
    // meson) computes neither again.
    struct AngularText {
        std::string text;
        // A number of the process's own for each text computed, never 0:
        // the text of one number is the same wherever it is copied.
        std::uint64_t id = 0;
    };
    struct BinIntegrals {
        std::array<std::vector<double>, 15> J_binned;
        std::array<std::vector<double>, 15> J_binned_bar;
        // What they read when they were kept (the shadow mode only).
        kept_shadow::Witness witness;
    };
    struct AngularValues {
        CountedKeptValues<AngularText> table{1, KeptEviction::OLDEST};
        // Set when a load left the table out: the text may be that of
        // other inputs until angular_values has looked it up.
        bool table_unchecked = false;
        // Under the amplitudes' inputs, then the bins' ends.
        CountedKeptValues<BinIntegrals> bins{1, KeptEviction::OLDEST};
        // The text kept; none.
        const AngularText* text() const {
            return table.latest([](const KeptKey::Bits&, const AngularText&) { return true; });
        }
    };
    // One lepton and charge's part with its angular values, and what it was
    // computed under while it stands (lepton_key_now): a switch back (the
    // mu/e ratio switches to muons and back at every call) selects it in
    // place of a reload. Only a decay that keeps its loads keys its parts; a
    // reload that logged or called into a user's callback leaves its part
    // unkeyed (an empty key).
    struct LeptonSlot {
        KeptKey::Bits key;
        BKstarllLeptonPart part;
        AngularValues angular;
    };
    // By slot_of(lepton, charge); a lepton or charge of no enumerator has
    // the last, which is never keyed.
    static constexpr std::size_t lepton_slots = 7;
    static constexpr std::size_t unknown_lepton_slot = lepton_slots - 1;
    static std::size_t slot_of(Lepton gen, B_Charge charge);
    std::array<LeptonSlot, lepton_slots> lepton_parts;
    std::size_t in_hand = slot_of(Lepton::MU, B_Charge::B_PLUS);
    AngularValues& kept_angular() { return lepton_parts[in_hand].angular; }
    const AngularValues& kept_angular() const { return lepton_parts[in_hand].angular; }
    std::uint64_t loads = 0;
    // What a part reads besides its lepton and charge: the load
    // (load_params, set_config_spe, fill_wilson_cache count one each), the
    // stamp of the databases, reader, scales and order, the bins and the
    // threads (their sums may differ in the last bits); empty for a decay
    // that does not keep its loads. The count of loads and the database
    // stamp stand for the inputs read: keying the part by those would read
    // them all, which is the reload it spares.
    KeptKey::Bits lepton_key_now() const;
    // Whether the part in hand stands.
    bool part_in_hand_current() const;
    // The slot of `gen` and `charge` while it and the part in hand stand;
    // none.
    const LeptonSlot* kept_lepton(Lepton gen, B_Charge charge) const;
    // Selects the slot of the configured lepton and charge, unkeying every
    // part that no longer stands, and writes its angular table when its
    // part stands: true when the switch is done.
    bool switch_to_kept_lepton();
    // What load_cfg_dependent_params reads and computes when no kept part is
    // taken.
    void reload_lepton_part();
    // In the shadow mode (kept_shadow), the part just taken reloaded as well;
    // the run ends when the two differ.
    void shadow_lepton_part();
    // Non-zero while the angular table a switch writes is to be replaced
    // before the call returns (the muons' of the ratio, every lepton's but
    // the last of a series of observables): it is neither computed nor
    // written, and `table_left_out` says one was left out. One count per
    // caller that supersedes it.
    std::size_t table_superseded = 0;
    // The lepton and charge in hand when the outermost series began, while
    // its part was current, and the count of reloads then.
    struct SeriesStart {
        Lepton gen;
        B_Charge charge;
        std::uint64_t reloads;
    };
    std::optional<SeriesStart> series_start;
    std::uint64_t reloads = 0;
    bool table_left_out = false;
    // Whether the angular table is to be left out now (superseded, or a
    // statistics workflow defers it): `table_left_out` is then set.
    bool angular_table_left_out();
    void repeat_kept_load_output() override;
    // The angular table kept, written as a load writes it: a failure is said once.
    void write_kept_angular_table();
    // The same for the part in hand, its text computed first when none is
    // kept for it; nothing while the table is superseded.
    void write_angular_table_of_part();
    // The node values of the decay's own thread, and those of a worker
    // computing rows of a table (set only while it does): which one holds a
    // node never changes its numbers, only who may write them.
    NodeValues own_node;
    static thread_local NodeValues* worker_node;
    NodeValues& node_values() { return worker_node != nullptr ? *worker_node : own_node; }
    IntegralNodes integral_nodes;
};
