#pragma once

// What the benchmarks of the rare decays share: the parameter database
// initialised once (QuietDatabase.h), a facade with its observables selected
// and computed once (groups built, decay loaded) beside its decay, the rate
// after set_param of one input, the grid filled afresh at a thread count, a
// first computation on a new facade, and the count of the grids a row filled.

#include <benchmark/benchmark.h>

#include <any>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "BusinessLogic/adapters/ObservableInterface.h"
#include "BusinessLogic/domain/KeptWatchNames.h"
#include "BusinessLogic/domain/ObsManager.h"
#include "Common/KeptValues.h"
#include "Common/Mapper/DecayMapper.h"
#include "Core/domain/Parameters.h"
#include "QuietDatabase.h"
#include "ThreadedRowLabel.h"

// The database of the shipped card, initialised at the first call only.
inline void init_rare_decay_bench(const std::string& tag) {
    static const bool done = [&tag] {
        quiet_init(tag);
        return true;
    }();
    (void)done;
}

// The grids the rare decays fill while it stands, as they note them
// (kept_watch), for the label of a row.
class GridFillCount {
public:
    GridFillCount() {
        fills().store(0);
        kept_watch::watcher.store(&count);
    }
    ~GridFillCount() { kept_watch::watcher.store(nullptr); }
    GridFillCount(const GridFillCount&) = delete;
    GridFillCount& operator=(const GridFillCount&) = delete;
    std::string label() const { return "grid fills: " + std::to_string(fills().load()); }

private:
    static std::atomic<std::size_t>& fills() {
        static std::atomic<std::size_t> n{0};
        return n;
    }
    static void count(const void*, std::string_view what) {
        if (what == kept_names::bkll_grid || what == kept_names::bvll_grid) {
            fills().fetch_add(1, std::memory_order_relaxed);
        }
    }
};

template <class Decay>
struct LoadedDecay {
    std::unique_ptr<ObservableInterface> facade;
    std::shared_ptr<Decay> decay;
};

// A facade with `selected` added at NNLO and the first of them computed, and
// the decay `which` of its manager.
template <class Decay>
LoadedDecay<Decay> load_decay(const std::string& tag, Decays which,
                              std::initializer_list<BinnedObservableId> selected) {
    init_rare_decay_bench(tag);
    LoadedDecay<Decay> made;
    made.facade = std::make_unique<ObservableInterface>();
    for (const BinnedObservableId& id : selected) made.facade->add_observable(id, QCDOrder::NNLO, false);
    made.facade->compute_observable(*selected.begin());
    made.decay =
        std::dynamic_pointer_cast<Decay>(made.facade->get_manager()->decays.at(DecayMapper::to_id(which)));
    return made;
}

// set_param of the DECAY input (block, {18, 1, 1}) to the values `next`
// gives, then `rate` through the facade: a full reload that keeps the grid.
template <class Decay, class Next>
void time_set_param_then_rate(benchmark::State& state, LoadedDecay<Decay>& loaded, const char* block,
                              const BinnedObservableId& rate, Next next) {
    const GridFillCount fills;
    for (auto _ : state) {
        loaded.facade->set_param(block, LhaID{18, 1, 1}, next(), ParameterType::DECAY);
        benchmark::DoNotOptimize(loaded.facade->compute_observable(rate));
    }
    state.SetLabel(fills.label());
}

// The decay configured with a row's thread count while the row runs, and
// serial again after it.
template <class Config, class Decay>
class RowThreads {
public:
    RowThreads(Decay& decay, long threads) : decay(decay), config(std::any_cast<Config>(decay.get_config())) {
        config.n_threads = static_cast<decltype(config.n_threads)>(threads);
        decay.set_config_spe(config);
    }
    ~RowThreads() {
        config.n_threads = 1;
        decay.set_config_spe(config);
    }
    RowThreads(const RowThreads&) = delete;
    RowThreads& operator=(const RowThreads&) = delete;

private:
    Decay& decay;
    Config config;
};

// The grid filled afresh at state.range(0) threads (the serial fill at 1) by
// `refill`, after `key`, a number the kept grids are found by, moved by
// 1e-9 each time so that none matches; the decay is serial again after.
template <class Config, class Decay>
void time_grid_fills(benchmark::State& state, Decay& decay, double& key, void (Decay::*refill)()) {
    const RowThreads<Config, Decay> threads(decay, state.range(0));
    double value = key;
    for (auto _ : state) {
        value += 1e-9;
        key = value;
        (decay.*refill)();
    }
    state.SetLabel(threaded_row_label(state.range(0)));
}

// The same for a decay that keeps its lepton parts under the inputs it reads
// (B -> K* l l, Bs -> phi l l), where a cache member moved by hand finds the
// kept part and fills nothing: the grid's upper end, entry `end` of the
// decay's block, moves a little in the database each time and the decay is
// loaded again, so that no node is where a kept one was. The row says how
// many fills it timed.
template <class Config, class Decay>
void time_grid_fills_moving_the_end(benchmark::State& state, Decay& decay, const char* block, const LhaID& end) {
    const RowThreads<Config, Decay> threads(decay, state.range(0));
    const std::shared_ptr<Parameters> decays = Parameters::GetInstance(ParameterType::DECAY);
    const BlockName name(block);
    const scalar_t original = (*decays)(name, end);
    // Counted on across the calls the library makes of a row, so that no
    // call meets an end an earlier one kept a grid for.
    static std::int64_t moves = 0;
    const GridFillCount fills;
    for (auto _ : state) {
        decays->setBlockValue(name, end, scalar_t(original.real() + 1e-9 * static_cast<double>(++moves)));
        decay.load_params();
    }
    decays->setBlockValue(name, end, original);
    decay.load_params();
    state.SetLabel(threaded_row_label(state.range(0)) + ", " + fills.label());
}

// A first computation of `rate`: a new facade, its groups built, the decay
// loaded.
inline void time_cold_first_computation(benchmark::State& state, const std::string& tag,
                                        const BinnedObservableId& rate) {
    init_rare_decay_bench(tag);
    for (auto _ : state) {
        ObservableInterface facade;
        facade.add_observable(rate, QCDOrder::NNLO, false);
        benchmark::DoNotOptimize(facade.compute_observable(rate));
    }
}
