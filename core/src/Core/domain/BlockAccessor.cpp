/*
 * Stores blocks under string keys and finds them through case-insensitive aliases. The base
 * container maps a key to its block, alias_to_key maps a normalized alias to a key, and
 * key_to_name maps a key to its merged name; insertion and erasure have to change the three
 * together and renew names_revision_. A read goes from name to key to block to entry, and the
 * entry access brings a dependent block up to date. On top of this stand clones, subsets that
 * share their blocks, the merges + and >>, and recursive walks over block and parameter
 * dependencies.
 */
#include "Core/domain/BlockAccessor.h"

#include "Common/KeptValues.h"
#include "Common/Logger.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/DependentParameter.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <iostream>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>

// merge_name_into_key writes the keys of alias_to_key in this form, so a lookup there has to use
// it too: "sMinputs" becomes "SMINPUTS", while digits and underscores stay as they are.
std::string BlockAccessor::normalize(std::string_view text) {
    // Block names are ASCII; only a-z change, as std::toupper does under the
    // C and UTF-8 locales, without its per-character locale lookup (every
    // read of a value by block name goes through here).
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

// The lexicographically smallest text wins, so the key does not depend on the iteration order of
// the unordered set: {"SMINPUTS", "SMIN"} gives "SMIN". An empty set gives an empty key.
std::string BlockAccessor::choose_key(const std::unordered_set<std::string>& texts) {
    if (texts.empty()) {
        return {};
    }
    return *std::min_element(texts.begin(), texts.end());
}

// Consults the alias table alone and returns an empty string for an unknown alias; the string_view
// overload also tries the text as a key of the base container.
std::string BlockAccessor::key_for(const std::string& alias) const {
    const auto it = alias_to_key.find(normalize(alias));
    return it == alias_to_key.end() ? std::string() : it->second;
}

namespace block_accessor {

// Tests the same a-z range that normalize() changes, so false means normalize() would return the
// text unchanged and the lookup may use it directly.
bool has_lowercase(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace block_accessor

// Returns a pointer into alias_to_key, or null when neither an alias nor the canonical text is
// known. The pointer lasts only until that alias is erased, and the string behind it changes if
// the alias is given to another key, so a caller that modifies the tables needs a copy, as
// key_for() makes.
const std::string* BlockAccessor::key_ref(const BlockName& name) const {
    for (const std::string& alias : name.aliases()) {
        // Most names are written in capitals already: every read by name
        // comes here, and a copy per read was most of its cost.
        const auto it = block_accessor::has_lowercase(alias) ? alias_to_key.find(normalize(alias))
                                                             : alias_to_key.find(alias);
        if (it != alias_to_key.end()) {
            return &it->second;
        }
    }
    // Reached only when none of the aliases is registered; the canonical text is the last resort.
    const std::string& text = name.canonical();
    if (text.empty()) {
        return nullptr;
    }
    const auto it = alias_to_key.find(normalize(text));
    return it == alias_to_key.end() ? nullptr : &it->second;
}

std::string BlockAccessor::key_for(const BlockName& name) const {
    const std::string* key = key_ref(name);
    return key == nullptr ? std::string() : *key;
}

// Tries the alias table first, then the capitalized text as a key, then the text exactly as given.
// An alias therefore wins over a key spelled the same way. Empty means that all three failed.
std::string BlockAccessor::key_for(std::string_view text) const {
    std::string upper = normalize(text);
    if (const auto it = alias_to_key.find(upper); it != alias_to_key.end()) {
        return it->second;
    }
    if (Base::count(upper) != 0) {
        return upper;
    }
    std::string given(text);
    if (Base::count(given) != 0) {
        return given;
    }
    return {};
}

// Null covers both an unknown name and a key without a block. A non-null result points at the
// stored slot, whose shared pointer may itself be empty, since emplace() accepts an empty block.
const std::shared_ptr<Block>* BlockAccessor::find(const BlockName& name) const {
    const std::string* key = key_ref(name);
    if (key == nullptr) {
        return nullptr;
    }
    const auto it = Base::find(*key);
    return it == Base::end() ? nullptr : &it->second;
}

const std::shared_ptr<Block>* BlockAccessor::find(std::string_view text) const {
    return find_normalized(normalize(text), text);
}

// Expects upper to be normalize(text). A hit in the alias table settles the key: if the base
// container has no block under it, the result is null and the two direct spellings are not tried.
const std::shared_ptr<Block>* BlockAccessor::find_normalized(const std::string& upper, std::string_view text) const {
    auto it = Base::end();
    if (const auto alias = alias_to_key.find(upper); alias != alias_to_key.end()) {
        it = Base::find(alias->second);
    } else if (it = Base::find(upper); it == Base::end()) {
        it = Base::find(std::string(text));
    }
    return it == Base::end() ? nullptr : &it->second;
}

// Turns the empty key that key_for() gives for an unknown text into an exception naming what the
// caller asked for; shown serves only that message.
const std::shared_ptr<Block>& BlockAccessor::stored(const std::string& key, const std::string& shown) const {
    if (key.empty()) {
        throw std::invalid_argument("Block not found " + shown);
    }
    return Base::at(key);
}

// Runs the const overload so that lookup and failure are written once; the cast only gives back
// the write access that this non-const object already has.
std::shared_ptr<Block>& BlockAccessor::at(const BlockName& name) {
    return const_cast<std::shared_ptr<Block>&>(std::as_const(*this).at(name));
}

std::shared_ptr<Block>& BlockAccessor::at(std::string_view text) {
    return const_cast<std::shared_ptr<Block>&>(std::as_const(*this).at(text));
}

const std::shared_ptr<Block>& BlockAccessor::at(const BlockName& name) const {
    const std::string* key = key_ref(name);
    if (key == nullptr) {
        throw std::invalid_argument("Block not found " + name.to_string());
    }
    return Base::at(*key);
}

const std::shared_ptr<Block>& BlockAccessor::at(std::string_view text) const {
    return stored(key_for(text), std::string(text));
}

// Stores the block without touching it: neither its own pointer nor the owner of its entries is
// set. A name that already resolves keeps its key and the block there is replaced; otherwise the
// key is the smallest normalized alias.
void BlockAccessor::emplace_unbound(const BlockName& name, std::shared_ptr<Block> block) {
    std::string key = key_for(name);
    if (key.empty()) {
        std::unordered_set<std::string> normalized;
        for (const std::string& alias : name.aliases()) {
            normalized.insert(normalize(alias));
        }
        key = choose_key(normalized);
    }
    Base::insert_or_assign(key, std::move(block));
    DatabaseChanges::note();
    merge_name_into_key(key, name);
}

// Passes a copy of the pointer on, because bind() still needs the block afterwards. An empty block
// is registered under its name but has nothing to bind.
void BlockAccessor::emplace(const BlockName& name, std::shared_ptr<Block> block) {
    emplace_unbound(name, block);
    if (block) {
        bind(block);
    }
}

// Gives the block its stored pointer and makes it the owner of its entries. It walks raw_items()
// so that storing a dependent block does not trigger a recomputation.
void BlockAccessor::bind(const std::shared_ptr<Block>& block) {
    block->bind_stored_self(block);
    for (const auto& item : block->raw_items()) {
        if (item.second) {
            item.second->set_owner_block(block);
        }
    }
}

// One counter serves the whole process, so no two calls return the same number; the first result
// is 1 and 0 is not issued. Relaxed order is enough because only the uniqueness of the number
// matters, not the order of other memory accesses.
std::uint64_t BlockAccessor::FreshRevision::next() {
    static std::atomic<std::uint64_t> issued{0};
    return issued.fetch_add(1, std::memory_order_relaxed) + 1;
}

void BlockAccessor::merge_name_into_key(const std::string& key, const BlockName& name) {
    // A new alias may make a name that read nothing, or another block, read this one.
    DatabaseChanges::note();
    names_revision_.renew();
    BlockName& merged = key_to_name[key];
    // The first alias a new name receives becomes its canonical name; give it
    // the stored one rather than whichever alias the set yields first.
    if (merged.aliases().empty() && !name.aliases().empty()) {
        merged.addAlias(name.canonical());
    }
    for (const std::string& alias : name.aliases()) {
        merged.addAlias(alias);
    }
    // Walks the merged name, not just the new one, so every alias collected for this key points to
    // it again, even one that another key had taken in the meantime. The latest registration wins.
    for (const std::string& alias : merged.aliases()) {
        alias_to_key[normalize(alias)] = key;
    }
}

namespace {

// Removes the block first, then the aliases and the merged name. The key must be a string of the
// caller's own, not a reference into alias_to_key: it is compared again after aliases have been
// erased, which would destroy a string stored there.
void erase_key(BlockAccessor& accessor, std::unordered_map<std::string, std::string>& alias_to_key,
               std::unordered_map<std::string, BlockName>& key_to_name, const std::string& key) {
    accessor.BlockAccessor::Base::erase(key);
    DatabaseChanges::note();
    const auto named = key_to_name.find(key);
    if (named == key_to_name.end()) {
        return;
    }
    for (const std::string& alias : named->second.aliases()) {
        const auto it = alias_to_key.find(BlockAccessor::normalize(alias));
        // An alias that another key took over stays with that key.
        if (it != alias_to_key.end() && it->second == key) {
            alias_to_key.erase(it);
        }
    }
    key_to_name.erase(named);
}

}  // namespace

// Drops this accessor's pointer without calling destroy() on the block, so dependent blocks that
// hold it as a source keep it alive. An unknown text changes nothing and leaves the names revision
// as it was.
void BlockAccessor::erase_block(std::string_view text) {
    const std::string key = key_for(text);
    if (!key.empty()) {
        erase_key(*this, alias_to_key, key_to_name, key);
        names_revision_.renew();
    }
}

// Stops at the first alias that resolves, so at most one key is erased even when the aliases of
// the name lead to different keys.
void BlockAccessor::erase_block(const BlockName& name) {
    for (const std::string& alias : name.aliases()) {
        const std::string key = key_for(alias);
        if (!key.empty()) {
            erase_key(*this, alias_to_key, key_to_name, key);
            names_revision_.renew();
            return;
        }
    }
}

// The block has to exist already; only the entry may be new. An existing entry keeps its identity
// and takes over the payload of p, so pointers to it held elsewhere see the new value.
void BlockAccessor::setParameter(const BlockName& name, const LhaID& id, std::shared_ptr<Parameter> p) {
    if (!contains(name)) {
        throw std::invalid_argument((std::string("Block not found : ") + name).to_string());
    }
    at(name)->store_or_assign(id, std::move(p));
}

namespace {

// The two cases are needed because assign() works on a stored entry, which it changes in place so
// that its dependents are notified, while a missing id needs a new plain parameter whose id
// combines the block name and the LhaID.
void set_value_in(const std::shared_ptr<Block>& block, const BlockName& name, const LhaID& id, scalar_t v) {
    if (block->contains(id)) {
        block->assign(id, v);
    } else {
        block->store(id, std::make_shared<Parameter>(ParamId(name, id), v, 0.0, 0.0));
    }
}

}  // namespace

void BlockAccessor::setValue(const BlockName& name, const LhaID& id, scalar_t v) {
    set_value_in(at(name), name, id, v);
    if (kept_shadow::on()) kept_shadow::note_write(name.to_string(), id.to_string());
}

void BlockAccessor::setValue(std::string_view text, const LhaID& id, scalar_t v) {
    set_value_in(at(text), BlockName(std::string(text)), id, v);
    if (kept_shadow::on()) kept_shadow::note_write(text, id.to_string());
}

// entry() returns a reference to the stored pointer after bringing the block up to date, so a read
// costs no shared pointer copy. An unknown block throws in at().
scalar_t BlockAccessor::getValue(const BlockName& name, const LhaID& id) const { return at(name)->entry(id)->get_val(); }

scalar_t BlockAccessor::getValue(std::string_view text, const LhaID& id) const { return at(text)->entry(id)->get_val(); }

std::shared_ptr<Parameter> BlockAccessor::getParameter(const BlockName& name, const LhaID& id) const {
    return at(name)->retrieve(id);
}

// Returns a snapshot of numbers in LhaID order, detached from the block: later writes do not show
// in it. Ids whose entry is an empty pointer are left out.
std::map<LhaID, scalar_t> BlockAccessor::getAllValues(BlockName name) const {
    if (!contains(name)) {
        throw std::invalid_argument((std::string("Block not found : ") + name).to_string());
    }
    std::map<LhaID, scalar_t> values;
    for (const auto& [id, p] : at(name)->getItems()) {
        if (p) {
            values.emplace(id, p->get_val());
        }
    }
    return values;
}

// contains() comes first so that an unknown block answers false, where at() would throw.
bool BlockAccessor::has_param(const BlockName& name, const LhaID& id) const {
    return contains(name) && at(name)->contains(id);
}

bool BlockAccessor::has_param(std::string_view text, const LhaID& id) const {
    return contains(text) && at(text)->contains(id);
}

// An unknown block is only logged here, while the text overload below throws through at(). The
// removal itself goes through Block::remove(), which also takes out what was computed from the
// entry.
void BlockAccessor::remove_item(const BlockName& name, const LhaID& id) {
    if (!contains(name)) {
        TOLVARIN_LOG(WARN, "", "Cannot remove item from non-existing block", name);
        return;
    }
    at(name)->remove(id);
}

void BlockAccessor::remove_item(std::string_view text, const LhaID& id) { at(text)->remove(id); }

bool BlockAccessor::has_scale(const BlockName& name) const { return at(name)->has_scale(); }

// Answers false for an unknown block, unlike the BlockName overload, which throws.
bool BlockAccessor::has_scale(std::string_view text) const { return contains(text) && at(text)->has_scale(); }

double BlockAccessor::get_scale(const BlockName& name) const {
    const std::shared_ptr<Block>& block = at(name);
    if (!block->has_scale()) {
        TOLVARIN_FAIL(std::logic_error, "Block", name, "has no scale");
    }
    return block->get_scale();
}

double BlockAccessor::get_scale(std::string_view text) const { return at(text)->get_scale(); }

// Does nothing on a plain block, so a caller need not check the kind first; an unknown name still
// throws in at().
void BlockAccessor::detach_block(const BlockName& name) {
    if (const auto dependent = std::dynamic_pointer_cast<DependentBlock>(at(name))) {
        dependent->detach();
    }
}

void BlockAccessor::reattach_block(const BlockName& name) {
    if (const auto dependent = std::dynamic_pointer_cast<DependentBlock>(at(name))) {
        dependent->reattach();
    }
}

// retrieve() brings the block up to date before the entry is detached. An entry that is not a
// DependentParameter is left alone.
void BlockAccessor::detach_parameter(const BlockName& name, const LhaID& id) {
    if (const auto dependent = std::dynamic_pointer_cast<DependentParameter>(at(name)->retrieve(id))) {
        dependent->detach();
    }
}

void BlockAccessor::reattach_parameter(const BlockName& name, const LhaID& id) {
    if (const auto dependent = std::dynamic_pointer_cast<DependentParameter>(at(name)->retrieve(id))) {
        dependent->reattach();
    }
}

bool BlockAccessor::is_dependent_block(const BlockName& name) const {
    return std::dynamic_pointer_cast<DependentBlock>(at(name)) != nullptr;
}

std::unordered_map<std::string, std::shared_ptr<Block>> BlockAccessor::get_block_sources(
    const BlockName& name) const {
    return at(name)->get_source_blocks();
}

std::unordered_map<ParamId, std::shared_ptr<Parameter>> BlockAccessor::get_parameter_sources(
    const BlockName& name, const LhaID& id) const {
    return at(name)->retrieve(id)->get_source_parameters();
}

std::unordered_set<BlockName> BlockAccessor::get_block_names() const {
    std::unordered_set<BlockName> names;
    names.reserve(key_to_name.size());
    for (const auto& entry : key_to_name) {
        names.insert(entry.second);
    }
    return names;
}

// Rebuilds the tables name by name through emplace(), so the clone may choose other keys and
// another order than this accessor. Names whose block is empty are dropped.
std::shared_ptr<BlockAccessor> BlockAccessor::deep_clone_plain() const {
    auto clone = std::make_shared<BlockAccessor>();
    for (const BlockName& name : get_block_names()) {
        if (const std::shared_ptr<Block>& block = at(name)) {
            clone->emplace(name, block->deep_clone_plain());
        }
    }
    return clone;
}

std::shared_ptr<BlockAccessor> BlockAccessor::deep_clone_plain_keeping_order() const {
    // The copy of the tables keeps their buckets and order; only the blocks
    // they point to are replaced, in place.
    auto clone = std::make_shared<BlockAccessor>(*this);
    // Until a slot is replaced it still shares the original's block. The new block has not passed
    // through emplace(), so it must be bound here; an empty slot stays empty and keeps its place.
    for (auto& [key, block] : static_cast<Base&>(*clone)) {
        if (block) {
            block = block->deep_clone_plain();
            bind(block);
        }
    }
    return clone;
}

// The subset shares its blocks with this accessor, so a write through one shows in the other. Each
// block is registered under its own name rather than the requested one, and emplace() binds it
// again.
std::shared_ptr<BlockAccessor> BlockAccessor::operator[](std::unordered_set<BlockName> names) {
    auto subset = std::make_shared<BlockAccessor>();
    for (const BlockName& name : names) {
        if (!contains(name)) {
            for (const auto& entry : static_cast<const Base&>(*this)) {
                std::cout << entry.first << std::endl;
            }
            TOLVARIN_FAIL(std::out_of_range, "BlockAccessor", "Block", name, "doesn't exist. Cannot extract.");
        }
        const std::shared_ptr<Block>& block = at(name);
        subset->emplace(block->get_name(), block);
    }
    return subset;
}

// Shares the blocks as operator[] does but uses emplace_unbound(), so building the view writes
// nothing into the blocks or their entries.
std::shared_ptr<BlockAccessor> BlockAccessor::view(const std::unordered_set<BlockName>& names) const {
    auto subset = std::make_shared<BlockAccessor>();
    for (const BlockName& name : names) {
        if (!contains(name)) {
            TOLVARIN_FAIL(std::out_of_range, "BlockAccessor", "Block", name, "doesn't exist. Cannot extract.");
        }
        const std::shared_ptr<Block>& block = at(name);
        subset->emplace_unbound(block->get_name(), block);
    }
    return subset;
}

// The order of the blocks is unspecified because the names come from an unordered set; within a
// block the entries follow LhaID order.
std::ostream& operator<<(std::ostream& os, const std::shared_ptr<BlockAccessor>& accessor) {
    for (const BlockName& name : accessor->get_block_names()) {
        os << "Block " << name << ":\n";
        for (const auto& [id, value] : accessor->getAllValues(name)) {
            os << '\t' << id.to_string() << ": " << value << "\n";
        }
        os << "\n";
    }
    return os;
}

namespace {

// A new entry with p's payload as it reads now; a dependent entry is brought
// up to date first and becomes a plain one.
std::shared_ptr<Parameter> merge_copy(const std::shared_ptr<Parameter>& p) {
    if (const auto dependent = std::dynamic_pointer_cast<DependentParameter>(p)) {
        dependent->ensure_up_to_date();
    }
    // Copying through the base type keeps only the Parameter part, which is how a dependent entry
    // becomes plain. The copy takes the payload as it stands, hence the refresh before it.
    return std::make_shared<Parameter>(*p);
}

// A block copy starts out holding its source's entry objects; storing it
// would make it their owner block and cut them off from the blocks computed
// from the source. It takes copies of them instead, so a merge result owns
// every entry it holds and its operands never change through it.
std::shared_ptr<Block> with_own_entries(std::shared_ptr<Block> copy) {
    // A copy of the map, because the loop erases from the block's own entries. Each id is erased
    // before it is stored again, since store() keeps an entry that is already present. Ids with an
    // empty pointer are erased and not put back.
    const Block::Items shared = copy->raw_items();
    for (const auto& [id, p] : shared) {
        copy->erase_local(id);
        if (p) {
            copy->store(id, merge_copy(p));
        }
    }
    return copy;
}

// Only the real parts of the two errors are compared, and both must be exactly zero.
bool both_errors_zero(const Parameter& p) {
    const auto [stat, syst] = p.get_std();
    return stat.real() == 0.0 && syst.real() == 0.0;
}

}  // namespace

// A block name present in both operands is an error, even if the entries would not collide.
// Neither operand is changed by a failure, as only the new result has been written to.
std::shared_ptr<BlockAccessor> operator+(std::shared_ptr<BlockAccessor> a, std::shared_ptr<BlockAccessor> b) {
    auto result = std::make_shared<BlockAccessor>();
    for (const BlockName& name : a->get_block_names()) {
        result->emplace(name, with_own_entries(std::make_shared<Block>(a->at(name))));
    }
    for (const BlockName& name : b->get_block_names()) {
        if (result->contains(name)) {
            TOLVARIN_FAIL(std::logic_error, "BlockAccessor",
                          "Cannot merge blocks with common blocks using no-priority operator +. Use >> for "
                          "priority-merge.");
        }
        result->emplace(name, with_own_entries(std::make_shared<Block>(b->at(name))));
    }
    return result;
}

// Starts from copies of b's blocks and lays a's entries over them, so a has priority. In a block
// common to both, ids known only to b remain, and the block keeps the name and scale of b's copy.
std::shared_ptr<BlockAccessor> operator>>(std::shared_ptr<BlockAccessor> a, std::shared_ptr<BlockAccessor> b) {
    auto result = std::make_shared<BlockAccessor>();
    for (const BlockName& name : b->get_block_names()) {
        result->emplace(name, with_own_entries(std::make_shared<Block>(b->at(name))));
    }
    for (const BlockName& name : a->get_block_names()) {
        const std::shared_ptr<Block>& left = a->at(name);
        if (!result->contains(name)) {
            // Entries read now, while their dependent block can still
            // compute them.
            left->ensure_up_to_date();
            // This constructor copies the entries as they stand, unlike the one taking a shared
            // pointer, so the refresh just above has to come first.
            result->emplace(name, with_own_entries(std::make_shared<Block>(*left)));
            continue;
        }
        const std::shared_ptr<Block>& merged_block = result->at(name);
        const std::unordered_set<LhaID> right_ids = b->at(name)->getAllIDs();
        for (const LhaID& id : left->getAllIDs()) {
            auto merged = merge_copy(a->getParameter(name, id));
            // The value comes from the left, but a left entry without errors borrows those of the
            // right: 4.18 with errors 0 and 0, merged over 4.20 with errors 0.03 and 0.01, gives
            // 4.18 with 0.03 and 0.01. One nonzero left error is enough to keep both left errors.
            if (right_ids.count(id) != 0 && both_errors_zero(*merged)) {
                const auto [stat, syst] = b->getParameter(name, id)->get_std();
                merged->set_std(stat, syst);
            }
            // The block still holds b's entry for a common id, and store() would keep that one, so
            // it has to go first.
            merged_block->erase_local(id);
            merged_block->store(id, std::move(merged));
        }
    }
    return result;
}

namespace {

std::string display_name(const std::shared_ptr<Block>& block, const std::string& fallback) {
    const std::string& text = block->get_name().canonical();
    return text.empty() ? fallback : text;
}

std::vector<std::string> sorted_distinct(std::set<std::string> names) {
    return std::vector<std::string>(names.begin(), names.end());
}

// Walks the observers depth first. The visited set ends cycles and keeps a block reached by two
// routes from being walked twice: if B and C both depend on A, and D on both, starting at A gives
// B, C and D, with D expanded once. The starting block is named only if a cycle leads back to it.
void collect_observers(const std::shared_ptr<Block>& block, std::unordered_set<const Block*>& visited,
                       std::set<std::string>& names) {
    if (!block || !visited.insert(block.get()).second) {
        return;
    }
    for (const std::shared_ptr<Block>& observer : block->getObservers()) {
        if (observer) {
            names.insert(display_name(observer, ""));
            collect_observers(observer, visited, names);
        }
    }
}

// The same walk towards the sources, where a source without a canonical name is listed under its
// key in get_source_blocks().
void collect_sources(const std::shared_ptr<Block>& block, std::unordered_set<const Block*>& visited,
                     std::set<std::string>& names) {
    if (!block || !visited.insert(block.get()).second) {
        return;
    }
    for (const auto& [key, source] : block->get_source_blocks()) {
        if (source) {
            names.insert(display_name(source, key));
            collect_sources(source, visited, names);
        }
    }
}

}  // namespace

// Direct observers only. Those that no longer exist come back as empty pointers and are skipped;
// the std::set makes the result sorted and free of duplicates.
std::vector<std::string> BlockAccessor::get_dependent_block_names(const BlockName& name) const {
    std::set<std::string> names;
    for (const std::shared_ptr<Block>& observer : at(name)->getObservers()) {
        if (observer) {
            names.insert(display_name(observer, ""));
        }
    }
    return sorted_distinct(std::move(names));
}

std::vector<std::string> BlockAccessor::get_source_block_names(const BlockName& name) const {
    std::set<std::string> names;
    for (const auto& [key, source] : at(name)->get_source_blocks()) {
        if (source) {
            names.insert(display_name(source, key));
        }
    }
    return sorted_distinct(std::move(names));
}

std::vector<std::string> BlockAccessor::get_all_dependent_block_names(const BlockName& name) const {
    std::set<std::string> names;
    std::unordered_set<const Block*> visited;
    collect_observers(at(name), visited, names);
    return sorted_distinct(std::move(names));
}

std::vector<std::string> BlockAccessor::get_all_source_block_names(const BlockName& name) const {
    std::set<std::string> names;
    std::unordered_set<const Block*> visited;
    collect_sources(at(name), visited, names);
    return sorted_distinct(std::move(names));
}

namespace {

enum class Visit { IN_PROGRESS, DONE };

// Depth-first search for the parameters at the bottom of the dependency graph. If X is computed
// from Y and Z, and Z from Y, visiting X leaves just Y in leaves, because the second arrival at Y
// finds it DONE and returns.
struct LeafSearch {
    const BlockAccessor& accessor;
    std::unordered_map<ParamId, Visit> state;
    std::unordered_set<ParamId> leaves;

    void visit(const ParamId& p) {
        if (const auto it = state.find(p); it != state.end()) {
            // Meeting a parameter that is still on the current path means a cycle. It is logged
            // and the branch ends, which keeps the recursion finite; the repeated parameter is not
            // added as a leaf here.
            if (it->second == Visit::IN_PROGRESS) {
                TOLVARIN_LOG(WARN, "", "Cycle detected while resolving source parameters for", p.block(),
                             p.id().to_string());
            }
            return;
        }
        state[p] = Visit::IN_PROGRESS;
        // A parameter the accessor does not hold cannot be followed further, so it counts as a
        // leaf itself.
        if (!accessor.has_param(p.block(), p.id())) {
            leaves.insert(p);
            state[p] = Visit::DONE;
            return;
        }
        std::vector<ParamId> next;
        for (const auto& [source_id, source] : accessor.get_parameter_sources(p.block(), p.id())) {
            if (source) {
                next.push_back(source_id);
            }
        }
        // A parameter without sources of its own may still sit in a dependent block. Its block's
        // sources are then used as a whole, so it is taken to depend on every non-empty entry of
        // each source block.
        if (next.empty()) {
            for (const auto& [key, source_block] : accessor.get_block_sources(p.block())) {
                if (!source_block) {
                    continue;
                }
                for (const auto& [id, entry] : source_block->getItems()) {
                    if (entry) {
                        next.push_back(entry->get_id());
                    }
                }
            }
        }
        // With neither parameter sources nor entries in source blocks, the parameter is an input
        // and therefore a leaf.
        if (next.empty()) {
            leaves.insert(p);
        }
        for (const ParamId& source_id : next) {
            visit(source_id);
        }
        state[p] = Visit::DONE;
    }
};

}  // namespace

// One search serves all the ids, so a part of the graph they share is visited once. An id that
// depends on nothing is returned itself, and an empty input gives an empty set.
std::unordered_set<ParamId> BlockAccessor::get_all_source_parameters(const std::unordered_set<ParamId>& ids) const {
    LeafSearch search{*this, {}, {}};
    for (const ParamId& id : ids) {
        search.visit(id);
    }
    return search.leaves;
}
