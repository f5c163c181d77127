/*
 * Reads the inputs of Bs -> phi l l, tabulates its hard-scattering corrections on a q² grid and
 * routes an observable's identifier to the method that computes it. A load runs in one direction:
 * Wilson coefficients, parameters and calculators first, then the lepton-dependent part, which
 * fills the grid and integrates the bins. The results stay in the shared cache that the
 * observables read, so a load has to precede a request. A request for another lepton exchanges the
 * lepton part of the cache and leaves the other inputs as loaded.
 */
#include "BusinessLogic/domain/Decays/BsPhiDecay.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "BusinessLogic/domain/Decays/ObservableDispatch.h"
#include "BusinessLogic/domain/IObsQCDProxy.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "Common/Logger.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

namespace bsphi_decay {

using complex = std::complex<double>;
constexpr double three_pi = 9.42477796076938;

}  // namespace bsphi_decay

BsPhiDecay::BsPhiDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                       ObservablePortsConfig& ports)
    // One grid per lepton is what alternating observables (and R - 1) need.
    : BVllDecay(std::move(id), matching_scale, hadronic_scale, order, ports,
                {3, BVCorrectionGrid::Eviction::OLDEST, false}) {}

// Nothing is recomputed here. Raising the count changes the key of the kept lepton parts, so a
// part computed under the previous configuration can no longer be found.
void BsPhiDecay::set_config_spe(BsPhiConfig config) {
    cfg = config;
    ++loads;
}

// The table is built from the map, so the map has to be refreshed first. The node values are
// dropped because they may hold C7 and C9 formed from the old coefficients.
void BsPhiDecay::fill_wilson_cache() {
    ++loads;
    cache.wilson_cache = b_to_s_coefficients_kept();
    cache.wilson_table = WilsonTable(cache.wilson_cache);
    node = NodeValues{};
}

namespace bsphi_decay {

// The identifiers of the decay's inputs, made once: a name is hashed when it
// is made, and a load reads some fifty of them.
struct InputIds {
    ParamId mu_b = ParamId(ParameterType::WILSON, BlockName("B_SCALE"), LhaID(1));
    ParamId alpha_e = decay_inputs::sm_id("EW", {1, 2});
    ParamId G_F = decay_inputs::sm_id("SMINPUTS", {2});
    ParamId m_s = decay_inputs::sm_id("MASS", {3});
    ParamId m_c = decay_inputs::sm_id("MASS", {4});
    ParamId m_b_mb = decay_inputs::sm_id("SMINPUTS", {5});
    ParamId Lambda_h = decay_inputs::decay_id("B_phi", {14});
    ParamId m_pole = decay_inputs::sm_id("QCD", {5, 2});
    ParamId m_Bs = decay_inputs::flavour_id("FMASS", {531});
    ParamId m_phi = decay_inputs::flavour_id("FMASS", {333});
    ParamId tau_Bs = decay_inputs::flavour_id("FLIFE", {531});
    ParamId V_tb = decay_inputs::sm_id("VCKM", {2, 2});
    ParamId V_ts = decay_inputs::sm_id("VCKM", {2, 1});
    ParamId V_ub = decay_inputs::sm_id("VCKM", {0, 2});
    ParamId V_us = decay_inputs::sm_id("VCKM", {0, 1});
    ParamId q2_interp_min = decay_inputs::decay_id("B_phi", {15, 1});
    ParamId q2_interp_max = decay_inputs::decay_id("B_phi", {15, 2});
    ParamId y_s = decay_inputs::decay_id("B_ll", {1});
    std::array<ParamId, 6> pc_a = corrections(1);
    std::array<ParamId, 6> pc_b = corrections(2);
    std::array<ParamId, 8> pc_high = corrections<8>(3);
    // "B_phi" {entry, part, lambda}: entries 22 (a), 23 (b, GeV^-2) and 24
    // (Delta C9) of the helicity shifts, parts 1 real and 2 imaginary,
    // lambda 1, 2, 3 for H_0, H_-, H_+.
    std::array<std::array<std::array<ParamId, 3>, 2>, 3> shifts = [] {
        std::array<std::array<std::array<ParamId, 3>, 2>, 3> ids;
        for (int entry = 22; entry <= 24; ++entry) {
            for (int part = 1; part <= 2; ++part) {
                for (int lambda = 1; lambda <= 3; ++lambda) {
                    // The identifiers count from 22, 1 and 1 while the arrays count from 0: {23,
                    // 2, 3}, the imaginary part of b for H_+, lands in ids[1][1][2].
                    ids[static_cast<std::size_t>(entry - 22)][static_cast<std::size_t>(part - 1)]
                       [static_cast<std::size_t>(lambda - 1)] = decay_inputs::decay_id("B_phi", {entry, part, lambda});
                }
            }
        }
        return ids;
    }();
    // The lepton masses, MASS 11, 13, 15.
    std::array<ParamId, 3> m_l = {decay_inputs::sm_id("MASS", {11}), decay_inputs::sm_id("MASS", {13}),
                                  decay_inputs::sm_id("MASS", {15})};

    // "B_phi" {18, set, 1..N}.
    template <std::size_t N = 6>
    static std::array<ParamId, N> corrections(int set) {
        std::array<ParamId, N> ids;
        for (std::size_t k = 0; k < N; ++k) {
            ids[k] = decay_inputs::decay_id("B_phi", {18, set, static_cast<int>(k) + 1});
        }
        return ids;
    }
};

const InputIds& input_ids() {
    // A function-local static is built at the first call, and C++ guarantees that this happens
    // once even with several threads.
    static const InputIds ids;
    return ids;
}

}  // namespace bsphi_decay

// The order matters: the QCD-factorisation calculator takes the Wilson coefficients, mu_b and the
// form factors, so these come before it. The lepton part comes last because its grid and bin
// integrals use the numbers set above it.
void BsPhiDecay::load_params() {
    using bsphi_decay::three_pi;
    using decay_inputs::complex_value;
    using decay_inputs::real_value;
    const bsphi_decay::InputIds& id = bsphi_decay::input_ids();
    fill_wilson_cache();
    BsPhiDecayCache& c = cache;
    ObsParameterPort& port = *sm_parameters;
    IObsQCDProxy& qcd_port = *qcd;
    c.ff_calc = BVFFCalculator(531, 333, sm_parameters, cfg.ff_src);
    c.mu_b = real_value(port, id.mu_b);
    // The calculator receives its own copy of the form factors through the shared pointer, so a
    // later assignment to c.ff_calc does not reach it.
    c.qcdf_calc = BVQCDfCalculator(531, 333, c.mu_b, c.wilson_cache, std::make_shared<BVFFCalculator>(c.ff_calc),
                                   cfg.ff_type, sm_parameters, qcd);
    node = NodeValues{};
    c.alpha_e = real_value(port, id.alpha_e);
    c.G_F = real_value(port, id.G_F);
    c.m_s = real_value(port, id.m_s);
    c.alpha_s_mu = qcd_port(AlphasConfig(c.mu_b, MassType::POLE, MassType::POLE));
    c.m_c = real_value(port, id.m_c);
    c.m_b_mu = qcd_port(MassConfig(5, c.mu_b, MassType::MSBAR, MassType::POLE));
    c.m_b_mb = real_value(port, id.m_b_mb);
    const complex Lambda_h = complex_value(port, id.Lambda_h);
    const complex m_pole = complex_value(port, id.m_pole);
    const double alpha_s_pole = qcd_port(AlphasConfig(m_pole.real(), MassType::POLE, MassType::POLE));
    const complex mu_f = std::sqrt(c.mu_b * Lambda_h);
    // Potential-subtracted mass: the pole mass less 4 alpha_s/(3 pi) times mu_f. With mu_b = 5,
    // Lambda_h = 0.5, alpha_s = 0.2 and a pole mass of 4.8, mu_f is 1.58 and the result about 4.67
    // GeV. The inputs are read as complex numbers, and the real part is taken at the end.
    c.m_b_PS = (m_pole - (4.0 * alpha_s_pole / three_pi) * mu_f).real();
    c.log_mu_mb = std::log(c.mu_b / c.m_b_PS);
    c.m_Bs = real_value(port, id.m_Bs);
    c.m_phi = real_value(port, id.m_phi);
    c.tau_Bs = decay_inputs::lifetime_per_GeV(port, id.tau_Bs);
    const complex V_tb = complex_value(port, id.V_tb);
    const complex V_ts = complex_value(port, id.V_ts);
    const complex V_ub = complex_value(port, id.V_ub);
    const complex V_us = complex_value(port, id.V_us);
    c.lambda_u = (V_ub * std::conj(V_us)) / (V_tb * std::conj(V_ts));
    // Equals 1 when mu_b is m_b(m_b) and grows as mu_b falls below it: at half that mass with
    // alpha_s = 0.2 the logarithm is -0.693 and kappa about 1.029.
    c.kappa = 1.0 - (2.0 * c.alpha_s_mu / three_pi) * std::log(c.mu_b / c.m_b_mb);
    const complex Lambda_h_again = complex_value(port, id.Lambda_h);
    const complex mu_f_again = std::sqrt(c.mu_b * Lambda_h_again);
    // At mu_b = m_b_PS the logarithm vanishes and -4 (1 - mu_f/m_b_PS) remains. Both m_b_PS and
    // log_mu_mb must therefore be set before this line.
    c.delta_M = (-6.0 * c.log_mu_mb - 4.0 * (1.0 - mu_f_again / c.m_b_PS)).real();
    const complex V_tb_again = complex_value(port, id.V_tb);
    const complex V_ts_again = complex_value(port, id.V_ts);
    // Holds the part of the normalisation that does not depend on q²; node_N supplies the
    // q²-dependent factor for each node.
    c.norm0 = c.G_F * c.alpha_e * (V_tb_again * std::conj(V_ts_again)) /
              std::sqrt(940092.4716603844 * c.m_Bs * c.m_Bs * c.m_Bs);
    // Endpoint of the spectrum, where the phi is at rest in the Bs frame. Masses of 5.367 and
    // 1.019 GeV give about 18.9 GeV².
    c.q2_max = (c.m_Bs - c.m_phi) * (c.m_Bs - c.m_phi);
    c.q2_interp_min = real_value(port, id.q2_interp_min);
    c.q2_interp_max = real_value(port, id.q2_interp_max);
    c.y_s = real_value(port, id.y_s);
    c.mix_minus = complex(1.0, -0.04);
    c.mix_plus = complex(1.0, 0.04);
    for (std::size_t i = 0; i < 6; ++i) {
        c.pc_a[i] = complex_value(port, id.pc_a[i]);
        c.pc_b[i] = complex_value(port, id.pc_b[i]);
    }
    for (std::size_t i = 0; i < 8; ++i) {
        c.pc_high[i] = complex_value(port, id.pc_high[i]);
    }
    c.helicity_shifts = bv_amplitudes::helicity_shifts_of([&](std::size_t entry, std::size_t part, std::size_t lambda) {
        return real_value(port, id.shifts[entry][part][lambda]);
    });
    load_cfg_dep_params();
}

// Switches the lepton of a decay that is already loaded. The load count is left alone, so the keys
// of the leptons computed since the last load stay valid and switching back can find its part
// again.
void BsPhiDecay::set_cfg_flags(Lepton gen) {
    if (gen == cfg.gen) {
        return;
    }
    cfg.gen = gen;
    load_cfg_dep_params();
}

// Puts the lepton part for the current configuration into the cache, either from the kept parts or
// by computing it. The key holds the load count, so a part from an earlier load is not reused even
// if the inputs turn out equal.
void BsPhiDecay::load_cfg_dep_params() {
    node = NodeValues{};
    if (!keeps_loads()) {
        reload_lepton_part();
        return;
    }
    KeptKey key;
    key.add_each(cfg.ff_src, cfg.ff_type, cfg.gen, cfg.n_threads, loads, stamp_now(), bins);
    // This reference names the base-class part of the cache. Assigning through it replaces the
    // mass, limits, grid and bin tables and leaves the inputs and the calculators untouched.
    BsPhiLeptonPart& part = cache;
    if (const BsPhiLeptonPart* kept = kept_parts.find(key.bits(), "Bs -> phi l l lepton part", [&] {
            reload_lepton_part();
            return part;
        })) {
        part = *kept;
        return;
    }
    // The watch has to be opened before the computation, since its answer afterwards decides
    // whether the new part is kept. If it is not quiet, the part still serves this load but is not
    // stored.
    const ReadWatch watch;
    reload_lepton_part();
    if (watch.quiet()) {
        kept_parts.keep(std::move(key).take(), part);
    }
}

// Each step feeds the next: the mass sets the threshold, the threshold the start of the grid, and
// the bin integrals evaluate amplitudes that read the finished grid.
void BsPhiDecay::reload_lepton_part() {
    BsPhiDecayCache& c = cache;
    const int gen = static_cast<int>(cfg.gen);
    // The three known leptons use the identifiers made in advance. Another value of the enum forms
    // its MASS code from 2 gen + 11, the rule that gives 11, 13 and 15 for 0, 1 and 2.
    c.m_l = gen >= 0 && gen < 3
                ? decay_inputs::real_value(*sm_parameters, bsphi_decay::input_ids().m_l[static_cast<std::size_t>(gen)])
                : decay_inputs::real_value(*sm_parameters, decay_inputs::sm_id("MASS", {2 * gen + 11}));
    c.q2_min = c.m_l * c.m_l * 4.0;
    // The floor matters for electrons, whose threshold is near 1e-6 GeV², so their grid starts at
    // 1e-4. The muon threshold, about 0.045 GeV², lies above the floor and is used as it is.
    c.grid_q2_min = std::max(1e-4, c.q2_min);
    fill_grid(configured_threads());
    compute_binned_J_i();
}

// The grid runs from the lepton's lower limit to the upper end of the blend window. The workers
// are made with the same masses, scale, coefficients and form-factor treatment as the main
// calculator, so a node's value does not depend on who computes it.
void BsPhiDecay::fill_grid(std::size_t n) {
    BsPhiDecayCache& c = cache;
    fill_grid_from({.calculator = c.qcdf_calc,
                    .a = c.grid_q2_min,
                    .b = c.q2_interp_max,
                    .threads = n,
                    .make_worker = calculators_like(531, 333, c.mu_b, c.wilson_cache, c.ff_calc, cfg.ff_type),
                    .configuration = {}});
}

// Writes only position i of the six tables, so calls with different i touch different entries.
void BsPhiDecay::store_node(std::size_t i, const BVCorrectionGrid::Node& node) {
    for (std::size_t s = 0; s < 2; ++s) {
        for (std::size_t k = 0; k < 3; ++k) {
            cache.T_grid[s][k][i] = scalar_t(node[s][k]);
        }
    }
}

// Linear interpolation between the two neighbouring grid points. A q² outside the grid takes the
// value at the nearer end.
BsPhiDecay::complex BsPhiDecay::cached(std::size_t set, std::size_t kind, double q2) const {
    const std::array<scalar_t, 100>& T = cache.T_grid[set][kind];
    const double a = cache.grid_q2_min;
    const double b = cache.q2_interp_max;
    // Written so that a NaN q² stays NaN.
    const double x = std::min(std::max(q2, a), b);
    // The 100 points bound 99 equal intervals. On a grid from 1 to 12, q² = 2.5 gives t = 13.5,
    // halfway between entries 13 and 14.
    const double t = (x - a) / (b - a) * 99.0;
    // A NaN position (NaN q², or 0/0 on a grid of no width) or one at the
    // last point reads the last entry; the test comes before any conversion
    // to an index.
    if (!(t < 99.0)) {
        return T[99];
    }
    const double j = std::floor(t);
    if (j < 0.0) {
        return T[0];
    }
    const auto k = static_cast<std::size_t>(j);
    const double f = t - j;
    // Here t is below 99, so k is at most 98 and k + 1 stays inside the table.
    return scalar_t(f, 0.0) * T[k + 1] + scalar_t(1.0 - f, 0.0) * T[k];
}

BsPhiDecay::complex BsPhiDecay::T_perp_p_cached(double q2, bool conj_couplings) const {
    return cached(conj_couplings ? 1 : 0, 0, q2);
}
BsPhiDecay::complex BsPhiDecay::T_perp_m_cached(double q2, bool conj_couplings) const {
    return cached(conj_couplings ? 1 : 0, 1, q2);
}
BsPhiDecay::complex BsPhiDecay::T_par_m_cached(double q2, bool conj_couplings) const {
    return cached(conj_couplings ? 1 : 0, 2, q2);
}

namespace bsphi_decay {

using D = BsPhiDecay;
using O = Observables;

// Each kind of observable by the name its identifiers begin with, and what
// computes it.
constexpr observable_dispatch::Kind<D> kinds[] = {
    {"dGamma_dq2", [](D& d, O o) { return d.dBR_dq2_binned(false, o, false); }},
    {"dBR_dq2", [](D& d, O o) { return d.dBR_dq2_binned(false, o, true); }},
    {"A_FB_CPV", [](D& d, O o) { return d.A_FB_CPV(o); }},
    {"F_L", [](D& d, O o) { return d.F_L(o); }},
    {"A_T_2", [](D& d, O o) { return d.A_T_2(o); }},
    {"A_T_Re_CPV", [](D& d, O o) { return d.A_T_Re_CPV(o); }},
    {"A_T_Im_CPV", [](D& d, O o) { return d.A_T_Im_CPV(o); }},
    {"P'_4", [](D& d, O o) { return d.Pp_4(o); }},
    {"P'_6", [](D& d, O o) { return d.Pp_6(o); }},
    {"S_2s", [](D& d, O o) { return d.S_i(2, o); }},
    {"S_3", [](D& d, O o) { return d.S_i(3, o); }},
    {"S_4", [](D& d, O o) { return d.S_i(4, o); }},
    {"S_7", [](D& d, O o) { return d.S_i(7, o); }},
    {"A_5", [](D& d, O o) { return d.A_i(5, o); }},
    {"A_6c", [](D& d, O o) { return d.A_i(6, o); }},
    {"A_8", [](D& d, O o) { return d.A_i(8, o); }},
    {"A_9", [](D& d, O o) { return d.A_i(9, o); }},
    {"P_2_CPV", [](D& d, O o) { return d.P_2_CPV(o); }},
    {"P_3_CPV", [](D& d, O o) { return d.P_3_CPV(o); }},
    {"P'_5_CPV", [](D& d, O o) { return d.Pp_5_CPV(o); }},
    {"P'_8_CPV", [](D& d, O o) { return d.Pp_8_CPV(o); }},
    {"Q_8m", [](D& d, O o) { return d.Q_8_m(o); }},
    {"Q_8p_CPV", [](D& d, O o) { return d.Q_8_p(o); }},
    {"Q_9_CPV", [](D& d, O o) { return d.Q_9(o); }},
};

// The lepton of each process, by the ending of its identifiers.
constexpr observable_dispatch::LeptonProcess<D::Lepton> processes[] = {
    {"_Bs__phi_e_e", D::Lepton::E}, {"_Bs__phi_mu_mu", D::Lepton::MU}, {"_Bs__phi_tau_tau", D::Lepton::TAU}};

// The mu/e ratio, which chooses its leptons itself, and the places of the
// others.
struct Dispatch {
    Observables ratio;
    observable_dispatch::Places places;
};
const Dispatch& dispatch() {
    static const Dispatch table = [] {
        // The ratio belongs to no single lepton process, so it is named separately and handed to
        // the place table beside the kinds and processes.
        const Observables ratio[] = {observable_dispatch::named(Decays::Bs__phi_l_l, "R-1_Bs__phi_l_l")};
        return Dispatch{ratio[0], observable_dispatch::places(Decays::Bs__phi_l_l, kinds, processes, ratio)};
    }();
    return table;
}

}  // namespace bsphi_decay

std::optional<BsPhiDecay::Lepton> BsPhiDecay::lepton_of(Observables obs) {
    const observable_dispatch::Place* place = bsphi_decay::dispatch().places.find(obs);
    if (place == nullptr) {
        return std::nullopt;
    }
    return bsphi_decay::processes[place->process].gen;
}

// The ratio is tested first because it has no place in the table and switches leptons itself.
std::vector<ObservableValue> BsPhiDecay::compute_observable(Observables obs) {
    const bsphi_decay::Dispatch& table = bsphi_decay::dispatch();
    if (obs == table.ratio) {
        return Rm1_BsPhi(obs);
    }
    const observable_dispatch::Place* place = table.places.find(obs);
    if (place == nullptr) {
        // This call must not return, because the lines after it dereference place.
        decay_inputs::fail_foreign_observable(obs, get_name());
    }
    // The lepton has to be switched before the method runs, since the methods read whatever bin
    // tables the cache holds. When consecutive requests share a lepton, this costs one comparison.
    set_cfg_flags(bsphi_decay::processes[place->process].gen);
    return bsphi_decay::kinds[place->kind].compute(*this, obs);
}
