/*
 * Computes mass differences, phases and CP asymmetries of neutral-meson mixing from one complex
 * number per meson, M_12. A load reads all parameters, turns bag parameters and decay constants
 * into matrix elements, and obtains each meson's new-physics coefficients by moving the shared
 * hadronic scale, which it puts back at the end. The observables afterwards only combine the
 * loaded members, so a load has to come before them. For B_d, B_s and K the sum of Standard-Model
 * and new-physics parts is formed at first use and shared until the next load; the D meson has a
 * new-physics part only. Runs of the coefficients are kept under a key of their inputs, which
 * spares later loads both the run and the scale writes.
 */
#include "BusinessLogic/domain/Decays/M0_Mixing.h"

#include "BusinessLogic/adapters/ObsParameterMutator.h"
#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "Common/Logger.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

namespace m0_mixing {

// Constants of the Standard-Model M_12 as they are written.
constexpr double J5 = 1.627284183994959;
constexpr double B_t = 5.666666666666667;  // 17/3
constexpr double four_pi = 12.566370614359172;
constexpr double six_over_23 = 0.2608695652173913;
constexpr double four_pi_squared = 39.47841760435743;
// 1/hbar in ps^-1 GeV^-1, and in s^-1 GeV^-1.
constexpr double per_GeV_in_per_ps = 1.519268e12;
constexpr double per_GeV_in_per_s = 1.519268e24;
// 2 sqrt(2) as stored.
constexpr double two_sqrt2 = 2.82842712474619;

ParamId mixing(const LhaID& id) { return decay_inputs::decay_id("M0_Mix", id); }

// The bag parameters B_1..B_5 of one meson, FBAG {pdg, 1..5}, and the five
// D-meson matrix elements, M0_Mix {4, 1..5}.
using FiveIds = std::array<ParamId, 5>;
FiveIds bag_ids(int pdg) {
    FiveIds ids;
    // Entry codes count from 1 and the array from 0, so ids[0] is the entry {pdg, 1}, the bag
    // parameter that goes with <Q_1>.
    for (int i = 0; i < 5; ++i) ids[i] = decay_inputs::flavour_id("FBAG", LhaID{pdg, i + 1});
    return ids;
}
FiveIds d_matrix_element_ids() {
    FiveIds ids;
    for (int i = 0; i < 5; ++i) ids[i] = mixing({4, i + 1});
    return ids;
}

// Every entry a load reads under a fixed name, built once: a load would
// otherwise spell and look up each block name again.
struct LoadIds {
    ParamId sminputs_2 = decay_inputs::sm_id("SMINPUTS", {2});
    ParamId mass_24 = decay_inputs::sm_id("MASS", {24});
    ParamId ew_scale = ParamId(ParameterType::WILSON, BlockName("EW_SCALE"), LhaID{1});
    ParamId mass_4 = decay_inputs::sm_id("MASS", {4});
    ParamId vckm_1_1 = decay_inputs::sm_id("VCKM", {1, 1});
    ParamId vckm_1_0 = decay_inputs::sm_id("VCKM", {1, 0});
    ParamId vckm_2_1 = decay_inputs::sm_id("VCKM", {2, 1});
    ParamId vckm_2_0 = decay_inputs::sm_id("VCKM", {2, 0});
    ParamId fmass_511 = decay_inputs::flavour_id("FMASS", {511});
    ParamId fmass_531 = decay_inputs::flavour_id("FMASS", {531});
    ParamId fmass_311 = decay_inputs::flavour_id("FMASS", {311});
    ParamId fmass_421 = decay_inputs::flavour_id("FMASS", {421});
    ParamId flife_421 = decay_inputs::flavour_id("FLIFE", {421});
    ParamId mix_5_2 = mixing({5, 2});
    ParamId mix_5_1 = mixing({5, 1});
    ParamId mix_6 = mixing({6});
    ParamId mix_7 = mixing({7});
    ParamId mix_13 = mixing({13});
    ParamId mix_11 = mixing({11});
    ParamId mix_12 = mixing({12});
    ParamId mix_8 = mixing({8});
    ParamId mix_9 = mixing({9});
    ParamId mix_1 = mixing({1});
    ParamId fconst_511_1 = decay_inputs::flavour_id("FCONST", {511, 1});
    ParamId mix_2 = mixing({2});
    ParamId fconst_531_1 = decay_inputs::flavour_id("FCONST", {531, 1});
    ParamId fconstratio_321_211_1_1 = decay_inputs::flavour_id("FCONSTRATIO", {321, 211, 1, 1});
    ParamId fconst_211_1 = decay_inputs::flavour_id("FCONST", {211, 1});
    ParamId mix_3 = mixing({3});
    ParamId mix_10 = mixing({10});
    ParamId vckm_2_2 = decay_inputs::sm_id("VCKM", {2, 2});
    FiveIds fbag_511 = bag_ids(511);
    FiveIds fbag_531 = bag_ids(531);
    FiveIds fbag_311 = bag_ids(311);
    FiveIds mix_4 = d_matrix_element_ids();
};
const LoadIds& load_ids() {
    // Built at the first call and shared from then on; the language makes the initialisation of a
    // local static happen once even when several threads arrive together.
    static const LoadIds ids;
    return ids;
}

const ParamId& hadronic_scale_id() {
    static const ParamId id(ParameterType::WILSON, BlockName("B_SCALE"), LhaID{1});
    return id;
}

// The bag parameters B_1..B_5 of one meson.
M0Mixing::MatrixElements bag_parameters(ObsParameterPort& port, const FiveIds& ids) {
    M0Mixing::MatrixElements B{};
    for (int i = 0; i < 5; ++i) {
        B[i] = decay_inputs::real_value(port, ids[i]);
    }
    return B;
}

}  // namespace m0_mixing

// Index 0 belongs to <Q_1>. The values are rounded decimals such as 0.66667 rather than exact
// fractions, so replacing them by fractions would change every result slightly.
const M0Mixing::MatrixElements M0Mixing::N_i{0.66667, -0.41667, 0.08333, 0.5, 0.16667};
// The first two entries are never read, since Q_i returns before using them, and the third is
// zero, so the shift changes only <Q_4> and <Q_5>.
const M0Mixing::MatrixElements M0Mixing::d_i{0.0, 0.0, 0.0, 0.16667, 1.5};

const std::vector<WCoef>& M0Mixing::coefficient_list() {
    using enum WCoef;
    // The order is relied on elsewhere: populate_C reads eight entries from a meson's offset,
    // shared_run_inputs splits the index by 8, and M_12_NP expects five C followed by three CT
    // within each block. An entry inserted or moved here would silently pair coefficients with the
    // wrong meson or matrix element.
    static const std::vector<WCoef> list{
        C_BD_1, C_BD_2, C_BD_3, C_BD_4, C_BD_5, CT_BD_1, CT_BD_2, CT_BD_3,  // B_d
        C_BS_1, C_BS_2, C_BS_3, C_BS_4, C_BS_5, CT_BS_1, CT_BS_2, CT_BS_3,  // B_s
        C_SD_1, C_SD_2, C_SD_3, C_SD_4, C_SD_5, CT_SD_1, CT_SD_2, CT_SD_3,  // K
        C_CU_1, C_CU_2, C_CU_3, C_CU_4, C_CU_5, CT_CU_1, CT_CU_2, CT_CU_3,  // D
    };
    return list;
}

M0Mixing::M0Mixing(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                   ObservablePortsConfig& ports)
    : DecayParentConfigurable<DecayConfig>(std::move(id), matching_scale, hadronic_scale, order, ports),
      scale_writer(std::make_shared<ObsParameterMutator>()) {}

void M0Mixing::load_params() {
    // Cleared before anything is read, so that a load ending in an exception does not leave sums
    // from the previous parameters behind.
    M_12_of_load = {};
    using namespace decay_inputs;
    ObsParameterPort& port = *sm_parameters;
    IObsQCDProxy& qcd_port = *qcd;
    const m0_mixing::LoadIds& ids = m0_mixing::load_ids();

    G_F = real_value(port, ids.sminputs_2);
    M_W = real_value(port, ids.mass_24);
    // Needed by the lines that follow: the top mass and alpha_s_W are both taken at this scale.
    mu_W = real_value(port, ids.ew_scale);

    // The squared ratio of the quark mass to M_W, like x_t below: masses of 1.3 and 80 give about
    // 0.00026.
    x_c = static_cast<double>(pow(scalar_value(port, ids.mass_4) / scalar_t(M_W, 0.0), 2.0));
    const double m_t = qcd_port(MassConfig(6, mu_W, MassType::POLE, MassType::POLE));
    x_t = std::pow(m_t / M_W, 2);

    const std::complex<double> V_cs = complex_value(port, ids.vckm_1_1);
    // The CKM indices count from 0, so {1, 1} is V_cs and {1, 0} is V_cd, which makes this V_cs
    // V_cd*. lambda_t is the same product with the top row.
    lambda_c = V_cs * std::conj(complex_value(port, ids.vckm_1_0));
    const std::complex<double> V_ts = complex_value(port, ids.vckm_2_1);
    lambda_t = V_ts * std::conj(complex_value(port, ids.vckm_2_0));

    M_Bd = real_value(port, ids.fmass_511);
    M_Bs = real_value(port, ids.fmass_531);
    M_K = real_value(port, ids.fmass_311);
    M_D = real_value(port, ids.fmass_421);
    tau_D = real_value(port, ids.flife_421);

    const double phase = real_value(port, ids.mix_5_2);
    // Gamma12_s is stored as a magnitude and a phase in radians; the unit phasor joins them into
    // the complex number that a_fs divides by.
    const std::complex<double> rotation = std::exp(std::complex<double>(0.0, phase));
    Gamma12_s = real_value(port, ids.mix_5_1) * rotation;

    DeltaGamma_s = real_value(port, ids.mix_6);
    kappa_epsilon = real_value(port, ids.mix_7);
    DeltaM_K_measured = real_value(port, ids.mix_13);
    eta_1 = real_value(port, ids.mix_11);
    eta_3 = real_value(port, ids.mix_12);

    const auto alpha_s = [&](double scale) { return qcd_port(AlphasConfig(scale, MassType::POLE, MassType::POLE)); };
    alpha_s_W = alpha_s(mu_W);
    // Taken at the scales the coefficients are run to further down, entry 8 for both B mesons and
    // entry 9 for the kaon, so that the Standard-Model factors and the new-physics part refer to
    // the same scale.
    alpha_s_b = alpha_s(real_value(port, ids.mix_8));
    alpha_s_K = alpha_s(real_value(port, ids.mix_9));

    // The product (M f)^2 that every bag-parameter matrix element is proportional to.
    const auto fM2_of = [&](double M, const scalar_t& f) { return static_cast<double>(pow(M * f, 2.0)); };
    populate_Q_from_bag(Q_Bd, m0_mixing::bag_parameters(port, ids.fbag_511),
                        real_value(port, ids.mix_1), fM2_of(M_Bd, scalar_value(port, ids.fconst_511_1)),
                        true);
    populate_Q_from_bag(Q_Bs, m0_mixing::bag_parameters(port, ids.fbag_531),
                        real_value(port, ids.mix_2), fM2_of(M_Bs, scalar_value(port, ids.fconst_531_1)),
                        true);
    const MatrixElements B_K = m0_mixing::bag_parameters(port, ids.fbag_311);
    // The kaon decay constant is built from the pion's: a ratio of 1.19 and a pion constant of
    // 0.130 GeV give about 0.155 GeV.
    const double f_K = static_cast<double>(scalar_value(port, ids.fconstratio_321_211_1_1) *
                                           scalar_value(port, ids.fconst_211_1));
    populate_Q_from_bag(Q_K, B_K, real_value(port, ids.mix_3), std::pow(f_K * M_K, 2), true);
    // The D-meson matrix elements are given directly as parameters, so neither a bag parameter nor
    // a decay constant enters.
    for (int i = 0; i < 5; ++i) {
        Q_D[i] = real_value(port, ids.mix_4[i]);
    }

    // Each meson's coefficients are run to its own scale through B_SCALE;
    // the value found is written back, so that the other decays' hadronic
    // scale (and everything run to it) does not depend on whether mixing was
    // computed first.
    const scalar_t found_scale = scalar_value(port, m0_mixing::hadronic_scale_id());
    try {
        const std::optional<SharedRunInputs> shared = shared_run_inputs(found_scale);
        // The offsets 0, 8, 16 and 24 are the starts of the B_d, B_s, K and D blocks in
        // coefficient_list. alpha_s_W must already be set, because it is part of the key of a run.
        populate_C_kept(C_Bd, real_value(port, ids.mix_8), 0, shared);
        populate_C_kept(C_Bs, real_value(port, ids.mix_8), 8, shared);
        populate_C_kept(C_K, real_value(port, ids.mix_9), 16, shared);
        populate_C_kept(C_D, real_value(port, ids.mix_10), 24, shared);
    } catch (...) {
        // Without this a failed read would leave the scale of whichever meson was being run in the
        // shared entry.
        write_hadronic_scale(found_scale);
        throw;
    }
    write_hadronic_scale(found_scale);

    const double s = S0(x_t);
    const std::complex<double> V_tb = complex_value(port, ids.vckm_2_2);
    const std::complex<double> V_td = complex_value(port, ids.vckm_2_0);
    const std::complex<double> z_d = (G_F * M_W) * std::conj(V_td) * V_tb;
    // The complex number itself is squared, not its modulus, so P_d carries twice the phase of
    // V_td* V_tb; phi_q depends on this.
    P_d = z_d * z_d * s / m0_mixing::four_pi_squared;
    const std::complex<double> V_tb_again = complex_value(port, ids.vckm_2_2);
    const std::complex<double> V_ts_again = complex_value(port, ids.vckm_2_1);
    const std::complex<double> z_s = (G_F * M_W) * std::conj(V_ts_again) * V_tb_again;
    P_s = z_s * z_s * s / m0_mixing::four_pi_squared;
}

double M0Mixing::Q_i(int i, double B, double R, double fM2, bool shift) {
    // The checked access rejects an index outside 0 to 4, a negative one included, as it turns
    // into a very large unsigned number. It comes first and so also guards the unchecked d_i[i]
    // below.
    const double v = fM2 * N_i.at(static_cast<std::size_t>(i)) * B;
    if (i <= 1) {
        return v;
    }
    // For i = 3 with fM2 = 1, B = 0.9 and R = 1.5, v is 0.45; the shifted form gives 0.45 *
    // 1.66667, about 0.75, and the unshifted one 0.675.
    return shift ? v * (R + d_i[i]) : v * R;
}

void M0Mixing::populate_Q_from_bag(MatrixElements& Q, const MatrixElements& B, double R, double fM2, bool shift) {
    for (int i = 0; i < 5; ++i) {
        Q[i] = Q_i(i, B[i], R, fM2, shift);
    }
}

void M0Mixing::write_hadronic_scale(const scalar_t& scale) {
    // Every write makes the database run the coefficients again at their
    // next read, also when the value stays; B_d and B_s share their scale.
    if (decay_inputs::scalar_value(*sm_parameters, m0_mixing::hadronic_scale_id()) != scale) {
        scale_writer->set(m0_mixing::hadronic_scale_id(), scale);
    }
}

KeptValues<M0Mixing::Coefficients>::Key M0Mixing::RunInputs::key(std::size_t meson) const {
    bool zeros = true;
    // A NaN, infinite, zero or negative scale or coupling switches the shortcut off, since the run
    // of zero coefficients need not give zero there.
    for (const double x : scales_and_couplings) {
        zeros = zeros && std::isfinite(x) && x > 0.0;
    }
    for (const std::complex<double>& c : matched) {
        zeros = zeros && c.real() == 0.0 && c.imag() == 0.0;
    }
    KeptKey made;
    // The flag itself is part of the key, so a key that leaves the scales out cannot be taken for
    // one that contains them. The meson number keeps apart the runs of mesons whose numbers happen
    // to agree.
    made.add_each(meson, zeros, flavours, order);
    if (!zeros) {
        made.add(scales_and_couplings);
    }
    made.add(matched);
    return std::move(made).take();
}

std::optional<M0Mixing::SharedRunInputs> M0Mixing::shared_run_inputs(const scalar_t& found_scale) {
    IObsQCDProxy& qcd_port = *qcd;
    // Asked here only to learn whether the port can answer at all; the number that goes into the
    // key is asked for at each meson's scale in populate_C_kept.
    if (!qcd_port.active_flavours(AlphasConfig(mu_W, MassType::POLE, MassType::POLE))) {
        return std::nullopt;
    }
    SharedRunInputs shared;
    shared.found_scale = static_cast<double>(found_scale);
    shared.matched = read_coefficients_kept(kept_matched, [this] {
        std::array<Coefficients, 4> matched{};
        const std::vector<WCoef>& list = coefficient_list();
        for (std::size_t k = 0; k < list.size(); ++k) {
            // The index splits into meson and position: k = 17 fills matched[2][1], the second
            // kaon coefficient. Only leading-order values at the matching scale are read, so this
            // needs no write of the hadronic scale.
            matched[k / 8][k % 8] =
                wilson_proxy->getM(WGroup::MESON_MIXING, list[k], QCDOrder::LO, ContributionType::BSM);
        }
        return matched;
    });
    return shared;
}

void M0Mixing::populate_C_kept(Coefficients& C, double scale, unsigned long offset,
                               const std::optional<SharedRunInputs>& shared) {
    // The coefficients run with the flavours active with the b quark counted
    // from m_b(m_b) on; the coupling of that chain at the scale moves with
    // alpha_s(M_Z) and with m_b(m_b).
    const AlphasConfig at_scale(scale, MassType::POLE, MassType::POLE);
    const AlphasConfig on_running_chain(scale, MassType::MSBAR, MassType::POLE);
    // The value under this running chain can differ from the one for pole masses at the same
    // scale, which is why two configurations are built.
    const std::optional<int> flavours = shared ? qcd->active_flavours(on_running_chain) : std::nullopt;
    if (!flavours) {
        // Without the number of flavours no complete key can be made, so the coefficients are run
        // directly and the result is not kept.
        populate_C(C, scale, offset);
        return;
    }
    RunInputs inputs;
    inputs.scales_and_couplings = {shared->found_scale, scale, (*qcd)(at_scale), alpha_s_W, (*qcd)(on_running_chain)};
    inputs.flavours = *flavours;
    inputs.order = get_wilson_config().order;
    inputs.matched = shared->matched.at(offset / 8);
    // Without new physics in this meson's mixing (the Standard Model) the
    // run gives zeros at every point of a scan of the strong coupling or
    // the scales: nothing is run, and no scale is written, after the first.
    // Not run afresh in the shadow mode: a run writes the hadronic scale the
    // facade's decays share, and each write makes their kept loads read
    // again.
    KeptValues<Coefficients>::Key key = inputs.key(offset / 8);
    if (const Coefficients* kept = kept_runs.find(key)) {
        // On a hit the hadronic scale is not touched and may still be that of an earlier meson, so
        // code after this call must not assume that B_SCALE holds `scale`.
        C = *kept;
        return;
    }
    populate_C(C, scale, offset);
    // Reached only when the run succeeded, so an exception from populate_C leaves no entry behind.
    kept_runs.keep(std::move(key), C);
}

void M0Mixing::populate_C(Coefficients& C, double scale, unsigned long offset) {
    // Must precede the reads, because getFR returns the coefficients at the scale B_SCALE holds at
    // that time. The entry is left at this scale; putting the former one back is up to the caller,
    // as load_params does.
    write_hadronic_scale(scalar_t(scale, 0.0));
    const std::vector<WCoef>& list = coefficient_list();
    const QCDOrder order =
        decay_inputs::run_order(*wilson_proxy, WGroup::MESON_MIXING, get_wilson_config().order);
    for (std::size_t k = 0; k < 8; ++k) {
        C[k] = wilson_proxy->getFR(WGroup::MESON_MIXING, list[offset + k], order, ContributionType::BSM);
    }
}

std::complex<double> M0Mixing::M_12_NP(const Coefficients& C, const MatrixElements& Q, double M) {
    // The last three coefficients use the first three matrix elements again, so Q has five entries
    // for eight coefficients.
    const std::complex<double> sum = C[0] * Q[0] + C[1] * Q[1] + C[2] * Q[2] + C[3] * Q[3] + C[4] * Q[4] +
                                     C[5] * Q[0] + C[6] * Q[1] + C[7] * Q[2];
    return sum / (2.0 * M);
}

std::complex<double> M0Mixing::M_12_B_SM(int q) const {
    using namespace m0_mixing;
    const bool d = q == 1;
    const std::complex<double> P = d ? P_d : P_s;
    const double M = d ? M_Bd : M_Bs;
    const double Q_1 = d ? Q_Bd[0] : Q_Bs[0];
    // Short-distance factor at the matching scale. Both scale arguments of F_S1 are mu_W, the
    // scale at which x_t and alpha_s_W were taken.
    const double eta_W =
        std::pow(alpha_s_W, six_over_23) *
        (1.0 + alpha_s_W / four_pi * ((S_1t(x_t) + F_S1(x_t, M_W, mu_W, mu_W)) / S0(x_t) + B_t - J5));
    // The exponent is the negative of the one in eta_W, so the two factors together contain
    // (alpha_s_W / alpha_s_b)^(6/23). Couplings of 0.11 and 0.22 give 0.5^0.261, about 0.83,
    // before the corrections.
    const double eta_b = std::pow(alpha_s_b, -six_over_23) * (1.0 + alpha_s_b * J5 / four_pi);
    return P * eta_W * eta_b * Q_1 / (2.0 * M);
}

std::complex<double> M0Mixing::M_12_K_SM() const {
    using namespace m0_mixing;
    const double a_K = alpha_s_K;
    const double a_b = alpha_s_b;
    const double a_W = alpha_s_W;
    const double inv_four_pi = 0.25 / std::numbers::pi;
    // Running in three steps, from the matching scale to the b scale, on to the kaon scale, and a
    // last power of a_K alone. That last power is undone by the inverse power in K below; eta_1
    // and eta_3 are read as parameters and take the factor in K as they are.
    const double eta_2 =
        std::pow(a_K, 0.2222222222222222) * std::pow(a_b / a_K, 0.24) * std::pow(a_W / a_b, six_over_23) *
        (1.0 + a_K * inv_four_pi * (-0.1033283950617283) + a_b * inv_four_pi * (-0.1644491493383744) +
         a_W * inv_four_pi * ((S_1t(x_t) + F_S1(x_t, M_W, mu_W, mu_W)) / S0(x_t) + B_t - J5));
    const double K = std::pow(G_F * M_W / 6.283185307179586, 2) / (2.0 * M_K) *
                     (1.0 + 1.8950617283950617 * a_K / four_pi) * std::pow(a_K, -0.2222222222222222);
    // Charm-charm, top-top and charm-top contributions. The CKM products are squared as complex
    // numbers, which gives the sum the imaginary part epsilon_K is computed from.
    const std::complex<double> boxes = lambda_c * lambda_c * eta_1 * x_c + lambda_t * lambda_t * eta_2 * S0(x_t) +
                                       2.0 * lambda_t * lambda_c * eta_3 * S0_ct(x_c, x_t);
    return K * Q_K[0] * boxes;
}

const std::complex<double>& M0Mixing::M_12_total(std::size_t meson) const {
    // The checked access throws for an index above 2: the D meson has no slot, and x_D computes
    // its sum directly.
    std::optional<std::complex<double>>& kept = M_12_of_load.at(meson);
    if (!kept) {
        if (meson == 0) {
            // Two numberings meet here: slot 0 is B_d, which M_12_B_SM calls q = 1, and slot 1 is
            // B_s, called q = 2.
            kept = M_12_B_SM(1) + M_12_NP(C_Bd, Q_Bd, M_Bd);
        } else if (meson == 1) {
            kept = M_12_B_SM(2) + M_12_NP(C_Bs, Q_Bs, M_Bs);
        } else {
            kept = M_12_K_SM() + M_12_NP(C_K, Q_K, M_K);
        }
    }
    // The reference points into the member array and holds only until the next load, which empties
    // the slots.
    return *kept;
}

double M0Mixing::delta_M_B(int q) const {
    const std::complex<double>& M12 = M_12_total(q == 1 ? 0 : 1);
    // The mass difference is 2 |M_12|, converted from GeV to inverse picoseconds: |M_12| =
    // 1.67e-13 GeV gives about 0.51 per ps.
    return 2.0 * std::abs(M12) * m0_mixing::per_GeV_in_per_ps;
}

double M0Mixing::phi_q(int q) const {
    const std::complex<double>& M12 = M_12_total(q == 1 ? 0 : 1);
    // The two-argument form keeps the quadrant; the arctangent of the ratio alone would confuse
    // M_12 with -M_12.
    return std::atan2(M12.imag(), M12.real());
}

double M0Mixing::a_fs() const {
    const std::complex<double>& M12 = M_12_total(1);
    // The minus sign turns the phase by pi, which the tangent below does not see, as its period is
    // pi.
    const std::complex<double> quotient = -M12 / Gamma12_s;
    const double phi_12 = std::atan2(quotient.imag(), quotient.real());
    // Dividing by hbar in GeV s gives inverse seconds, and 1e-12 makes them inverse picoseconds.
    // DeltaGamma_s has to be in the same unit for the ratio to be a pure number.
    const double DeltaM_s = 2.0 * std::abs(M12) / decay_inputs::hbar_GeV_s * 1e-12;
    return std::tan(phi_12) * DeltaGamma_s / DeltaM_s;
}

// kappa_eps Im M_12 / (sqrt 2 Delta M_K) with the measured Delta M_K: the
// short-distance Re M_12 misses the long-distance part of Delta M_K, and
// dividing by it would cancel B_K, which epsilon_K is there to constrain.
double M0Mixing::epsilon_K() const {
    const std::complex<double>& M12 = M_12_total(2);
    // The 2 inside the modulus and the 2 sqrt(2) outside combine to 1 / sqrt(2). M_12 and the
    // measured mass difference are both in GeV, so no conversion is needed.
    return kappa_epsilon / m0_mixing::two_sqrt2 * std::abs(2.0 * M12.imag() / DeltaM_K_measured);
}

// The real part of the sum is the sum of the real parts, bit for bit.
double M0Mixing::delta_M_K() const { return 2.0 * M_12_total(2).real() * m0_mixing::per_GeV_in_per_ps; }

double M0Mixing::x_D() const {
    // The lifetime stands in for 1 / Gamma_D and is taken in seconds, hence the conversion to
    // inverse seconds here and not the one per picosecond used for the other mesons.
    return std::abs(M_12_NP(C_D, Q_D, M_D)) * 2.0 * tau_D * m0_mixing::per_GeV_in_per_s;
}

std::vector<ObservableValue> M0Mixing::compute_observable(Observables observable) {
    double value = 0.0;
    switch (observable) {
    case Observables::PHI_D:
        value = phi_q(1);
        break;
    case Observables::DELTA_M_BD:
        value = delta_M_B(1);
        break;
    case Observables::PHI_S:
        value = phi_q(2);
        break;
    case Observables::DELTA_M_BS:
        value = delta_M_B(2);
        break;
    case Observables::A_FS:
        value = a_fs();
        break;
    case Observables::DELTA_M_K:
        value = delta_M_K();
        break;
    case Observables::ABS_EPSILON_K:
        value = epsilon_K();
        break;
    case Observables::X_D:
        value = x_D();
        break;
    default:
        decay_inputs::fail_foreign_observable(observable, get_name());
    }
    return decay_inputs::single_value(observable, value);
}

std::vector<ObservableValue> M0Mixing::compute_observable(SymbolId<ObservableTag> observable) {
    // Resolves the tag to the built-in enumerator and goes through the switch above, so both entry
    // points give the same values.
    return compute_observable(decay_inputs::builtin_observable(observable));
}
