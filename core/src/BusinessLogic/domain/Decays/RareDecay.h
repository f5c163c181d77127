#pragma once

#include "BusinessLogic/domain/DecayParentConfigurable.h"
#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "BusinessLogic/domain/Decays/DecayWorkers.h"
#include "BusinessLogic/domain/Decays/SaidOnce.h"
#include "Common/Logger.h"
#include "Common/Mapper/ObservableMapper.h"

#include <any>
#include <complex>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace rare_decay {

inline unsigned platform_threads() { return std::thread::hardware_concurrency(); }

}  // namespace rare_decay

// What the exclusive b -> s l l decays into a K, a K* and a phi share: the
// configuration and thread accessors of the observable framework, the hooks
// through which tests stand in for the platform, the switch to the lepton
// (and B charge) of an observable, and warnings given once. `Decay` names its
// configuration member in `Decay::configuration` and the nodes of its q² grid
// in `Decay::grid_points`, and reloads what depends on its configuration in
// `load_cfg_dependent_params` (a decay with a B charge).
template <class Decay, class Config>
class RareDecay : public DecayParentConfigurable<Config> {
public:
    using Lepton = typename Config::Lepton;

    RareDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
              ObservablePortsConfig& ports)
        : DecayParentConfigurable<Config>(std::move(id), matching_scale, hadronic_scale, order, ports) {}

    using DecayParent::compute_observable;
    std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> observable) override {
        return this->compute_observable(decay_inputs::builtin_observable(observable));
    }
    std::any get_config() const override { return configuration(); }
    std::size_t get_n_threads() const override { return configuration().n_threads; }
    bool supports_thread_config() const override { return true; }
    void set_n_threads(std::size_t n) override {
        // The load in hand was made for the old count.
        this->forget_kept_load();
        configuration().n_threads = decay_inputs::thread_count_for(n, hardware_threads());
    }

    // A decay that names the lepton and charge (lepton_and_charge_of), or
    // the lepton (lepton_of), of each of its observables takes those of
    // `observable` before its first load; compute_observable then finds them
    // in place and loads nothing more. A decay that has loaded keeps its
    // configuration: a kept load stands for the configuration it was made
    // with.
    void configure_first_load(SymbolId<ObservableTag> observable) override {
        constexpr bool with_charge = requires(Observables o) { Decay::lepton_and_charge_of(o); };
        constexpr bool lepton_only = requires(Observables o) { Decay::lepton_of(o); };
        if constexpr (with_charge || lepton_only) {
            if (this->has_loaded()) {
                return;
            }
            const std::optional<Observables> builtin = ObservableMapper::enum_of(observable);
            if (!builtin) {
                return;
            }
            Config& config = configuration();
            if constexpr (with_charge) {
                if (const auto wanted = Decay::lepton_and_charge_of(*builtin)) {
                    config.gen = wanted->first;
                    config.charge = wanted->second;
                }
            } else if (const auto wanted = Decay::lepton_of(*builtin)) {
                config.gen = *wanted;
            }
        }
    }

    // Stores `gen` and `charge` and reloads what depends on them, when either
    // differs from the configuration; nothing otherwise. For the decays with
    // a B charge.
    template <class Charge>
        requires requires(Config config) { config.charge = Charge{}; }
    void set_lepton_gen_and_charge(Lepton gen, Charge charge) {
        Config& config = configuration();
        if (gen == config.gen && charge == config.charge) {
            return;
        }
        config.gen = gen;
        config.charge = charge;
        static_cast<Decay&>(*this).load_cfg_dependent_params();
    }

    // The hardware thread count the platform reports; replaceable for tests.
    static unsigned (*hardware_threads)();
    // Starts one grid worker per call; none (the default) runs the grid on
    // the threads the process keeps. Replaceable for tests of a platform
    // that refuses new threads.
    static std::thread (*start_worker)(std::function<void()> work);
    // The worker ranges [first, end) of a threaded fill with `count` workers
    // on threads started per fill (a `start_worker`); the kept threads take
    // the nodes one at a time instead.
    static std::vector<std::pair<std::size_t, std::size_t>> worker_ranges(std::size_t count) {
        return decay_workers::split(Decay::grid_points, count);
    }

protected:
    // The worker threads configured: the platform's count for 0.
    std::size_t configured_threads() const {
        const std::size_t n = configuration().n_threads;
        return n == 0 ? hardware_threads() : n;
    }

    // The form-factor calculator `ff` of the transition B_pdg -> M_pdg and
    // the QCD-factorisation calculator `qcdf` built on a copy of it, both as
    // the configuration asks, replacing those there were.
    template <class FF, class QCDf>
    void rebuild_calculators(FF& ff, QCDf& qcdf, int B_pdg, int M_pdg, double mu_b,
                             const std::map<WCoef, std::complex<double>>& wilson) {
        const Config& config = configuration();
        ff = FF(B_pdg, M_pdg, this->sm_parameters, config.ff_src);
        qcdf = QCDf(B_pdg, M_pdg, mu_b, wilson, std::make_shared<FF>(ff), config.ff_type, this->sm_parameters,
                    this->qcd);
    }

    // Logs a warning (about a bin, a table) unless this decay gave it before.
    void warn_once(const std::string& message) {
        if (said_once.first_time(message)) {
            TOLVARIN_LOG(WARN, "", message);
        }
    }

    SaidOnce said_once;

private:
    Config& configuration() { return static_cast<Decay&>(*this).*Decay::configuration; }
    const Config& configuration() const { return static_cast<const Decay&>(*this).*Decay::configuration; }
};

template <class Decay, class Config>
unsigned (*RareDecay<Decay, Config>::hardware_threads)() = rare_decay::platform_threads;

template <class Decay, class Config>
std::thread (*RareDecay<Decay, Config>::start_worker)(std::function<void()>) = nullptr;
