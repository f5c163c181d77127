/*
 * Holds a block whose entries a function computes from other blocks, and recomputes them lazily. A
 * change notice only sets flags and spreads to dependent observers; the function runs when
 * ensure_up_to_date_impl is next reached, after the sources have been brought up to date, and is
 * skipped if nothing forces it and no value revision has moved. A frozen block does not recompute
 * until it is unfrozen, and a detached one is cut from its sources until it is reattached.
 */
#include "Core/domain/DependentBlock.h"

#include "Common/Logger.h"
#include "Core/domain/CoefficientReadRecord.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/DependentParameter.h"
#include "Core/domain/ObserverLinks.h"
#include "Core/domain/ReadOnlyComputedValues.h"

#include <stdexcept>
#include <utility>
#include <vector>

// sources and recalculateLambda are the working copies that detach empties; the bound_ pair is
// kept for reattach. The arguments are copied first and moved second, so the working members must
// be declared before the bound_ ones.
DependentBlock::DependentBlock(Sources sources_, Function f)
    : sources(sources_),
      recalculateLambda(f),
      bound_sources(std::move(sources_)),
      bound_recalculateLambda(std::move(f)) {
    settle_notice_state();
}

DependentBlock::~DependentBlock() {
    // Its sources may hold it as a quiet observer: they must walk again.
    end_quiet_epoch();
    TOLVARIN_LOG(DEBUG, "", "Destruct dependentBlock at", static_cast<const void*>(self_ref.lock().get()));
}

void DependentBlock::register_with_sources() { observer_links::register_with(sources, self_ref.lock()); }

// Separate from the constructor because shared_from_this works only once a shared pointer owns the
// object.
void DependentBlock::init() {
    self_ref = shared_from_this();
    register_with_sources();
}

void DependentBlock::update() {
    // Asked to recompute whatever the sources hold: its function may read
    // more than its sources, so its numbers may move without any other write.
    DatabaseChanges::note();
    hold_back_or_mark(true);
}

void DependentBlock::source_changed() { hold_back_or_mark(false); }

void DependentBlock::hold_back_or_mark(bool forced_) {
    if (frozen) {
        update_pending = true;
        // A later ordinary notice must not cancel an earlier forced one: update() followed by
        // source_changed() leaves forced true.
        forced = forced || forced_;
        settle_notice_state();
    } else {
        mark_stale(forced_);
    }
}

void DependentBlock::mark_dirty() {
    DatabaseChanges::note();
    mark_stale(true);
}

void DependentBlock::mark_stale(bool forced_) {
    forced = forced || forced_;
    // A block that is already stale has no need to walk its observers again; forced is recorded
    // before this exit because it may be new.
    if (dirty) {
        return;
    }
    dirty = true;
    settle_notice_state();
    touch();
    ++quiet_touches;
    observer_links::for_each_living(observers, [](Block& observer) {
        if (DependentBlock* dependent = observer.as_dependent_block()) {
            dependent->mark_stale(false);
        }
    });
    notify_entries_observers();
}

void DependentBlock::ensure_up_to_date_impl() {
    if (frozen || !dirty) {
        return;
    }
    ReadOnlyComputedValues::before_recomputing();
    // Sources come first because inputs_unchanged compares their value revisions, which say little
    // while a source is itself stale. In a chain A, B, C, if B recomputes and its value_revision
    // stays the same, C can skip its function.
    for (const auto& source : sources) {
        if (DependentBlock* dependent = source.second ? source.second->as_dependent_block() : nullptr) {
            dependent->ensure_up_to_date();
        }
    }
    if (!recalculateLambda) {
        TOLVARIN_FAIL(std::runtime_error, "Error", "DependentBlock has no recalculateLambda");
    }
    // Marked stale by a notice, but every number the last recomputation read
    // is still the same: it would write what the block holds.
    if (computed_once && !forced && inputs_unchanged()) {
        dirty = false;
        settle_notice_state();
        return;
    }
    auto self = std::static_pointer_cast<DependentBlock>(shared_from_this());
    // Cleared before the call: the function's own reads and writes on this
    // block must not start a second recomputation.
    dirty = false;
    forced = false;
    settle_notice_state();
    const std::uint64_t before = revision();
    wrote_change = false;
    try {
        const CoefficientReadRecord::Suspended own_reads;
        recalculateLambda(BlockSrc(sources, name.canonical()), self);
    } catch (...) {
        // The function may have written some entries before failing. With forced set, the next
        // request runs it again even if no input has moved.
        dirty = true;
        forced = true;
        settle_notice_state();
        throw;
    }
    // Either sign counts as a change: the flag set by the assign overloads or a moved revision.
    // The first run counts as one regardless.
    const bool changed = wrote_change || revision() != before || !computed_once;
    notify_entries_observers();
    notifyObservers();
    if (!changed) {
        ++quiet_touches;
    }
    // Comes last so that own_seen includes this run's writes; otherwise the next check would take
    // them for outside changes.
    remember_inputs();
}

bool DependentBlock::inputs_unchanged() const {
    if (value_revision() != own_seen || inputs_seen.size() != sources.size()) {
        return false;
    }
    // Remembered sources are matched by position, relying on the same iteration order. The pointer
    // is compared too, since a replaced block could show an equal revision.
    std::size_t i = 0;
    for (const auto& [source_name, source] : sources) {
        const auto& [seen_block, seen_revision] = inputs_seen[i++];
        if (seen_block != source.get() || (source && source->value_revision() != seen_revision)) {
            return false;
        }
    }
    return true;
}

void DependentBlock::remember_inputs() {
    inputs_seen.clear();
    inputs_seen.reserve(sources.size());
    for (const auto& [source_name, source] : sources) {
        inputs_seen.emplace_back(source.get(), source ? source->value_revision() : 0);
    }
    own_seen = value_revision();
    computed_once = true;
}

void DependentBlock::freeze() {
    frozen = true;
    settle_notice_state();
    Block::freeze();
}

void DependentBlock::unfreeze() {
    frozen = false;
    settle_notice_state();
    Block::unfreeze();
    // However many notices came while frozen, they end in one mark. Passing false loses nothing,
    // as forced still holds an earlier update().
    if (update_pending) {
        update_pending = false;
        settle_notice_state();
        mark_stale(false);
    }
}

void DependentBlock::clear_above() { observer_links::unregister_from(sources, self_ref.lock()); }

void DependentBlock::clear_below() {
    clear_above();
    for (const std::shared_ptr<Block>& observer : getObservers()) {
        if (observer) {
            observer->clear_below();
        }
    }
}

void DependentBlock::destroy() {
    TOLVARIN_LOG(DEBUG, "", "destroying (depblock) :", name);
    // Taken out first and held by strong references, so the final loop does not walk a list that
    // the observers' own unregistering could change.
    std::vector<std::shared_ptr<Block>> taken = take_observers();
    clear_above();
    for_each_entry(&Parameter::clear_below);
    items.clear();
    relayout();
    touch();
    DatabaseChanges::note();
    for (const std::shared_ptr<Block>& observer : taken) {
        if (observer) {
            observer->destroy();
        }
    }
}

void DependentBlock::detach() {
    if (detached) {
        return;
    }
    // The last values are computed while the function and sources are still there; clear_above
    // needs sources too, so both come before sources.clear().
    ensure_up_to_date();
    clear_above();
    for (const std::shared_ptr<Parameter>& p : entry_list()) {
        if (const auto dependent = std::dynamic_pointer_cast<DependentParameter>(p)) {
            dependent->detach();
        }
    }
    sources.clear();
    recalculateLambda = nullptr;
    computed_once = false;
    dirty = false;
    frozen = false;
    update_pending = false;
    settle_notice_state();
    detached = true;
    DatabaseChanges::note();
    notifyObservers();
}

void DependentBlock::reattach() {
    if (!detached) {
        return;
    }
    sources = bound_sources;
    recalculateLambda = bound_recalculateLambda;
    for (const std::shared_ptr<Parameter>& p : entry_list()) {
        if (const auto dependent = std::dynamic_pointer_cast<DependentParameter>(p)) {
            dependent->reattach();
        }
    }
    register_with_sources();
    // Forgetting the earlier run makes the next request compute afresh, whatever the remembered
    // revisions say.
    computed_once = false;
    dirty = true;
    frozen = false;
    update_pending = false;
    settle_notice_state();
    detached = false;
    DatabaseChanges::note();
    notifyObservers();
}

bool DependentBlock::dependsOn(const std::string& source_name) const {
    const auto it = sources.find(source_name);
    return it != sources.end() && it->second != nullptr;
}

void DependentBlock::assign(const LhaID& id, std::shared_ptr<Parameter> p) {
    check_present_for_update(id);
    const std::shared_ptr<Parameter>& entry = items.at(id);
    // Compared before the overwrite; afterwards the two would match and the change would be
    // missed.
    if (!entry->same_payload(*p)) {
        wrote_change = true;
    }
    entry->overwrite_payload_from(*p);
}

void DependentBlock::assign(const LhaID& id, double v) {
    check_present_for_update(id);
    wrote_change = true;
    items.at(id)->set_expected(scalar_t(v, 0.0));
}

bool DependentBlock::overwrite_entry(const LhaID& id, scalar_t mean, scalar_t stat, scalar_t syst) {
    const auto it = items.find(id);
    // An absent or null entry is reported as false, and nothing is created for it.
    if (it == items.end() || !it->second) {
        return false;
    }
    overwrite_found(*it->second, mean, stat, syst);
    return true;
}

