#pragma once

#include "Core/domain/ParamSrc.h"
#include "Core/domain/Parameter.h"

#include <functional>
#include <memory>
#include <unordered_map>

// An entry computed from other entries (its sources) by a function. A change
// of a source marks it dirty at once; the value is recomputed on the next read,
// the sources first. It can be frozen (recomputation deferred, notices
// remembered), detached (kept as a constant) and reattached, and rebound to
// new sources and a new function.
//
// A dependent holds its sources; each source knows it only weakly, so a
// dependent that its block no longer stores goes away with its links.
// Sources that would make the parameter depend on itself are refused.
class DependentParameter : public Parameter {
public:
    using Sources = std::unordered_map<ParamId, std::shared_ptr<Parameter>>;
    using Function = std::function<void(const ParamSrc&, std::shared_ptr<DependentParameter>)>;

    // Dirty and not yet registered with its sources; needs the id's type.
    DependentParameter(ParamId id, Sources sources, Function recalculateLambda);
    ~DependentParameter() override;

    // Registers with the sources; call once owned by a shared pointer.
    // Fails (std::logic_error) when a source already depends on this entry.
    void init();

    scalar_t get_val() const override;
    // Its own value brought up to date, whatever block it is read through.
    scalar_t get_val_in(const std::shared_ptr<Block>& holder) const override {
        (void)holder;
        return get_val();
    }
    // Recomputes when dirty and not frozen. A failed recomputation leaves the
    // entry dirty, so every read fails until the inputs are fixed.
    void ensure_up_to_date() const;

    void update() override;
    void mark_dirty() {
        DatabaseChanges::note();
        dirty = true;
    }
    void freeze() override { frozen = true; }
    void unfreeze() override;
    void clear_above() override;
    void clear_below() override;

    // New sources and function; the entry becomes dirty, is no longer frozen,
    // and notifies. Refused,
    // with nothing changed, when a new source depends on this entry.
    void rebind(Sources sources, Function recalculateLambda);
    // Computes the current value and keeps it as a constant.
    void detach();
    // Takes back the sources and function of construction (or the last rebind).
    void reattach();

    bool dependsOn(const ParamId& source_id) const { return sources.count(source_id) != 0; }
    Sources get_source_parameters() const override { return sources; }

    bool is_dirty() const { return dirty; }
    bool is_frozen() const { return frozen; }
    bool is_detached() const { return detached; }
    bool has_pending_update() const { return update_pending; }

private:
    void rebuild_view();
    void register_with_sources();
    void reject_cycle(const Sources& candidate) const;

    std::weak_ptr<Parameter> self_ref;
    Sources sources;
    std::unique_ptr<ParamSrc> source_view;
    Function recalculateLambda;
    bool frozen = false;
    bool update_pending = false;
    // Mutable: a read recomputes and clears it.
    mutable bool dirty = true;
    Sources bound_sources;
    Function bound_recalculateLambda;
    bool detached = false;
};
