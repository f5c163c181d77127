/*
 * Loads the inputs of B -> Xs l l and keeps the intermediate results its integrands share. A load
 * reads the Wilson coefficients and parameters, derives the normalisations, fills the
 * interpolation tables and last sets the lepton-dependent numbers, each stage using members set by
 * the one before. At an integrand point, node_at supplies the effective coefficients, while the
 * functions ending in _values supply the coefficient-free parts. The two have different lifetimes:
 * the node holds a single s and is dropped with the coefficients, whereas the points survive until
 * one of the numbers in point_key changes.
 */
#include "BusinessLogic/domain/Decays/BXsllDecay.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "BusinessLogic/domain/IObsQCDProxy.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "Common/Mapper/DecayMapper.h"
#include "Common/Mapper/GroupMapper.h"
#include "Math/domain/twoloop/GluonDipole.h"
#include "Math/domain/twoloop/TwoLoopInterface.h"
#include "Common/KeptValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bxsll_decay {

constexpr double pi = 3.141592653589793;
constexpr double four_pi = 12.566370614359172;

// J/psi, psi(2S), psi(3770), psi(4040), psi(4160), psi(4415): mass (GeV),
// branching ratio into l+ l-, total and hadronic width (GeV).
constexpr double kResonances[6][4] = {
    {3.096916, 0.0593, 9.29e-05, 8.147e-05},
    {3.68609, 0.0077, 0.000304, 0.00029746},
    {3.77292, 1.1e-05, 0.0273, 0.0236},
    {4.039, 1.4e-05, 0.08, 0.052},
    {4.153, 1e-05, 0.103, 0.078},
    {4.421, 1.1e-05, 0.062, 0.043},
};

// Depth of the expansions of the two-loop functions in the tables.
constexpr unsigned long kTwoLoopDepth = 20;

ParamId id_of(ParameterType type, const char* block, const LhaID& id) { return ParamId(type, BlockName(block), id); }

// Overwrites a coefficient that is already in the target but removes none, so the caller clears
// the map first.
void merge_into(std::map<WCoef, std::complex<double>>& target, const std::map<WCoef, WilsonValue>& group) {
    for (const auto& [coefficient, value] : group) target[coefficient] = static_cast<std::complex<double>>(value);
}

}  // namespace bxsll_decay

BXsllDecay::BXsllDecay(QCDOrder order, double matching_scale, double hadronic_scale, ObservablePortsConfig& ports)
    : DecayParentConfigurable<BXsllConfig>(DecayMapper::to_id(Decays::B__Xs_l_l), matching_scale, hadronic_scale, order,
                                           ports) {
    // fill_wilson_cache reads these same three groups, so the two lists have to change together.
    for (WGroup group : {WGroup::B, WGroup::BPrime, WGroup::BScalar}) {
        wilson_config.groups.insert(GroupMapper::to_id(group));
    }
    max_order = QCDOrder::NNLO;
    binned = true;
}

// Only stores the configuration. ml_hat, log_mb2_ml2 and bin_corr still belong to the previous
// lepton until load_params or load_cfg_dep_params runs.
void BXsllDecay::set_config_spe(BXsllConfig config) { cfg = config; }

// Relies on the lepton-dependent numbers already being loaded for cfg.gen when it returns early.
// Otherwise it reloads only those numbers; the tables do not depend on the lepton.
void BXsllDecay::set_cfg_flags(Lepton gen) {
    if (gen == cfg.gen) return;
    cfg.gen = gen;
    load_cfg_dep_params();
}

void BXsllDecay::fill_wilson_cache() {
    wilson_full.clear();
    wilson_lo.clear();
    // The node was computed from the coefficients being replaced, and node_at compares only s, so
    // it would otherwise return the old values.
    node.valid = false;
    const QCDOrder order = get_wilson_config().order;
    const auto read = [&](WGroup group) {
        return wilson_proxy->getAFR(group, decay_inputs::run_order(*wilson_proxy, group, order),
                                    ContributionType::TOTAL);
    };
    const auto B = read(WGroup::B);
    const auto BPrime = read(WGroup::BPrime);
    const auto BScalar = read(WGroup::BScalar);
    for (const auto* group : {&B, &BPrime, &BScalar}) bxsll_decay::merge_into(wilson_full, *group);
    // The LO map is used where a coefficient is already multiplied by alpha_s, and by C9_eff at
    // LO. The scalar group is left out of it, so its coefficients exist only in wilson_full.
    const auto B_lo = wilson_proxy->getAR(WGroup::B, QCDOrder::LO, ContributionType::TOTAL);
    const auto BPrime_lo = wilson_proxy->getAR(WGroup::BPrime, QCDOrder::LO, ContributionType::TOTAL);
    for (const auto* group : {&B_lo, &BPrime_lo}) bxsll_decay::merge_into(wilson_lo, *group);
}

void BXsllDecay::load_params() {
    using bxsll_decay::id_of;
    using decay_inputs::complex_value;
    using decay_inputs::real_value;
    using decay_inputs::scalar_value;
    using PT = ParameterType;
    forget_node();
    warned.clear();
    for (std::size_t k = 0; k < 6; ++k) {
        res_mass[k] = bxsll_decay::kResonances[k][0];
        res_br_ll[k] = bxsll_decay::kResonances[k][1];
        res_width[k] = bxsll_decay::kResonances[k][2];
        res_width_had[k] = bxsll_decay::kResonances[k][3];
    }
    // Has to precede fill_tables, because wilson_lo is part of the key of the bremsstrahlung
    // table.
    fill_wilson_cache();
    ObsParameterPort& port = *sm_parameters;
    alpha_em = real_value(port, id_of(PT::SM, "EW", {1, 1}));
    const double m_c = real_value(port, id_of(PT::SM, "MASS", {4}));
    m_b = real_value(port, id_of(PT::SM, "QCD", {5, 3}));
    const complex V_tb = complex_value(port, id_of(PT::SM, "VCKM", {2, 2}));
    const complex V_ts = complex_value(port, id_of(PT::SM, "VCKM", {2, 1}));
    const complex V_cb = complex_value(port, id_of(PT::SM, "VCKM", {1, 2}));
    const complex V_cs = complex_value(port, id_of(PT::SM, "VCKM", {1, 1}));
    mc_hat = m_c / m_b;
    // The ratio is formed in scalar_t and only then reduced to a double; ml_hat is obtained the
    // same way.
    mD_hat = static_cast<double>(scalar_value(port, id_of(PT::FLAVOR, "FMASS", {421})) / scalar_t(m_b, 0.0));
    const double mu_b = real_value(port, id_of(PT::WILSON, "B_SCALE", {1}));
    alpha_s_mub = (*qcd)(AlphasConfig(mu_b, MassType::POLE, MassType::POLE));
    z = mc_hat * mc_hat;
    log_mub_mb = std::log(mu_b / m_b);
    log_mub_5 = std::log(mu_b / 5.0);

    // The heavy-quark parameters enter as read, complex; the real part is
    // taken at the end.
    const auto lambda_2 = [&] { return complex_value(port, id_of(PT::DECAY, "B_Xs", {6})); };
    const auto BR_sl = [&] { return complex_value(port, id_of(PT::DECAY, "B_Xs", {2})); };
    const auto lambda_1 = [&] { return complex_value(port, id_of(PT::DECAY, "B_Xsll", {1})); };
    const auto rho_1 = [&] { return complex_value(port, id_of(PT::DECAY, "B_Xsll", {2})); };
    const double f_z = f(z);
    const double g_l = g_lambda(z);
    const double g_r = g_rho(z);
    const double k_z = kappa(z);
    const double mb2 = m_b * m_b;
    const double mb3 = mb2 * m_b;
    const double Vtb2 = std::norm(V_tb);
    power_corr_norm = (1.0 + 3.0 * lambda_2() * g_l / (2.0 * mb2 * f_z) - rho_1() * g_r / (6.0 * mb3 * f_z)).real();
    const double two_pi_over_alpha = 2.0 * bxsll_decay::pi / alpha_em;
    // The factor (alpha / 2 pi)² is written as a division by (2 pi / alpha)². For example, alpha =
    // 1/133 gives 2 pi / alpha = 835.7 and a factor of about 1.43e-6.
    norm_BR = (BR_sl() * std::norm(V_tb * std::conj(V_ts) / V_cb) / (two_pi_over_alpha * two_pi_over_alpha * f_z * k_z))
                  .real();
    // The same expression as power_corr_norm without its rho_1 term; a change to the lambda_2 term
    // belongs in both.
    afb_norm_0 = (1.0 + 3.0 * lambda_2() * g_l / (2.0 * mb2 * f_z)).real();
    afb_norm_1 = (4.0 * lambda_1() / (3.0 * mb2)).real();
    coef_mb2 = (3.0 * lambda_2() / (2.0 * Vtb2 * mb2)).real();
    coef_mb3 = (-rho_1() / (Vtb2 * mb3)).real();
    coef_mc2 = (8.0 * lambda_2() / (9.0 * m_c * m_c) *
                std::abs(V_cb * std::conj(V_cs) / (V_tb * V_tb * V_tb * std::conj(V_ts))))
                   .real();
    alpha_s_4pi = alpha_s_mub / bxsll_decay::four_pi;
    alpha_em_4pi = alpha_em / bxsll_decay::four_pi;

    // Comes after every member the two table keys contain has been set. Called earlier, it would
    // compute and keep tables for the numbers of the previous load.
    fill_tables();
    load_cfg_dep_params();
}

// The expansion depth also shapes these tables but is a compile-time constant, so it needs no
// place in the key. If it became variable it would have to be added.
KeptKey BXsllDecay::twoloop_key() const {
    KeptKey key;
    key.add_each(log_mub_mb, z);
    return key;
}

KeptKey BXsllDecay::bremsstrahlung_key() const {
    // z, the LO coefficients and, through the charm loop of the effective
    // C9, L, m_c, m_D, alpha and m_b.
    KeptKey key;
    key.add_each(log_mub_mb, z, mc_hat, mD_hat, alpha_em, m_b, wilson_lo);
    return key;
}

BXsllDecay::TwoLoopTables BXsllDecay::compute_twoloop_tables() const {
    const unsigned long depth = bxsll_decay::kTwoLoopDepth;
    TwoLoopTables t;
    // fill_cache hands log_mub_mb, z and depth on after s in this order. The end nodes are shifted
    // inwards, so the functions are not evaluated at exactly s = 0 or s = 1.
    fill_cache(BV::f_17, 0.0, 1.0, t.f17, log_mub_mb, z, depth);
    fill_cache(BV::f_27, 0.0, 1.0, t.f27, log_mub_mb, z, depth);
    fill_cache(BV::f_19_1S, 0.0, 1.0, t.f19, log_mub_mb, z, depth);
    fill_cache(BV::f_29_1S, 0.0, 1.0, t.f29, log_mub_mb, z, depth);
    return t;
}

void BXsllDecay::fill_tables() {
    // The two-loop tables read L and z alone: new coefficients (a new top
    // mass, a new-physics point) leave them as they are.
    bool computed = false;
    KeptKey key = twoloop_key();
    const TwoLoopTables* twoloop =
        kept_twoloop.find(key.bits(), "B -> Xs l l two-loop tables", [this] { return compute_twoloop_tables(); });
    if (twoloop == nullptr) {
        // A failure part-way keeps nothing, so the next load computes again.
        kept_twoloop.clear();
        twoloop = &kept_twoloop.keep(std::move(key).take(), compute_twoloop_tables());
        computed = true;
    }
    // The tables are copied into the members that F_17, F_27, F_19 and F_29 read, so those readers
    // do not depend on how long the kept entry lives.
    f17_cache = twoloop->f17;
    f27_cache = twoloop->f27;
    f19_cache = twoloop->f19;
    f29_cache = twoloop->f29;
    // The key may have been moved from above; assigning a new one makes it usable again.
    key = bremsstrahlung_key();
    // Afresh, every kernel computed where the integration asks for it.
    const auto every_kernel = [this] {
        RealTable table{};
        fill_cache([this](double s) { return delta_bremB_base(s); }, 0.0, 1.0, table);
        return table;
    };
    if (const RealTable* kept = kept_bremsstrahlung.find(key.bits(), "B -> Xs l l bremsstrahlung table", every_kernel)) {
        bremB_cache = *kept;
    } else {
        kept_bremsstrahlung.clear();
        // Writes straight into bremB_cache, which is then stored. Because the store was cleared
        // first, an exception here leaves no entry that could later be taken for a complete table.
        fill_bremsstrahlung_table();
        kept_bremsstrahlung.keep(std::move(key).take(), bremB_cache);
        computed = true;
    }
    if (computed) {
        // C7 and C9 of the node contain values read from the two-loop tables, so a node computed
        // before the refill cannot be reused.
        forget_node();
    }
}

void BXsllDecay::load_cfg_dep_params() {
    using bxsll_decay::id_of;
    // Gives the PDG code of the charged lepton: 11 for E, 13 for MU, 15 for TAU. It depends on the
    // enumerators being 0, 1 and 2.
    const int p = 11 + 2 * static_cast<int>(cfg.gen);
    ObsParameterPort& port = *sm_parameters;
    ml_hat = static_cast<double>(decay_inputs::scalar_value(port, id_of(ParameterType::SM, "MASS", {p})) /
                                 scalar_t(m_b, 0.0));
    // Equals ln(m_b² / m_l²), so ml_hat must be positive: ml_hat = 0.01 gives 9.21. m_b must
    // already be loaded.
    log_mb2_ml2 = -2.0 * std::log(ml_hat);
    for (int i = 0; i < 3; ++i) {
        bin_corr[i] = decay_inputs::real_value(port, id_of(ParameterType::DECAY, "B_Xsll", {3, p, i}));
    }
}

void BXsllDecay::forget_node() { node.valid = false; }

// A member that a kept function starts to read has to be added here, or old values would be served
// after it changes. alpha_s_mub is absent because the coefficient functions multiply by it outside
// the kept values.
std::array<std::uint64_t, 7> BXsllDecay::point_key() const {
    return {bits_of(log_mub_mb), bits_of(z),   bits_of(mc_hat),   bits_of(mD_hat),
            bits_of(alpha_em),   bits_of(m_b), bits_of(log_mub_5)};
}

// Finds or creates the entry of s by its bit pattern, so even a NaN finds its own entry again. The
// returned reference lasts only until a call that empties the map, which a request for another s
// can do.
BXsllDecay::PointValues& BXsllDecay::point_values(double s) {
    const std::uint64_t bits = bits_of(s);
    const std::array<std::uint64_t, 7> key = point_key();
    if (key != kept_point_key) {
        points.clear();
        // Clearing the map destroyed the entry this pointed to; leaving it set would let the
        // shortcut below return a dangling pointer.
        last_point = nullptr;
        kept_point_key = key;
    }
    if (last_point != nullptr && last_point_bits == bits) return *last_point;
    // Bins asked for one after the other each add their points: past this
    // many the values are computed afresh.
    constexpr std::size_t kMostPoints = 20000;
    if (points.size() >= kMostPoints) points.clear();
    // Replaces the pointer at once, also after the clear above. Later insertions do not invalidate
    // it, since an unordered_map keeps its elements in place when it rehashes.
    last_point = &points[bits];
    last_point_bits = bits;
    return *last_point;
}

template <class Fill>
const BXsllDecay::PointValues& BXsllDecay::point_part(double s, PointValues::Part PointValues::*part,
                                                      std::uint64_t tag, const Fill& fill) {
    PointValues& p = point_values(s);
    PointValues::Part& held = p.*part;
    if (!held.done || held.tag != tag) {
        // Marked empty before filling, so that if fill throws, half-replaced values are not taken
        // for those of the old tag.
        held.done = false;
        fill(p);
        held = {true, tag};
    }
    return p;
}

const BXsllDecay::PointValues& BXsllDecay::effective_values(double s) {
    return point_part(s, &PointValues::effective, 0, [&](PointValues& p) {
        p.sigma_7 = sigma_7(s, log_mub_mb);
        p.sigma_9 = sigma_9(s);
        // sigma has no finite value at s = 0 or s = 1. C10_new reads this clamped value, while
        // C9_new reads sigma_9 at s itself.
        p.sigma_9_clamped = sigma_9(std::min(0.999999, std::max(1e-6, s)));
        p.f_87 = BV::f_87(s, log_mub_mb);
        p.f_89 = BV::f_89(s);
    });
}

const BXsllDecay::PointValues& BXsllDecay::loop_values(double s) {
    return point_part(s, &PointValues::loops, 0, [&](PointValues& p) {
        // The masses are in units of m_b: 0 for the light quarks, 1 for the b quark, mc_hat for
        // charm. Only charm goes through g_ld and so carries the resonances.
        p.G0 = g(0.0, s);
        p.Gb = g(1.0, s);
        p.Gc = g_ld(mc_hat, s);
    });
}

const BXsllDecay::PointValues& BXsllDecay::rate_values(double s) {
    return point_part(s, &PointValues::rate, 0, [&](PointValues& p) {
        p.tau_77 = tau_77(s);
        p.tau_79 = tau_79(s);
        p.tau_99 = tau_99(s);
        p.tau_78 = tau_78(s);
        p.tau_88 = tau_88(s);
        p.tau_89 = tau_89(s);
        // The argument is q² / (4 m_c²), which is 1 at the charm threshold: z = 0.08 puts it at s
        // = 0.32.
        p.F_charm = F(s / (4.0 * z));
    });
}

const BXsllDecay::PointValues& BXsllDecay::asymmetry_values(double s) {
    return point_part(s, &PointValues::asymmetry, 0, [&](PointValues& p) {
        p.tau_710 = tau_710(s);
        p.tau_910 = tau_910(s);
        p.tau_810 = tau_810(s);
        p.tau_210 = tau_210(s, z);
    });
}

const BXsllDecay::PointValues& BXsllDecay::em_values(double s, double L) {
    // The tag is the lepton logarithm, and one set is held per s. Asking for another lepton at the
    // same s overwrites the set, and going back computes it again.
    return point_part(s, &PointValues::em, bits_of(L), [&](PointValues& p) {
        p.omega_99 = omega_99(s, L);
        p.omega_1010 = omega_1010(s, L);
        p.omega_22 = omega_22(s, L);
        p.omega_79 = omega_79(s, L);
        p.omega_77 = omega_77(s, L);
        p.omega_29 = omega_29(s, L);
        p.omega_27 = omega_27(s, L);
    });
}

const BXsllDecay::PointValues& BXsllDecay::em_asymmetry_values(double s, double L) {
    // Carries its own tag, so it can hold a different logarithm from the em part of the same
    // point.
    return point_part(s, &PointValues::em_asymmetry, bits_of(L), [&](PointValues& p) {
        p.omega_910 = omega_910(s, L);
        p.omega_710 = omega_710(s, L);
        p.omega_210 = omega_210(s, L, z);
    });
}

const BXsllDecay::Node& BXsllDecay::node_at(double s) {
    const std::uint64_t bits = bits_of(s);
    if (!node.valid || node.s_bits != bits) {
        // Kept invalid until all six coefficients are in place: a missing LO coefficient throws
        // midway and must not leave a mixture of two points marked valid.
        node.valid = false;
        node.C7 = C7_new(s, false);
        node.C7p = C7_new(s, true);
        node.C9 = C9_new(s, false);
        node.C9p = C9_new(s, true);
        node.C10 = C10_new(s, false);
        node.C10p = C10_new(s, true);
        node.s_bits = bits;
        node.valid = true;
    }
    return node;
}
