#pragma once

#include "Common/Mapper/SymbolId.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The links between decays and the observables that scripts define, made at
// run time. Built-in observables are not copied in: readers ask here first and
// fall back to the built-in catalogue. Links are never removed. Names are
// matched without regard to letter case; stored identifiers keep the case in
// which they were given.
class DecayGraph {
public:
    static DecayGraph& instance();

    // Links `observable` to `decay`. Linking the same pair again, in any letter
    // case, is accepted; linking an observable to a second decay throws
    // std::runtime_error and changes nothing.
    void link(const SymbolId<DecayTag>& decay, const SymbolId<ObservableTag>& observable);

    std::optional<SymbolId<DecayTag>> parent_of(const SymbolId<ObservableTag>& observable) const;

    // The observables linked to `decay`, in the order of their first link.
    std::vector<SymbolId<ObservableTag>> observables_of(const SymbolId<DecayTag>& decay) const;

    bool has_observables(const SymbolId<DecayTag>& decay) const;

    // Grows with every link and is zero while nothing was ever linked. A reader
    // that keeps an answer asks again only when this has changed, so that
    // worker threads do not meet on the lock at every computation.
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

    DecayGraph(const DecayGraph&) = delete;
    DecayGraph& operator=(const DecayGraph&) = delete;

private:
    DecayGraph() = default;

    // Guards both maps for the whole of every operation, result copies included.
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::vector<SymbolId<ObservableTag>>> observables_by_decay_;
    std::unordered_map<std::string, SymbolId<DecayTag>> parent_by_observable_;
    // Raised, under the lock, after the maps changed: a reader seeing zero
    // may skip the maps without locking.
    std::atomic<std::uint64_t> generation_{0};
};
