#include "Core/adapters/ParamOptimizer.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <exception>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "Common/ParamId.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/DependentParameter.h"
#include "Core/domain/Parameter.h"

namespace {

template <class Op>
BAKey key_of_op(const Op& op) {
    return {op.block.to_string(), op.id.to_string()};
}

BAKey key_of(const ParamOp& op) {
    return std::visit([](const auto& alternative) { return key_of_op(alternative); }, op);
}

const BlockName& block_of(const ParamOp& op) {
    return std::visit([](const auto& alternative) -> const BlockName& { return alternative.block; }, op);
}

const LhaID& id_of(const ParamOp& op) {
    return std::visit([](const auto& alternative) -> const LhaID& { return alternative.id; }, op);
}

// The positions of the last edit of each entry, in queue order.
std::vector<std::size_t> last_positions(const std::vector<BAKey>& keys) {
    std::unordered_map<BAKey, std::size_t, BAKeyHash> last;
    last.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        last[keys[i]] = i;
    }
    std::vector<std::size_t> positions;
    positions.reserve(last.size());
    for (const auto& [key, position] : last) {
        positions.push_back(position);
    }
    std::sort(positions.begin(), positions.end());
    return positions;
}

}  // namespace

std::size_t BAKeyHash::operator()(const BAKey& key) const {
    const std::uint64_t a = std::hash<std::string>{}(key.first);
    const std::uint64_t b = std::hash<std::string>{}(key.second);
    return static_cast<std::size_t>(a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2)));
}

ParamOptimizer::ParamOptimizer(std::vector<std::shared_ptr<BlockAccessor>> accessors)
    : accessors_(std::move(accessors)) {
    kept_names_ = KeptValues<NameTable>(accessors_.size(), KeptEviction::OLDEST);
}

ParamOptimizer::ParamOptimizer(std::shared_ptr<BlockAccessor> accessor) : accessors_{std::move(accessor)} {
    kept_names_ = KeptValues<NameTable>(accessors_.size(), KeptEviction::OLDEST);
}

void ParamOptimizer::set_value(const BlockName& block, const LhaID& id, scalar_t value) {
    ops_.emplace_back(OpSetValue{block, id, value});
}

void ParamOptimizer::set_param(const BlockName& block, const LhaID& id, std::shared_ptr<Parameter> param) {
    ops_.emplace_back(OpSetParam{block, id, std::move(param)});
}

void ParamOptimizer::remove(const BlockName& block, const LhaID& id) {
    ops_.emplace_back(OpRemove{block, id});
}

std::shared_ptr<Block> ParamOptimizer::find_block_(const BlockName& name) const {
    std::shared_ptr<Block> result;
    bool several = false;
    for (const auto& accessor : accessors_) {
        if (!accessor || !accessor->contains(name)) {
            continue;
        }
        const std::shared_ptr<Block>& block = accessor->at(name);
        if (!result) {
            result = block;
        } else if (block != result) {
            several = true;
        }
    }
    if (!result) {
        throw std::invalid_argument("ParamOptimizer: block not found: " + name);
    }
    if (several) {
        throw std::invalid_argument(("ParamOptimizer: block '" + name).to_string() +
                                    "' was found in multiple scopes.");
    }
    return result;
}

bool ParamOptimizer::holds_value(const BlockName& block, const LhaID& id, scalar_t value) const {
    std::shared_ptr<Block> found;
    try {
        found = find_block_(block);
    } catch (const std::invalid_argument&) {
        // The edit itself reports it.
        return false;
    }
    // A dependent block's entries are recomputed from its sources, and may
    // be out of date until read.
    if (dynamic_cast<const DependentBlock*>(found.get()) != nullptr) {
        return false;
    }
    const auto entry = found->raw_items().find(id);
    if (entry == found->raw_items().end() || !entry->second) {
        return false;
    }
    const Parameter& held = *entry->second;
    if (dynamic_cast<const DependentParameter*>(&held) != nullptr || held.get_mode() == ParameterMode::SHIFTABLE) {
        return false;
    }
    // As a write compares: a NaN never holds.
    const auto same = [](double a, double b) { return a == b && std::signbit(a) == std::signbit(b); };
    const scalar_t now = held.get_val();
    return same(now.real(), value.real()) && same(now.imag(), value.imag());
}

ParamOptimizer::NameTable ParamOptimizer::name_table(std::size_t i) const {
    const BlockAccessor& accessor = *accessors_[i];
    auto named = std::make_shared<std::vector<NamedKey>>();
    for (const BlockName& name : accessor.get_block_names()) {
        named->push_back(NamedKey{name, accessor.key_for(name)});
    }
    return NameTable{std::move(named)};
}

const std::shared_ptr<const std::vector<ParamOptimizer::NamedKey>>& ParamOptimizer::block_names(std::size_t i) {
    const BlockAccessor& accessor = *accessors_[i];
    KeptKey key;
    key.add_each(i, reinterpret_cast<std::uintptr_t>(&accessor), accessor.names_revision());
    if (NameTable* found = kept_names_.find(key.bits(), "the block names of a parameter optimiser",
                                            [&] { return name_table(i); })) {
        return found->names;
    }
    return kept_names_.keep(std::move(key).take(), name_table(i)).names;
}

void ParamOptimizer::for_each_block(void (Block::*operation)()) {
    for (std::size_t i = 0; i < accessors_.size(); ++i) {
        const std::shared_ptr<BlockAccessor>& accessor = accessors_[i];
        if (!accessor) {
            continue;
        }
        // Held here: an operation that reaches this optimiser again may make
        // the names anew while this walk goes on.
        const std::shared_ptr<const std::vector<NamedKey>> names = block_names(i);
        for (const NamedKey& named : *names) {
            // As at(name) fails for a name that resolves to no key.
            if (named.key.empty()) {
                throw std::invalid_argument("Block not found " + named.name.to_string());
            }
            (accessor->at_key(named.key).get()->*operation)();
        }
    }
}

void ParamOptimizer::freeze_all_() { for_each_block(&Block::freeze); }

void ParamOptimizer::unfreeze_all_() { for_each_block(&Block::unfreeze); }

void ParamOptimizer::commit(bool coalesce) {
    if (ops_.empty()) {
        return;
    }
    freeze_all_();
    // Each block once, by identity, in the order it first gained an entry.
    std::vector<std::shared_ptr<Block>> gained;
    std::unordered_set<const Block*> gained_set;
    // The queue is taken whole, so that an edit queued while this commit
    // runs (a dependent value recomputed by a user's function) cannot move
    // the edits read here; the queue is emptied at the end, as before.
    std::vector<ParamOp> queue;
    queue.swap(ops_);
    try {
        // The edits applied, as positions in the queue, each entry's key made
        // once.
        std::vector<BAKey> keys;
        keys.reserve(queue.size());
        for (const ParamOp& op : queue) {
            keys.push_back(key_of(op));
        }
        std::vector<std::size_t> work;
        if (coalesce) {
            work = last_positions(keys);
        } else {
            work.resize(queue.size());
            for (std::size_t i = 0; i < work.size(); ++i) {
                work[i] = i;
            }
        }

        // Existence pass: every lookup and check before the first edit, so
        // that an unknown block or an empty parameter leaves all as it was.
        // Edits of entries store, replace or take out no block, so each
        // edit's block found here is the one the apply pass edits.
        std::vector<std::shared_ptr<Block>> blocks;
        blocks.reserve(work.size());
        std::unordered_map<BAKey, bool, BAKeyHash> present;
        present.reserve(std::max<std::size_t>(work.size(), 1));
        for (const std::size_t position : work) {
            const ParamOp& op = queue[position];
            blocks.push_back(find_block_(block_of(op)));
            if (const auto* set_param = std::get_if<OpSetParam>(&op); set_param && !set_param->param) {
                throw std::invalid_argument("ParamOptimizer: null parameter for entry " + set_param->id.to_string() +
                                            " of block " + set_param->block.to_string());
            }
            const BAKey& key = keys[position];
            if (present.find(key) == present.end()) {
                present[key] = blocks.back()->contains(id_of(op));
            }
        }

        auto mark_gained = [&](const std::shared_ptr<Block>& block) {
            if (gained_set.insert(block.get()).second) {
                gained.push_back(block);
            }
        };
        // Apply pass. The flag follows the edits, so repeated keys of an
        // uncoalesced queue act as they would one after the other.
        for (std::size_t k = 0; k < work.size(); ++k) {
            const ParamOp& op = queue[work[k]];
            const std::shared_ptr<Block>& block = blocks[k];
            bool& exists = present[keys[work[k]]];
            if (const auto* set_value = std::get_if<OpSetValue>(&op)) {
                if (exists) {
                    block->assign(set_value->id, set_value->value);
                } else {
                    block->store(set_value->id, std::make_shared<Parameter>(ParamId(block->get_name(), set_value->id),
                                                                            set_value->value, scalar_t(0.0),
                                                                            scalar_t(0.0)));
                    exists = true;
                    mark_gained(block);
                }
            } else if (const auto* set_param = std::get_if<OpSetParam>(&op)) {
                if (exists) {
                    block->assign(set_param->id, set_param->param);
                } else {
                    block->store(set_param->id, set_param->param);
                    exists = true;
                    mark_gained(block);
                }
            } else {
                const auto& remove_op = std::get<OpRemove>(op);
                if (exists) {
                    block->remove(remove_op.id);
                    exists = false;
                }
            }
        }
        for (const auto& block : gained) {
            block->notifyObservers();
        }
    } catch (...) {
        // Dependents of blocks that gained entries before the failure must
        // not stay stale: notify them (still frozen, so they only note it).
        for (const auto& block : gained) {
            try {
                block->notifyObservers();
            } catch (...) {
            }
        }
        try {
            unfreeze_all_();
        } catch (...) {
        }
        ops_.clear();
        throw;
    }
    unfreeze_all_();
    ops_.clear();
}
