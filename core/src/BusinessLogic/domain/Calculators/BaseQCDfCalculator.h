#pragma once

#include "BusinessLogic/domain/Calculators/BVFormFactors.h"
#include "BusinessLogic/domain/KeptWatchNames.h"
#include "Math/domain/table/PointMap.h"
#include "BusinessLogic/domain/ObservablePortsConfig.h"
#include "Common/KeptValues.h"
#include "Common/Mapper/wcoef_ids.h"
#include "Math/domain/linalg/Quadrature.h"
#include "Math/domain/linalg/scalar.h"
#include "Math/domain/twoloop/QcdfKernels.h"

#include <array>
#include <bit>
#include <complex>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The q²-independent inputs of the QCD-factorisation corrections of B -> M l l
// (M a light pseudoscalar or vector meson) and the functions built on them:
// loop functions, vertex corrections, hard-scattering kernels and spectator
// integrals. Everything is read in the constructor; the functions only combine
// stored numbers with their q²-dependent parts.
//
// Coefficients are read with insert-on-miss access (an absent key reads 0 and
// is added), so one calculator is used by one thread at a time.
class BaseQCDfCalculator {
public:
    using WilsonMap = std::map<WCoef, std::complex<double>>;
    using complex = std::complex<double>;

    // (B code, light-meson code) -> decay block of the meson's parameters.
    static const std::map<std::pair<int, int>, std::string>& meson_block_table();
    // Row i gives the barred coefficient C̄(i+1) as weights of C1 ... C6.
    static const std::array<std::array<double, 6>, 6> P_bar;

    BaseQCDfCalculator() = default;
    // Reads every input through the two ports; the parameter port is not
    // kept. Fails ("ValueError") for a meson pair outside meson_block_table
    // before anything is read.
    BaseQCDfCalculator(int B_pdg, int M_pdg, double mu_b, const WilsonMap& wilson, B_FF_Type ff_type,
                       std::shared_ptr<ObsParameterPort> params, std::shared_ptr<IObsQCDProxy> qcd);

    // Light-meson kinematics and distribution amplitudes.
    double E(double q2) const;
    static double phi_X(double u, double a1, double a2);
    double gv_dga_4(double u) const;
    double L(double q2) const;

    // Four-quark loop functions.
    complex Y(double q2);
    complex Y_u(double q2);
    complex F_V(double s, bool conjugate);

    // Vertex corrections; r = +1 for C7 + C7', -1 for C7 - C7'.
    complex C_perp_0(double q2, double r, bool conjugate);
    complex C_par_0(double q2, double r, bool conjugate);
    complex C_perp_f(double q2, double r, bool conjugate);
    complex C_par_f(double q2, double r, bool conjugate);
    complex C_perp_nf(double q2, bool conjugate);
    complex C_par_nf(double q2, bool conjugate);

    // Hard-scattering kernels at momentum fraction u.
    complex t_perp(double u, double m_q, double q2, double E) const;
    complex t_par(double u, double m_q, double q2, double E) const;
    complex T_par_m_0(bool conjugate) const { return conjugate ? T0_par_m_bar : T0_par_m; }
    complex T_perp_p_p_f(double u, double q2, bool conjugate);
    complex T_par_p_p_f(double u, double q2, bool conjugate);
    complex T_perp_p_m_f(double u, double q2, bool conjugate);
    complex T_par_p_m_f(double u, double q2, bool conjugate);
    complex T_perp_p_nf(double u, double q2, bool conjugate);
    complex T_par_p_nf(double u, double q2, bool conjugate);
    complex T_par_m_nf(double u, double q2, bool conjugate);
    complex inv_lambda_B_m(double q2) const;

    // Spectator-scattering integrals over u in [0, 1].
    complex I_perp_p(double q2, bool conjugate);
    complex I_perp_m(double q2, bool conjugate);
    complex I_par_p(double q2, bool conjugate);
    complex I_par_m(double q2, bool conjugate);

    double mu_b = 0.0;
    double log_mub_mb = 0.0;
    double m_c = 0.0;
    double m_b_pole = 0.0;
    double m_b_PS = 0.0;
    double m_B0 = 0.0;
    double m_B = 0.0;
    double m_M = 0.0;
    double f_B = 0.0;
    double f_M_par = 0.0;
    double f_M_perp_h = 0.0;
    double f_M_perp_b = 0.0;
    double z_c = 0.0;
    double z_c_msbar = 0.0;
    double delta_PS = 0.0;
    double e_q = 0.0;
    double Lambda_h = 0.0;
    double alpha_s_h = 0.0;
    double alpha_s_b = 0.0;
    double CF_as_h = 0.0;
    double CF_as_b = 0.0;
    double a1_perp_h = 0.0;
    double a2_perp_h = 0.0;
    double a1_par_h = 0.0;
    double a2_par_h = 0.0;
    double tw_9 = 0.0;
    double tw_10 = 0.0;
    double tw_11 = 0.0;
    double tw_12_1 = 0.0;
    double tw_12_2 = 0.0;
    double lambda_B_p = 0.0;
    double N_perp = 0.0;
    double N_par = 0.0;
    complex T0_par_m;
    complex T0_par_m_bar;
    complex lambda_ut;
    WilsonMap wilson;
    WilsonMap wilson_bar;
    double delta_charged = 0.0;
    B_FF_Type ff_type = B_FF_Type::FULL;
    std::string decay_block;
    std::shared_ptr<IObsQCDProxy> qcd;

    // Every number the functions read (coefficient maps and form-factor
    // treatment included), in a fixed order, for tables kept while these stay
    // the same. The decay block enters through delta_charged and the mesons'
    // masses and constants.
    std::vector<double> fingerprint() const;
    // The same numbers with only the coefficients the functions read (the
    // barred ones follow from C1 ... C6): a table of these functions kept
    // under it stays valid while C9, C10 or any other coefficient moves.
    std::vector<double> kernel_fingerprint() const;
    // The coefficients the functions read.
    static const std::array<WCoef, 9> kernel_coefficients;

    // While a NodeScope of a calculator lives, the loop functions of its
    // hard-scattering kernels (I_1 and B_0 at each momentum fraction, B_0 at
    // q², h at each invariant mass) are computed once per set of arguments and
    // read back afterwards: the integrals of one q² point (both CP
    // conjugations, T⊥ and T∥, real and imaginary part, every spectator
    // integral) visit the same points again and again. Each value is keyed by
    // every number it is computed from, and all are dropped when the outermost
    // scope ends. Scopes nest.
    class NodeScope {
    public:
        explicit NodeScope(const BaseQCDfCalculator& calculator);
        // The scope of the grid node at `node_q2`: with a LoopStore in use
        // that holds the node, the loop functions are read from and kept in
        // the store's tables, which outlive the scope.
        NodeScope(const BaseQCDfCalculator& calculator, double node_q2);
        ~NodeScope();
        NodeScope(const NodeScope&) = delete;
        NodeScope& operator=(const NodeScope&) = delete;

    private:
        const BaseQCDfCalculator& calculator;
    };

    // The loop functions of the nodes of one q² grid, kept from one fill of
    // the grid to the next: a fill whose inputs move only numbers no loop
    // function reads (form factors, distribution amplitudes, decay constants,
    // CKM elements, coefficients) finds every one of them. Each value is
    // keyed, as inside a scope, by every number it is computed from, so a
    // moved mass or scale computes anew. Each node's tables are touched only
    // by the calculator filling that node. Two sets of tables, one per set of
    // loop inputs: a probe that moves a mass fills the second, and the fills
    // back at the central masses find the first. Inputs met for the first
    // time get no set: most such fills are never followed by one at the same
    // inputs (Monte Carlo draws, probes of a mass), and their nodes compute
    // faster in the scope's own small tables than in a store's, which are
    // far from the cache; a set is made when the next fill repeats them.
    class LoopStore {
    public:
        LoopStore();
        ~LoopStore();
        LoopStore(const LoopStore&) = delete;
        LoopStore& operator=(const LoopStore&) = delete;
        // Readies the tables of the grid `nodes` for the calculator's loop
        // inputs (masses and scale): the set kept for them; else, when the
        // previous call was for the same inputs, a set made empty for them
        // (one never readied again, else the one readied longest ago), so
        // that each set holds one grid's values; else none.
        void prepare(const std::vector<double>& nodes, const BaseQCDfCalculator& calculator);
        // A store of its own holding what this one holds.
        std::shared_ptr<LoopStore> copy() const;

    private:
        friend class BaseQCDfCalculator;
        struct Node;
        Node* find(double q2) const;
        struct Set {
            std::vector<std::uint64_t> key;
            std::vector<std::uint64_t> node_bits;
            std::vector<std::unique_ptr<Node>> node_tables;
            std::uint64_t last_use = 0;
            bool found_again = false;
        };
        std::array<Set, 2> sets;
        Set* active = nullptr;
        // The inputs and nodes of the previous call that found no set.
        std::vector<std::uint64_t> unkept;
        std::uint64_t clock = 0;
    };
    // A decay's store: a copy of the decay starts with one of its own, since
    // the tables are written by the decay's fills.
    struct OwnedLoopStore {
        OwnedLoopStore() = default;
        OwnedLoopStore(const OwnedLoopStore&) {}
        OwnedLoopStore& operator=(const OwnedLoopStore&) { return *this; }
        std::shared_ptr<LoopStore> store = std::make_shared<LoopStore>();
    };
    // Fills of grid nodes read and keep their loop functions in `store`
    // (none: each node's scope computes its own).
    void use_loop_store(std::shared_ptr<LoopStore> store) { loop_store = std::move(store); }

    // Evolution exponents of the Gegenbauer moments (32/69, 50/69, 8/23,
    // 40/69 up to rounding).
    static double kappa_1_par();
    static double kappa_2_par();
    static double kappa_1_perp();
    static double kappa_2_perp();

protected:
    // The coefficient combinations the non-factorisable kernels read at every
    // momentum fraction, for one CP conjugation: read from the maps once per
    // integral instead of at each point. Each is the same expression the
    // kernels wrote inline, so the values are the same to the bit.
    struct NfCoefficients {
        complex K;         // λ̂ (C2 - C1/6)
        complex B3;        // C̄3
        complex G8;        // (4/3) C8
        complex C8_B2;     // 8 m_B² C8
        complex perp_c;    // C̄2 + C̄4 - C̄6 + K
        complex perp_b;    // C̄3 + C̄4 - C̄6 - (4 m_b/m_B) C̄5
        complex par_b;     // C̄3 + C̄4 - C̄6
        complex FV_c;      // C̄2 + C̄4 + C̄6 + K
        complex FV_b;      // C̄3 + C̄4 + C̄6
        complex FV_0;      // C̄3 + 3 C̄4 + 3 C̄6 - K
        complex FV_const;  // (8/27) (C̄3 - C̄5 - 15 C̄6)
    };
    NfCoefficients nf_coefficients(bool conjugate);
    complex F_V(double s, const NfCoefficients& c) const;
    // F_V from the loop functions h_at(s) already read.
    static complex F_V(const std::array<complex, 3>& h, const NfCoefficients& c);
    complex T_perp_p_nf(double u, double q2, const NfCoefficients& c) const;
    complex T_par_p_nf(double u, double q2, const NfCoefficients& c) const;
    complex T_par_m_nf(double u, double q2, const NfCoefficients& c) const;
    // The hard-scattering kernels at the charm mass, a massless quark and the
    // bottom mass, which the non-factorisable kernels of both CP conjugations
    // combine.
    struct QuarkKernels {
        complex c, light, b;
    };
    QuarkKernels perp_kernels(double u, double q2) const;
    QuarkKernels par_kernels(double u, double q2) const;
    complex T_perp_p_nf(double u, double q2, const NfCoefficients& c, const QuarkKernels& t) const;
    complex T_par_p_nf(double u, double q2, const NfCoefficients& c, const QuarkKernels& t) const;
    std::array<complex, 3> h_at(double s) const;

    // The integral over u in [0, 1] of one CP conjugation's integrand,
    // `one(u, conjugate)`. The integrals of a node come in conjugate pairs
    // that visit (nearly) the same points: inside a NodeScope the first of a
    // pair evaluates `both(u)` (both conjugations' values, from the parts they
    // share computed once) and keeps the conjugate value for the second to
    // read back. Either value is the one `one` gives, to the bit. `tag` names
    // the integral; the kept values are keyed by it, q² and every number of
    // the calculator (fingerprint), so a calculator changed in between reads
    // none of them.
    template <class One, class Both>
    complex integrate_conjugates(int tag, double q2, bool conjugate, double prec, const One& one, const Both& both);

    // c_integrate(f, a, b, prec) with f evaluated once per point: the
    // imaginary and the real pass of the rule visit the same points.
    template <class Integrand>
    static complex integrate_once(const Integrand& f, double a, double b, double prec);
    // The key of a spectator integral at q²: the numbers every such integrand
    // reads (masses, scale, CKM ratio, coefficients, form-factor treatment)
    // followed by `own`, the integral's further inputs.
    std::vector<std::uint64_t> integrand_key(double q2, std::initializer_list<double> own) const;
    // compute(), or the value kept for (tag, conjugate) under make_key() in a
    // LoopStore's node. Only a store's tables keep integrals: within one
    // scope no integral is asked for twice.
    template <class MakeKey, class Compute>
    complex kept_integral(int tag, bool conjugate, const MakeKey& make_key, const Compute& compute) const;
    void fill_wilson_bar_cache();

    // What a spectator integrand reads at one point that no coefficient
    // enters: the hard-scattering kernels of the three quarks, the loop
    // functions h and the distribution amplitude, each as the integrand
    // computes them (a field the integral does not read stays empty).
    struct SpectatorPoint {
        QuarkKernels t;
        std::array<complex, 3> h;
        double amplitude = 0.0;
    };
    using SequenceKey = std::array<std::uint64_t, 16>;
    // The points one spectator integral of a grid node visited, in the order
    // it first asked for them, with their SpectatorPoint: a fill of the node
    // whose coefficients alone moved asks for the same points in the same
    // order and reads them one after the other, with no table lookup and no
    // loop function. Kept under every number a SpectatorPoint is computed
    // from; a point not met before is computed and added.
    class PointSequence {
    public:
        // Starts an integral's reading at `key`: what was kept under another
        // key is dropped.
        void start(const SequenceKey& key);
        template <class Compute>
        SpectatorPoint at(double u, const Compute& compute);
        void clear() {
            point_bits.clear();
            values.clear();
            first_at.clear();
            keyed = false;
        }

    private:
        SequenceKey key{};
        bool keyed = false;
        std::vector<std::uint64_t> point_bits;
        // Where each point was met first: a run that leaves the order of the
        // last one looks its point up here, since a first fill meets every
        // point anew and a scan of those before it for each would cost as
        // much as the loop functions it saves.
        std::unordered_map<std::uint64_t, std::size_t> first_at;
        std::vector<SpectatorPoint> values;
        std::size_t next = 0;
    };
    // The sequence of spectator integral `tag` (1 ... 6) at q² in a
    // LoopStore's node, started for the calculator's masses and scale and
    // `own`, the further numbers (at most seven) the integral keeps in it;
    // none outside a store's node (the scope's own tables serve a first
    // fill).
    PointSequence* spectator_sequence(int tag, double q2, std::initializer_list<double> own = {}) const;
    template <class Compute>
    static SpectatorPoint spectator_point(PointSequence* sequence, double u, const Compute& compute) {
        return sequence == nullptr ? compute() : sequence->at(u, compute);
    }
    // C7 + r C7', conjugated on request.
    complex C7_r(double r, bool conjugate);
    complex lambda_hat(bool conjugate) const { return conjugate ? std::conj(lambda_ut) : lambda_ut; }

private:
    // I_1(u, q²/m_B0², m_q/m_B0) and B_0(ū m_B0² + u q², m_q): the parts of
    // t_perp and t_par that depend on u.
    struct PointLoops {
        complex I1, B0_s;
    };
    // What every point of a column (q², m_q, m_B0) of kernels reads: I_1's
    // threshold part and B_0(q², m_q), computed when the column is made.
    struct KernelColumn {
        BV::I1Threshold threshold;
        complex B0_q2;
    };
    // The logarithms of the masses every h of a column (m_c, m_b_pole, mu_b)
    // reads.
    struct HColumn {
        double log_c = 0.0, log_b = 0.0;
    };
    // A point's loops with its column's B_0(q², m_q).
    struct KernelLoops {
        complex I1, B0_s, B0_q2;
    };
    // The kernels' three quarks, in this order: massless, charm (m_c),
    // bottom (m_b_PS). Their loops at one u are asked for together.
    static constexpr std::size_t quark_count = 3;
    std::array<double, quark_count> quark_masses() const { return {0.0, m_c, m_b_PS}; }
    struct NoColumnValues {};
    // Values keyed by a point (u or s) and N further numbers, the point's
    // column: a node reads a handful of columns, each at many points. A
    // column may hold one Shared value of its own besides.
    template <std::size_t N, class Value, class Shared = NoColumnValues>
    class PointTable {
    public:
        struct Column {
            std::array<std::uint64_t, N> fixed;
            PointMap<Value> values;
            Shared shared{};
        };
        template <class Compute>
        Value get(double point, const std::array<std::uint64_t, N>& fixed, Compute compute);
        // The column under `fixed`; a new one (no values) sets `made`. The
        // column found last is tried first: a node's points come column after
        // column.
        Column& column(const std::array<std::uint64_t, N>& fixed, bool& made) {
            if (last < in_use && same_fixed(columns[last].fixed, fixed)) {
                made = false;
                return columns[last];
            }
            return search(fixed, made);
        }
        // Forgets every column; their arrays are kept for the next node's.
        void clear() { in_use = 0; }

    private:
        // Element by element: std::array's == goes through memcmp, a call
        // that costs more than the few words compared.
        static bool same_fixed(const std::array<std::uint64_t, N>& a, const std::array<std::uint64_t, N>& b) {
            for (std::size_t i = 0; i < N; ++i) {
                if (a[i] != b[i]) {
                    return false;
                }
            }
            return true;
        }
        Column& search(const std::array<std::uint64_t, N>& fixed, bool& made);
        // The first in_use columns hold values; the others are spare.
        std::vector<Column> columns;
        std::size_t in_use = 0;
        std::size_t last = 0;
    };
    // The two-loop functions of the vertex corrections at one q², before the
    // CKM factors combine them: both CP conjugations and both polarisations
    // read the same ones.
    struct TwoLoopCharm {
        complex f27, f27_u, f87;
    };
    struct TwoLoopNine {
        complex f19, f19_u, f29, f29_u, f89;
    };
    // The spectator integrals of one grid node (before their constant
    // factors), kept from one fill to the next under every number their
    // integrands read: a fill that moves only decay constants, form factors
    // or lifetimes finds them all, one that moves lambda_B finds those that do
    // not read it. A few values per integral: a value found again (the
    // central point of a series of one-input probes, one per context of
    // them) stays while values met once (the probes' own) come and go.
    struct SpectatorIntegrals {
        static constexpr std::size_t slots_per_integral = 4;
        // Index 2 * tag + conjugate; tags 1 ... 6.
        std::vector<KeptValues<complex>> integrals =
            std::vector<KeptValues<complex>>(14, KeptValues<complex>(slots_per_integral, KeptEviction::MET_ONCE_FIRST));
        void clear() {
            for (KeptValues<complex>& integral : integrals) {
                integral.clear();
            }
        }
    };
    // The values kept inside a NodeScope. A copy of a calculator starts with
    // none, and an assignment keeps the target's own.
    struct LoopTables {
        // u; (q², m_c, m_b_PS, m_B0), the quarks of quark_masses()
        PointTable<4, std::array<PointLoops, quark_count>, std::array<KernelColumn, quark_count>> kernels;
        // s; (m_c, m_b_pole, mu_b) -> h(s, m_c), h(s, m_b_pole), h(s, 0)
        PointTable<3, std::array<complex, 3>, HColumn> h;
        // s = q²/m_b²; (log(mu_b/m_b), z_c)
        PointTable<2, TwoLoopCharm> two_loop_charm;
        PointTable<2, TwoLoopNine> two_loop_nine;
        SpectatorIntegrals integrals;
        // Index tag - 1.
        std::array<PointSequence, 6> sequences;
        void clear() {
            kernels.clear();
            h.clear();
            two_loop_charm.clear();
            two_loop_nine.clear();
            integrals.clear();
            for (PointSequence& sequence : sequences) {
                sequence.clear();
            }
        }
    };
    struct LoopMemo {
        LoopMemo() = default;
        LoopMemo(const LoopMemo&) {}
        LoopMemo& operator=(const LoopMemo&) { return *this; }
        int depth = 0;
        // The scope's own tables, or a LoopStore's node.
        LoopTables own;
        LoopTables* active = &own;
        // u; (integral, q², fingerprint) -> the conjugate integrand's value.
        // The first `conjugates_in_use` columns hold values.
        struct ConjugateColumn {
            std::vector<std::uint64_t> key;
            PointMap<scalar_t> values;
        };
        std::vector<std::unique_ptr<ConjugateColumn>> conjugates;
        std::size_t conjugates_in_use = 0;
        std::vector<std::uint64_t> key_buffer;
    };
    // The column of kept conjugate values under `key`, made empty when new.
    PointMap<scalar_t>& conjugate_column(const std::vector<std::uint64_t>& key) const;
    // The key of the conjugate column of integral `tag` at q², in memo.key_buffer.
    const std::vector<std::uint64_t>& conjugate_key(int tag, double q2) const;
    mutable LoopMemo memo;
    std::shared_ptr<LoopStore> loop_store;
    // The table's value, computed first when absent; compute() alone outside
    // a scope.
    template <std::size_t N, class Value, class Compute>
    Value remembered(PointTable<N, Value>& table, double point, const std::array<std::uint64_t, N>& fixed,
                     Compute compute) const;
    // The loops of the quark of mass m_q at u; of each of quark_masses().
    KernelLoops kernel_loops(double u, double m_q, double q2) const;
    std::array<KernelLoops, quark_count> quark_loops(double u, double q2) const;
    KernelColumn kernel_column(double q2, double m_q) const;
    PointLoops point_loops(double u, double m_q, double q2, const KernelColumn& column) const;
    // t_perp and t_par at q² != 0 from the quark's loops.
    complex t_perp(double u, double q2, double energy, const KernelLoops& loops) const;
    complex t_par(double u, double q2, double energy, const KernelLoops& loops) const;
    // Every q²-independent number but the coefficients.
    std::vector<double> scalar_inputs() const;
    // add(x) for each number of scalar_inputs(), then of fingerprint(), in
    // their order: the keys read them without building the lists.
    template <class Add>
    void for_each_scalar_input(const Add& add) const {
        for (const double x : {mu_b, log_mub_mb, m_c, m_b_pole, m_b_PS, m_B0, m_B, m_M, f_B, f_M_par, f_M_perp_h,
                               f_M_perp_b, z_c, z_c_msbar, delta_PS, e_q, Lambda_h, alpha_s_h, alpha_s_b, CF_as_h,
                               CF_as_b, a1_perp_h, a2_perp_h, a1_par_h, a2_par_h, tw_9, tw_10, tw_11, tw_12_1,
                               tw_12_2, lambda_B_p, N_perp, N_par, T0_par_m.real(), T0_par_m.imag(),
                               T0_par_m_bar.real(), T0_par_m_bar.imag(), lambda_ut.real(), lambda_ut.imag(),
                               delta_charged, static_cast<double>(ff_type), decay_block == "B_phi" ? 1.0 : 0.0}) {
            add(x);
        }
    }
    template <class Add>
    void for_each_fingerprint_number(const Add& add) const {
        for_each_scalar_input(add);
        for (const WilsonMap* map : {&wilson, &wilson_bar}) {
            add(static_cast<double>(map->size()));
            for (const auto& [key, value] : *map) {
                add(static_cast<double>(key));
                add(value.real());
                add(value.imag());
            }
        }
    }
    // The two-loop combinations of the non-factorisable vertex corrections.
    struct TwoLoop {
        complex F27, F87, F19, F29, F89;
    };
    TwoLoop two_loop(double q2, bool conjugate, bool with_nine);
    // The spectator integrals; `factorisable` is the soft treatment's
    // factorisable kernel, `tag` names the integral (integrate_conjugates).
    template <class Factorisable>
    complex perp_integral(int tag, double q2, bool conjugate, Factorisable factorisable);
    template <class Kernel>
    complex par_integral(int tag, double q2, bool conjugate, Kernel factorisable);
};

namespace base_qcdf_calculator {

// The values an integral has computed, in the order its first pass asked for
// them. Those of the integrals running on this thread are reused from one
// integral to the next so that each does not grow its own from empty. A
// stack: an integrand may itself integrate.
struct PointLog {
    struct Entry {
        double point;
        scalar_t value;
    };
    // The first `count` entries; the array only grows, by doubling, so that
    // appending stays a store and a test.
    std::vector<Entry> in_order;
    std::size_t count = 0;
    void append(double point, const scalar_t& value) {
        if (count == in_order.size()) [[unlikely]] {
            grow();
        }
        in_order[count++] = Entry{point, value};
    }
    // Out of line: every point of an integral appends, so the store and the
    // test are what the integrand's code inlines, not the rare resize.
    [[gnu::noinline]] void grow() { in_order.resize(in_order.empty() ? 256 : 2 * in_order.size()); }
};

class SeenPoints {
public:
    SeenPoints() {
        if (spare().empty()) {
            log = std::make_unique<PointLog>();
        } else {
            log = std::move(spare().back());
            spare().pop_back();
            log->count = 0;
        }
    }
    ~SeenPoints() { spare().push_back(std::move(log)); }
    SeenPoints(const SeenPoints&) = delete;
    SeenPoints& operator=(const SeenPoints&) = delete;
    PointLog& operator*() { return *log; }

private:
    static std::vector<std::unique_ptr<PointLog>>& spare() {
        thread_local std::vector<std::unique_ptr<PointLog>> logs;
        return logs;
    }
    std::unique_ptr<PointLog> log;
};

// The slot a new value takes: an empty one, else the one used longest ago
// among those never found again, else the one used longest ago. Slots have
// `key` (empty when unused), `last_use` and `found_again`.
template <class Slot, std::size_t N>
Slot& slot_to_replace(std::array<Slot, N>& slots) {
    Slot* target = nullptr;
    for (const bool only_once : {true, false}) {
        for (Slot& slot : slots) {
            if (slot.key.empty()) {
                return slot;
            }
            if ((!only_once || !slot.found_again) && (target == nullptr || slot.last_use < target->last_use)) {
                target = &slot;
            }
        }
        if (target != nullptr) {
            return *target;
        }
    }
    return slots.front();
}

}  // namespace base_qcdf_calculator

template <class Integrand>
inline BaseQCDfCalculator::complex BaseQCDfCalculator::integrate_once(const Integrand& f, double a, double b, double prec) {
    base_qcdf_calculator::SeenPoints points;
    base_qcdf_calculator::PointLog& seen = *points;
    // The rule asks for the 21 points of an interval in a run, its centre
    // first, and both passes start from the same interval: the real pass
    // reads the values the imaginary pass logged for an interval it also
    // took, found by the centre and then read in order, and computes those
    // of intervals the imaginary pass did not take. Every value read is
    // checked against its point's bits; a point met twice within a pass is
    // computed again, to the same value.
    const auto imaginary_pass = [&f, &seen](double u) -> scalar_t {
        const scalar_t value = f(u);
        seen.append(u, value);
        return value;
    };
    constexpr std::size_t points_per_interval = 21;
    std::size_t asked = 0;
    std::size_t next = 0;
    const auto real_pass = [&](double u) -> scalar_t {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(u);
        const base_qcdf_calculator::PointLog::Entry* logged = seen.in_order.data();
        const std::size_t count = seen.count;
        if (asked++ % points_per_interval == 0 &&
            (next >= count || std::bit_cast<std::uint64_t>(logged[next].point) != bits)) {
            next = count;
            for (std::size_t k = 0; k < count; k += points_per_interval) {
                if (std::bit_cast<std::uint64_t>(logged[k].point) == bits) {
                    next = k;
                    break;
                }
            }
        }
        if (next < count && std::bit_cast<std::uint64_t>(logged[next].point) == bits) {
            return logged[next++].value;
        }
        next = count;
        return f(u);
    };
    return complex(c_integrate_in_place(imaginary_pass, real_pass, a, b, prec));
}

template <class One, class Both>
inline BaseQCDfCalculator::complex BaseQCDfCalculator::integrate_conjugates(int tag, double q2, bool conjugate,
                                                                          double prec, const One& one,
                                                                          const Both& both) {
    // In a LoopStore's node the integrand reads its points from a
    // PointSequence, which costs less than finding the conjugate's value.
    if (memo.depth == 0 || memo.active != &memo.own) {
        return integrate_once([&](double u) -> scalar_t { return one(u, conjugate); }, 0.0, 1.0, prec);
    }
    // The column holds the values of the conjugated integrand.
    PointMap<scalar_t>& kept = conjugate_column(conjugate_key(tag, q2));
    if (conjugate) {
        return integrate_once(
            [&](double u) -> scalar_t {
                if (const scalar_t* found = kept.find(u)) {
                    return *found;
                }
                return one(u, true);
            },
            0.0, 1.0, prec);
    }
    return integrate_once(
        [&](double u) -> scalar_t {
            const std::array<scalar_t, 2> values = both(u);
            kept.find_or_insert(u, [&values] { return values[1]; });
            return values[0];
        },
        0.0, 1.0, prec);
}

template <class MakeKey, class Compute>
inline BaseQCDfCalculator::complex BaseQCDfCalculator::kept_integral(int tag, bool conjugate, const MakeKey& make_key,
                                                                   const Compute& compute) const {
    if (memo.depth == 0 || memo.active == &memo.own) {
        return compute();
    }
    SpectatorIntegrals& kept = memo.active->integrals;
    KeptValues<complex>& values = kept.integrals.at(static_cast<std::size_t>(2 * tag + (conjugate ? 1 : 0)));
    std::vector<std::uint64_t> key = make_key();
    if (const complex* found = values.find(key, "QCD-factorisation spectator integral", compute)) {
        return *found;
    }
    const complex value = compute();
    kept_watch::note(loop_store.get(), kept_names::spectator_integral);
    values.keep(std::move(key), value);
    return value;
}

template <class Compute>
inline BaseQCDfCalculator::SpectatorPoint BaseQCDfCalculator::PointSequence::at(double u, const Compute& compute) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(u);
    const std::size_t count = point_bits.size();
    if (next >= count || point_bits[next] != bits) {
        // Another run of the rule's points: the conjugate integral starting
        // over, or the other part's pass taking an interval of its own.
        const auto met = first_at.find(bits);
        if (met == first_at.end()) {
            const SpectatorPoint value = compute();
            kept_watch::note(this, kept_names::spectator_point);
            first_at.emplace(bits, count);
            point_bits.push_back(bits);
            values.push_back(value);
            next = point_bits.size();
            return value;
        }
        next = met->second;
    }
    return values[next++];
}
