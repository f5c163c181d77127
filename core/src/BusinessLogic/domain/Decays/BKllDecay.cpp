#include "BusinessLogic/domain/Decays/BKllDecay.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "BusinessLogic/domain/Decays/DecayWorkers.h"
#include "BusinessLogic/domain/IObsQCDProxy.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "BusinessLogic/domain/KeptWatchNames.h"
#include "Common/Logger.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Common/KeptValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace bkll_decay {

using complex = std::complex<double>;
constexpr double three_pi = 9.42477796076938;
// 512 pi^5.
constexpr double rate_denominator = 156682.07861006408;
constexpr std::size_t grid_points = BKllDecay::grid_points;

ParamId id_of(ParameterType type, const char* block, const LhaID& id) { return ParamId(type, BlockName(block), id); }

}  // namespace bkll_decay

BKllDecay::BKllDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                     ObservablePortsConfig& ports)
    : RareDecay(std::move(id), matching_scale, hadronic_scale, order, ports) {}

void BKllDecay::set_config_spe(BKllConfig config) { cfg = config; }

void BKllDecay::fill_wilson_cache() { cache.wilson_cache = b_to_s_coefficients_kept(); }

void BKllDecay::load_params() {
    using bkll_decay::id_of;
    using bkll_decay::three_pi;
    using decay_inputs::complex_value;
    using decay_inputs::real_value;
    fill_wilson_cache();
    ObsParameterPort& port = *sm_parameters;
    IObsQCDProxy& qcd_port = *qcd;
    BKllCache& c = cache;
    c.alpha_em = real_value(port, id_of(ParameterType::SM, "EW", {1, 2}));
    c.G_F = real_value(port, id_of(ParameterType::SM, "SMINPUTS", {2}));
    c.m_s = real_value(port, id_of(ParameterType::SM, "MASS", {3}));
    c.mu_b = real_value(port, id_of(ParameterType::WILSON, "B_SCALE", {1}));
    c.alpha_s_mu_b = qcd_port(AlphasConfig(c.mu_b, MassType::POLE, MassType::POLE));
    c.m_c = real_value(port, id_of(ParameterType::SM, "MASS", {4}));
    c.m_b_mu_b = qcd_port(MassConfig(5, c.mu_b, MassType::MSBAR, MassType::POLE));
    c.m_b_m_b = real_value(port, id_of(ParameterType::SM, "QCD", {5, 1}));
    const complex Lambda_h = complex_value(port, id_of(ParameterType::DECAY, "B_K", {14}));
    const double mu_f = static_cast<double>(scalar_t(std::sqrt(c.mu_b * Lambda_h)));
    const double m_pole = real_value(port, id_of(ParameterType::SM, "QCD", {5, 2}));
    const double alpha_s_pole = qcd_port(AlphasConfig(m_pole, MassType::POLE, MassType::POLE));
    const complex pole_again = complex_value(port, id_of(ParameterType::SM, "QCD", {5, 2}));
    c.m_b_PS = static_cast<double>(
        scalar_t(complex(pole_again.real() - 4.0 * alpha_s_pole * mu_f / three_pi, pole_again.imag())));
    c.log_mu_b = std::log(c.mu_b / c.m_b_PS);
    c.delta_m_b = -6.0 * c.log_mu_b - 4.0 * (1.0 - mu_f / c.m_b_PS);
    const complex V_tb = complex_value(port, id_of(ParameterType::SM, "VCKM", {2, 2}));
    const complex V_ts = complex_value(port, id_of(ParameterType::SM, "VCKM", {2, 1}));
    const complex V_ub = complex_value(port, id_of(ParameterType::SM, "VCKM", {0, 2}));
    const complex V_us = complex_value(port, id_of(ParameterType::SM, "VCKM", {0, 1}));
    c.lambda_u = (V_ub * std::conj(V_us)) / (V_tb * std::conj(V_ts));
    c.q2_switch_low = real_value(port, id_of(ParameterType::DECAY, "B_K", {15, 1}));
    c.q2_switch_high = real_value(port, id_of(ParameterType::DECAY, "B_K", {15, 2}));
    for (int i = 1; i <= 4; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        c.corr_a[k] = complex_value(port, id_of(ParameterType::DECAY, "B_K", {18, 1, i}));
        c.corr_b[k] = complex_value(port, id_of(ParameterType::DECAY, "B_K", {18, 2, i}));
        c.corr_c[k] = complex_value(port, id_of(ParameterType::DECAY, "B_K", {18, 3, i}));
    }
    load_cfg_dependent_params();
}

void BKllDecay::load_cfg_dependent_params() {
    if (!keeps_loads()) {
        reload_lepton_part();
        return;
    }
    // What the part reads beyond the lepton and charge: the numbers of the
    // load and its coefficients, the configuration, the bins and, through
    // the stamp (taken before the reads, as a kept load's is), every entry
    // of the databases: a part's own reads (masses, lifetime, the
    // calculators' inputs) are not made again to be keyed, which is what
    // keeping the part saves.
    KeptKey made;
    made.reserve(sizeof(BKllSharedInputs) / 8 + 3 * cache.wilson_cache.size() + 2 * (bins ? bins->size() : 0) + 32);
    made.add_each(cfg.gen, cfg.charge, cfg.ff_src, cfg.ff_type, cfg.n_threads,
                  static_cast<const BKllSharedInputs&>(cache), cache.wilson_cache, stamp_now(), bins);
    std::vector<std::uint64_t> key = std::move(made).take();
    BKllLeptonPart& part = cache;
    // The calculators depend on the charge and the load alone: they are
    // kept beside the part they were built for only when it is left for a
    // part of the other charge (they copy, and cost more than all the rest).
    if (calculators_charge && *calculators_charge != cfg.charge && part_in_hand) {
        if (KeptPart* left = kept_parts.find(*part_in_hand); left != nullptr && !left->calculators) {
            left->calculators = std::make_shared<const Calculators>(Calculators{part.ff_calculator, part.qcdf_calculator});
        }
    }
    const KeptPart* kept = kept_parts.find(key, "B -> K l l lepton part", [&] {
        reload_lepton_part();
        calculators_charge = cfg.charge;
        return KeptPart{part, cfg.charge, nullptr};
    });
    if (kept != nullptr && (calculators_charge == kept->charge || kept->calculators)) {
        if (calculators_charge != kept->charge) {
            part.ff_calculator = kept->calculators->ff;
            part.qcdf_calculator = kept->calculators->qcdf;
            calculators_charge = kept->charge;
        }
        static_cast<BKllLeptonNumbers&>(part) = kept->numbers;
        part_in_hand = std::move(key);
        return;
    }
    const ReadWatch watch;
    calculators_charge.reset();
    part_in_hand.reset();
    reload_lepton_part();
    calculators_charge = cfg.charge;
    if (watch.quiet()) {
        kept_parts.keep(key, KeptPart{part, cfg.charge, nullptr});
        part_in_hand = std::move(key);
    }
}

void BKllDecay::reload_lepton_part() {
    using bkll_decay::id_of;
    using decay_inputs::complex_value;
    using decay_inputs::real_value;
    const bool plus = cfg.charge == B_Charge::B_PLUS;
    const int B_pdg = plus ? 521 : 511;
    const int K_pdg = plus ? 321 : 311;
    BKllCache& c = cache;
    rebuild_calculators(c.ff_calculator, c.qcdf_calculator, B_pdg, K_pdg, c.mu_b, c.wilson_cache);
    ObsParameterPort& port = *sm_parameters;
    c.m_l = real_value(port, id_of(ParameterType::SM, "MASS", {2 * static_cast<int>(cfg.gen) + 11}));
    c.m_B = real_value(port, id_of(ParameterType::FLAVOR, "FMASS", {B_pdg}));
    c.m_K = real_value(port, id_of(ParameterType::FLAVOR, "FMASS", {K_pdg}));
    c.tau_B = decay_inputs::lifetime_per_GeV(port, id_of(ParameterType::FLAVOR, "FLIFE", {B_pdg}));
    c.q2_min = 4.0 * c.m_l * c.m_l;
    c.q2_max = (c.m_B - c.m_K) * (c.m_B - c.m_K);
    c.q2_grid_min = std::max(0.0001, 4.0 * c.m_l * c.m_l);
    const complex V_tb = complex_value(port, id_of(ParameterType::SM, "VCKM", {2, 2}));
    const complex V_ts = complex_value(port, id_of(ParameterType::SM, "VCKM", {2, 1}));
    const double g = c.G_F * std::abs(V_tb * std::conj(V_ts)) * c.alpha_em;
    c.Gamma_0 = g * g / (std::pow(c.m_B, 3.0) * bkll_decay::rate_denominator);
    fill_grid(configured_threads());
    compute_binned_abc();
}

KeptKey BKllDecay::grid_key(bool serial) const {
    // T_P's parts read no coefficient outside the kernels' (C9, C10 and the
    // scalar ones enter the amplitudes only).
    KeptKey key;
    key.add_each(serial, cache.q2_grid_min, cache.q2_switch_high, cache.qcdf_calculator.kernel_fingerprint());
    return key;
}

void BKllDecay::fill_grid(std::size_t n) {
    BKllCache& c = cache;
    KeptKey key = grid_key(n <= 1);
    // The fresh parts fill T_P_grid as well: the kept ones overwrite it next.
    if (const GridParts* kept = kept_grid_parts.find(key.bits(), "B -> K l l grid parts of T_P",
                                                     [this, n] { return fill_grid_parts(n); })) {
        for (std::size_t k = 0; k < bkll_decay::grid_points; ++k) {
            c.T_P_grid[k] = c.qcdf_calculator.T_P(kept->q2[k], kept->parts[k]);
        }
        return;
    }
    GridParts parts = fill_grid_parts(n);
    kept_watch::note(this, kept_names::bkll_grid);
    kept_grid_parts.keep(std::move(key).take(), std::move(parts));
}

BKllDecay::GridParts BKllDecay::fill_grid_parts(std::size_t n) {
    BKllCache& c = cache;
    GridParts made;
    const double lo = c.q2_grid_min;
    const double delta = c.q2_switch_high - lo;
    // Within a node's scope the calculator computes each loop function of
    // the node once (the kernels' threshold parts and B_0 at q² are the same
    // at every momentum fraction), the same values as without.
    const auto node = [&made, &c](BPQCDfCalculator& calc, std::size_t k, double q2) {
        const BaseQCDfCalculator::NodeScope scope(calc);
        made.q2[k] = q2;
        made.parts[k] = calc.T_P_parts(q2, false);
        c.T_P_grid[k] = calc.T_P(q2, made.parts[k]);
    };
    if (n <= 1) {
        BPQCDfCalculator& calc = c.qcdf_calculator;
        node(calc, 0, 2.220446049250313e-16 * delta + lo);
        for (std::size_t k = 1; k < 49; ++k) {
            node(calc, k, (static_cast<double>(k) / 49.0) * delta + lo);
        }
        node(calc, 49, 0.9999999999999998 * delta + lo);
        return made;
    }
    const std::size_t count = std::min<std::size_t>(n, bkll_decay::grid_points);
    const bool plus = cfg.charge == B_Charge::B_PLUS;
    const int B_pdg = plus ? 521 : 511;
    const int K_pdg = plus ? 321 : 311;
    // Every worker gets its own calculator, built here before the first
    // worker starts, so that no lock is taken while T_P runs.
    std::vector<std::shared_ptr<BPQCDfCalculator>> calculators;
    calculators.reserve(count);
    for (std::size_t j = 0; j < count; ++j) {
        calculators.push_back(std::make_shared<BPQCDfCalculator>(
            B_pdg, K_pdg, c.mu_b, c.wilson_cache, std::make_shared<BPFFCalculator>(c.ff_calculator), cfg.ff_type,
            sm_parameters, qcd));
    }
    const double step = delta / 49.0;
    // Nodes of very different cost: handed out one at a time.
    decay_workers::run_items(
        bkll_decay::grid_points, count,
        [&](std::size_t j, std::size_t k) { node(*calculators[j], k, static_cast<double>(k) * step + lo); },
        start_worker);
    return made;
}

BKllDecay::complex BKllDecay::T_P_cached(double q2) const {
    const BKllCache& c = cache;
    const double lo = c.q2_grid_min;
    const double hi = c.q2_switch_high;
    // Written so that a NaN q² stays NaN.
    const double x = std::min(std::max(q2, lo), hi);
    const double t = 49.0 * (x - lo) / (hi - lo);
    // A NaN position (a NaN q², or 0/0 on a grid of zero width) and one at
    // or beyond the last node read the last entry; the test comes before any
    // conversion to an index.
    if (!(t < 49.0)) {
        return c.T_P_grid[49];
    }
    const double floor = std::floor(t);
    if (floor < 0.0) {
        return c.T_P_grid[0];
    }
    const auto i = static_cast<std::size_t>(floor);
    if (i > 48) {
        return c.T_P_grid[49];
    }
    const double w = t - static_cast<double>(i);
    return (1.0 - w) * c.T_P_grid[i] + w * c.T_P_grid[i + 1];
}

BKllDecay::complex BKllDecay::interpolate(double q2, complex low, complex high) const {
    return window().mix(q2, low, high);
}

const std::map<Observables, std::pair<BKllDecay::Lepton, BKllDecay::B_Charge>>& BKllDecay::cfg_map() {
    static const std::map<Observables, std::pair<Lepton, B_Charge>> table = [] {
        std::map<Observables, std::pair<Lepton, B_Charge>> rows;
        // Blocks of four observables: (e, B0), (e, B+), (mu, B0), (mu, B+),
        // (tau, B0), (tau, B+).
        for (int block = 0; block < 6; ++block) {
            const auto gen = static_cast<Lepton>(block / 2);
            const B_Charge charge = block % 2 == 0 ? B_Charge::B_0 : B_Charge::B_PLUS;
            for (int k = 0; k < 4; ++k) {
                rows.emplace(static_cast<Observables>(467 + 4 * block + k), std::make_pair(gen, charge));
            }
        }
        return rows;
    }();
    return table;
}

namespace bkll_decay {

// The six observables of one family: offset 0 dGamma, 1 dBR, 2 A_FB, 3 F_H.
std::unordered_set<SymbolId<ObservableTag>> family(int offset) {
    std::unordered_set<SymbolId<ObservableTag>> ids;
    for (int block = 0; block < 6; ++block) {
        ids.insert(ObservableMapper::to_id(static_cast<Observables>(467 + 4 * block + offset)));
    }
    return ids;
}

}  // namespace bkll_decay

const std::unordered_set<SymbolId<ObservableTag>>& BKllDecay::dBR_dq2_ids() {
    static const auto ids = bkll_decay::family(1);
    return ids;
}
const std::unordered_set<SymbolId<ObservableTag>>& BKllDecay::dG_dq2_ids() {
    static const auto ids = bkll_decay::family(0);
    return ids;
}
const std::unordered_set<SymbolId<ObservableTag>>& BKllDecay::A_FB_ids() {
    static const auto ids = bkll_decay::family(2);
    return ids;
}
const std::unordered_set<SymbolId<ObservableTag>>& BKllDecay::F_H_ids() {
    static const auto ids = bkll_decay::family(3);
    return ids;
}

std::optional<std::pair<BKllDecay::Lepton, BKllDecay::B_Charge>> BKllDecay::lepton_and_charge_of(Observables obs) {
    const auto row = cfg_map().find(obs);
    if (row == cfg_map().end()) {
        return std::nullopt;
    }
    return row->second;
}

std::vector<ObservableValue> BKllDecay::compute_observable(Observables obs) {
    if (obs == Observables::R_1_B__K_L_L) {
        return Rm1_BK(obs, B_Charge::B_PLUS);
    }
    if (obs == Observables::R_1_B0__K0_L_L) {
        return Rm1_BK(obs, B_Charge::B_0);
    }
    const auto row = cfg_map().find(obs);
    if (row == cfg_map().end()) {
        TOLVARIN_FAIL(std::out_of_range, "IndexError", "Observable", ObservableMapper::str(obs),
                      "is not configured in BKllDecay::cfg_map");
    }
    set_lepton_gen_and_charge(row->second.first, row->second.second);
    const SymbolId<ObservableTag> id = ObservableMapper::to_id(obs);
    if (dBR_dq2_ids().count(id) != 0) {
        return dBR_dq2(obs, true);
    }
    if (dG_dq2_ids().count(id) != 0) {
        return dBR_dq2(obs, false);
    }
    if (A_FB_ids().count(id) != 0) {
        return A_FB(obs);
    }
    if (F_H_ids().count(id) != 0) {
        return F_H(obs);
    }
    decay_inputs::fail_foreign_observable(obs, get_name());
}
