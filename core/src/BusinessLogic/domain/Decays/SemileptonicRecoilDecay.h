#pragma once

#include "BusinessLogic/domain/DecayParentConfigurable.h"
#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "BusinessLogic/domain/Decays/SemileptonicRecoil.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

// What B -> D tau nu and B -> D* tau nu share as decays: the charge switch
// and the inputs both read, the coefficient reads for the tau and for the
// electron, the integrals over the recoil kept between loads, the cached tau
// rates, and the observables formed from those rates alone. `Decay` derives
// from this class and gives, to it alone (a friend):
// - `layout`, a semileptonic_recoil::InputLayout: where its inputs differ;
// - `read_form_factor_inputs(port)`: its form-factor inputs after A and rho^2;
// - `amplitude_inputs()`: every number its amplitudes and phi(m, w) read
//   besides w, m, r and the quark masses, for the kept integrals;
// - `phi(m, w)` and an enum class `H` naming its helicity amplitudes, the
//   scalar and tensor ones (which read the quark masses) from `H::S` on, with
//   `amplitudes`, its member functions in the order of `H`;
// - `rate_plus` and `rate_minus`, its rates of lepton helicity +1/2 and -1/2;
// - `observables`, its observables with their charges and functions;
// - `Coefficients`, the combinations of the CC_bc coefficients its rates
//   read with `nonzero`, a flag for each, and a static `read(proxy, part)`;
//   and two such sets, `coefficients` and `electron_coefficients`.
template <class Decay, class Config>
class SemileptonicRecoilDecay : public DecayParentConfigurable<Config> {
public:
    using B_Charge = typename Config::B_Charge;

    SemileptonicRecoilDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                            ObservablePortsConfig& ports)
        : DecayParentConfigurable<Config>(std::move(id), matching_scale, hadronic_scale, order, ports) {}

    // Reads the coefficients and inputs, then the charge-dependent inputs of
    // the configured charge; empties the rate cache.
    void load_params() override;
    std::vector<ObservableValue> compute_observable(Observables observable) override {
        return decay_inputs::compute_charged(self(), Decay::observables, observable);
    }
    std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> observable) override {
        return compute_observable(decay_inputs::builtin_observable(observable));
    }
    // Stores the charge that the next parameter load reads.
    void set_config_spe(Config config) override { configuration = config; }

    // Brings the charge-dependent inputs to `charge` unless they already are;
    // the charge counts as loaded only once all of them were read.
    void set_cfg_flags(B_Charge charge) {
        if (loaded != charge) {
            load_cfg_dep_params(charge);
        }
    }
    // The coefficients of the tau's rates (the totals) and of the electron's,
    // for the rates in R's denominator: the group's Standard-Model parts. The
    // group's new physics is matched for the tau (a charged Higgs couples
    // through the lepton's mass), and read into the electron rates it would
    // put the tau's scalar coefficient into both rates of the ratio.
    void fill_wilson_cache() {
        Decay& decay = self();
        const auto read = this->read_coefficients_kept(decay.kept_coefficients, [this] {
            typename Decay::ReadCoefficients both;
            both.total = Decay::Coefficients::read(*this->wilson_proxy, ContributionType::TOTAL);
            both.sm = Decay::Coefficients::read(*this->wilson_proxy, ContributionType::SM);
            return both;
        });
        decay.coefficients = read.total;
        decay.electron_coefficients = read.sm;
    }
    // Reads the charge-dependent inputs of `charge` and empties the rate
    // cache.
    void load_cfg_dep_params(B_Charge charge);
    std::optional<B_Charge> loaded_charge() const { return loaded; }
    // The cached tau rates (Gamma+, Gamma-); 0.0 until computed.
    std::pair<double, double> tau_rates() const { return {tau.plus, tau.minus}; }
    const Config& config() const { return configuration; }

    // Kinematics; w the recoil, m a lepton mass over m_B.
    double t(double w) const { return semileptonic_recoil::t(in.r, w); }
    double lambda_D(double w) const { return semileptonic_recoil::lambda_D(in.r, w); }
    double x_l(double m, double w) const { return semileptonic_recoil::x_l(in.r, m, w); }

    // Gamma+ + Gamma- of the electron, with the electron's coefficients.
    double electron_rate();
    // Branching ratio of B -> D(*) tau nu.
    double BR() {
        fill_rate_cache();
        return in.N * tau.total();
    }
    // Longitudinal polarisation of the tau.
    double P_tau() {
        fill_rate_cache();
        return tau.polarisation();
    }

protected:
    // The weight of an integrand beside phi(m, w) and two amplitudes: 1,
    // x_l(m, w) or its square root.
    enum Weight { by_1, by_x, by_sqrt_x };

    // The integral from w = 1 to w_up of phi(m, w) weight H_a(w) H_b(w); 0
    // without quadrature unless every coefficient combination flagged in
    // `needs` is non-zero. Kept while the numbers the integrand reads are
    // bit for bit the same: r and the amplitude inputs, and the quark masses
    // when a scalar or tensor amplitude is in it (those move with alpha_s and
    // m_b at every Monte Carlo point, and the vector integrals keep).
    template <Weight weight, auto a, auto b>
    double integral(const char* name, unsigned needs, double m, double w_up);

    // Re(a b*).
    static double re_conj(std::complex<double> a, std::complex<double> b) { return std::real(a * std::conj(b)); }

    // Gamma(B -> D(*) tau nu) / Gamma(B -> D(*) e nu).
    double ratio_to_electron_mode() {
        fill_rate_cache();
        return tau.total() / electron_rate();
    }
    void fill_rate_cache() {
        Decay& decay = self();
        tau.fill([&] { return (decay.*Decay::rate_plus)(in.mu_tau, in.w_tau); },
                 [&] { return (decay.*Decay::rate_minus)(in.mu_tau, in.w_tau); });
    }

    Config configuration;
    std::optional<B_Charge> loaded;

    double G_F = 0.0;
    double m_e = 0.0;
    double m_tau = 0.0;
    double A = 0.0;     // form-factor normalisation, enters the rate squared
    double rho2 = 0.0;  // slope of the form factor
    semileptonic_recoil::ChargeInputs in;

    semileptonic_recoil::TauRates tau;

private:
    Decay& self() { return static_cast<Decay&>(*this); }
    const Decay& self() const { return static_cast<const Decay&>(*this); }

    template <auto h>
    static constexpr bool reads_quark_masses() {
        return h >= decltype(h)::S;
    }
    template <auto h>
    static double amplitude(const Decay& decay, double w) {
        constexpr auto H_h = Decay::amplitudes[static_cast<std::size_t>(h)];
        return (decay.*H_h)(w);
    }
    template <Weight weight>
    static double weight_at(const Decay& decay, double m, double w) {
        if constexpr (weight == by_x) {
            return decay.x_l(m, w);
        } else {
            return std::sqrt(decay.x_l(m, w));
        }
    }
    // weight H_a H_b, a square as weight H_a^2.
    template <Weight weight, auto a, auto b>
    static double factor(const Decay& decay, double m, double w);

    semileptonic_recoil::RecoilIntegrals integrals;
    semileptonic_recoil::RecoilIntegrals integrals_with_quark_masses;
};

template <class Decay, class Config>
void SemileptonicRecoilDecay<Decay, Config>::load_params() {
    using decay_inputs::real_value;
    using decay_inputs::decay_id;
    using decay_inputs::sm_id;
    const char* block = Decay::layout.form_factor_block;
    static const ParamId ids[] = {sm_id("SMINPUTS", {2}), sm_id("MASS", {11}), sm_id("MASS", {15}),
                                  decay_id(block, {1}), decay_id(block, {2})};
    // Until the charge-dependent inputs are read again with the new inputs,
    // no charge counts as loaded.
    loaded.reset();
    fill_wilson_cache();
    ObsParameterPort& port = *this->sm_parameters;
    G_F = real_value(port, ids[0]);
    m_e = real_value(port, ids[1]);
    m_tau = real_value(port, ids[2]);
    A = real_value(port, ids[3]);
    rho2 = real_value(port, ids[4]);
    self().read_form_factor_inputs(port);
    load_cfg_dep_params(configuration.charge);
}

template <class Decay, class Config>
void SemileptonicRecoilDecay<Decay, Config>::load_cfg_dep_params(B_Charge charge) {
    using namespace semileptonic_recoil;
    constexpr InputLayout layout = Decay::layout;
    // Read into a new set first: a failed read leaves the loaded set and its
    // charge as they were.
    static const ChargeIds plus_ids = charge_ids(521, layout.d_with_charged_b);
    static const ChargeIds zero_ids = charge_ids(511, layout.d_with_neutral_b);
    in = read_charge_inputs(*this->sm_parameters, *this->qcd, charge == B_Charge::B_PLUS ? plus_ids : zero_ids,
                            layout.m_t_type, layout.vcb_first, G_F, A, m_e, m_tau);
    loaded = charge;
    tau.clear();
}

template <class Decay, class Config>
double SemileptonicRecoilDecay<Decay, Config>::electron_rate() {
    // The rates read the coefficients the decay holds: the electron's are
    // swapped in for the two rates and back, also when one fails.
    Decay& decay = self();
    struct Swap {
        Decay& decay;
        explicit Swap(Decay& decay) : decay(decay) { flip(); }
        ~Swap() { flip(); }
        void flip() { std::swap(decay.coefficients, decay.electron_coefficients); }
    } swap(decay);
    const double Gamma_p_e = (decay.*Decay::rate_plus)(in.mu_e, in.w_e);
    const double Gamma_m_e = (decay.*Decay::rate_minus)(in.mu_e, in.w_e);
    return Gamma_p_e + Gamma_m_e;
}

template <class Decay, class Config>
template <typename SemileptonicRecoilDecay<Decay, Config>::Weight weight, auto a, auto b>
double SemileptonicRecoilDecay<Decay, Config>::factor(const Decay& decay, double m, double w) {
    if constexpr (a == b && weight == by_1) {
        return std::pow(amplitude<a>(decay, w), 2);
    } else if constexpr (a == b) {
        return weight_at<weight>(decay, m, w) * std::pow(amplitude<a>(decay, w), 2);
    } else if constexpr (weight == by_1) {
        return amplitude<a>(decay, w) * amplitude<b>(decay, w);
    } else {
        return weight_at<weight>(decay, m, w) * amplitude<a>(decay, w) * amplitude<b>(decay, w);
    }
}

template <class Decay, class Config>
template <typename SemileptonicRecoilDecay<Decay, Config>::Weight weight, auto a, auto b>
double SemileptonicRecoilDecay<Decay, Config>::integral(const char* name, unsigned needs, double m, double w_up) {
    const Decay& decay = self();
    if ((decay.coefficients.nonzero & needs) != needs) {
        return 0.0;
    }
    const auto integrand = [&decay, m](double w) { return decay.phi(m, w) * factor<weight, a, b>(decay, m, w); };
    const auto own = decay.amplitude_inputs();
    return [&]<std::size_t... i>(std::index_sequence<i...>) {
        if constexpr (reads_quark_masses<a>() || reads_quark_masses<b>()) {
            const double inputs[] = {in.r, in.delta_plus, in.delta_minus, own[i]...};
            return integrals_with_quark_masses.get(name, inputs, true, m, w_up, integrand);
        } else {
            const double inputs[] = {in.r, own[i]...};
            return integrals.get(name, inputs, true, m, w_up, integrand);
        }
    }(std::make_index_sequence<std::tuple_size_v<decltype(own)>>{});
}
