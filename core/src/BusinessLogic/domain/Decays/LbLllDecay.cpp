// Lambda_b -> Lambda l l: configuration, inputs, the lepton switch and the
// dispatch of the observables.
#include "BusinessLogic/domain/Decays/LbLllDecay.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "BusinessLogic/domain/Decays/DecayWorkers.h"
#include "BusinessLogic/domain/Decays/ObservableDispatch.h"
#include "BusinessLogic/domain/IObsQCDProxy.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "Common/Logger.h"

#include <cmath>
#include <string_view>
#include <utility>

namespace lblll_decay {

unsigned platform_threads() { return std::thread::hardware_concurrency(); }

// 6144 pi^5 = 3 * 2^11 * pi^5, the phase-space factor of the rate.
constexpr double phase_space = 1880184.943320769;

using D = LbLllDecay;
using O = Observables;

// Each kind of observable by the name its identifiers begin with, and what
// computes it.
constexpr observable_dispatch::Kind<D> kinds[] = {
    {"dGamma_dq2", [](D& d, O o) { return d.dBR_dq2_binned(o, false); }},
    {"dG_dq2_CPA", [](D& d, O o) { return d.dBR_dq2_binned(o, true); }},
    {"A_FB_l", [](D& d, O o) { return d.A_FB_l(o); }},
    {"A_FB_h", [](D& d, O o) { return d.A_FB_h(o); }},
    {"A_FB_lh", [](D& d, O o) { return d.A_FB_lh(o); }},
    {"F_L", [](D& d, O o) { return d.F_L(o); }},
    {"F_T", [](D& d, O o) { return d.F_T(o); }},
};

// The lepton of each process, by the ending of its identifiers.
constexpr observable_dispatch::LeptonProcess<D::Lepton> processes[] = {{"_Lambda_b__Lambda_e_e", D::Lepton::E},
                                 {"_Lambda_b__Lambda_mu_mu", D::Lepton::MU},
                                 {"_Lambda_b__Lambda_tau_tau", D::Lepton::TAU}};

const observable_dispatch::Places& places() {
    static const observable_dispatch::Places table =
        observable_dispatch::places(Decays::Lambda_b__Lambda_l_l, kinds, processes);
    return table;
}

}  // namespace lblll_decay

unsigned (*LbLllDecay::hardware_threads)() = lblll_decay::platform_threads;
std::thread (*LbLllDecay::start_worker)(std::function<void()>) = nullptr;
LbLFFCalculator (*LbLllDecay::build_form_factors)(std::shared_ptr<ObsParameterPort>, LbL_FF_Src) =
    [](std::shared_ptr<ObsParameterPort> port, LbL_FF_Src source) { return LbLFFCalculator(std::move(port), source); };

LbLllDecay::LbLllDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                       ObservablePortsConfig& ports)
    : DecayParentConfigurable<LbLllConfig>(std::move(id), matching_scale, hadronic_scale, order, ports) {
    // No parameter is read here: the form factors are built at the first
    // load, when the parameter set the decay will compute with is known.
    cache.norm = scalar_t(0.0, 0.0);
}

void LbLllDecay::set_config_spe(LbLllConfig config) { cfg = config; }

std::any LbLllDecay::get_config() const { return cfg; }

std::size_t LbLllDecay::get_n_threads() const { return cfg.n_threads; }

bool LbLllDecay::supports_thread_config() const { return true; }

void LbLllDecay::set_n_threads(std::size_t n) {
    // The load in hand was made for the old count.
    forget_kept_load();
    const unsigned reported = hardware_threads();
    const std::size_t hw = reported == 0 ? 1 : reported;
    if (n == 0) {
        cfg.n_threads = hw;
    } else if (n > hw) {
        TOLVARIN_LOG(WARN, "", "Requested", n, "threads, but only", hw, "are available. Using", hw, "threads instead.");
        cfg.n_threads = hw;
    } else {
        cfg.n_threads = n;
    }
}

void LbLllDecay::fill_wilson_cache() {
    // Running the coefficients to the decay's scale costs as much as a bin
    // integral: a change of a hadronic input (alpha_Lambda, a form factor)
    // keeps what was read while nothing a coefficient reads has moved.
    cache.wilson_cache = read_coefficients_kept(kept_coefficients, [this] {
        std::map<WCoef, scalar_t> coefficients;
        const QCDOrder order = get_wilson_config().order;
        const auto B = wilson_proxy->getAFR(WGroup::B, order, ContributionType::TOTAL);
        const auto BPrime = wilson_proxy->getAFR(
            WGroup::BPrime, decay_inputs::run_order(*wilson_proxy, WGroup::BPrime, order), ContributionType::TOTAL);
        for (WCoef k : {WCoef::C7, WCoef::C9, WCoef::C10}) {
            coefficients[k] = scalar_t(B.at(k));
        }
        for (WCoef k : {WCoef::CP7, WCoef::CP9, WCoef::CP10}) {
            coefficients[k] = scalar_t(BPrime.at(k));
        }
        return coefficients;
    });
}

void LbLllDecay::load_form_factors() {
    // Reading the fit again costs as much as a bin integral; alpha_Lambda,
    // which a scan moves, sits in the same block. The calculator built from
    // the entries holding the same bits is the calculator they would build.
    KeptKey key;
    key.add(cfg.ff_src);
    if (keeps_loads()) {
        const auto holds = [this, &key](const KeptKey::Bits& kept_key, const FormFactorsRead& kept) {
            return kept_key == key.bits() && kept.reads.still_holds(*sm_parameters);
        };
        if (const FormFactorsRead* kept = kept_form_factors.latest(holds)) {
            kept_shadow::check("Lambda_b -> Lambda form factors", key.bits(), kept->calculator.fingerprint(),
                               [this] { return LbLFFCalculator(sm_parameters, cfg.ff_src).fingerprint(); });
            cache.ff_calculator = kept->calculator;
            return;
        }
    }
    if (!keeps_loads()) {
        cache.ff_calculator = build_form_factors(sm_parameters, cfg.ff_src);
        return;
    }
    kept_form_factors.clear();
    FormFactorsRead made;
    made.reads.begin(*sm_parameters);
    const ReadWatch watch;
    const auto recorder = std::make_shared<KeptPortReads::Recorder>(sm_parameters, made.reads);
    cache.ff_calculator = build_form_factors(recorder, cfg.ff_src);
    recorder->stop();
    if (watch.quiet()) {
        made.calculator = cache.ff_calculator;
        kept_form_factors.keep(std::move(key).take(), std::move(made));
    }
}

void LbLllDecay::load_params() {
    using decay_inputs::complex_value;
    using decay_inputs::decay_id;
    using decay_inputs::flavour_id;
    using decay_inputs::real_value;
    using decay_inputs::sm_id;
    fill_wilson_cache();
    load_form_factors();
    ObsParameterPort& port = *sm_parameters;
    LbLllDecayCache& c = cache;
    // Made once: naming an entry costs as much as reading it.
    static const ParamId mu_b_id(ParameterType::WILSON, BlockName("B_SCALE"), LhaID{1});
    static const ParamId m_Lb_id = flavour_id("FMASS", {5122}), m_L_id = flavour_id("FMASS", {3122}),
                         tau_Lb_id = flavour_id("FLIFE", {5122}), alpha_L_id = decay_id("Lb_L", {8}),
                         alpha_em_id = sm_id("EW", {1, 2}), G_F_id = sm_id("SMINPUTS", {2}),
                         V_tb_id = sm_id("VCKM", {2, 2}), V_ts_id = sm_id("VCKM", {2, 1});
    const double mu_b = real_value(port, mu_b_id);
    c.m_b = (*qcd)(MassConfig(5, mu_b, MassType::POLE, MassType::MSBAR));
    c.m_Lb = real_value(port, m_Lb_id);
    c.m_L = real_value(port, m_L_id);
    c.tau_Lb = decay_inputs::lifetime_per_GeV(port, tau_Lb_id);
    c.alpha_L = real_value(port, alpha_L_id);
    const double C = std::sqrt(lblll_decay::phase_space * std::pow(c.m_Lb, 3.0));
    const complex alpha_em = complex_value(port, alpha_em_id);
    const complex G_F = complex_value(port, G_F_id);
    const complex V_tb = complex_value(port, V_tb_id);
    const complex V_ts = complex_value(port, V_ts_id);
    c.norm = scalar_t(((V_tb * std::conj(V_ts)) * G_F) * alpha_em / C);
    load_cfg_dep_params();
}

void LbLllDecay::load_cfg_dep_params() {
    static const ParamId lepton_mass_ids[3] = {decay_inputs::sm_id("MASS", {11}), decay_inputs::sm_id("MASS", {13}),
                                               decay_inputs::sm_id("MASS", {15})};
    const int gen = static_cast<int>(cfg.gen);
    cache.m_l = decay_inputs::real_value(*sm_parameters, gen >= 0 && gen < 3
                                                             ? lepton_mass_ids[gen]
                                                             : decay_inputs::sm_id("MASS", {2 * gen + 11}));
    compute_binned_K_i();
}

void LbLllDecay::set_cfg_flags(Lepton gen) {
    if (gen == cfg.gen) {
        return;
    }
    cfg.gen = gen;
    load_cfg_dep_params();
}

std::vector<ObservableValue> LbLllDecay::compute_observable(SymbolId<ObservableTag> observable) {
    return compute_observable(decay_inputs::builtin_observable(observable));
}

std::optional<ObservableValue> LbLllDecay::compute_observable_in_bin(SymbolId<ObservableTag> observable,
                                                                  std::pair<double, double> bin) {
    return compute_in_only_bin(std::move(observable), bin, only_bin);
}

std::vector<ObservableValue> LbLllDecay::compute_observable(Observables obs) {
    const observable_dispatch::Place* place = lblll_decay::places().find(obs);
    if (place == nullptr) {
        decay_inputs::fail_foreign_observable(obs, get_name());
    }
    set_cfg_flags(lblll_decay::processes[place->process].gen);
    return lblll_decay::kinds[place->kind].compute(*this, obs);
}
