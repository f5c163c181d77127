#pragma once

#include "BusinessLogic/domain/DecayConfig.h"
#include "BusinessLogic/domain/DecayParentConfigurable.h"
#include "Common/KeptValues.h"
#include "BusinessLogic/domain/IObsParameterMutator.h"
#include "Common/Mapper/wcoef_ids.h"
#include "Core/domain/ParameterMode.h"

#include <array>
#include <complex>
#include <memory>
#include <optional>
#include <vector>

// Neutral-meson mixing of B_d, B_s, K and D: the off-diagonal element M_12
// of each mass matrix as a Standard-Model part in closed form (none for D)
// plus the new-physics contributions of the Delta F = 2 coefficients of the
// MESON_MIXING group, each run to the meson's own hadronic scale, times
// matrix elements from bag parameters and decay constants.
class M0Mixing : public DecayParentConfigurable<DecayConfig> {
public:
    using MatrixElements = std::array<double, 5>;               // <Q_1> ... <Q_5>, GeV^4
    using Coefficients = std::array<std::complex<double>, 8>;  // C_1 ... C_5, C~_1 ... C~_3
    using ScaleWriter = IObsParameterMutator<ParamId, scalar_t, ParameterMode>;

    M0Mixing(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
             ObservablePortsConfig& ports);

    // Reads every input. To read each meson's coefficients at its own scale
    // it writes that scale into WILSON B_SCALE 1, unless the coefficients of
    // an earlier load still follow from every number their run reads; the
    // value found before is written back afterwards, also when a read fails,
    // so the other decays keep their hadronic scale.
    void load_params() override;
    std::vector<ObservableValue> compute_observable(Observables observable) override;
    std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> observable) override;

    // Matrix element <Q_{i+1}> from its bag parameter B, the ratio R and
    // (f M)^2; R multiplies Q_3..Q_5 only, shifted by d_i when `shift` is set.
    // std::out_of_range for i outside 0..4.
    static double Q_i(int i, double B, double R, double fM2, bool shift);
    static void populate_Q_from_bag(MatrixElements& Q, const MatrixElements& B, double R, double fM2, bool shift);
    // The eight new-physics coefficients of one meson at `scale`, from
    // `offset` in the coefficient list.
    void populate_C(Coefficients& C, double scale, unsigned long offset);
    // New-physics M_12 = sum_i C_i <Q_i> / (2 M); C~_1..C~_3 take <Q_1..Q_3>.
    static std::complex<double> M_12_NP(const Coefficients& C, const MatrixElements& Q, double M);
    // Standard-Model M_12 of B_d (q = 1) or B_s (any other q), GeV.
    std::complex<double> M_12_B_SM(int q) const;
    // Standard-Model M_12 of the kaon, GeV.
    std::complex<double> M_12_K_SM() const;

    // Mass difference of B_d (q = 1) or B_s (any other q), ps^-1.
    double delta_M_B(int q) const;
    // Mixing phase arg M_12 of B_d (q = 1) or B_s, in (-pi, pi].
    double phi_q(int q) const;
    // Flavour-specific CP asymmetry of B_s.
    double a_fs() const;
    // |epsilon_K| = kappa_eps |Im M_12^K| / (sqrt 2 Delta M_K), Delta M_K the
    // measured kaon mass difference (M0_Mix 13, GeV).
    double epsilon_K() const;
    // Mass difference of the kaons from the short-distance M_12, ps^-1.
    double delta_M_K() const;
    // x_D = Delta M_D / Gamma_D from the new-physics M_12 alone.
    double x_D() const;

    // Loop functions of the Standard-Model M_12: the colour-octet and
    // colour-singlet parts of the next-to-leading-order box function, their
    // combination S_1(x_t), the derivative of S0, the charm-top box and the
    // scale-dependent addition.
    static double S_18(double x);
    static double S_11(double x);
    static double S_1t(double x);
    static double dS0_dx(double x);
    static double S0_ct(double x_c, double x_t);
    static double F_S1(double x, double M_W, double mu_1, double mu_2);

    // N_i and d_i of the matrix elements, as stored decimals.
    static const MatrixElements N_i;
    static const MatrixElements d_i;
    // The 32 coefficients, eight per meson: B_d, B_s, K, D.
    static const std::vector<WCoef>& coefficient_list();

    // Writes the hadronic scale before each meson's coefficients are read; a
    // new ObsParameterMutator unless a test gives another.
    std::shared_ptr<ScaleWriter> scale_writer;

private:
    // Every number the run of one meson's eight coefficients to its scale
    // reads: the hadronic scale found before the load, the meson's scale, the
    // strong coupling there, at the matching scale and at the D scale (the
    // coupling ratios of the running matrices), the number of active flavours
    // there (which matrix) and the eight leading-order new-physics values at
    // the matching scale, the only ones the run carries.
    struct RunInputs {
        std::array<double, 5> scales_and_couplings{};
        int flavours = 0;
        // The order the coefficients are summed to.
        QCDOrder order = QCDOrder::NONE;
        Coefficients matched{};
        // The key of the run of these inputs for meson `meson` (0 to 3): the
        // bits of every number, a -0 for a 0 or another NaN being another
        // key. When all matched values are zero and every scale and coupling
        // is finite and positive, the scales and couplings stand out of it:
        // the run is linear in the matched values and starts its sums from
        // zero, so its result is then zero, bit for bit, at any such scales
        // with the same order and number of flavours.
        KeptValues<Coefficients>::Key key(std::size_t meson) const;
    };
    // What the runs of all four mesons read alike, taken once per load before
    // any scale is written: the scale found and the matched values of B_d,
    // B_s, K and D.
    struct SharedRunInputs {
        double found_scale = 0.0;
        std::array<Coefficients, 4> matched{};
    };
    // None when the QCD port cannot tell the number of active flavours: then
    // nothing is kept.
    std::optional<SharedRunInputs> shared_run_inputs(const scalar_t& found_scale);
    // The coefficients of populate_C, taken from the kept runs when one was
    // made from the same inputs.
    void populate_C_kept(Coefficients& C, double scale, unsigned long offset,
                         const std::optional<SharedRunInputs>& shared);
    // Writes WILSON B_SCALE 1 unless it already holds the value.
    void write_hadronic_scale(const scalar_t& scale);

    double G_F = 0.0;
    double M_W = 0.0;
    double mu_W = 0.0;
    double x_c = 0.0;
    double x_t = 0.0;
    std::complex<double> lambda_c;
    std::complex<double> lambda_t;
    double M_Bd = 0.0;
    double M_Bs = 0.0;
    double M_K = 0.0;
    double M_D = 0.0;
    double tau_D = 0.0;
    std::complex<double> Gamma12_s;
    double DeltaGamma_s = 0.0;
    double kappa_epsilon = 0.0;
    double DeltaM_K_measured = 0.0;
    double eta_1 = 0.0;
    double eta_3 = 0.0;
    double alpha_s_W = 0.0;
    double alpha_s_b = 0.0;
    double alpha_s_K = 0.0;
    MatrixElements Q_Bd{};
    MatrixElements Q_Bs{};
    MatrixElements Q_K{};
    MatrixElements Q_D{};
    Coefficients C_Bd{};
    Coefficients C_Bs{};
    Coefficients C_K{};
    Coefficients C_D{};
    std::complex<double> P_d;
    std::complex<double> P_s;
    // Each meson's coefficients at its scale under the key of what their run
    // read: a load that finds them takes them without writing the scale, so
    // that nothing run at the other scales is run again. Two per meson: the
    // B mesons' scale lies at m_b(m_b), where a draw of the bottom mass moves
    // the number of active flavours from one side to the other.
    KeptValues<Coefficients> kept_runs{8, KeptEviction::OLDEST};
    // The matched new-physics values of the four mesons as the last load read
    // them: a new decay constant, bag parameter or lifetime reaches none of
    // them, and the runs above are keyed by them.
    std::optional<KeptCoefficients<std::array<Coefficients, 4>>> kept_matched;

    // The whole M_12 of B_d, B_s and K (Standard Model plus new physics) of
    // the last load, each computed at the first observable that asks for it:
    // the mass difference, the phase and the asymmetry of a meson all read
    // the same sum. Forgotten at every load.
    const std::complex<double>& M_12_total(std::size_t meson) const;
    mutable std::array<std::optional<std::complex<double>>, 3> M_12_of_load{};
};
