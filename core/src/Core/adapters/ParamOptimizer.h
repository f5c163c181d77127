#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Common/BlockName.h"
#include "Common/KeptValues.h"
#include "Common/LhaID.h"
#include "Core/domain/BlockAccessor.h"
#include "Math/domain/linalg/scalar.h"

struct OpSetValue {
    BlockName block;
    LhaID id;
    scalar_t value;
};

struct OpSetParam {
    BlockName block;
    LhaID id;
    std::shared_ptr<Parameter> param;  // shared with the caller, not copied
};

struct OpRemove {
    BlockName block;
    LhaID id;
};

using ParamOp = std::variant<OpSetValue, OpSetParam, OpRemove>;

// (block name as queued, entry text): the identity of an edited entry.
using BAKey = std::pair<std::string, std::string>;

struct BAKeyHash {
    std::size_t operator()(const BAKey& key) const;
};

// Collects edits of parameter entries and applies them in one commit, with
// every block frozen so that each dependent block is marked out of date once
// per commit. Blocks are looked up across several accessors (one per
// parameter type) and must be found in exactly one of them.
//
// No lock: the queue and the edited blocks belong to the calling thread.
class ParamOptimizer {
public:
    explicit ParamOptimizer(std::vector<std::shared_ptr<BlockAccessor>> accessors);
    explicit ParamOptimizer(std::shared_ptr<BlockAccessor> accessor);

    void set_value(const BlockName& block, const LhaID& id, scalar_t value);
    void set_param(const BlockName& block, const LhaID& id, std::shared_ptr<Parameter> param);
    void remove(const BlockName& block, const LhaID& id);

    // Applies the queue and empties it, also on failure. Whether an entry
    // exists is tracked as the edits apply, so a removal followed by a value
    // recreates the entry and a second value for a new entry replaces the
    // first, with or without coalescing. A failed commit keeps the edits made
    // before the failure, notifies the observers of the blocks that gained
    // entries, unfreezes every block and rethrows the first error.
    void commit(bool coalesce);
    void clear() { ops_.clear(); }

    std::size_t queued() const { return ops_.size(); }
    // Whether the entry holds `value` as a value written by set_value would
    // leave it, bit for bit: a plain entry of a block found in exactly one
    // scope, neither dependent nor shiftable. False when that is unknown.
    bool holds_value(const BlockName& block, const LhaID& id, scalar_t value) const;

    std::shared_ptr<Block> find_block_(const BlockName& name) const;
    void freeze_all_();
    void unfreeze_all_();

private:
    void for_each_block(void (Block::*operation)());
    // The block names of accessor i in the order get_block_names() gives
    // them, with the key each resolves to (empty: none), kept under the
    // accessor and its names_revision(): the keys and the names' aliases
    // change only with it, and keying the names themselves would make the
    // list that keeping them saves. Every commit walks each block twice
    // (freeze, thaw), and making the set of names each time copied every name
    // with all its aliases, and resolved each name again.
    struct NamedKey {
        BlockName name;
        std::string key;
        void add_bits(KeptKey& bits) const { bits.add_each(name.to_string(), key); }
    };
    struct NameTable {
        std::shared_ptr<const std::vector<NamedKey>> names;
        void add_bits(KeptKey& bits) const { bits.add(*names); }
    };
    const std::shared_ptr<const std::vector<NamedKey>>& block_names(std::size_t i);
    NameTable name_table(std::size_t i) const;
    // One table per accessor (room for as many as there are accessors):
    // a walk uses them in turn, so the one whose revision moved is the one
    // used longest ago when its new table is kept.
    KeptValues<NameTable> kept_names_{1, KeptEviction::OLDEST};

    std::vector<std::shared_ptr<BlockAccessor>> accessors_;  // fixed at construction
    std::vector<ParamOp> ops_;                               // in call order
};
