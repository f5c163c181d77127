/*
 * Keeps parameters in a map ordered by LhaID and links blocks to the blocks computed from them.
 * Methods that read entries first bring the block up to date, since a computed block may be stale.
 * A change to the set of entries is followed by relayout, touch and DatabaseChanges::note; the
 * layout number tells the cached answers below when to be rebuilt. A changed value travels through
 * notifyObservers, which marks observers stale, while losing an entry destroys them.
 */
#include "Core/domain/Block.h"

#include "Common/Logger.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/DependentParameter.h"
#include "Core/domain/ObserverLinks.h"

#include <atomic>
#include <sstream>
#include <stdexcept>
#include <typeinfo>

// Each call in the process gets a different number, on whatever thread. Relaxed order is enough
// because only uniqueness matters.
std::uint64_t Block::fresh_layout() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// No shared_ptr owns the object during construction, so copy finds no self pointer and leaves the
// owner of the entries unchanged.
Block::Block(const std::shared_ptr<Block>& other) : name(std::string()) { copy(other); }

// The map is copied but its parameters are shared with the original. The base is built afresh so
// that the copy does not take over the original's ownership, and the caches not listed start from
// their defaults.
Block::Block(const Block& other)
    : IStorage<LhaID, Parameter>(),
      std::enable_shared_from_this<Block>(),
      name(other.name),
      observers(other.observers),
      items(other.items),
      scale(other.scale),
      stored_self(other.stored_self) {}

// An entry already present wins: the new parameter is dropped with a debug line. store_or_assign
// is the variant that takes the new value.
void Block::store(const LhaID& id, std::shared_ptr<Parameter> p) {
    refresh();
    // One descent finds the entry or the place of a new one: a computed block
    // stores hundreds of entries at its first computation.
    const auto place = items.lower_bound(id);
    // lower_bound gives the first key not less than id, so the key is equal when id is not less
    // than it. With keys 1 and 3, id 2 lands on 3 and counts as new.
    if (place != items.end() && !(id < place->first)) {
        TOLVARIN_LOG(DEBUG, "", "Block", name, "already contains a parameter with id", id.to_string());
        return;
    }
    insert_new(place, id, std::move(p));
}

// The place must come from lower_bound for this id, with no change to the map in between. A null
// parameter is refused before anything is altered.
void Block::insert_new(Items::iterator place, const LhaID& id, std::shared_ptr<Parameter> p) {
    if (!p) {
        throw std::invalid_argument("Block " + name.canonical() + ": cannot store an empty parameter under " +
                                    id.to_string());
    }
    const std::weak_ptr<Block> self = self_weak();
    // A block that no shared_ptr owns has no self pointer to give, and the parameter then keeps
    // the owner it had.
    if (!self.expired()) {
        p->set_owner_block(self);
    }
    items.emplace_hint(place, id, std::move(p));
    relayout();
    touch();
    DatabaseChanges::note();
}

// Asks through contains, which refreshes the block, so an entry that a computation is about to
// create is not reported missing.
void Block::check_present_for_update(const LhaID& id) const {
    if (!contains(id)) {
        TOLVARIN_FAIL(std::out_of_range, "KeyError", "Cannot update non-existing parameter",
                      id.to_string(), "in block", name);
    }
}

// The stored object stays in place and only takes over the payload of p, so pointers to it held
// elsewhere remain valid.
void Block::assign(const LhaID& id, std::shared_ptr<Parameter> p) {
    check_present_for_update(id);
    const std::shared_ptr<Parameter>& entry = items.at(id);
    entry->overwrite_payload_from(*p);
    entry->notifyObservers();
}

void Block::assign(const LhaID& id, scalar_t v) {
    check_present_for_update(id);
    items.at(id)->set_expected(v);
}

void Block::store_or_assign(const LhaID& id, std::shared_ptr<Parameter> p) {
    // Refreshing comes before the search because it can change the map and so invalidate the place
    // found.
    refresh();
    const auto place = items.lower_bound(id);
    if (place != items.end() && !(id < place->first)) {
        assign(id, std::move(p));
    } else {
        insert_new(place, id, std::move(p));
    }
}

bool Block::contains(const LhaID& id) const {
    refresh();
    return items.count(id) != 0;
}

// The reference is to the map's own slot and lasts only as long as the entry does.
const std::shared_ptr<Parameter>& Block::entry(const LhaID& id) {
    ensure_up_to_date();
    const auto it = items.find(id);
    if (it == items.end()) {
        std::ostringstream listing;
        print_items(listing);
        TOLVARIN_FAIL(std::out_of_range, "KeyError", "Block", name, "doesn't contain parameter",
                      id.to_string(), ". Available keys are", listing.str());
    }
    return it->second;
}

void Block::remove(const LhaID& id) {
    const auto it = items.find(id);
    if (it == items.end()) {
        TOLVARIN_FAIL(std::out_of_range, "Cannot remove non-existing parameter", id.to_string(),
                      "in block", name);
    }
    // Holds the parameter alive and replaces the iterator: clearing a dependent entry may already
    // erase it from the map. For the same reason the erase below goes by id, which does nothing if
    // the entry is gone.
    const std::shared_ptr<Parameter> entry = it->second;
    if (entry) {
        entry->clear_below();
    }
    items.erase(id);
    relayout();
    touch();
    DatabaseChanges::note();
    for (const std::shared_ptr<Block>& observer : take_observers()) {
        if (observer) {
            observer->destroy();
        }
    }
}

const Block::Items& Block::getItems() {
    ensure_up_to_date();
    return items;
}

std::unordered_set<LhaID> Block::getAllIDs() {
    ensure_up_to_date();
    std::unordered_set<LhaID> ids;
    ids.reserve(items.size());
    for (const auto& item : items) {
        ids.insert(item.first);
    }
    return ids;
}

// The scale can be set once; a second call fails even with the same value.
void Block::set_scale(double s) {
    if (scale) {
        TOLVARIN_FAIL(std::logic_error, "LogicError", "Cannot set scale of a block which already has one.");
    }
    scale = s;
    DatabaseChanges::note();
}

double Block::get_scale() const {
    if (!scale) {
        TOLVARIN_FAIL(std::logic_error, "LogicError", "Scale for the block ", name,
                      " has not been set, cannot retrieve it.");
    }
    return *scale;
}

void Block::set_owner(ParameterType t) {
    for (const auto& item : items) {
        if (item.second) {
            item.second->set_owner(t);
        }
    }
}

// The edit count lets a running notifyObservers see that the list changed under it, and the zero
// makes the next notice visit the observers again.
void Block::addObserver(std::shared_ptr<Block> o) {
    ++observer_edits;
    quiet_since = 0;
    observer_links::add_once(observers, o);
}

void Block::removeObserver(const std::shared_ptr<Block>& o) {
    ++observer_edits;
    quiet_since = 0;
    observer_links::remove_first(observers, o);
}

// Visits each observer unless an earlier visit in the same epoch left them all quiet. In that case
// the lines not shown are only counted, unless debug output wants them written.
void Block::notifyObservers() {
    touch();
    if (observers.empty()) {
        return;
    }
    Logger::LinesOnThread lines;
    const std::uint64_t epoch = quiet_epoch();
    // Every observer was left as it was by the last notice, and none has
    // been changed since: this notice would only ask for their lines.
    if (quiet_since == epoch && !lines.shows(Logger::DEBUG)) {
        lines.count_unshown(quiet_observers);
        return;
    }
    const std::uint64_t edits = observer_edits;
    std::size_t living = 0;
    bool all_quiet = true;
    observer_links::notify_each(observers, [this, &lines, &living, &all_quiet](Block& observer) {
        lines.log(Logger::DEBUG, __FILE__, __LINE__, __func__, "", "Notifying observer", observer.name,
                  "from source block", name);
        // An observer that a notice cannot change is skipped, though its debug line is still
        // logged.
        if (!observer.notices_change_nothing) {
            observer.source_changed();
        }
        // A notice only ever marks blocks stale: one it leaves quiet stays
        // so until the epoch moves.
        all_quiet = all_quiet && observer.notices_change_nothing;
        ++living;
    });
    // The shortcut is allowed next time only if all observers ended quiet, the list was not edited
    // during the walk, no listed observer had expired, and the epoch did not move. Otherwise the
    // zero forces another full walk.
    const bool kept = all_quiet && edits == observer_edits && living == observers.size() && quiet_epoch() == epoch;
    quiet_since = kept ? epoch : 0;
    quiet_observers = living;
}

std::vector<std::shared_ptr<Parameter>> Block::entry_list() const {
    std::vector<std::shared_ptr<Parameter>> entries;
    entries.reserve(items.size());
    for (const auto& item : items) {
        entries.push_back(item.second);
    }
    return entries;
}

void Block::for_each_entry(void (Parameter::*operation)()) {
    // Cleaning a dependent entry erases it from this block: walk a copy.
    for (const std::shared_ptr<Parameter>& p : entry_list()) {
        if (p) {
            ((*p).*operation)();
        }
    }
}

// The answer is kept per layout number, so any change to the set of entries has to call relayout
// or a stale answer is used.
bool Block::holds_acting_entry() {
    if (acting_layout != layout_) {
        acting_entry = false;
        for (const auto& item : items) {
            // A plain entry's update, freeze and unfreeze do nothing; an entry
            // of any subclass may act on them.
            if (item.second && typeid(*item.second) != typeid(Parameter)) {
                acting_entry = true;
                break;
            }
        }
        acting_layout = layout_;
    }
    return acting_entry;
}

// Walks the live map, so the operation must not add or erase entries. for_each_entry, which walks
// a copy, serves the clearing operations.
void Block::for_each_entry_in_place(void (Parameter::*operation)()) {
    for (const auto& item : items) {
        if (item.second) {
            ((*item.second).*operation)();
        }
    }
}

void Block::notify_entries_observers() {
    const std::uint64_t added = Parameter::observers_added();
    // The list is rebuilt when this block's entries changed or the global count of added observers
    // moved. The pointers kept are raw, and the layout check is what stops them from outliving
    // their entries.
    if (watched_layout != layout_ || watched_added != added) {
        watched_entries.clear();
        for (const auto& item : items) {
            if (item.second && item.second->has_param_observers()) {
                watched_entries.push_back(item.second.get());
            }
        }
        watched_layout = layout_;
        watched_added = added;
    }
    // The entries stored hold those kept: a notice adds and takes out no
    // entry and gives no entry its first observer.
    for (Parameter* entry : watched_entries) {
        // Asked again because removing an observer changes neither number.
        if (entry->has_param_observers()) {
            entry->notifyParamObserversOnly();
        }
    }
}

void Block::update() {
    TOLVARIN_LOG(DEBUG, "", "In Block::update");
    // On plain entries only, each of these three would call nothing.
    if (holds_acting_entry()) {
        for_each_entry_in_place(&Parameter::update);
    }
}

void Block::freeze() {
    if (holds_acting_entry()) {
        for_each_entry_in_place(&Parameter::freeze);
    }
}

void Block::unfreeze() {
    if (holds_acting_entry()) {
        for_each_entry_in_place(&Parameter::unfreeze);
    }
}

void Block::clear_above() { for_each_entry(&Parameter::clear_above); }

void Block::clear_below() { for_each_entry(&Parameter::clear_below); }

// Observers are detached before the entries are cleared and destroyed last, when this block is
// already empty.
void Block::destroy() {
    std::vector<std::shared_ptr<Block>> taken = take_observers();
    clear_below();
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

std::unordered_map<std::string, std::shared_ptr<Block>> Block::get_source_blocks() const { return {}; }

// May return an empty pointer, which callers test. The cast is needed because weak_from_this on a
// const object yields a pointer to const.
std::weak_ptr<Block> Block::self_weak() const {
    if (!stored_self.expired()) {
        return stored_self;
    }
    return const_cast<Block*>(this)->weak_from_this();
}

// Shares the parameters of the other block and then makes this block their owner. If the other
// block has a scale, this one must not have one yet, or set_scale fails.
void Block::copy(const std::shared_ptr<Block>& other) {
    items = other->getItems();
    relayout();
    touch();
    DatabaseChanges::note();
    name = other->name;
    if (other->has_scale()) {
        set_scale(other->get_scale());
    }
    const std::weak_ptr<Block> self = self_weak();
    if (!self.expired()) {
        for (const auto& item : items) {
            if (item.second) {
                item.second->set_owner_block(self);
            }
        }
    }
}

std::shared_ptr<Block> Block::deep_clone_plain() const {
    // Worker contexts and exports are built from clones: a clone of stale
    // values would hand them numbers that no longer follow from the inputs.
    refresh();
    auto clone = std::make_shared<Block>();
    clone->name = name;
    clone->scale = scale;
    for (const auto& [id, p] : items) {
        if (!p) {
            continue;
        }
        if (const auto dependent = std::dynamic_pointer_cast<DependentParameter>(p)) {
            dependent->ensure_up_to_date();
        }
        // Copying as a plain Parameter keeps the current value and drops the dependence on
        // sources, which is why a dependent entry is updated just before. The clone shares no
        // parameter with the original and gets no observers.
        clone->items.emplace(id, std::make_shared<Parameter>(*p));
    }
    clone->relayout();
    return clone;
}

// Does not refresh, so entry can use it for its error message after its own update.
void Block::print_items(std::ostream& os) const {
    os << "Block " << name << ":\n";
    for (const auto& [id, p] : items) {
        if (p) {
            os << '\t' << id.to_string() << ": " << p->get_val() << "\n";
        }
    }
    os << "\n";
}

std::ostream& operator<<(std::ostream& os, const std::shared_ptr<Block>& b) {
    // Called only to bring the block up to date before printing; the result is not used.
    b->getItems();
    b->print_items(os);
    return os;
}
