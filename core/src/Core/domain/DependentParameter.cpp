/*
 * Implements an entry that is computed when read rather than when its sources change. A notice
 * arrives through update(), which sets the dirty flag and passes the notice on to the observers;
 * get_val() later reads the sources, runs the function and returns the stored number. The same
 * flags serve freezing, detaching and rebinding, while a second copy of the sources and function
 * lets a detached entry be reattached. Operations that change the sources check for a cycle before
 * they alter any link.
 */
#include "Core/domain/DependentParameter.h"

#include "Common/Logger.h"
#include "Core/domain/Block.h"
#include "Core/domain/CoefficientReadRecord.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/ObserverLinks.h"
#include "Core/domain/ReadOnlyComputedValues.h"

#include <stdexcept>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

std::string context_of(const ParamId& id) {
    return parametertype_mapping().at(id.parameter_type().value()) + "::" + id.block().canonical();
}

}  // namespace

// Members are initialized in declaration order, so sources and recalculateLambda copy the
// arguments before the bound members move from them. Declaring the bound members earlier would
// leave the working pair with moved-from values.
DependentParameter::DependentParameter(ParamId id_, Sources sources_, Function f)
    : Parameter(std::move(id_), 0.0, 0.0, 0.0),
      sources(sources_),
      recalculateLambda(f),
      bound_sources(std::move(sources_)),
      bound_recalculateLambda(std::move(f)) {
    rebuild_view();
}

DependentParameter::~DependentParameter() {
    const std::shared_ptr<Parameter> self = self_ref.lock();
    TOLVARIN_LOG(DEBUG, "", "Destruct DependentParameter at", static_cast<const void*>(self.get()));
    observer_links::unregister_from(sources, self);
}

void DependentParameter::rebuild_view() { source_view = std::make_unique<ParamSrc>(sources, context_of(id)); }

void DependentParameter::reject_cycle(const Sources& candidate) const {
    // A dependent entry's sources are read in place: each entry registered
    // walks everything upstream of it, and a copy of every source map on the
    // way was most of the cost of registering a coefficient.
    Sources copied;
    // The exact type is compared so that a further derived class still answers through its virtual
    // method. A result held in copied is valid only until the next call that refills it.
    const auto sources_of = [&copied](const Parameter& p) -> const Sources& {
        if (typeid(p) == typeid(DependentParameter)) {
            return static_cast<const DependentParameter&>(p).sources;
        }
        copied = p.get_source_parameters();
        return copied;
    };
    // If B reads A, giving A the source B is refused: the walk starts at B and finds A among its
    // sources.
    if (observer_links::reaches<Parameter>(this, candidate, sources_of)) {
        TOLVARIN_FAIL(std::logic_error, "LogicError", "Dependent parameter", id.block(), id.id(),
                      "cannot depend on itself: its sources already read it.");
    }
}

void DependentParameter::register_with_sources() { observer_links::register_with(sources, self_ref.lock()); }

void DependentParameter::init() {
    std::shared_ptr<Parameter> self = shared_from_this();
    // Checked before self_ref is set and before registration, so a refused entry leaves no link in
    // its sources.
    reject_cycle(sources);
    self_ref = self;
    register_with_sources();
}

scalar_t DependentParameter::get_val() const {
    ensure_up_to_date();
    return stored_val();
}

void DependentParameter::ensure_up_to_date() const {
    if (!dirty || frozen) {
        return;
    }
    ReadOnlyComputedValues::before_recomputing();
    // Each read brings a dependent source up to date first. With C computed from B and B from A,
    // reading C recomputes a dirty B before C's own function runs. An exception here leaves this
    // entry dirty, since the flag is cleared further down.
    for (const auto& [source_id, source] : source_view->raw()) {
        if (!source) {
            TOLVARIN_FAIL(std::runtime_error, "Error", "Null source param for", source_id.id());
        }
        source->get_val();
    }
    if (!recalculateLambda) {
        TOLVARIN_FAIL(std::runtime_error, "Error", "DependentParameter has no recalculateLambda");
    }
    // A read is const but the function needs a writable entry, so constness is removed from the
    // shared pointer.
    auto self = std::static_pointer_cast<DependentParameter>(
        std::const_pointer_cast<Parameter>(shared_from_this()));
    // Cleared before the call, so that a notice arriving during the
    // computation marks the entry stale again.
    dirty = false;
    try {
        const CoefficientReadRecord::Suspended own_reads;
        recalculateLambda(*source_view, self);
    } catch (...) {
        dirty = true;
        throw;
    }
}

// While frozen, the notice is only remembered and the stored value stays; observers are notified
// in both cases.
void DependentParameter::update() {
    if (frozen) {
        update_pending = true;
    } else {
        dirty = true;
    }
    notifyObservers();
}

void DependentParameter::unfreeze() {
    // Cleared before update(), which would otherwise record another pending notice instead of
    // marking the entry dirty.
    frozen = false;
    if (update_pending) {
        update();
        update_pending = false;
    }
}

void DependentParameter::clear_above() { observer_links::unregister_from(sources, self_ref.lock()); }

void DependentParameter::clear_below() {
    // The observers are moved into a local list first, because each one's clear_below()
    // unregisters it from this entry while the loop below is running.
    std::vector<std::shared_ptr<Parameter>> taken = take_observers();
    // Keeps this entry alive while it leaves its block and sources.
    const std::shared_ptr<Parameter> self = self_ref.lock();
    clear_above();
    if (const std::shared_ptr<Block> block = owner_block.lock()) {
        block->erase_local(id.id());
    }
    for (const std::shared_ptr<Parameter>& observer : taken) {
        if (observer) {
            observer->clear_below();
        }
    }
}

void DependentParameter::rebind(Sources new_sources, Function f) {
    // The cycle check and the context text come before the first change, so an exception from
    // either leaves the old definition working.
    reject_cycle(new_sources);
    const std::string context = context_of(id);
    clear_above();
    bound_sources = new_sources;
    bound_recalculateLambda = f;
    sources = std::move(new_sources);
    source_view = std::make_unique<ParamSrc>(sources, context);
    recalculateLambda = std::move(f);
    register_with_sources();
    // A new definition follows its new sources: a freeze put on the old one
    // (a facade freezing another decay's coefficients) does not carry over.
    frozen = false;
    update_pending = false;
    dirty = true;
    detached = false;
    DatabaseChanges::note();
    notifyObservers();
}

void DependentParameter::detach() {
    if (detached) {
        return;
    }
    const std::string context = context_of(id);
    // Needs the sources and the function, so it runs before both are dropped. If it throws, the
    // entry stays attached; if the entry is frozen, the number already stored is the one kept.
    ensure_up_to_date();
    // Unregistering walks the source map, so it has to come before the map is emptied.
    clear_above();
    sources.clear();
    source_view = std::make_unique<ParamSrc>(sources, context);
    recalculateLambda = nullptr;
    dirty = false;
    detached = true;
    DatabaseChanges::note();
}

void DependentParameter::reattach() {
    if (!detached) {
        return;
    }
    // Checked again because the bound sources may have come to depend on this entry while it was
    // detached.
    reject_cycle(bound_sources);
    const std::string context = context_of(id);
    sources = bound_sources;
    source_view = std::make_unique<ParamSrc>(sources, context);
    recalculateLambda = bound_recalculateLambda;
    register_with_sources();
    // The constant kept so far may no longer match the sources, so the next read recomputes it,
    // unless the entry is frozen: unlike rebind(), this leaves a freeze in place.
    dirty = true;
    detached = false;
    DatabaseChanges::note();
    notifyObservers();
}
