#pragma once

// The rare semileptonic decays through the observable facade on the shipped
// Standard-Model defaults: the values of several binned observables in
// several bins on one facade, and Monte Carlo-style workers, each on a clone
// of one facade in a parameter context of its own.

#include "BusinessLogic/ShippedSmDatabase.h"
#include "BusinessLogic/adapters/ObservableInterface.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"

#include <gtest/gtest.h>

#include <any>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace observable_test {

class RareDecayOnShippedDefaults : public ShippedSmDatabase {
protected:
    using Bins = std::vector<std::pair<double, double>>;

    // Every observable named, in every bin, on one facade: name -> its
    // values in bin order.
    static std::map<std::string, std::vector<double>> binned_values(ObservableInterface& facade,
                                                                    const std::vector<std::string>& names,
                                                                    const Bins& bins) {
        for (const std::string& name : names) {
            for (const auto& [lo, hi] : bins) {
                facade.add_observable(BinnedObservableId{SymbolId<ObservableTag>(name), lo, hi}, QCDOrder::NNLO,
                                      false);
            }
        }
        std::map<std::string, std::vector<double>> out;
        for (const std::string& name : names) {
            for (const auto& [lo, hi] : bins) {
                out[name].push_back(
                    facade.compute_observable(BinnedObservableId{SymbolId<ObservableTag>(name), lo, hi}).value);
            }
        }
        return out;
    }

    // Runs body(w, copy) on `workers` threads, each on a copy of `facade`
    // made in a parameter context of its own. Returns what each worker threw
    // ("" for none).
    static std::vector<std::string> on_worker_copies(
        const ObservableInterface& facade, std::size_t workers,
        const std::function<void(std::size_t, ObservableInterface&)>& body) {
        std::vector<std::string> failures(workers);
        std::vector<std::thread> threads;
        for (std::size_t w = 0; w < workers; ++w) {
            threads.emplace_back([&, w] {
                try {
                    ParameterRuntimeContext context;
                    ScopedParameterRuntimeContext installed(context);
                    const auto clone = facade.clone_for_worker();
                    body(w, *clone);
                } catch (const std::exception& e) {
                    failures[w] = e.what();
                }
            });
        }
        for (std::thread& t : threads) t.join();
        return failures;
    }

    // Eight workers clone a facade whose decay runs on the threads its
    // `config` asks for, and scale the form-factor entry `id` of the DECAY
    // block `block` by 1 + 0.01 (w + 1): each sees its own value of
    // `observable`, above the facade's and rising with the shift, and the
    // facade keeps its own. `spoil`, when given, is also done to the last
    // worker's copy, which must then fail while the others compute.
    void expect_workers_see_their_own_values(const BinnedObservableId& observable, Decays decay, std::any config,
                                             const std::string& block, const LhaID& id,
                                             const std::function<void(ObservableInterface&)>& spoil = nullptr) {
        ObservableInterface facade;
        facade.add_observable(observable, QCDOrder::NNLO, false);
        facade.set_decay_config(decay, std::move(config));
        const double reference = facade.compute_observable(observable).value;
        const double base = value(ParameterType::DECAY, block, id).real();
        constexpr std::size_t workers = 8;
        std::vector<double> values(workers, 0.0);
        const std::vector<std::string> failures =
            on_worker_copies(facade, workers, [&](std::size_t w, ObservableInterface& copy) {
                copy.set_param(block, id, base * (1.0 + 0.01 * static_cast<double>(w + 1)), ParameterType::DECAY);
                if (spoil && w + 1 == workers) spoil(copy);
                values[w] = copy.compute_observable(observable).value;
            });
        const std::size_t computing = spoil ? workers - 1 : workers;
        for (std::size_t w = 0; w < computing; ++w) {
            ASSERT_EQ(failures[w], "") << w;
            EXPECT_GT(values[w], reference) << w;
            if (w > 0) {
                EXPECT_GT(values[w], values[w - 1]) << w;
            }
        }
        if (spoil) {
            EXPECT_NE(failures[workers - 1], "");
        }
        EXPECT_EQ(facade.compute_observable(observable).value, reference);
    }
};

}  // namespace observable_test
