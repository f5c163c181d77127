#include "Core/domain/DependentBlock.h"

#include "Common/Logger.h"
#include "Core/domain/DependentParameter.h"
#include "Core/domain/ObserverLinks.h"
#include "Core/domain/ReadOnlyComputedValues.h"

#include <stdexcept>
#include <utility>
#include <vector>

DependentBlock::DependentBlock(Sources sources_, Function f)
    : sources(sources_),
      recalculateLambda(f),
      bound_sources(std::move(sources_)),
      bound_recalculateLambda(std::move(f)) {}

DependentBlock::~DependentBlock() {
    TOLVARIN_LOG(DEBUG, "", "Destruct dependentBlock at", static_cast<const void*>(self_ref.lock().get()));
}

void DependentBlock::register_with_sources() { observer_links::register_with(sources, self_ref.lock()); }

void DependentBlock::init() {
    self_ref = shared_from_this();
    register_with_sources();
}

void DependentBlock::update() {
    if (frozen) {
        update_pending = true;
    } else {
        mark_dirty();
    }
}

void DependentBlock::mark_dirty() {
    if (dirty) {
        return;
    }
    dirty = true;
    touch();
    for (const std::shared_ptr<Block>& observer : getObservers()) {
        if (const auto dependent = std::dynamic_pointer_cast<DependentBlock>(observer)) {
            dependent->mark_dirty();
        }
    }
    for_each_entry_in_place(&Parameter::notifyParamObserversOnly);
}

void DependentBlock::ensure_up_to_date_impl() {
    if (frozen || !dirty) {
        return;
    }
    ReadOnlyComputedValues::before_recomputing();
    for (const auto& source : sources) {
        if (const auto dependent = std::dynamic_pointer_cast<DependentBlock>(source.second)) {
            dependent->ensure_up_to_date();
        }
    }
    if (!recalculateLambda) {
        TOLVARIN_FAIL(std::runtime_error, "Error", "DependentBlock has no recalculateLambda");
    }
    auto self = std::static_pointer_cast<DependentBlock>(shared_from_this());
    // Cleared before the call: the function's own reads and writes on this
    // block must not start a second recomputation.
    dirty = false;
    try {
        recalculateLambda(BlockSrc(sources, name.canonical()), self);
    } catch (...) {
        dirty = true;
        throw;
    }
    for_each_entry_in_place(&Parameter::notifyParamObserversOnly);
    notifyObservers();
}

void DependentBlock::freeze() {
    frozen = true;
    Block::freeze();
}

void DependentBlock::unfreeze() {
    frozen = false;
    Block::unfreeze();
    if (update_pending) {
        update();
        update_pending = false;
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
    std::vector<std::shared_ptr<Block>> taken = take_observers();
    clear_above();
    for_each_entry(&Parameter::clear_below);
    items.clear();
    touch();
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
    ensure_up_to_date();
    clear_above();
    for (const std::shared_ptr<Parameter>& p : entry_list()) {
        if (const auto dependent = std::dynamic_pointer_cast<DependentParameter>(p)) {
            dependent->detach();
        }
    }
    sources.clear();
    recalculateLambda = nullptr;
    dirty = false;
    frozen = false;
    update_pending = false;
    detached = true;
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
    dirty = true;
    frozen = false;
    update_pending = false;
    detached = false;
    notifyObservers();
}

bool DependentBlock::dependsOn(const std::string& source_name) const {
    const auto it = sources.find(source_name);
    return it != sources.end() && it->second != nullptr;
}

void DependentBlock::assign(const LhaID& id, std::shared_ptr<Parameter> p) {
    check_present_for_update(id);
    items.at(id)->overwrite_payload_from(*p);
}

void DependentBlock::assign(const LhaID& id, double v) {
    check_present_for_update(id);
    items.at(id)->set_expected(scalar_t(v, 0.0));
}
