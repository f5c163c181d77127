#pragma once

#include "BusinessLogic/domain/DecayParentConfigurable.h"
#include "BusinessLogic/domain/Decays/BXsllConfig.h"
#include "Common/Mapper/wcoef_ids.h"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

// Tabulates f on [a, b] at 100 nodes a + (i/99) w, w = b - a, with the two
// end nodes moved inwards to a + 2^-52 w and a + (1 - 2^-52) w, so that f is
// never evaluated at a or b. The extra arguments are passed as they are.
template <class T, std::size_t N, class F, class... Args>
void fill_cache(F&& f, double a, double b, std::array<T, N>& table, Args&&... args) {
    static_assert(N >= 2);
    constexpr double eps = 2.220446049250313e-16;
    const double w = b - a;
    table[0] = f(a + eps * w, args...);
    for (std::size_t i = 1; i + 1 < N; ++i) {
        table[i] = f(a + (static_cast<double>(i) / static_cast<double>(N - 1)) * w, args...);
    }
    table[N - 1] = f(a + 0.9999999999999998 * w, args...);
}

// The inclusive decay B -> Xs l+ l- (l = e, mu, tau): branching ratio and
// forward-backward asymmetry integrated over the q² bins, at NNLO in QCD with
// QED, 1/m_b² , 1/m_b³ and 1/m_c² corrections. Variables: s = q²/m_b² with m_b
// the 1S mass; hatted masses are divided by m_b. Every load reads every input
// again; the two-loop and bremsstrahlung tables are computed again only when
// a number they are made from changed, each on its own numbers. Used by one
// thread at a time.
class BXsllDecay : public DecayParentConfigurable<BXsllConfig> {
public:
    using complex = std::complex<double>;
    using Lepton = BXsllConfig::Lepton;
    using Table = std::array<complex, 100>;
    using RealTable = std::array<double, 100>;

    BXsllDecay(QCDOrder order, double matching_scale, double hadronic_scale, ObservablePortsConfig& ports);

    void load_params() override;
    std::vector<ObservableValue> compute_observable(Observables observable) override;
    std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> observable) override;
    // Integrates the bin asked for alone.
    std::optional<ObservableValue> compute_observable_in_bin(SymbolId<ObservableTag> observable,
                                                             std::pair<double, double> bin) override;
    void set_config_spe(BXsllConfig config) override;

    void load_cfg_dep_params();
    void set_cfg_flags(Lepton gen);
    void fill_wilson_cache();

    // Observables and their integrands.
    std::vector<ObservableValue> BR_B_Xsll(Observables observable);
    std::vector<ObservableValue> A_FB_B_Xsll(Observables observable);
    double dB_ds(double s, double ml, double L);
    double dB0_ds(double s, double ml);
    double A_FB(double s, double ml, double L);
    double A_FB_0(double s, double ml);

    // Effective coefficients, charm loop and resonances, table readers.
    complex C7_new(double s, bool primed);
    complex C9_new(double s, bool primed);
    complex C10_new(double s, bool primed);
    complex C9_eff(double s, QCDOrder order, bool primed);
    static double sigma(double s);
    static double sigma_7(double s, double L_mu);
    static double sigma_9(double s);
    static complex g(double m, double s);
    complex g_ld(double m, double s) const;
    double breit_wigner(double s, double M, double B_ll, double Gamma, double Gamma_had) const;
    static double R_cc_cont(double s);
    double R_cc(double s) const;
    double PV_breit_wigner(double s, double M, double B_ll, double Gamma, double Gamma_had) const;
    double PV_R_cc_cont(double s) const;
    double PV_R_cc(double s) const;
    complex F_17(double s) const;
    complex F_27(double s) const;
    complex F_19(double s) const;
    complex F_29(double s) const;
    // The table, or the integral itself for 1e-6 < s < 1/99.
    double delta_bremB(double s);

    // QCD rate functions and bremsstrahlung.
    static double tau_77(double s);
    static double tau_79(double s);
    static double tau_99(double s);
    static double tau_710(double s);
    static double tau_910(double s);
    static double tau_78(double s);
    static double tau_88(double s);
    static double tau_89(double s);
    static double tau_810(double s);
    static complex tau_210(double s, double z);
    static double tau_22(double s, double w, complex D, complex E);
    static complex tau_27(double s, double w, complex D, complex E);
    static complex tau_28(double s, double w, complex D, complex E);
    static complex tau_29(double s, double w, complex D, complex E);
    double delta_bremA(double s);
    double delta_bremB_base(double s);
    // The four kernels of the integrand of delta_bremB_base at (s, z, w),
    // Delta_i_23 and Delta_i_27 computed once for them.
    struct BremsstrahlungKernels {
        double t22;
        complex t27, t28, t29;
    };
    static BremsstrahlungKernels bremsstrahlung_kernels(double s, double z, double w);
    double delta_A_brem(double s);

    // Coefficient combinations, power corrections, auxiliary functions.
    double W_7(double s);
    double W_9(double s);
    double W_10(double s);
    double W_79(double s);
    double W_710(double s);
    double W_910(double s);
    complex W_27(double s);
    complex W_29(double s);
    double delta_mb2(double s);
    double delta_mb3(double s);
    double delta_mc2(double s);
    double delta_A_mb2(double s);
    static double f(double z);
    static double h(double z);
    double kappa(double z) const;
    static double g_rho(double z);
    static double g_lambda(double z);
    static double f_7(double s);
    static double f_9(double s);
    static complex F(double r);
    static complex Gm1(double t);
    static complex G0(double t);
    static complex Delta_i_23(double s, double z, double w);
    static complex Delta_i_27(double s, double z, double w);

    // Electromagnetic corrections.
    static complex Sigma_1(double s);
    static double Sigma_2(double s);
    static complex Sigma_3(double s);
    static complex Sigma_7(double s, double z);
    static double omega_77(double s, double L);
    static double omega_79(double s, double L);
    static double omega_99(double s, double L);
    static double omega_1010(double s, double L);
    double omega_22(double s, double L) const;
    complex omega_27(double s, double L) const;
    complex omega_29(double s, double L) const;
    static double omega_710(double s, double L);
    static double omega_910(double s, double L);
    complex omega_210(double s, double L, double z) const;
    double delta_em(double s, double L);
    double delta_A_em(double s, double L);

    // A coefficient of a map read without inserting it; 0 when absent.
    static complex coefficient_or_zero(const std::map<WCoef, complex>& map, WCoef key) {
        const auto it = map.find(key);
        return it == map.end() ? complex() : it->second;
    }

    // Forgets the effective coefficients shared by the functions of one s;
    // needed after the coefficient maps or the tables were changed by hand.
    // The values of each s that no coefficient enters are kept.
    void forget_node();

    double alpha_em = 0.0;
    double m_b = 0.0;
    double ml_hat = 0.0;
    double mc_hat = 0.0;
    double mD_hat = 0.0;
    double z = 0.0;
    double log_mub_mb = 0.0;
    double log_mub_5 = 0.0;
    double log_mb2_ml2 = 0.0;
    double alpha_s_mub = 0.0;
    double power_corr_norm = 0.0;
    double norm_BR = 0.0;
    double afb_norm_0 = 0.0;
    double afb_norm_1 = 0.0;
    double coef_mb2 = 0.0;
    double coef_mb3 = 0.0;
    double coef_mc2 = 0.0;
    double alpha_s_4pi = 0.0;
    double alpha_em_4pi = 0.0;
    double bin_corr[3] = {0.0, 0.0, 0.0};
    std::map<WCoef, complex> wilson_full;
    std::map<WCoef, complex> wilson_lo;
    Table f17_cache{};
    Table f27_cache{};
    Table f19_cache{};
    Table f29_cache{};
    RealTable bremB_cache{};
    double res_mass[6] = {};
    double res_br_ll[6] = {};
    double res_width[6] = {};
    double res_width_had[6] = {};
    BXsllConfig cfg;

    // The kernels the bremsstrahlung table computes where the kept ones do
    // not serve; replaceable for tests of the kept kernels.
    static BremsstrahlungKernels (*record_kernels)(double s, double z, double w);
    // The quadrature of the bins; replaceable for tests of what is
    // integrated.
    static double (*integrate_bin)(std::function<double(double)> f, double a, double b, double prec);

    // Logs `parts` at WARN unless the same kind of message was logged for
    // this bin and lepton since the last load: a bin held by the decay is
    // warned about once per load, not at every computation.
    template <class... Parts>
    void warn_once(int kind, const std::pair<double, double>& bin, const Parts&... parts);

private:
    // The effective coefficients of the last s asked for, shared by the
    // coefficient combinations of one integrand point.
    struct Node {
        bool valid = false;
        std::uint64_t s_bits = 0;
        complex C7, C7p, C9, C9p, C10, C10p;
    };
    const Node& node_at(double s);
    // The numbers the two-loop tables and the bremsstrahlung table are made
    // from.
    KeptKey twoloop_key() const;
    KeptKey bremsstrahlung_key() const;
    struct TwoLoopTables {
        Table f17, f27, f19, f29;
        void add_bits(KeptKey& key) const { key.add_words(*this); }
    };
    TwoLoopTables compute_twoloop_tables() const;
    void fill_tables();
    // delta_bremB_base with the kernels from `kernels(s, z, w)`.
    template <class Kernels>
    double bremsstrahlung_integral(double s, const Kernels& kernels);
    // bremB_cache from the kept kernels where the integration asks for them.
    void fill_bremsstrahlung_table();
    struct KernelPoint {
        std::uint64_t w_bits;
        BremsstrahlungKernels kernels;
    };
    // The kernels each node's integration evaluated, in its order, kept
    // under z.
    using KernelRecord = std::array<std::vector<KernelPoint>, 100>;

    // What the functions evaluate at one s with no Wilson coefficient in
    // it, kept for every s asked for while the numbers it is made from stay
    // (L, z, m_c, m_D, alpha, m_b and ln(mu_b/5); each part of the
    // electromagnetic values for the one lepton logarithm they hold): after
    // new coefficients a bin's integration asks for the same points again.
    // Each part is computed at its first use.
    struct PointValues {
        // Whether a part holds values, and the tag they were computed for
        // (the bits of the lepton logarithm for the electromagnetic parts).
        struct Part {
            bool done = false;
            std::uint64_t tag = 0;
        };
        // C7_new, C9_new, C10_new; the loop functions of C9_eff at its
        // clamped s.
        Part effective, loops;
        double sigma_7 = 0.0, sigma_9 = 0.0, sigma_9_clamped = 0.0;
        complex f_87, f_89, G0, Gb, Gc;
        // dB0_ds, delta_bremA, delta_mc2.
        Part rate;
        double tau_77 = 0.0, tau_79 = 0.0, tau_99 = 0.0, tau_78 = 0.0, tau_88 = 0.0, tau_89 = 0.0;
        complex F_charm;
        // A_FB_0, delta_A_brem.
        Part asymmetry;
        double tau_710 = 0.0, tau_910 = 0.0, tau_810 = 0.0;
        complex tau_210;
        // delta_em and delta_A_em.
        Part em, em_asymmetry;
        double omega_99 = 0.0, omega_1010 = 0.0, omega_22 = 0.0, omega_79 = 0.0, omega_77 = 0.0;
        complex omega_29, omega_27;
        double omega_910 = 0.0, omega_710 = 0.0;
        complex omega_210;
    };
    PointValues& point_values(double s);
    // The entry of s with `part` filled by `fill` for `tag`.
    template <class Fill>
    const PointValues& point_part(double s, PointValues::Part PointValues::*part, std::uint64_t tag,
                                  const Fill& fill);
    const PointValues& effective_values(double s);
    const PointValues& loop_values(double s);
    const PointValues& rate_values(double s);
    const PointValues& asymmetry_values(double s);
    const PointValues& em_values(double s, double L);
    const PointValues& em_asymmetry_values(double s, double L);
    // The numbers the kept point values are made from, bit for bit.
    std::array<std::uint64_t, 7> point_key() const;

    std::vector<ObservableValue> per_bin(Observables observable, bool with_region,
                                         const std::function<double(double)>& integrand);
    double bin_value(const SymbolId<ObservableTag>& id, const std::pair<double, double>& bin, bool with_region,
                     const std::function<double(double)>& integrand);

    Node node;
    std::unordered_map<std::uint64_t, PointValues> points;
    std::array<std::uint64_t, 7> kept_point_key{};
    // The entry of the last s asked for: the functions of one integrand
    // point ask for it a dozen times.
    PointValues* last_point = nullptr;
    std::uint64_t last_point_bits = 0;
    KeptValues<TwoLoopTables> kept_twoloop{1, KeptEviction::OLDEST};
    KeptValues<RealTable> kept_bremsstrahlung{1, KeptEviction::OLDEST};
    KeptValues<KernelRecord> kernel_record{1, KeptEviction::OLDEST};
    // While set, the observables give the value of the first bin equal to it
    // alone.
    std::optional<std::pair<double, double>> only_bin;
    // (kind, bits of the two edges, lepton) of the warnings given since the
    // last load.
    std::set<std::tuple<int, std::uint64_t, std::uint64_t, int>> warned;

public:
    // What is kept, for tests: a fill is a key the store did not hold
    // before.
    const KeptValues<TwoLoopTables>& kept_twoloop_store() const { return kept_twoloop; }
    const KeptValues<RealTable>& kept_bremsstrahlung_store() const { return kept_bremsstrahlung; }
};
