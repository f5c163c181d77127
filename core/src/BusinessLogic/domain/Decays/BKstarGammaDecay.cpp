#include "BusinessLogic/domain/Decays/BKstarGammaDecay.h"

#include "BusinessLogic/adapters/ObsParameterMutator.h"
#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "BusinessLogic/domain/IObsQCDProxy.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "Common/Logger.h"
#include "Core/domain/RunningInputCheck.h"
#include "Math/domain/twoloop/QcdfKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace bkstar_gamma_decay {

using complex = std::complex<double>;
constexpr double pi = 3.141592653589793;
constexpr double four_pi = 12.566370614359172;
constexpr double three_pi = 9.42477796076938;
constexpr double four_pi_squared = 39.47841760435743;
constexpr double sqrt2_pi = 4.442882938158366;

const ParamId& hadronic_scale_id() {
    static const ParamId id(ParameterType::WILSON, BlockName("B_SCALE"), LhaID{1});
    return id;
}

ParamId b_ks(const LhaID& id) { return decay_inputs::decay_id("B_Ks", id); }

// x equals -1 within ten units in the last place.
bool is_minus_one(double x) {
    const double smaller = std::min(std::abs(x), 1.0);
    const int e = smaller < std::numeric_limits<double>::min() ? -1022 : std::ilogb(smaller);
    return std::abs(x + 1.0) <= 10.0 * std::ldexp(std::numeric_limits<double>::epsilon(), e);
}

}  // namespace bkstar_gamma_decay

BKstarGammaDecay::BKstarGammaDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale,
                                   QCDOrder order, ObservablePortsConfig& ports)
    : DecayParentConfigurable<BKstarGammaConfig>(std::move(id), matching_scale, hadronic_scale, order, ports),
      scale_writer(std::make_shared<ObsParameterMutator>()) {}

std::any BKstarGammaDecay::get_config() const { return cfg; }

void BKstarGammaDecay::set_config_spe(BKstarGammaConfig config) { cfg = config; }

void BKstarGammaDecay::set_cfg_flags(B_Charge charge) {
    if (charge == cfg.charge) {
        return;
    }
    cfg.charge = charge;
    load_cfg_dependent_params();
}

void BKstarGammaDecay::load_params() {
    using bkstar_gamma_decay::b_ks;
    using namespace decay_inputs;
    ObsParameterPort& port = *sm_parameters;
    IObsQCDProxy& qcd_port = *qcd;
    // The hadronic scale where the coefficients are read: a facade keeps the
    // scales it was made with while alpha_s and the quark masses move the
    // database's entry, and the formulas must not mix the two.
    mu_b = real_value(port, bkstar_gamma_decay::hadronic_scale_id());
    m_b = real_value(port, sm_id("SMINPUTS", {5}));
    const scalar_t Lambda_h = scalar_value(port, b_ks({14}));
    mu_h = std::sqrt(complex(m_b) * complex(Lambda_h)).real();
    if (!(mu_h >= RunningInputCheck::kLowestHadronicScale)) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "The hard-spectator scale mu_h = sqrt(m_b Lambda_h) =", mu_h,
                      "GeV, from SM SMINPUTS 5 (m_b) =", m_b, "GeV and DECAY B_Ks 14 (Lambda_h) =", Lambda_h.real(),
                      "GeV, is below", RunningInputCheck::kLowestHadronicScale,
                      "GeV, where the coefficients and the strong coupling can no longer be run to it.");
    }
    fill_wilson_cache();
    alpha_em = real_value(port, sm_id("EW", {1, 2}));
    const complex V_cb = complex_value(port, sm_id("VCKM", {1, 2}));
    const complex V_cs = complex_value(port, sm_id("VCKM", {1, 1}));
    const complex V_ub = complex_value(port, sm_id("VCKM", {0, 2}));
    const complex V_us = complex_value(port, sm_id("VCKM", {0, 1}));
    eps_ckm = (V_ub * std::conj(V_us)) / (V_cb * std::conj(V_cs));
    m_b_mub = qcd_port(MassConfig(5, mu_b, MassType::MSBAR, MassType::POLE));
    const double m_c = qcd_port(MassConfig(4, mu_b, MassType::MSBAR, MassType::POLE));
    z = (m_c / m_b_mub) * (m_c / m_b_mub);
    f_V = real_value(port, flavour_id("FCONST", {323, 1}));
    f_B = real_value(port, flavour_id("FCONST", {521, 1}));
    alpha_s_mub = qcd_port(AlphasConfig(mu_b, MassType::POLE, MassType::POLE));
    alpha_s_muh = qcd_port(AlphasConfig(mu_h, MassType::POLE, MassType::POLE));
    lambda_B = (complex(scalar_value(port, b_ks({13}))) /
                (1.0 - 1.8 * alpha_s_muh * std::log(mu_h * mu_h) / bkstar_gamma_decay::three_pi))
                   .real();
    const double mu_0_read = real_value(port, b_ks({17}));
    mu_0 = bkstar_gamma_decay::is_minus_one(mu_0_read) ? mu_b : mu_0_read;
    log_mub_mb = std::log(complex(mu_b) / complex(scalar_value(port, sm_id("QCD", {5, 3})))).real();
    C_F = 4.0 / 3.0;
    N_c = 3.0;
    n_f = 5.0;
    const double alpha_s_1 = qcd_port(AlphasConfig(1.0, MassType::POLE, MassType::POLE));
    f_V_perp = real_value(port, flavour_id("FCONST", {323, 2})) *
               std::pow(alpha_s_muh / alpha_s_1, C_F / 7.666666666666667);
    load_cfg_dependent_params();
}

void BKstarGammaDecay::write_hadronic_scale(const scalar_t& scale) {
    // Every write makes the database run the coefficients again at their
    // next read, so an unchanged value is not written.
    const ParamId& id = bkstar_gamma_decay::hadronic_scale_id();
    if (decay_inputs::scalar_value(*sm_parameters, id) != scale) {
        scale_writer->set(id, scale);
    }
}

void BKstarGammaDecay::fill_wilson_cache() {
    const QCDOrder order = get_wilson_config().order;
    constexpr ContributionType total = ContributionType::TOTAL;
    wilson_cache.clear();
    wilson_cache_trad.clear();
    wilson_cache_prime.clear();
    // The hadronic scale and the reader's basis are shared with the other
    // decays: whatever they held is what they hold afterwards.
    const scalar_t found_scale = decay_inputs::scalar_value(*sm_parameters, bkstar_gamma_decay::hadronic_scale_id());
    const WilsonBasis found_basis = wilson_proxy->get_basis();
    bool kept_reads = false;
    KeptKey reads;
    const auto restore = [&] {
        write_hadronic_scale(found_scale);
        if (wilson_proxy->get_basis() != found_basis) {
            wilson_proxy->set_basis(found_basis);
        }
    };
    try {
        // BPrime runs to the hadronic scale in the standard basis only; the
        // primed dipoles are the same in both bases, since no primed
        // four-quark operator mixes into them. Group B runs in the
        // traditional basis to NLO, the order of the isospin asymmetry's
        // formulas in that basis (K1, K2, a7): a decay at NNLO reads it
        // there at NLO.
        wilson_proxy->set_basis(WilsonBasis::STANDARD);
        const QCDOrder prime_order = decay_inputs::run_order(*wilson_proxy, WGroup::BPrime, order);
        wilson_proxy->set_basis(WilsonBasis::TRADITIONAL);
        const QCDOrder traditional_order = decay_inputs::run_order(*wilson_proxy, WGroup::B, order);
        // The coefficients at the scale found, with the key of the reads at
        // mu_h made from them.
        const auto read_at_found_scale = [&] {
            wilson_proxy->set_basis(WilsonBasis::STANDARD);
            const auto X_B = wilson_proxy->getAFR(WGroup::B, order, total);
            const auto X_P = wilson_proxy->getAFR(WGroup::BPrime, prime_order, total);
            for (const auto& [coefficient, value] : X_B) {
                wilson_cache[coefficient] = value;
            }
            wilson_cache[WCoef::CP7] = X_P.at(WCoef::CP7);
            wilson_cache_prime = X_P;
            wilson_proxy->set_basis(WilsonBasis::TRADITIONAL);
            const auto Y_B = wilson_proxy->getAFR(WGroup::B, traditional_order, total);
            for (const auto& [coefficient, value] : Y_B) {
                wilson_cache_trad[coefficient] = value;
            }
            return scale_reads_key(found_scale, {&X_B, &X_P, &Y_B});
        };
        // The reads at the scale found come first only when a kept value's
        // stamp stands; otherwise after the move to mu_h.
        KeptKey stamp_now;
        stamp_now.add(coefficient_stamp_now());
        const KeptKey::Bits& prefix = stamp_now.bits();
        const auto under_stamp = [&prefix](const KeptKey::Bits& kept_key, const ScaleReads&) {
            return kept_key.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), kept_key.begin());
        };
        const ScaleReads* found = nullptr;
        if (kept_scale_reads.latest(under_stamp) != nullptr) {
            reads = read_at_found_scale();
            found = kept_scale_reads.find(KeptKey(stamp_now).add(reads.bits()).bits());
        }
        kept_reads = found != nullptr;
        if (kept_reads) {
            C2_mu_h = found->C2;
            C8_mu_h = found->C8;
            CP8_mu_h = found->CP8;
        } else {
            kept_scale_reads.clear();
            write_hadronic_scale(scalar_t(mu_h, 0.0));
            wilson_proxy->set_basis(WilsonBasis::TRADITIONAL);
            C2_mu_h = wilson_proxy->getFR(WGroup::B, WCoef::C2, traditional_order, total);
            C8_mu_h = wilson_proxy->getFR(WGroup::B, WCoef::C8, traditional_order, total);
            wilson_proxy->set_basis(WilsonBasis::STANDARD);
            CP8_mu_h = wilson_proxy->getFR(WGroup::BPrime, WCoef::CP8, prime_order, total);
            // The reads at the scale found come after it is put back: they
            // compute now what the move to mu_h left to compute at their
            // next read, so that the stamp taken afterwards stands until an
            // input moves.
            write_hadronic_scale(found_scale);
            reads = read_at_found_scale();
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (!kept_reads) {
        // Under the stamp taken once the scale is put back.
        KeptKey key;
        key.add(coefficient_stamp_now()).add(reads.bits());
        kept_scale_reads.keep(std::move(key).take(), ScaleReads{C2_mu_h, C8_mu_h, CP8_mu_h});
    }
}

KeptKey BKstarGammaDecay::scale_reads_key(
    const scalar_t& found_scale, std::initializer_list<const std::map<WCoef, WilsonValue>*> at_found_scale) const {
    KeptKey key;
    key.add_each(mu_h, found_scale);
    for (const std::map<WCoef, WilsonValue>* values : at_found_scale) {
        key.add(*values);
    }
    return key;
}

void BKstarGammaDecay::load_cfg_dependent_params() {
    using namespace decay_inputs;
    const bool plus = cfg.charge == B_Charge::B_PLUS;
    const int B_pdg = plus ? 521 : 511;
    const int V_pdg = plus ? 323 : 313;
    amplitudes.reset();
    asymmetry.reset();
    ff_calc = BVFFCalculator(B_pdg, V_pdg, sm_parameters, cfg.ff_src);
    qcdf_calc = BVQCDfCalculator(B_pdg, V_pdg, mu_b, wilson_cache, std::make_shared<BVFFCalculator>(ff_calc),
                                 B_FF_Type::FULL, sm_parameters, qcd);
    ObsParameterPort& port = *sm_parameters;
    tau_B = lifetime_per_GeV(port, flavour_id("FLIFE", {B_pdg}));
    m_B = real_value(port, flavour_id("FMASS", {B_pdg}));
    m_V = real_value(port, flavour_id("FMASS", {V_pdg}));
    const complex V_tb = complex_value(port, sm_id("VCKM", {2, 2}));
    const complex V_ts = complex_value(port, sm_id("VCKM", {2, 1}));
    const complex G_F = complex_value(port, sm_id("SMINPUTS", {2}));
    norm = ((-G_F * m_B) * std::conj(V_ts) * V_tb * alpha_em) / bkstar_gamma_decay::sqrt2_pi;
}

const BKstarGammaDecay::AmplitudeValues& BKstarGammaDecay::amplitude_values() {
    if (amplitudes) {
        return *amplitudes;
    }
    const KernelValues& k = kernel_values();
    AmplitudeValues v;
    v.T_perp_p = qcdf_calc.T_perp_from(0.0, k.perp[0][0]);
    v.T_perp_m = qcdf_calc.T_perp_from(0.0, k.perp[0][1]);
    v.T_perp_p_bar = qcdf_calc.T_perp_from(0.0, k.perp[1][0]);
    v.T_perp_m_bar = qcdf_calc.T_perp_from(0.0, k.perp[1][1]);
    v.T1 = ff_calc.get(BV_FF::T1, 0.0);
    return amplitudes.emplace(v);
}

const BKstarGammaDecay::AsymmetryValues& BKstarGammaDecay::asymmetry_values() {
    if (asymmetry) {
        return *asymmetry;
    }
    // Kept under the kernels' key: they read what the kernels read.
    KeptKey key = kernel_key();
    const auto compute = [this] {
        return LightConeValues{qcdf_calc.F_perp(0.0), qcdf_calc.X_perp(0.0), qcdf_calc.G_perp(), qcdf_calc.H_perp(),
                               qcdf_calc.H_2_integral()};
    };
    const LightConeValues* found = kept_light_cone.find(key.bits(), "B -> K* gamma light-cone values", compute);
    const LightConeValues& l = found != nullptr ? *found : kept_light_cone.keep(std::move(key).take(), compute());
    return asymmetry.emplace(
        AsymmetryValues{l.F_perp, l.X_perp, l.G_perp, l.H_perp, qcdf_calc.H_2(l.H_2_integral), qcdf_calc.H_8()});
}

KeptKey BKstarGammaDecay::kernel_key() const {
    KeptKey key;
    key.add(qcdf_calc.kernel_fingerprint());
    return key;
}

BKstarGammaDecay::KernelValues BKstarGammaDecay::compute_kernel_values() {
    KernelValues k;
    // One scope for both CP conjugations: the second reads the loop
    // functions and the conjugate integrands the first computed, the values
    // it would compute itself.
    const BaseQCDfCalculator::NodeScope scope(qcdf_calc);
    for (const bool conjugate : {false, true}) {
        std::array<BVQCDfCalculator::PerpParts, 2>& parts = k.perp[conjugate ? 1 : 0];
        parts[0] = qcdf_calc.T_perp_parts(0.0, 1.0, conjugate);
        // Outside the soft form-factor treatment nothing in T⊥ depends on
        // the sign of C7': T⊥- is T⊥+, bit for bit.
        parts[1] = qcdf_calc.ff_type == B_FF_Type::SOFT ? qcdf_calc.T_perp_parts(0.0, -1.0, conjugate) : parts[0];
    }
    return k;
}

const BKstarGammaDecay::KernelValues& BKstarGammaDecay::kernel_values() {
    KeptKey key = kernel_key();
    if (const KernelValues* found = kept_kernels.find(key.bits(), "B -> K* gamma kernel values",
                                                      [this] { return compute_kernel_values(); })) {
        return *found;
    }
    return kept_kernels.keep(std::move(key).take(), compute_kernel_values());
}

BKstarGammaDecay::complex BKstarGammaDecay::H_V(double lambda, bool conjugate) {
    const AmplitudeValues& v = amplitude_values();
    const double e = std::sqrt(bkstar_gamma_decay::four_pi * alpha_em);
    const double k = m_b * (m_B * m_B - m_V * m_V) / (e * m_B);
    const complex i(0.0, 1.0);
    const complex P = conjugate ? 2.0 * i * std::conj(norm) * k : 2.0 * i * norm * k;
    const complex T_p = conjugate ? v.T_perp_p_bar : v.T_perp_p;
    const complex T_m = conjugate ? v.T_perp_m_bar : v.T_perp_m;
    const complex C = lambda == 1.0 ? wilson_cache.at(WCoef::CP7) : wilson_cache.at(WCoef::C7);
    return P * (0.5 * (T_m - lambda * T_p) - lambda * C * v.T1);
}

double BKstarGammaDecay::BR() {
    const double k_BR = (m_B * m_B - m_V * m_V) / (16.0 * bkstar_gamma_decay::pi * m_B * m_B * m_B);
    const double sum = std::norm(H_V(1.0, false)) + std::norm(H_V(-1.0, false)) + std::norm(H_V(1.0, true)) +
                       std::norm(H_V(-1.0, true));
    return 0.5 * tau_B * k_BR * sum;
}

BKstarGammaDecay::Coefficients BKstarGammaDecay::left_handed() const {
    Coefficients c;
    for (std::size_t i = 0; i < c.size(); ++i) {
        c[i] = wilson_cache_trad.at(static_cast<WCoef>(static_cast<int>(WCoef::C1) + static_cast<int>(i)));
    }
    return c;
}

BKstarGammaDecay::Coefficients BKstarGammaDecay::right_handed() const {
    Coefficients c{};
    c[6] = wilson_cache_prime.at(WCoef::CP7);
    c[7] = wilson_cache_prime.at(WCoef::CP8);
    return c;
}

BKstarGammaDecay::complex BKstarGammaDecay::K1() { return K1(left_handed()); }

BKstarGammaDecay::complex BKstarGammaDecay::K2(int q) { return K2(q, left_handed()); }

BKstarGammaDecay::complex BKstarGammaDecay::K1(const Coefficients& C) {
    const AsymmetryValues& v = asymmetry_values();
    const double f = C_F * alpha_s_mub / (bkstar_gamma_decay::four_pi * N_c);
    const double L = std::log(mu_b / mu_0);
    const double l = log_mub_mb;
    const complex r1 = (8.0 / 3.0 * C[2] + 4.0 / 3.0 * n_f * (C[3] + C[5]) - 8.0 * (N_c * C[5] + C[4])) * v.F_perp * L;
    const double mass_ratio = m_b_mub / m_B;
    return -(C[5] + C[4] / N_c) * v.F_perp +
           f * (mass_ratio * mass_ratio * C[7] * v.X_perp - C[1] * ((2.0 - 4.0 * l) / 3.0 * v.F_perp - v.G_perp) + r1);
}

BKstarGammaDecay::complex BKstarGammaDecay::K2(int q, const Coefficients& C) {
    const AsymmetryValues& v = asymmetry_values();
    const double f = C_F * alpha_s_mub / (bkstar_gamma_decay::four_pi * N_c);
    const double L = std::log(mu_b / mu_0);
    const double l = log_mub_mb;
    const complex r2 = (-44.0 / 3.0 * C[2] - 4.0 / 3.0 * n_f * (C[3] + C[5])) * L;
    complex K = C[3] + C[2] / N_c + f * (C[1] * ((2.0 - 4.0 * l) / 3.0 - v.H_perp) + r2);
    if (q == 2) {
        K += eps_ckm * (C[1] + C[0] / N_c);
    }
    return K;
}

BKstarGammaDecay::Helicity BKstarGammaDecay::helicity_terms(const Coefficients& C, complex C2_h, complex C8_h) {
    using bkstar_gamma_decay::four_pi;
    const AsymmetryValues& v = asymmetry_values();
    const double l = log_mub_mb;
    const complex a7 = C[6] + (C_F * alpha_s_mub / four_pi) * (C[7] * BV::G8(l) + C[1] * BV::G2(z, l)) +
                       (C_F * alpha_s_muh / four_pi) * (C2_h * v.H_2 + C8_h * v.H_8);
    // Read on every call, so that a new normalisation needs no reload.
    const complex T = decay_inputs::complex_value(*sm_parameters, bkstar_gamma_decay::b_ks({16}));
    const complex Q = bkstar_gamma_decay::four_pi_squared * f_B / (T * m_b_mub);
    const complex A = K1(C) * f_V_perp / m_b_mub;
    const double s = f_V * m_V / (6.0 * lambda_B * m_B);
    const complex X_d = A + s * K2(1, C);
    const complex X_u = A + s * K2(2, C);
    return {a7, -Q * (X_d + 2.0 * X_u)};
}

// The two photon helicities do not interfere: the rate of each charge is
// |a7 + e|^2 + |a7' + e'|^2, with e (e') the spectator terms of the left-
// (right-) handed operators, so that the asymmetry at first order in them is
// [Re(conj(a7) W) + Re(conj(a7') W')] / (|a7|^2 + |a7'|^2). Only the primed
// dipoles enter the right-handed terms: the primed four-quark coefficients
// are held in the standard basis, and the formulas take the traditional one.
double BKstarGammaDecay::delta_0() {
    const Helicity L = helicity_terms(left_handed(), C2_mu_h, C8_mu_h);
    const Helicity R = helicity_terms(right_handed(), complex(), CP8_mu_h);
    const double numerator = std::real(std::conj(L.a7) * L.W) + std::real(std::conj(R.a7) * R.W);
    return numerator / (std::norm(L.a7) + std::norm(R.a7));
}

std::vector<ObservableValue> BKstarGammaDecay::compute_observable(Observables observable) {
    using Row = decay_inputs::ChargedObservable<BKstarGammaDecay, B_Charge>;
    static const Row rows[] = {
        {Observables::IA_B0__KSTAR0_GAMMA, B_Charge::B_0, &BKstarGammaDecay::delta_0},
        {Observables::BR_B0__KSTAR0_GAMMA, B_Charge::B_0, &BKstarGammaDecay::BR},
        {Observables::IA_B__KSTAR_GAMMA, B_Charge::B_PLUS, &BKstarGammaDecay::delta_0},
        {Observables::BR_B__KSTAR_GAMMA, B_Charge::B_PLUS, &BKstarGammaDecay::BR},
    };
    return decay_inputs::compute_charged(*this, rows, observable);
}

std::vector<ObservableValue> BKstarGammaDecay::compute_observable(SymbolId<ObservableTag> observable) {
    return compute_observable(decay_inputs::builtin_observable(observable));
}
