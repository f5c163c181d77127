#pragma once

#include "Core/domain/Block.h"
#include "Core/domain/BlockSrc.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// A block whose entries a function computes from other blocks (its sources):
// the mixing matrices from their inputs, the scale blocks, running couplings.
// A change of a source marks it dirty; the next read recomputes it, its
// dependent sources first. It can be frozen (reads keep the current values,
// updates are held back), detached (kept as a plain block of its last values)
// and reattached.
//
// Created with std::make_shared, named, stored in its database, then init()
// and update(). Its sources are fixed before it exists, so blocks cannot
// form a cycle.
class DependentBlock : public Block {
public:
    using Sources = std::unordered_map<std::string, std::shared_ptr<Block>>;
    using Function = std::function<void(const BlockSrc&, std::shared_ptr<DependentBlock>)>;

    DependentBlock(Sources sources, Function recalculateLambda);
    ~DependentBlock() override;

    // Registers with the sources (std::bad_weak_ptr when not owned by a
    // shared pointer).
    void init() override;
    // Marks the block stale; its next read recomputes it whatever its
    // sources hold (a function may read more than its sources).
    void update() override;
    // A source sent a notice: the next read recomputes the block only when a
    // source's values moved since its last recomputation.
    void source_changed() override;
    // Marks this block and the dependent blocks below it stale, once; the
    // next read recomputes this block as update() asks.
    void mark_dirty();
    void ensure_up_to_date() override { ensure_up_to_date_impl(); }
    DependentBlock* as_dependent_block() override { return this; }
    // A failed recomputation leaves the block dirty, so every read retries
    // and fails until the inputs are fixed.
    void ensure_up_to_date_impl();
    void freeze() override;
    void unfreeze() override;
    void clear_above() override;
    void clear_below() override;
    void destroy() override;
    void detach();
    void reattach();

    bool dependsOn(const std::string& source_name) const;
    Sources get_source_blocks() const override { return sources; }

    // The stored entry takes p's payload without notifying anyone: a
    // recomputation notifies once, at its end.
    void assign(const LhaID& id, std::shared_ptr<Parameter> p) override;
    void assign(const LhaID& id, double v);
    using Block::assign;
    // What a recomputation writes into an entry it made before: the payload
    // of a plain entry (no shift, FIXED) with these numbers, in place, without
    // a new entry and without a notice. False, and nothing written, when the
    // block holds no such entry yet (the caller stores a new one).
    bool overwrite_entry(const LhaID& id, scalar_t mean, scalar_t stat, scalar_t syst);
    // The same on an entry found in this block, stored there under the
    // block's current layout_revision().
    void overwrite_found(Parameter& entry, scalar_t mean, scalar_t stat, scalar_t syst) {
        if (entry.overwrite_plain_payload(mean, stat, syst)) {
            wrote_change = true;
        }
    }

    // Moves on when the values may have changed, as revision() does, but not
    // when the block was only marked stale nor when a recomputation wrote the
    // very numbers it held: a block computed from this one compares it to
    // know whether its own numbers still follow from their inputs.
    std::uint64_t value_revision() const override { return revision() - quiet_touches; }

    bool is_dirty() const { return dirty; }
    bool is_frozen() const { return frozen; }
    // True exactly when ensure_up_to_date() would recompute (stale and not
    // frozen). Its entries hold it, so that a read of an entry while the block
    // is up to date takes no reference to the block; it outlives the block,
    // whose entries then read their stored numbers as before.
    std::shared_ptr<const std::atomic<bool>> refresh_flag() const { return refresh_needed; }
    bool is_detached() const { return detached; }

private:
    // A source's notice changes nothing while the block is stale and not
    // frozen, or frozen with an update already held back; called after
    // every change of those three flags.
    void settle_notice_state() {
        const bool quiet = frozen ? update_pending : dirty;
        if (notices_change_nothing && !quiet) {
            end_quiet_epoch();
        }
        notices_change_nothing = quiet;
        refresh_needed->store(dirty && !frozen, std::memory_order_relaxed);
    }
    void register_with_sources();
    void mark_stale(bool forced);
    void hold_back_or_mark(bool forced);
    // Whether the numbers of the last recomputation still follow from the
    // sources: every source holds the values it held then and nobody wrote
    // into this block since.
    bool inputs_unchanged() const;
    void remember_inputs();

    std::weak_ptr<Block> self_ref;
    Sources sources;
    Function recalculateLambda;
    bool frozen = false;
    bool update_pending = false;
    bool dirty = true;
    // Kept by settle_notice_state() (see refresh_flag()).
    std::shared_ptr<std::atomic<bool>> refresh_needed = std::make_shared<std::atomic<bool>>(true);
    Sources bound_sources;
    Function bound_recalculateLambda;
    bool detached = false;
    // Touches of revision() that did not change a value (see value_revision()).
    std::uint64_t quiet_touches = 0;
    // Set by a write of the running recomputation that changed a number.
    bool wrote_change = false;
    // The sources' value revisions and this block's own, as the last
    // recomputation left them; empty until the block has been computed once.
    std::vector<std::pair<const Block*, std::uint64_t>> inputs_seen;
    std::uint64_t own_seen = 0;
    bool computed_once = false;
    // Asked by update() or mark_dirty(), also while frozen: recompute at the
    // next read even when every source holds the values it held.
    bool forced = false;
};
