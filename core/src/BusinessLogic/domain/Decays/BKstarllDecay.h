#pragma once

#include "BusinessLogic/domain/Calculators/BVFFCalculator.h"
#include "BusinessLogic/domain/Calculators/BVQCDfCalculator.h"
#include "BusinessLogic/domain/DecayParentConfigurable.h"
#include "BusinessLogic/domain/Decays/WilsonTable.h"
#include "BusinessLogic/domain/Decays/BKstarllConfig.h"
#include "BusinessLogic/domain/Decays/DileptonBin.h"
#include "BusinessLogic/domain/Decays/SaidOnce.h"
#include "BusinessLogic/domain/Decays/SharedKeptStore.h"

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

// Everything the B -> K* l l decay reads or computes. Masses in GeV, q² in
// GeV², the lifetime in GeV^-1.
struct BKstarllCache {
    using complex = std::complex<double>;
    using Grid = std::array<complex, 100>;

    std::map<WCoef, complex> wilson_cache;
    // The map's values for the amplitudes' reads, refilled with it.
    WilsonTable wilson_table;
    BVFFCalculator ff_calculator;
    BVQCDfCalculator qcdf_calculator;
    double G_F = 0.0;
    double alpha_em = 0.0;
    double mu_b = 0.0;
    double log_mub_mb = 0.0;
    double m_l = 0.0;
    double m_s = 0.0;
    double m_c = 0.0;
    double m_b = 0.0;
    double m_b_mub = 0.0;
    double m_b_mb = 0.0;
    double delta_PS = 0.0;
    double alpha_s_b = 0.0;
    double m_B = 0.0;
    double m_V = 0.0;
    double tau_B = 0.0;
    complex lambda_ut;
    double kappa = 0.0;
    complex N_prefactor;
    double q2_min = 0.0;
    double q2_max = 0.0;
    double q2_low_max = 0.0;
    double q2_high_min = 0.0;
    double q2_grid_min = 0.0;
    std::array<complex, 6> pc_low_a{};
    std::array<complex, 6> pc_low_b{};
    std::array<complex, 8> pc_high{};
    std::array<complex, 6> pc_low_a_phase{};
    std::array<complex, 6> pc_low_b_phase{};
    std::array<complex, 8> pc_high_phase{};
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
    Grid T_perp_p_grid{};
    Grid T_perp_m_grid{};
    Grid T_par_m_grid{};
    Grid T_perp_p_grid_bar{};
    Grid T_perp_m_grid_bar{};
    Grid T_par_m_grid_bar{};
    std::array<std::vector<double>, 15> J_binned;
    std::array<std::vector<double>, 15> J_binned_bar;
};

// B+ -> K*+ l+ l- and B0 -> K*0 l+ l- (l = e, mu, tau): binned rates, angular
// coefficients and asymmetries, optimised observables, the zero of A_FB and
// the mu/e ratio. Every load reads every input, rebuilds the calculators for
// the selected charge, tabulates the hard-scattering corrections on a 100-point
// q² grid (worker threads when configured) and integrates the angular
// coefficients over the bins. Used by one thread at a time.
class BKstarllDecay : public DecayParentConfigurable<BKstarllConfig> {
public:
    using complex = std::complex<double>;
    using Lepton = BKstarllConfig::Lepton;
    using B_Charge = BKstarllConfig::B_Charge;
    using Power_Corrections_Impl = BKstarllConfig::Power_Corrections_Impl;

    BKstarllDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                  ObservablePortsConfig& ports);

    void load_params() override;
    std::vector<ObservableValue> compute_observable(Observables observable) override;
    std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> observable) override;
    std::any get_config() const override;
    void set_n_threads(std::size_t n) override;
    std::size_t get_n_threads() const override;
    bool supports_thread_config() const override;
    bool is_observable_binned(SymbolId<ObservableTag> observable) const override;
    using DecayParent::is_observable_binned;
    void set_config_spe(BKstarllConfig config) override;
    // The origin's kept grids, angular text, bin integrals and loop
    // functions, when it is a B -> K* l l decay; from then on this decay
    // shares the grid parts it fills with the origin's other copies (see
    // shared_grid_parts).
    void adopt_kept_values(const DecayParent& origin) override;

    void fill_wilson_cache();
    void set_lepton_gen_and_charge(Lepton gen, B_Charge charge);
    void load_cfg_dependent_params();

    // The hardware thread count the platform reports; replaceable for tests.
    static unsigned (*hardware_threads)();

    // q² grid of the hard-scattering corrections.
    complex T_perp_p_cached(double q2, bool conjugate) const;
    complex T_perp_m_cached(double q2, bool conjugate) const;
    complex T_par_m_cached(double q2, bool conjugate) const;
    complex interpolate(double q2, complex low, complex high) const;
    // The worker ranges [first, end) of `count` workers given fixed ranges;
    // the fill's threads take the points one at a time instead.
    static std::vector<std::pair<std::size_t, std::size_t>> worker_ranges(std::size_t count);

    // Normalisation, effective coefficients and power corrections.
    double beta_l(double q2) const;
    double lambda(double q2) const;
    complex N(double q2, bool c) const;
    complex C7_eff(double q2, bool c);
    complex C9_eff(double q2, bool c);
    complex delta_A_perp(double q2, double h, bool c);
    complex delta_A_par(double q2, double h, bool c);
    complex delta_A_0(double q2, double h, bool c);
    complex delta_A_perp_QCDf(double q2, double h, bool c);
    complex delta_A_par_QCDf(double q2, double h, bool c);
    complex delta_A_0_QCDf(double q2, double h, bool c);
    complex delta_A_perp_vD(double q2, bool c);
    complex delta_A_par_vD(double q2, bool c);
    complex delta_A_0_vD(double q2, bool c);
    complex delta_A_perp_K(double q2, bool c);
    complex delta_A_par_K(double q2, bool c);
    complex delta_A_0_K(double q2, bool c);

    // Transversity amplitudes; h = -1 left-handed, +1 right-handed leptons.
    complex A_perp(double q2, double h, bool c);
    complex A_par(double q2, double h, bool c);
    complex A_0(double q2, double h, bool c);
    complex A_t(double q2, bool c);
    complex A_S(double q2, bool c);
    complex A_perp_low(double q2, double h, bool c);
    complex A_par_low(double q2, double h, bool c);
    complex A_0_low(double q2, double h, bool c);
    complex A_t_low(double q2, bool c);
    complex A_S_low(double q2, bool c);
    complex A_perp_high(double q2, double h, bool c);
    complex A_par_high(double q2, double h, bool c);
    complex A_0_high(double q2, double h, bool c);
    complex A_t_high(double q2, bool c);
    complex A_S_high(double q2, bool c);

    // Angular coefficients at q².
    double J1s(double q2, bool c);
    double J1c(double q2, bool c);
    double J2s(double q2, bool c);
    double J2c(double q2, bool c);
    double J3(double q2, bool c);
    double J4(double q2, bool c);
    double J5(double q2, bool c);
    double J6s(double q2, bool c);
    double J6c(double q2, bool c);
    double J7(double q2, bool c);
    double J8(double q2, bool c);
    double J9(double q2, bool c);
    // J1s ... J9 at q² from one set of amplitudes.
    std::array<double, 12> angular_coefficients(double q2, bool c);
    // Refills J_binned and J_binned_bar for the current bins; an absent bin
    // list leaves them empty.
    void compute_binned_J_i();
    double dG_dq2_avg_bin(std::size_t i) const;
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
    // writes it (printf's %g with six digits), at a fraction of its cost.
    static void append_table_number(std::string& text, double x);

    BKstarllConfig config;
    BKstarllCache cache;
    // Full grid fills and bin integrations done (for tests of the kept tables).
    std::size_t grid_fills = 0;
    // Grids kept for the loads to come. One per lepton and charge is what
    // alternating observables need; a series of probes from one point, a
    // few moving a mass each before the next returns to it, needs the
    // point's grid kept across several fills met once.
    static constexpr std::size_t kept_grid_slots = 16;
    // Adaptive integrals of A_T_1 and A_T_5 actually evaluated (for tests
    // of the kept integrals).
    std::size_t integrals_evaluated = 0;
    // Tables this decay actually wrote to disk.
    std::size_t tables_written = 0;
    // Texts of the angular table and bin integrations actually computed,
    // not found kept (for tests of the kept values).
    std::size_t angular_texts_computed = 0;
    std::size_t bin_integrations = 0;
    // The loop functions and spectator integrals its grid fills keep (for
    // tests of the kept node values).
    const BaseQCDfCalculator::LoopStore& loop_store() const { return *loop_functions.store; }
    // Grid parts kept for the worker copies of one facade, however many
    // threads they run on.
    static constexpr std::size_t shared_grid_parts_slots = 32;

private:
    using Grid = BKstarllCache::Grid;
    using WithChirality = complex (BKstarllDecay::*)(double, double, bool);
    using WithoutChirality = complex (BKstarllDecay::*)(double, bool);
    // The form-factor-free parts of every grid node.
    using GridParts = std::array<BVQCDfCalculator::NodeParts, 100>;
    struct KeptGrid {
        std::vector<std::uint64_t> key;
        std::array<Grid, 6> tables;
        // The key's first kernel_length numbers are those the parts follow;
        // the rest are the form factors'.
        std::size_t kernel_length = 0;
        std::shared_ptr<const GridParts> parts;
        // Read again after it was kept: the central point of a series of
        // one-input probes is, while the probes' own grids are met once.
        bool found_again = false;
    };

    complex cached(const Grid& grid, double q2) const;
    // The members declared inline are defined beside the amplitudes, their
    // only callers, and called there dozens of times per q² node: inline,
    // the compiler may expand them in place (the library is compiled
    // position-independent, where an ordinary member cannot be).
    // X9 + Y(q²) under the BFS prescription, X9 otherwise.
    inline complex with_loops(complex X9, double q2);
    // The correction of the configured prescription; 0 for an unknown one.
    inline complex power_correction(double q2, double h, bool c, WithChirality bfs, WithoutChirality bcvdv,
                                    WithoutChirality kmpw);
    void fill_grid(std::size_t n);
    // Entry k of the six tables from BVQCDfCalculator::grid_node.
    void store_node(std::size_t k, const std::array<std::array<complex, 3>, 2>& node);
    void load_BCvDV_inputs();
    void load_KMPW_inputs();
    std::vector<std::uint64_t> grid_key(bool serial) const;
    bool reuse_kept_grid(const std::vector<std::uint64_t>& key);
    void keep_grid(std::vector<std::uint64_t> key, std::size_t kernel_length, std::shared_ptr<const GridParts> parts);
    // The parts of a kept grid whose key starts as `key` does, or none.
    std::shared_ptr<const GridParts> kept_parts(const std::vector<std::uint64_t>& key, std::size_t kernel_length) const;
    // The key of a grid's parts among those shared with other copies of the
    // facade: the first kernel_length numbers of the grid's key, then the
    // configuration.
    std::vector<std::uint64_t> shared_parts_key(const std::vector<std::uint64_t>& key,
                                                std::size_t kernel_length) const;
    // The q² points of the grid: those of the serial or the threaded fill.
    std::array<double, 100> grid_nodes(bool serial) const;
    // The six tables from the parts and the form factors as they are now.
    void combine_grid(const GridParts& parts, bool serial);
    // Writes the table atomically under the process-wide lock; fails with the
    // reason when the file cannot be written.
    void write_table(const char* name, const std::string& header, double first, double step,
                     const std::function<void(std::string&, double)>& row);
    // The text of a table: the header, then 201 rows.
    std::string table_text(const std::string& header, double first, double step,
                           const std::function<void(std::string&, double)>& row);
    // Puts `content` in the file `name`, unless it is there already as this
    // process wrote it.
    void write_table_file(const char* name, const std::string& content);
    // The same, without a message: what went wrong, or nothing.
    std::string try_write_table_file(const char* name, const std::string& content);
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
    void angular_row(std::string& out, double q2);
    // The angular table's text from the q² and the rest of each row, kept
    // for the amplitudes' inputs `inputs`.
    void keep_angular_text(const std::vector<std::uint64_t>& inputs, std::span<const double> q2,
                           const std::vector<std::string>& texts);
    // A bin integration under way: what it reads (the amplitudes' inputs,
    // then the bins' ends), the range each bin is integrated over ((0, 0)
    // for one without a part inside the kinematic range), and the 15 slot
    // integrands of the decay and the conjugate at each node of each bin
    // (index bin * 24 + node), summed in the order of the nodes once all are
    // there.
    struct BinNodes {
        std::vector<std::uint64_t> key;
        Bins bins;
        std::vector<std::array<std::array<double, 15>, 2>> slots;
    };
    // The nodes to compute for the current bins, or none when the integrals
    // kept for them are put in place; an absent bin list integrates no bin.
    std::optional<BinNodes> bin_nodes(const std::vector<std::uint64_t>& inputs);
    void integrate_bin_node(BinNodes& nodes, std::size_t item);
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
    // Logs a warning (a bin's, the angular table's) unless this decay gave
    // it before.
    void warn_once(const std::string& message);
    const DecayParent::Bins& current_bins() const;
    // A⊥L, A⊥R, A∥L, A∥R, A0L, A0R, At, AS at (q², c).
    std::array<complex, 8> amplitudes_at(double q2, bool c);
    // The 15 slot integrands at one node from its amplitudes.
    std::array<double, 15> slots_at(double q2, const std::array<complex, 8>& A) const;

    // C7_eff, C9_eff, Y and the form factors of the last q² node, shared by
    // the amplitudes of that node; emptied whenever an input they read may
    // change.
    struct NodeValues {
        std::uint64_t q2_bits = 0;
        int conjugate = -1;  // -1: nothing kept
        complex C7, C9;
        std::uint64_t y_bits = 0;
        bool has_Y = false;
        complex Y;
        std::uint64_t ff_bits = 0;
        std::array<bool, 14> ff_known{};
        std::array<double, 14> ff{};
        bool has_N = false;
        std::array<std::uint64_t, 6> N_key{};
        double N_root = 0.0;
        std::array<bool, 2> N_known{};
        std::array<complex, 2> N{};
        // The grid's T⊥+, T⊥-, T∥- at the node, decay then conjugate.
        bool has_T = false;
        std::uint64_t T_bits = 0;
        std::array<bool, 6> T_known{};
        std::array<complex, 6> T{};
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
    };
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

    // The amplitudes met by the adaptive integrals of the binned observables
    // (A_T_1, A_T_5), by (q², conjugate), and those integrals by bin: shared
    // by every such observable and kept from one evaluation to the next (a
    // bin integration in between, for instance) while every number they read
    // is bit for bit the one they were computed from; emptied at every load,
    // a new lepton or charge and a new configuration as well.
    struct IntegralNodes {
        std::map<std::pair<std::uint64_t, bool>, std::array<complex, 8>> amplitudes;
        // By integrand (0: A_T_1, 1, 2: numerator, denominator of A_T_5) and
        // the bits of the bin's ends.
        std::map<std::array<std::uint64_t, 3>, double> integrals;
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

    std::vector<KeptGrid> kept_grids;
    // The grid parts shared by the decays of the worker copies made from one
    // facade: a facade made anew starts a store of its own, and a copy takes
    // its origin's. Only copies read and fill it (shares_grid_parts): a
    // decay never copied keeps its grids as it always did. Thread-safe; see
    // SharedKeptStore.
    std::shared_ptr<SharedKeptStore<GridParts>> shared_grid_parts =
        std::make_shared<SharedKeptStore<GridParts>>(shared_grid_parts_slots);
    bool shares_grid_parts = false;
    // The angular table's text and the bin integrals of the last load, kept
    // while every number the amplitudes read (integral_inputs) and, for the
    // integrals, the bins are bit for bit those they were computed from: a
    // load that moves only inputs no amplitude reads (a coefficient of
    // another form-factor source, the mass of another meson) computes
    // neither again. Empty inputs: nothing kept.
    struct KeptAngularValues {
        std::vector<std::uint64_t> table_inputs;
        std::string table_text;
        std::vector<std::uint64_t> bin_inputs;  // the amplitudes' inputs, then the bins' ends
        std::array<std::vector<double>, 15> J_binned;
        std::array<std::vector<double>, 15> J_binned_bar;
    };
    KeptAngularValues kept_angular;
    // The node values of the decay's own thread, and those of a worker
    // computing rows of a table (set only while it does): which one holds a
    // node never changes its numbers, only who may write them.
    NodeValues own_node;
    static thread_local NodeValues* worker_node;
    NodeValues& node_values() { return worker_node != nullptr ? *worker_node : own_node; }
    // The loop functions of the last grid filled, for the next fill to read.
    BaseQCDfCalculator::OwnedLoopStore loop_functions;
    // A worker's calculator of the threaded fill, on cache lines of its own:
    // its memo is written at every point.
    struct alignas(64) SlotCalculator {
        BVQCDfCalculator calculator;
    };
    // The workers' calculators of the last threaded fill. The next fill
    // assigns its own into them, which keeps the memo tables they grew (a
    // calculator's assignment leaves its memo alone); a copy of the decay
    // starts without any.
    struct WorkerCalculators {
        WorkerCalculators() = default;
        WorkerCalculators(const WorkerCalculators&) {}
        WorkerCalculators& operator=(const WorkerCalculators&) { return *this; }
        std::vector<std::unique_ptr<SlotCalculator>> slots;
    };
    WorkerCalculators worker_calculators;
    IntegralNodes integral_nodes;
    SaidOnce said_once;
};
