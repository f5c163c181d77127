/*
 * Keeps two maps, decay to observables and observable to decay, and changes both under one lock so
 * that they agree. link writes them and then raises the counter; the lookups fold their key before
 * locking and hand back copies, so no caller holds a reference into a map that another thread may
 * be changing.
 */
#include "Common/Mapper/DecayGraph.h"

#include <algorithm>
#include <stdexcept>

DecayGraph& DecayGraph::instance() {
    static DecayGraph graph;
    return graph;
}

void DecayGraph::link(const SymbolId<DecayTag>& decay, const SymbolId<ObservableTag>& observable) {
    const std::string decay_key = decay.key();
    const std::string observable_key = observable.key();
    std::lock_guard lock(mutex_);
    // Checked before operator[] below can create an entry for the decay, so a refused link leaves
    // no empty list behind.
    auto parent = parent_by_observable_.find(observable_key);
    if (parent != parent_by_observable_.end() && parent->second.key() != decay_key) {
        throw std::runtime_error("Observable '" + observable.name + "' is already linked to decay '" +
                                 parent->second.name + "'");
    }
    auto& linked = observables_by_decay_[decay_key];
    if (std::find(linked.begin(), linked.end(), observable) == linked.end()) {
        linked.push_back(observable);
    }
    // On a repeated link the decay is stored in its newest spelling, whereas the list above keeps
    // the observable in its first.
    parent_by_observable_.insert_or_assign(observable_key, decay);
    generation_.fetch_add(1, std::memory_order_release);
}

std::optional<SymbolId<DecayTag>> DecayGraph::parent_of(const SymbolId<ObservableTag>& observable) const {
    if (generation() == 0) {
        return std::nullopt;
    }
    const std::string key = observable.key();
    std::lock_guard lock(mutex_);
    auto it = parent_by_observable_.find(key);
    if (it == parent_by_observable_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::vector<SymbolId<ObservableTag>> DecayGraph::observables_of(const SymbolId<DecayTag>& decay) const {
    const std::string key = decay.key();
    std::lock_guard lock(mutex_);
    auto it = observables_by_decay_.find(key);
    return it == observables_by_decay_.end() ? std::vector<SymbolId<ObservableTag>>{} : it->second;
}

bool DecayGraph::has_observables(const SymbolId<DecayTag>& decay) const {
    const std::string key = decay.key();
    std::lock_guard lock(mutex_);
    auto it = observables_by_decay_.find(key);
    return it != observables_by_decay_.end() && !it->second.empty();
}
