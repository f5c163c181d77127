#pragma once

#include "Common/BlockName.h"
#include "Common/LhaID.h"
#include "Common/ParamId.h"
#include "Core/domain/Block.h"
#include "Core/domain/Parameter.h"
#include "Math/domain/linalg/scalar.h"

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The blocks of one parameter database (one parameter type, one input file,
// one snapshot, one worker's copy), each stored under an upper-case key.
// Every alias of a block's name, in any letter case, resolves to its key, and
// the aliases of every name stored under a key are merged.
//
// No lock: an accessor is changed by one thread at a time; the const
// operations only read and may run on several threads at once.
class BlockAccessor : public std::unordered_map<std::string, std::shared_ptr<Block>> {
public:
    using Base = std::unordered_map<std::string, std::shared_ptr<Block>>;

    static std::string normalize(std::string_view text);
    // The smallest text; "" for an empty set.
    static std::string choose_key(const std::unordered_set<std::string>& texts);

    // Key of one alias; "" when unknown.
    std::string key_for(const std::string& alias) const;
    // Key of the first alias of the name that resolves, else of its text form.
    std::string key_for(const BlockName& name) const;
    // Key of a free text: its alias, else a stored key (upper-cased or as
    // given); "" when nothing matches.
    std::string key_for(std::string_view text) const;
    std::string key_for(const char* text) const { return key_for(std::string_view(text)); }
    std::string resolve_key(const BlockName& name) const { return key_for(name); }
    std::string resolve_key(std::string_view text) const { return key_for(text); }

    bool contains(const BlockName& name) const { return key_ref(name) != nullptr; }
    bool contains(std::string_view text) const { return !key_for(text).empty(); }
    bool contains(const char* text) const { return contains(std::string_view(text)); }
    bool contains(const std::string& text) const { return contains(std::string_view(text)); }
    // contains(given) for a text whose normal form is already known: no copy
    // of the text when an alias leads to a block, which is the common answer.
    bool contains_normalized(const std::string& normalized, std::string_view given) const {
        return alias_to_key.contains(normalized) || Base::contains(normalized) ||
               Base::contains(std::string(given));
    }

    // The stored block pointer, null when the name resolves to none: one
    // lookup where contains() and at() would take two.
    const std::shared_ptr<Block>* find(const BlockName& name) const;
    // The same for a free text, resolved as key_for(text) resolves it.
    const std::shared_ptr<Block>* find(std::string_view text) const;
    // The same for a text whose normal form (normalize(text)) is given: a
    // name looked up again and again is not normalised each time.
    const std::shared_ptr<Block>* find_normalized(const std::string& normalized, std::string_view text) const;
    // The key that an alias already in normal form (normalize(alias)) leads
    // to, null when none: a name resolved once is looked up without being
    // normalised again.
    const std::string* key_of_normalized(const std::string& normalized) const {
        const auto it = alias_to_key.find(normalized);
        return it == alias_to_key.end() ? nullptr : &it->second;
    }

    // The stored block pointer; an unknown name throws std::invalid_argument
    // "Block not found <name>".
    std::shared_ptr<Block>& at(const BlockName& name);
    std::shared_ptr<Block>& at(std::string_view text);
    std::shared_ptr<Block>& at(const char* text) { return at(std::string_view(text)); }
    const std::shared_ptr<Block>& at(const BlockName& name) const;
    const std::shared_ptr<Block>& at(std::string_view text) const;
    const std::shared_ptr<Block>& at(const char* text) const { return at(std::string_view(text)); }
    std::shared_ptr<Block>& at(const std::string& text) { return at(std::string_view(text)); }
    const std::shared_ptr<Block>& at(const std::string& text) const { return at(std::string_view(text)); }
    // The block stored under a key that key_for() gave: at(name) is
    // at_key(key_for(name)) for a name that resolves. std::out_of_range when
    // no block is stored under the key.
    const std::shared_ptr<Block>& at_key(const std::string& key) const { return Base::at(key); }

    // A deep plain copy, as deep_clone_plain() makes, that keeps this
    // accessor's keys, names and the order in which its tables walk them, so
    // that a copy of a copy walks its blocks as the first copy does. Over
    // plain blocks it only reads, so several threads may copy one accessor
    // at once; a dependent block is brought up to date first.
    std::shared_ptr<BlockAccessor> deep_clone_plain_keeping_order() const;

    // Stores the block under its key (replacing what was there), makes the
    // stored pointer the block's own reference and the owner of its entries,
    // and merges the name's aliases into the key.
    void emplace(const BlockName& name, std::shared_ptr<Block> block);
    // Stores the block and merges the name like emplace, but leaves the block
    // and its entries untouched. For read-only views over blocks that another
    // database owns and other threads may read at the same time.
    void emplace_unbound(const BlockName& name, std::shared_ptr<Block> block);
    void merge_name_into_key(const std::string& key, const BlockName& name);
    void erase_block(const BlockName& name);
    void erase_block(std::string_view text);
    void erase_block(const char* text) { erase_block(std::string_view(text)); }
    void erase_block(const std::string& text) { erase_block(std::string_view(text)); }

    void setParameter(const BlockName& name, const LhaID& id, std::shared_ptr<Parameter> p);
    void setValue(const BlockName& name, const LhaID& id, scalar_t v);
    void setValue(std::string_view text, const LhaID& id, scalar_t v);
    scalar_t getValue(const BlockName& name, const LhaID& id) const;
    scalar_t getValue(std::string_view text, const LhaID& id) const;
    std::shared_ptr<Parameter> getParameter(const BlockName& name, const LhaID& id) const;
    std::map<LhaID, scalar_t> getAllValues(BlockName name) const;
    bool has_param(const BlockName& name, const LhaID& id) const;
    bool has_param(std::string_view text, const LhaID& id) const;
    // A missing block only warns.
    void remove_item(const BlockName& name, const LhaID& id);
    void remove_item(std::string_view text, const LhaID& id);
    bool has_scale(const BlockName& name) const;
    bool has_scale(std::string_view text) const;
    double get_scale(const BlockName& name) const;
    double get_scale(std::string_view text) const;

    void detach_block(const BlockName& name);
    void reattach_block(const BlockName& name);
    void detach_parameter(const BlockName& name, const LhaID& id);
    void reattach_parameter(const BlockName& name, const LhaID& id);
    bool is_dependent_block(const BlockName& name) const;
    std::unordered_map<std::string, std::shared_ptr<Block>> get_block_sources(const BlockName& name) const;
    std::unordered_map<ParamId, std::shared_ptr<Parameter>> get_parameter_sources(const BlockName& name,
                                                                                   const LhaID& id) const;

    std::unordered_set<BlockName> get_block_names() const;
    // Moves on whenever get_block_names() may answer otherwise (a name stored,
    // merged or taken out); never the same for two accessors, a copy
    // included. Whoever kept the names compares it to know they still hold.
    std::uint64_t names_revision() const { return names_revision_.value; }
    // Plain copies of every block with up-to-date values; shares nothing.
    std::shared_ptr<BlockAccessor> deep_clone_plain() const;
    // A new accessor sharing the named blocks, rebound to it.
    std::shared_ptr<BlockAccessor> operator[](std::unordered_set<BlockName> names);
    // A new accessor sharing the named blocks without rebinding them: safe
    // while other threads read those blocks.
    std::shared_ptr<BlockAccessor> view(const std::unordered_set<BlockName>& names) const;

    // Names of the blocks that read the block directly / transitively, and of
    // the blocks it is computed from; distinct and sorted.
    std::vector<std::string> get_dependent_block_names(const BlockName& name) const;
    std::vector<std::string> get_source_block_names(const BlockName& name) const;
    std::vector<std::string> get_all_dependent_block_names(const BlockName& name) const;
    std::vector<std::string> get_all_source_block_names(const BlockName& name) const;
    // The plain parameters the given ones are computed from, through dependent
    // parameters and dependent blocks; a cycle is warned about and cut.
    std::unordered_set<ParamId> get_all_source_parameters(const std::unordered_set<ParamId>& ids) const;

private:
    // Makes the stored pointer the block's own reference and the owner of its entries.
    static void bind(const std::shared_ptr<Block>& block);
    const std::shared_ptr<Block>& stored(const std::string& key, const std::string& shown) const;
    // The key that the name resolves to, null when none.
    const std::string* key_ref(const BlockName& name) const;

    // A process-wide new number at construction, at every copy and move, and
    // at every renew().
    struct FreshRevision {
        std::uint64_t value = next();
        FreshRevision() = default;
        FreshRevision(const FreshRevision&) : value(next()) {}
        FreshRevision& operator=(const FreshRevision&) {
            value = next();
            return *this;
        }
        void renew() { value = next(); }
        static std::uint64_t next();
    };

    std::unordered_map<std::string, std::string> alias_to_key;
    std::unordered_map<std::string, BlockName> key_to_name;
    FreshRevision names_revision_;
};

// Union of two accessors; a block that both hold fails.
// The result holds new blocks and new entries with the operands' values, so
// neither operand changes through it, nor do the blocks computed from them.
std::shared_ptr<BlockAccessor> operator+(std::shared_ptr<BlockAccessor> a, std::shared_ptr<BlockAccessor> b);
// Priority merge, the left operand winning block by block and entry by entry;
// an entry of the left operand whose errors are both zero takes the right
// operand's errors. Like the union, the result owns every block and entry it
// holds: the operands, their entries' owner blocks and the blocks computed
// from them stay as they were, and later edits of the result (a setter, a
// shift) never reach the stages it was merged from.
std::shared_ptr<BlockAccessor> operator>>(std::shared_ptr<BlockAccessor> a, std::shared_ptr<BlockAccessor> b);

std::ostream& operator<<(std::ostream& os, const std::shared_ptr<BlockAccessor>& accessor);
