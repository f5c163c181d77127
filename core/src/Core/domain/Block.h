#pragma once

#include "Common/BlockName.h"
#include "Common/LhaID.h"
#include "Core/domain/IStorage.h"
#include "Core/domain/ObserverLinks.h"
#include "Core/domain/Parameter.h"
#include "Math/domain/linalg/scalar.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class DependentBlock;

// A named group of entries keyed by LhaID (one LHA block, or a block the
// library builds itself), with an optional scale and the list of blocks that
// depend on it (its observers, notified when an entry changes). A dependent
// block holds its sources; a source knows its observers only weakly, so a
// dependent block lives as long as the database that stores it.
//
// Always held by a shared pointer (std::make_shared): storing entries and the
// links of dependent blocks use the block's own pointer. No lock; a block is
// changed by one thread at a time, and blocks that nobody changes may be read
// from several threads.
class Block : public IStorage<LhaID, Parameter>, public std::enable_shared_from_this<Block> {
public:
    using Items = std::map<LhaID, std::shared_ptr<Parameter>>;

    Block() : name(std::string()) {}
    // Takes the entries (shared), name and scale of other, brought up to date.
    explicit Block(const std::shared_ptr<Block>& other);
    // Member by member, the entries and observers shared, as they stand.
    Block(const Block& other);
    Block& operator=(const Block&) = delete;
    ~Block() override = default;

    // Adds p under id; an id already present keeps its entry and p is untouched.
    void store(const LhaID& id, std::shared_ptr<Parameter> p) override;
    // The stored entry takes p's payload, keeps its identity and notifies.
    void assign(const LhaID& id, std::shared_ptr<Parameter> p) override;
    // set_expected(v) of the stored entry.
    void assign(const LhaID& id, scalar_t v);
    void store_or_assign(const LhaID& id, std::shared_ptr<Parameter> p) override;
    bool contains(const LhaID& id) const override;
    std::shared_ptr<Parameter> retrieve(const LhaID& id) override { return entry(id); }
    // The stored pointer itself, failing as retrieve: reads need no copy.
    const std::shared_ptr<Parameter>& entry(const LhaID& id);
    // The same, brought up to date as entry() is, null when the block does not
    // hold the id: one lookup where contains() and entry() would take two.
    const std::shared_ptr<Parameter>* find_entry(const LhaID& id) {
        ensure_up_to_date();
        const auto it = items.find(id);
        return it == items.end() ? nullptr : &it->second;
    }
    // Removes the entry with everything computed from it, and destroys every
    // block that depends on this one.
    void remove(const LhaID& id) override;
    // Erases the entry and nothing else.
    void erase_local(const LhaID& id) {
        items.erase(id);
        relayout();
        touch();
        DatabaseChanges::note();
    }

    const Items& getItems();
    // The entries as they stand, without bringing the block up to date.
    const Items& raw_items() const { return items; }
    std::unordered_set<LhaID> getAllIDs();

    bool has_scale() const { return scale.has_value(); }
    // A block's scale is set once; a second call fails.
    void set_scale(double s);
    double get_scale() const;

    const BlockName& get_name() const { return name; }
    void set_name(BlockName n) { name = std::move(n); }
    // Stamps the parameter type into every entry's id.
    void set_owner(ParameterType t);

    void addObserver(std::shared_ptr<Block> o);
    void removeObserver(const std::shared_ptr<Block>& o);
    // The dependent blocks in the order of their slots (a new one takes the
    // slot of one that has gone, else comes last); an empty pointer for one
    // that no longer exists.
    std::vector<std::shared_ptr<Block>> getObservers() const { return observer_links::lock_all(observers); }
    bool has_living_observer() const { return observer_links::any_alive(observers); }
    // update() of every dependent block.
    void notifyObservers();
    // Moves on whenever a block that a notice would have left as it is may
    // be changed by the next one (recomputed, thawed) or goes: a block that
    // found every observer so at a notice answers the next notices from
    // what it found while this count stands.
    static std::uint64_t quiet_epoch() { return quiet_epoch_.load(std::memory_order_relaxed); }
    // Moves on whenever the block's values may have changed: a notice sent
    // (an entry set, a recomputation, values put back), an entry added or
    // taken out, the block marked stale or torn down. Whoever keeps numbers
    // computed from the block compares it to know whether they still hold.
    std::uint64_t revision() const { return revision_; }
    // Moves on whenever an entry is added to or taken out of the block, not
    // when an entry's numbers change; never the same for two blocks of one
    // process. Whoever kept where an entry is stored compares it to know that
    // the entry is still the one stored.
    std::uint64_t layout_revision() const { return layout_; }
    // The same, less the touches that changed no value (a dependent block
    // marked stale, or recomputed to the numbers it held).
    virtual std::uint64_t value_revision() const { return revision_; }

    virtual void init() {}
    virtual void update();
    // What a source's notice calls: update(), unless the block can tell for
    // itself whether its numbers still follow from its sources.
    virtual void source_changed() { update(); }
    // Tears the block down: leaves its sources, cleans its entries' dependents,
    // drops its entries and destroys the blocks that depend on it.
    virtual void destroy();
    virtual void freeze();
    virtual void unfreeze();
    virtual void clear_above();
    virtual void clear_below();
    virtual std::unordered_map<std::string, std::shared_ptr<Block>> get_source_blocks() const;
    // Recomputes the entries when they are stale (nothing for a plain block).
    virtual void ensure_up_to_date() {}
    // This block as a dependent block, or null: what a dynamic cast answers,
    // without its cost on the notices' path.
    virtual DependentBlock* as_dependent_block() { return nullptr; }

    // The block as stored in its database, else its own shared pointer, else
    // empty.
    std::weak_ptr<Block> self_weak() const;
    // Called by the database that stores this block under `self`.
    void bind_stored_self(const std::shared_ptr<Block>& self) { stored_self = self; }

    // Takes the entries (shared), name and scale of other.
    void copy(const std::shared_ptr<Block>& other);
    // An independent plain copy of the up-to-date values: new entries without
    // observers or owner block, no sources, no recalculation.
    std::shared_ptr<Block> deep_clone_plain() const;

    // Writes the listing without bringing the block up to date.
    void print_items(std::ostream& os) const;

protected:
    // Reads of a dependent block recompute it; the stored values are a cache
    // of its sources, so a const read may refresh them.
    void refresh() const { const_cast<Block*>(this)->ensure_up_to_date(); }
    std::vector<std::shared_ptr<Block>> take_observers() {
        ++observer_edits;
        quiet_since = 0;
        return observer_links::lock_all(std::exchange(observers, {}));
    }
    std::vector<std::shared_ptr<Parameter>> entry_list() const;
    // Calls the operation on every non-empty entry, in LhaID order, walking a
    // copy of the entries: for operations that may take entries out.
    void for_each_entry(void (Parameter::*operation)());
    // The same on the entries as they stand, for operations that only set
    // flags and send notices: a notice marks values stale and never adds or
    // removes an entry, so no copy is needed.
    void for_each_entry_in_place(void (Parameter::*operation)());
    // notifyParamObserversOnly() of every entry as it stands, calling only
    // the entries that have observers: most entries of a block have none,
    // and a block's notice walks all of them.
    void notify_entries_observers();
    void check_present_for_update(const LhaID& id) const;
    void touch() { ++revision_; }
    static void end_quiet_epoch() { quiet_epoch_.fetch_add(1, std::memory_order_relaxed); }
    void relayout() { layout_ = fresh_layout(); }

    BlockName name;
    // Set by a block while a source's notice would leave it exactly as it
    // is (a dependent block already stale): its sources then name it in
    // their notices without calling it. Most notices of a change reach
    // blocks that an earlier notice of the same change already marked.
    bool notices_change_nothing = false;
    observer_links::Observers<Block> observers;
    Items items;
    std::optional<double> scale;
    std::weak_ptr<Block> stored_self;

private:
    static std::uint64_t fresh_layout();
    // Stores p under id, which the block does not hold, at place (the
    // entry after id): store() past its check.
    void insert_new(Items::iterator place, const LhaID& id, std::shared_ptr<Parameter> p);

    static inline std::atomic<std::uint64_t> quiet_epoch_{1};

    std::uint64_t revision_ = 0;
    std::uint64_t layout_ = fresh_layout();
    // Counts the changes of the observer list made here (added, removed,
    // taken); the list drops gone observers only after a walk that met one.
    std::uint64_t observer_edits = 0;
    // The quiet_epoch() at the end of the last notice when every observer
    // was then living and left as it was by it (else 0), with their count:
    // while both stand, a notice is that many lines and nothing else.
    std::uint64_t quiet_since = 0;
    std::size_t quiet_observers = 0;
    // The entries that had observers, in LhaID order, when the layout and
    // Parameter::observers_added() stood where they stand beside them: the
    // entries a notice calls, found without walking the whole block again.
    std::vector<Parameter*> watched_entries;
    std::uint64_t watched_layout = 0;
    std::uint64_t watched_added = 0;
    // Whether an entry is of a subclass of Parameter (which may act on
    // update, freeze or unfreeze), found when the layout stood where it
    // stands beside it. Every write committed to a database freezes and
    // thaws all of its blocks, whose entries are mostly plain values on which
    // both do nothing (a worker's copy holds only plain values).
    bool holds_acting_entry();
    bool acting_entry = false;
    std::uint64_t acting_layout = 0;
};

// "Block <name>:\n", then "\t<id>: <value>\n" per entry, then "\n".
std::ostream& operator<<(std::ostream& os, const std::shared_ptr<Block>& b);
