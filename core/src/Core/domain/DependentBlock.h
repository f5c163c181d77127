#pragma once

#include "Core/domain/Block.h"
#include "Core/domain/BlockSrc.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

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
    void update() override;
    // Marks this block and the dependent blocks below it stale, once.
    void mark_dirty();
    void ensure_up_to_date() override { ensure_up_to_date_impl(); }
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

    bool is_dirty() const { return dirty; }
    bool is_frozen() const { return frozen; }
    bool is_detached() const { return detached; }

private:
    void register_with_sources();

    std::weak_ptr<Block> self_ref;
    Sources sources;
    Function recalculateLambda;
    bool frozen = false;
    bool update_pending = false;
    bool dirty = true;
    Sources bound_sources;
    Function bound_recalculateLambda;
    bool detached = false;
};
