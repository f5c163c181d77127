// Running to the hadronic scale: per group and basis two intermediate blocks
// (the SM and the BSM matched values, each run on its own) and the final run
// block with SM, BSM and TOTAL = SM + BSM.

#include "PhysicalModel/domain/CoefficientManager.h"

#include "Common/KeptValues.h"
#include "Common/Mapper/GroupMapper.h"
#include "PhysicalModel/domain/QCDOrderName.h"
#include "Common/Mapper/WCoefMapper.h"
#include "Core/domain/Block.h"
#include "Core/domain/BlockSrc.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/Parameter.h"
#include "PhysicalModel/domain/WGroup/CoefficientGroup.h"
#include "PhysicalModel/domain/WGroup/CustomCoefficientGroup.h"
#include "PhysicalModel/domain/WilsonEntryKey.h"
#include "PhysicalModel/domain/WilsonPorts.h"
#include "PhysicalModel/domain/WilsonRunningValidation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace coefficient_manager_running {

constexpr std::array<QCDOrder, 3> kRunOrders{QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO};

// Whether order k is used for a request at `requested`; NONE cannot be.
bool used(QCDOrder k, QCDOrder requested) { return qcd_index(k) <= qcd_index(requested); }

// The orders a request visits, highest first.
std::span<const QCDOrder> descending_up_to(QCDOrder requested) {
    static constexpr std::array<QCDOrder, 3> kDescending{QCDOrder::NNLO, QCDOrder::NLO, QCDOrder::LO};
    switch (requested) {
        case QCDOrder::NNLO: return {kDescending.data(), 3};
        case QCDOrder::NLO: return {kDescending.data() + 1, 2};
        case QCDOrder::LO: return {kDescending.data() + 2, 1};
        default: return {};
    }
}

const std::shared_ptr<Block>* find_block(const BlockSrc& src, const std::string& name) {
    auto it = src.raw().find(name);
    if (it == src.raw().end() || !it->second) {
        return nullptr;
    }
    return &it->second;
}

// The name of the block a formula computes, made from its text at the first
// entry one evaluation stores and used for the others: a first evaluation
// stores up to ninety entries, and making the name (its alias set and hash)
// for each cost about as much as storing the entry.
class NameOnce {
public:
    explicit NameOnce(const std::string& text) : text(text) {}
    const BlockName& get() {
        if (!name) {
            name.emplace(text);
        }
        return *name;
    }

private:
    const std::string& text;
    std::optional<BlockName> name;
};

// The keys {FLHA code 1, FLHA code 2, order - 1, contribution} of every
// member at every order, made once when a run block is composed: a run
// writes some ninety values, and making each key anew (a look-up of the
// member's codes and an allocation) cost more than the value. The table is
// used while the coefficient registry is the one it was made from; after a
// registration the keys are made at each write, as before.
class RunKeys {
public:
    RunKeys() = default;
    explicit RunKeys(const std::vector<SymbolId<WCoefTag>>& members)
        : generation(WCoefMapper::registry().generation()) {
        Table made;
        try {
            for (const SymbolId<WCoefTag>& member : members) {
                const auto pair = WCoefMapper::flha_base(member);
                std::array<std::array<LhaID, 3>, 3> per_order;
                for (QCDOrder k : kRunOrders) {
                    for (ContributionType c : {ContributionType::SM, ContributionType::BSM, ContributionType::TOTAL}) {
                        per_order[static_cast<std::size_t>(qcd_index(k))][static_cast<std::size_t>(c)] =
                            LhaID{pair.first, pair.second, qcd_index(k), static_cast<std::int64_t>(c)};
                    }
                }
                made.push_back(std::move(per_order));
            }
        } catch (const std::exception&) {
            // A member without codes fails where its key is first needed.
            return;
        }
        keys = std::make_shared<const Table>(std::move(made));
    }

    // Whether the table holds the keys of the first `count` members: made
    // for all of them from the registry as it stands. A recomputation asks
    // once and then takes each key with fixed().
    bool holds(std::size_t count) const {
        return count <= size() && WCoefMapper::registry().generation() == generation;
    }
    const LhaID& fixed(std::size_t m, std::size_t order_index, ContributionType c) const {
        return (*keys)[m][order_index][static_cast<std::size_t>(c)];
    }
    // The key of member m when the table holds (`held`, as holds() said),
    // else the key made now into `made`.
    const LhaID& at(bool held, std::size_t m, const SymbolId<WCoefTag>& member, QCDOrder k, ContributionType c,
                    LhaID& made) const {
        if (held) {
            return fixed(m, static_cast<std::size_t>(qcd_index(k)), c);
        }
        made = WCoefMapper::flha_full(member, k, c);
        return made;
    }

    // The key of member number m (in the members' order), or the key made
    // now into `made` when the table does not hold.
    const LhaID& at(std::size_t m, const SymbolId<WCoefTag>& member, QCDOrder k, ContributionType c,
                    LhaID& made) const {
        if (m < size() && WCoefMapper::registry().generation() == generation) {
            return (*keys)[m][static_cast<std::size_t>(qcd_index(k))][static_cast<std::size_t>(c)];
        }
        made = WCoefMapper::flha_full(member, k, c);
        return made;
    }

private:
    using Table = std::vector<std::array<std::array<LhaID, 3>, 3>>;
    std::size_t size() const { return keys ? keys->size() : 0; }

    std::uint64_t generation = 0;
    // Never changed once made, and shared by the copies: every formula of a
    // group's basis holds the same table, and each registration copies its
    // formula several times (some two thousand keys, an allocation each).
    std::shared_ptr<const Table> keys;
};

// Two blocks as their entries stand (each with its layout revision) and
// the coefficient registry's generation: what a table of found entries was
// made for.
struct Layout {
    const Block* target = nullptr;
    std::uint64_t target_layout = 0;
    const Block* source = nullptr;
    std::uint64_t source_layout = 0;
    std::uint64_t keys_made = 0;
    bool operator==(const Layout&) const = default;
};

// A block as its entries stand and the coefficient registry's generation:
// what a table decoded from the block's keys was made for.
struct DecodedFor {
    const Block* source = nullptr;
    std::uint64_t layout = 0;
    std::uint64_t registry = 0;
    static DecodedFor now(const Block& source) {
        return DecodedFor{&source, source.layout_revision(), WCoefMapper::registry().generation()};
    }
    bool operator==(const DecodedFor&) const = default;
};

// The key of a table decoded from the entries of `source`: the block, its
// layout revision and the coefficient registry's generation, and the count
// of its entries. The revisions are the key because the decoding is what
// keeping the table saves: keying the entries' keys themselves would read
// and compare every one of them at every run.
// Made in `room` (emptied first), the room of the key made before: a run
// makes one at every recomputation, and need not take memory for it.
KeptKey decoded_key(KeptKey::Bits& room, const Block& source, std::size_t entries, std::size_t more = 0) {
    room.clear();
    KeptKey key(std::move(room));
    key.reserve(4 + more);
    key.add_each(reinterpret_cast<std::uintptr_t>(&source), source.layout_revision(),
                 WCoefMapper::registry().generation(), entries);
    return key;
}

// Where each value a run writes is stored in its block, found once per
// layout of that block (and of the block it copies from, for a copy made in
// that block's order): a run rewrites the same entries every time, and
// looking each key up again cost as much as the rest of the write. Kept by
// the formula, so by the one block it computes.
class EntrySlots {
public:
    // Forgets every slot unless `target` (and `source`) hold the entries they
    // held when the slots were found.
    // `keys_made` names the keys written: a slot found for one key is not
    // taken for another.
    void hold_for(const Block& target, std::size_t count, const Block* source, std::uint64_t keys_made) {
        const Layout now{&target, target.layout_revision(), source, source ? source->layout_revision() : 0,
                         keys_made};
        if (now != layout || slots.size() != count) {
            layout = now;
            slots.assign(count, nullptr);
        }
    }

    // What DependentBlock::overwrite_entry does, through slot number i of
    // the key; false, and nothing written, when the block holds no entry
    // under the key. Expanded in each run's loop, where the errors written
    // are known and the comparison of the held payload shrinks to the value.
    [[gnu::always_inline]] bool overwrite(DependentBlock& target, std::size_t i, const LhaID& key, scalar_t mean,
                                          scalar_t stat, scalar_t syst) {
        Parameter*& slot = slots[i];
        if (slot == nullptr) {
            const auto it = target.raw_items().find(key);
            if (it == target.raw_items().end() || !it->second) {
                return false;
            }
            slot = it->second.get();
        }
        target.overwrite_found(*slot, mean, stat, syst);
        return true;
    }

private:
    Layout layout;
    std::vector<Parameter*> slots;
};

// The matched values of one contribution at the orders a run uses, copied
// from the group's matching block under the same keys. A run reads its
// matched values from here: a change of the other contribution's values
// (an FWCOEF entry moves the BSM part only, a top mass the SM part only)
// rewrites the very numbers this block holds, so the run computed from it
// is kept as it stands.
struct MatchedOfContribution {
    std::string matching_block;
    QCDOrder requested;
    ContributionType contribution;
    std::string own_block;
    mutable EntrySlots slots;
    // The source's entries this block copies (their order used, their
    // contribution this one's), as the keys of the source's current layout
    // decode with the current coefficient registry: each one's key and
    // stored pointer, which stay where they are while the layout holds, and
    // its position among the source's entries.
    struct Copied {
        DecodedFor made;
        std::size_t count = 0;
        struct Entry {
            const LhaID* key;
            const std::shared_ptr<Parameter>* parameter;
            std::size_t position;
        };
        std::vector<Entry> entries;
    };
    mutable Copied copied;

    const std::vector<Copied::Entry>& copied_entries(const Block& source, const Block::Items& items) const {
        const DecodedFor now = DecodedFor::now(source);
        if (copied.made == now && copied.count == items.size()) {
            return copied.entries;
        }
        copied.made = DecodedFor{};
        copied.entries.clear();
        std::size_t position = 0;
        for (const auto& [key, parameter] : items) {
            // Every key is read back, whatever its contribution: a key no
            // coefficient has fails here as it failed in the run.
            const WilsonEntryKey decoded = lha_wilson_deserialize(key);
            if (used(decoded.order, requested) && decoded.contribution == contribution) {
                copied.entries.push_back({&key, &parameter, position});
            }
            ++position;
        }
        copied.count = items.size();
        copied.made = now;
        return copied.entries;
    }

    void operator()(const BlockSrc& src, std::shared_ptr<DependentBlock> target) const {
        const std::shared_ptr<Block>* matched_block = find_block(src, matching_block);
        if (!matched_block) {
            return;
        }
        const Block::Items& source_items = (*matched_block)->getItems();
        const std::vector<Copied::Entry>& wanted = copied_entries(**matched_block, source_items);
        // Slot i is the i-th entry of the source in its order.
        slots.hold_for(*target, source_items.size(), matched_block->get(), 0);
        std::size_t written = 0;
        NameOnce own_name(own_block);
        for (const Copied::Entry& entry : wanted) {
            const std::shared_ptr<Parameter>& parameter = *entry.parameter;
            if (!parameter) {
                continue;
            }
            const scalar_t value = parameter->get_val();
            ++written;
            if (slots.overwrite(*target, entry.position, *entry.key, value, scalar_t(0.0, 0.0), scalar_t(0.0, 0.0))) {
                continue;
            }
            target->store_or_assign(*entry.key, std::make_shared<Parameter>(ParamId(ParameterType::WILSON,
                                                                                    own_name.get(), *entry.key),
                                                                            value, scalar_t(0.0, 0.0),
                                                                            scalar_t(0.0, 0.0)));
        }
        // An entry gone from the matching block reads as zero in the run, as
        // it did when the run read the matching block itself.
        if (written != target->raw_items().size()) {
            const Block::Items& matched_items = (*matched_block)->raw_items();
            std::vector<LhaID> gone;
            for (const auto& [key, parameter] : target->raw_items()) {
                const auto source = matched_items.find(key);
                if (source == matched_items.end() || !source->second) {
                    gone.push_back(key);
                }
            }
            for (const LhaID& key : gone) {
                target->erase_local(key);
            }
        }
    }
};

// Whether the group's running functions see the matched values only through
// the values they are handed, never by reading the matching block: those of
// the built-in groups do. A custom group's running may read any block of its
// view, the matching block included.
bool reads_matched_values_only(const CoefficientGroup& group) {
    if (dynamic_cast<const CustomCoefficientGroup*>(&group) != nullptr) {
        return false;
    }
    for (const auto& [id, name] : group_mapping()) {
        if (name == group.name) {
            return true;
        }
    }
    return false;
}

// What an intermediate formula keeps, copied at registration.
struct IntermediateRun {
    std::string matching_block;
    QCDOrder requested;
    std::array<CoefficientGroupSources::Running, 3> running;  // LO, NLO, NNLO
    ContributionType contribution;
    std::string own_block;
    std::vector<SymbolId<WCoefTag>> members;
    std::string group;
    WilsonBasis basis;
    RunKeys keys;
    mutable EntrySlots slots;

    // The matched values a run hands its functions, kept between runs with
    // the same keys inserted in the same order (so the same map, walked in
    // the same order), and where each entry of the matched block goes in it:
    // a run rewrites the numbers in place instead of building the maps and
    // decoding every key again. Kept under the matched block's layout, the
    // registry, which of its entries hold a value, and this object (the
    // places point into the map of the object that made them, not into a
    // copy's).
    struct MatchedTable {
        CoefficientGroupSources::MatchedValues matched;
        std::vector<scalar_t*> members_at;
        // Per entry of the matched block: its place, or null when not read.
        std::vector<scalar_t*> entry_at;
        // Whether every order the run uses was found to hold every member.
        // The map is given its keys only when it is made, so the answer
        // stands until it is made again. Learnt by the first run: no part of
        // what the table is.
        bool complete = false;

        // The map's orders and coefficients in the order it is walked, and
        // each place as its number in that walk (-1: none); not the numbers,
        // which each run writes anew.
        void add_bits(KeptKey& key) const {
            std::vector<const scalar_t*> walk;
            for (const auto& [order, values] : matched) {
                key.add_each(order, values.size());
                for (const auto& [coefficient, value] : values) {
                    key.add(coefficient.name);
                    walk.push_back(&value);
                }
            }
            const auto place = [&walk](const scalar_t* at) {
                const auto found = std::find(walk.begin(), walk.end(), at);
                return found == walk.end() ? std::int64_t{-1} : static_cast<std::int64_t>(found - walk.begin());
            };
            key.add(members_at.size());
            for (const scalar_t* at : members_at) key.add(place(at));
            key.add(entry_at.size());
            for (const scalar_t* at : entry_at) key.add(place(at));
        }
    };
    mutable KeptValues<MatchedTable> kept{1, KeptEviction::OLDEST};
    // The room of the last key made that was not kept (decoded_key).
    mutable KeptKey::Bits key_room;
    // Scratch of one run, kept for its room: per order index, the members'
    // places of the values the run returned, in the order they are walked.
    mutable std::array<std::vector<std::size_t>, 3> member_places;

    // The runnings in their form by position, when every order the run uses
    // has one standing for its running, all of them run by the same function,
    // and each of their members is a member of the group (set by
    // use_by_position); else the runnings take and return maps.
    CoefficientGroupSources::ByPosition by_position{};
    bool positional = false;
    // Per position: the member's number in `members`.
    std::vector<std::size_t> member_of_position;

    // The entries of the matched block a run reads by position (their order
    // used, their contribution this one's, their coefficient among the
    // positions): each one's stored pointer, which stays where it is while
    // the block's layout holds, and its place. Kept under the block's layout
    // and the coefficient registry (decoded_key).
    struct PositionEntry {
        const std::shared_ptr<Parameter>* parameter;
        std::size_t order_index;
        std::size_t position;
        void add_bits(KeptKey& key) const {
            key.add_each(reinterpret_cast<std::uintptr_t>(parameter), order_index, position);
        }
    };
    using PositionTable = std::vector<PositionEntry>;
    mutable KeptValues<PositionTable> kept_by_position{1, KeptEviction::OLDEST};
    // Scratch of one run: per order index, the matched values by position.
    mutable std::array<std::vector<scalar_t>, 3> matched_at_positions;
    // Scratch of one run: per order index, the values it returned by position.
    mutable std::array<std::vector<scalar_t>, 3> returned;

    void use_by_position(const std::map<QCDOrder, CoefficientGroupSources>& orders) {
        positional = false;
        member_of_position.clear();
        std::span<const SymbolId<WCoefTag>> positions;
        for (QCDOrder k : descending_up_to(requested)) {
            const auto at = static_cast<std::size_t>(qcd_index(k));
            const auto found = orders.find(k);
            if (found == orders.end()) {
                return;
            }
            const CoefficientGroupSources::ByPosition& form = found->second.by_position;
            const auto* plain = running[at].target<CoefficientGroupSources::PlainRunning>();
            if (form.function == nullptr || plain == nullptr || *plain != form.same_as || form.order != k) {
                return;
            }
            if (!positions.empty() &&
                (!std::ranges::equal(positions, form.members) || form.function != by_position.function)) {
                return;
            }
            positions = form.members;
            // One function runs every order.
            by_position = form;
        }
        std::vector<std::size_t> of_position;
        for (const SymbolId<WCoefTag>& member : positions) {
            const auto found = std::find(members.begin(), members.end(), member);
            if (found == members.end()) {
                return;
            }
            const auto m = static_cast<std::size_t>(found - members.begin());
            if (std::find(of_position.begin(), of_position.end(), m) != of_position.end()) {
                return;
            }
            of_position.push_back(m);
        }
        if (of_position.empty()) {
            return;
        }
        member_of_position = std::move(of_position);
        positional = true;
    }

    // The matched values by position with every one zero and each entry
    // that holds a value read, in the block's order, as matched_values reads
    // them.
    PositionTable position_table(const Block::Items& items) const {
        PositionTable table;
        const std::span<const SymbolId<WCoefTag>> positions = by_position.members;
        for (const auto& [key, parameter] : items) {
            const WilsonEntryKey decoded = lha_wilson_deserialize(key);
            if (!used(decoded.order, requested) || decoded.contribution != contribution) {
                continue;
            }
            // A coefficient outside the positions is not one the running
            // reads.
            const auto found = std::find(positions.begin(), positions.end(), decoded.coefficient);
            if (found != positions.end()) {
                table.push_back({&parameter, static_cast<std::size_t>(qcd_index(decoded.order)),
                                 static_cast<std::size_t>(found - positions.begin())});
            }
        }
        return table;
    }

    CoefficientGroupSources::MatchedByPosition matched_by_position(const std::shared_ptr<Block>& source,
                                                                   const Block::Items& items) const {
        const std::size_t count = member_of_position.size();
        KeptKey key = decoded_key(key_room, *source, items.size());
        const auto fresh = [&] { return position_table(items); };
        const PositionTable* table =
            kept_by_position.find(key.bits(), "the matched entries a run reads by position", fresh);
        if (table == nullptr) {
            table = &kept_by_position.keep(std::move(key).take(), fresh());
        } else {
            key_room = std::move(key).take();
        }
        for (QCDOrder k : descending_up_to(requested)) {
            matched_at_positions[static_cast<std::size_t>(qcd_index(k))].assign(count, scalar_t(0.0, 0.0));
        }
        for (const PositionEntry& entry : *table) {
            if (const std::shared_ptr<Parameter>& parameter = *entry.parameter) {
                matched_at_positions[entry.order_index][entry.position] = parameter->get_val_in(source);
            }
        }
        CoefficientGroupSources::MatchedByPosition matched;
        for (QCDOrder k : descending_up_to(requested)) {
            const auto at = static_cast<std::size_t>(qcd_index(k));
            matched[at] = matched_at_positions[at];
        }
        return matched;
    }

    void run_by_position(const BlockSrc& src, const std::shared_ptr<Block>& matched_block,
                         DependentBlock& target) const {
        const CoefficientGroupSources::MatchedByPosition matched =
            matched_by_position(matched_block, matched_block->getItems());
        const std::size_t count = member_of_position.size();
        std::array<std::span<scalar_t>, 3> out;
        for (QCDOrder k : descending_up_to(requested)) {
            const auto at = static_cast<std::size_t>(qcd_index(k));
            returned[at].assign(count, scalar_t(0.0, 0.0));
            out[at] = returned[at];
        }
        by_position.function(matched, src, descending_up_to(requested), out);

        const double systematic = static_cast<double>(contribution);
        slots.hold_for(target, 3 * members.size(), nullptr, WCoefMapper::registry().generation());
        const bool held = keys.holds(members.size());
        NameOnce own_name(own_block);
        for (QCDOrder k : kRunOrders) {
            if (!used(k, requested)) {
                continue;
            }
            const auto at = static_cast<std::size_t>(qcd_index(k));
            for (std::size_t p = 0; p < count; ++p) {
                const std::size_t m = member_of_position[p];
                const scalar_t value = returned[at][p];
                LhaID made;
                const LhaID& key = keys.at(held, m, members[m], k, contribution, made);
                if (slots.overwrite(target, 3 * m + at, key, value, scalar_t(0.0, 0.0), scalar_t(systematic, 0.0))) {
                    continue;
                }
                target.store_or_assign(key, std::make_shared<Parameter>(ParamId(ParameterType::WILSON,
                                                                                own_name.get(), key),
                                                                        value, scalar_t(0.0, 0.0),
                                                                        scalar_t(systematic, 0.0)));
            }
        }
    }

    // The table of the matched values as the loop this replaces made them:
    // every member zero at each order used, and a place for each entry read.
    MatchedTable matched_table(const Block::Items& items) const {
        MatchedTable table;
        for (QCDOrder k : kRunOrders) {
            if (!used(k, requested)) {
                continue;
            }
            for (const SymbolId<WCoefTag>& member : members) {
                scalar_t& place = table.matched[k][member];
                place = scalar_t(0.0, 0.0);
                table.members_at.push_back(&place);
            }
        }
        table.entry_at.reserve(items.size());
        for (const auto& [key, parameter] : items) {
            const WilsonEntryKey decoded = lha_wilson_deserialize(key);
            if (!used(decoded.order, requested) || decoded.contribution != contribution || !parameter) {
                table.entry_at.push_back(nullptr);
                continue;
            }
            // Elements of an unordered map stay where they are when it grows.
            table.entry_at.push_back(&table.matched[decoded.order][decoded.coefficient]);
        }
        return table;
    }

    // The matched values with every member zero and each entry that holds a
    // value read.
    MatchedTable& matched_values(const Block& source, const Block::Items& items) const {
        KeptKey key = decoded_key(key_room, source, items.size(), 1 + items.size());
        key.add(reinterpret_cast<std::uintptr_t>(this));
        for (const auto& [id, parameter] : items) {
            key.add(parameter != nullptr);
        }
        const auto fresh = [&] { return matched_table(items); };
        MatchedTable* table = kept.find(key.bits(), "the places of the matched values of a run", fresh);
        if (table == nullptr) {
            table = &kept.keep(std::move(key).take(), fresh());
        } else {
            key_room = std::move(key).take();
        }
        for (scalar_t* place : table->members_at) {
            *place = scalar_t(0.0, 0.0);
        }
        std::size_t position = 0;
        for (const auto& [id, parameter] : items) {
            if (scalar_t* place = table->entry_at[position++]) {
                *place = parameter->get_val();
            }
        }
        return *table;
    }

    void operator()(const BlockSrc& src, std::shared_ptr<DependentBlock> target) const {
        const std::shared_ptr<Block>* matched_block = find_block(src, matching_block);
        if (!matched_block) {
            return;
        }
        if (positional) {
            run_by_position(src, *matched_block, *target);
            return;
        }
        MatchedTable& table = matched_values(**matched_block, (*matched_block)->getItems());
        const CoefficientGroupSources::MatchedValues& matched = table.matched;

        // Per order index: the values the run returned, each one's place
        // among the members found once.
        std::array<CoefficientGroupSources::Values, 3> results;
        std::array<bool, 3> ran{};
        for (QCDOrder k : descending_up_to(requested)) {
            const CoefficientGroupSources::Running& run = running[qcd_index(k)];
            if (!run) {
                throw std::invalid_argument("Missing Wilson running function for " +
                                            WilsonRunningValidation::context(group, basis, k));
            }
            if (!table.complete) {
                WilsonRunningValidation::require_matching_input_complete(matched, members, k, group, basis);
            }
            const auto at = static_cast<std::size_t>(qcd_index(k));
            CoefficientGroupSources::Values& out = results[at];
            out = run(matched, src);
            std::vector<std::size_t>& places = member_places[at];
            places.clear();
            for (const auto& [coefficient, value] : out) {
                const auto found = std::find(members.begin(), members.end(), coefficient);
                if (found == members.end()) {
                    throw std::invalid_argument("Wilson running function returned coefficient '" + coefficient.name +
                                                "' outside the group member list for " +
                                                WilsonRunningValidation::context(group, basis, k));
                }
                places.push_back(static_cast<std::size_t>(found - members.begin()));
            }
            ran[at] = true;
        }
        table.complete = true;

        const double systematic = static_cast<double>(contribution);
        // Slot 3 m + order index: a member's value at one order.
        slots.hold_for(*target, 3 * members.size(), nullptr, WCoefMapper::registry().generation());
        NameOnce own_name(own_block);
        // Ascending orders, each in the order its values are walked.
        for (QCDOrder k : kRunOrders) {
            const auto at = static_cast<std::size_t>(qcd_index(k));
            if (!ran[at]) {
                continue;
            }
            std::size_t walked = 0;
            for (const auto& [coefficient, value] : results[at]) {
                const std::size_t m = member_places[at][walked++];
                LhaID made;
                const LhaID& key = keys.at(m, coefficient, k, contribution, made);
                const std::size_t slot = 3 * m + at;
                if (slots.overwrite(*target, slot, key, value, scalar_t(0.0, 0.0), scalar_t(systematic, 0.0))) {
                    continue;
                }
                target->store_or_assign(key, std::make_shared<Parameter>(ParamId(ParameterType::WILSON,
                                                                                 own_name.get(), key),
                                                                         value, scalar_t(0.0, 0.0),
                                                                         scalar_t(systematic, 0.0)));
            }
        }
    }
};

// What the final formula keeps.
struct FinalRun {
    QCDOrder requested;
    std::string final_block;
    std::string sm_block;
    std::string bsm_block;
    std::vector<SymbolId<WCoefTag>> members;
    RunKeys keys;
    mutable EntrySlots slots;

    // Where each value the final block sums is stored in the SM and the
    // new-physics run blocks (slot 3 m + order index), found once per layout
    // of the two blocks and registry: a recomputation reads the same ninety
    // entries each time. An entry a block does not hold reads as zero.
    struct SourceSlots {
        // The SM block as target, the new-physics one as source.
        Layout layout;
        // Per slot: whether it was looked up, and the entry found (null: none).
        std::vector<std::pair<bool, const Parameter*>> sm_entries;
        std::vector<std::pair<bool, const Parameter*>> bsm_entries;
    };
    mutable SourceSlots sources;

    void hold_sources(const Block& sm, const Block& bsm) const {
        const Layout now{&sm, sm.layout_revision(), &bsm, bsm.layout_revision(),
                         WCoefMapper::registry().generation()};
        const std::size_t count = 3 * members.size();
        if (sources.layout == now && sources.sm_entries.size() == count) {
            return;
        }
        sources.layout = now;
        sources.sm_entries.assign(count, {false, nullptr});
        sources.bsm_entries.assign(count, {false, nullptr});
    }

    static scalar_t value_at(const std::shared_ptr<Block>& block, const LhaID& key,
                             std::pair<bool, const Parameter*>& slot) {
        if (!slot.first) {
            auto it = block->raw_items().find(key);
            slot = {true, it == block->raw_items().end() ? nullptr : it->second.get()};
        }
        if (slot.second == nullptr) {
            return scalar_t(0.0, 0.0);
        }
        return slot.second->get_val_in(block);
    }

    void operator()(const BlockSrc& src, std::shared_ptr<DependentBlock> target) const {
        const std::shared_ptr<Block>* sm = find_block(src, sm_block);
        const std::shared_ptr<Block>* bsm = find_block(src, bsm_block);
        if (!sm || !bsm) {
            return;
        }
        // Slot 9 m + 3 order index + contribution.
        slots.hold_for(*target, 9 * members.size(), nullptr, WCoefMapper::registry().generation());
        hold_sources(**sm, **bsm);
        const bool held = keys.holds(members.size());
        NameOnce own_name(final_block);
        for (QCDOrder k : kRunOrders) {
            if (!used(k, requested)) {
                continue;
            }
            const auto at = static_cast<std::size_t>(qcd_index(k));
            for (std::size_t m = 0; m < members.size(); ++m) {
                const SymbolId<WCoefTag>& member = members[m];
                LhaID made_sm;
                LhaID made_bsm;
                LhaID made_total;
                const LhaID& sm_key = keys.at(held, m, member, k, ContributionType::SM, made_sm);
                const LhaID& bsm_key = keys.at(held, m, member, k, ContributionType::BSM, made_bsm);
                const std::size_t source_slot = 3 * m + at;
                const scalar_t sm_value = value_at(*sm, sm_key, sources.sm_entries[source_slot]);
                const scalar_t bsm_value = value_at(*bsm, bsm_key, sources.bsm_entries[source_slot]);
                const std::size_t slot = 9 * m + 3 * at;
                write(*target, own_name, slot, sm_key, sm_value, ContributionType::SM);
                write(*target, own_name, slot + 1, bsm_key, bsm_value, ContributionType::BSM);
                write(*target, own_name, slot + 2, keys.at(held, m, member, k, ContributionType::TOTAL, made_total),
                      sm_value + bsm_value, ContributionType::TOTAL);
            }
        }
    }

    // One value of contribution c into slot `slot` of the final block.
    [[gnu::always_inline]] void write(DependentBlock& target, NameOnce& name, std::size_t slot, const LhaID& id,
                                      const scalar_t& value, ContributionType c) const {
        if (!slots.overwrite(target, slot, id, value, scalar_t(0.0, 0.0), scalar_t(static_cast<double>(c), 0.0))) {
            store(target, name, id, value, c);
        }
    }
    // The same for an entry the block does not hold yet.
    [[gnu::noinline]] static void store(DependentBlock& target, NameOnce& name, const LhaID& id,
                                        const scalar_t& value, ContributionType c) {
        target.store_or_assign(id, std::make_shared<Parameter>(ParamId(ParameterType::WILSON, name.get(), id),
                                                               value, scalar_t(0.0, 0.0),
                                                               scalar_t(static_cast<double>(c), 0.0)));
    }
};

// The order a basis is run at when a build asks all bases for `requested`:
// at most the highest order the basis has a running function for. The B group
// runs to NNLO in the standard basis and to NLO in the traditional one; a
// build at NNLO must not leave a traditional run block that fails whenever
// it is read (freezing the group reads it). A basis without any running
// function keeps the request and fails as before.
std::string basis_order(const CoefficientGroup& group, WilsonBasis basis, const std::string& requested) {
    const QCDOrder asked = qcd_order_named(requested);
    auto orders = group.running_sources.find(basis);
    if (asked == QCDOrder::NONE || orders == group.running_sources.end()) {
        return requested;
    }
    for (QCDOrder k : descending_up_to(asked)) {
        auto found = orders->second.find(k);
        if (found != orders->second.end() && found->second.running) {
            return order_mapping().at(k);
        }
    }
    return requested;
}

}  // namespace coefficient_manager_running

void CoefficientManager::init_group_hadronic_all_bases(const std::string& group, const std::string& order) {
    init_group_hadronic_bases(group, order, false);
}

void CoefficientManager::init_group_hadronic_bases_at_most(const std::string& group, const std::string& order) {
    init_group_hadronic_bases(group, order, true);
}

void CoefficientManager::init_group_hadronic_bases(const std::string& group, const std::string& order,
                                                   bool at_most_own_order) {
    const QCDOrder o = qcd_order_named(order);
    if (o == QCDOrder::NONE || o == QCDOrder::LO || o == QCDOrder::NLO) {
        fill_matching_groups(group, order);
    }
    const std::shared_ptr<CoefficientGroup>& g = groups.at(group);
    std::vector<WilsonBasis> bases;
    for (const auto& [basis, orders] : g->running_sources) {
        bases.push_back(basis);
    }
    for (WilsonBasis basis : bases) {
        init_group_hadronic(group, at_most_own_order ? coefficient_manager_running::basis_order(*g, basis, order) : order,
                            basis);
    }
}

void CoefficientManager::fill_matching_groups(const std::string& group, const std::string& order) {
    switch (qcd_order_named(order)) {
        case QCDOrder::LO:
            ensure_matching_triplet_zeroed(group, QCDOrder::NLO);
            ensure_matching_triplet_zeroed(group, QCDOrder::NNLO);
            break;
        case QCDOrder::NLO:
            ensure_matching_triplet_zeroed(group, QCDOrder::NNLO);
            break;
        default:
            break;
    }
}

void CoefficientManager::fill_sources_for_group(const std::string& group, const std::string& order,
                                                BlockSources& sources, WilsonBasis basis) {
    const std::shared_ptr<CoefficientGroup>& g = groups.at(group);
    for (QCDOrder visited : coefficient_manager_running::descending_up_to(qcd_order_named(order))) {
        for (const auto& [type, names] : g->running_sources[basis][visited].blocks) {
            std::vector<std::string>& list = sources[type];
            list.insert(list.end(), names.begin(), names.end());
        }
    }
}

void CoefficientManager::init_group_hadronic(const std::string& group, const std::string& order, WilsonBasis basis) {
    using namespace coefficient_manager_running;
    if (groups.count(group) == 0) {
        throw_no_group_error(group);
    }
    BlockSources sources;
    fill_sources_for_group(group, order, sources, basis);
    const QCDOrder requested = qcd_order_named(order);
    CoefficientGroup& g = *groups.at(group);
    std::array<CoefficientGroupSources::Running, 3> running;
    for (QCDOrder k : kRunOrders) {
        running[qcd_index(k)] = g.running_sources[basis][k].running;
    }
    const std::string final_block = GroupMapper::str_impl(GroupMapper::id_of(group).name, ScaleType::HADRONIC, basis);
    const std::string sm_block = final_block + "__SM_INTERMEDIATE";
    const std::string bsm_block = final_block + "__BSM_INTERMEDIATE";

    const RunKeys keys(g.member_ids);
    IntermediateRun sm_run;
    sm_run.matching_block = g.matching_storage_block;
    sm_run.requested = requested;
    sm_run.running = running;
    sm_run.contribution = ContributionType::SM;
    sm_run.own_block = sm_block;
    sm_run.members = g.member_ids;
    sm_run.group = group;
    sm_run.basis = basis;
    sm_run.keys = keys;
    IntermediateRun bsm_run = sm_run;
    bsm_run.contribution = ContributionType::BSM;
    bsm_run.own_block = bsm_block;
    for (QCDOrder k : kRunOrders) {
        if (const CoefficientGroupSources::Running& own = g.running_sources[basis][k].bsm_running) {
            bsm_run.running[qcd_index(k)] = own;
        }
    }
    sm_run.use_by_position(g.running_sources[basis]);
    bsm_run.use_by_position(g.running_sources[basis]);

    if (!reads_matched_values_only(g)) {
        ports_config.composer->compose_block(sm_block, sources, sm_run);
        ports_config.composer->compose_block(bsm_block, sources, bsm_run);
    } else {
        // Each run reads its own contribution's matched values in place of
        // the whole matching block.
        for (IntermediateRun* run : {&sm_run, &bsm_run}) {
            const std::string matched_block = run->own_block + "_MATCHED";
            ports_config.composer->compose_block(
                matched_block, {{ParameterType::WILSON, {g.matching_storage_block}}},
                MatchedOfContribution{g.matching_storage_block, requested, run->contribution, matched_block, {}, {}});
            BlockSources own_sources = sources;
            for (auto& [type, names] : own_sources) {
                std::replace(names.begin(), names.end(), g.matching_storage_block, matched_block);
            }
            run->matching_block = matched_block;
            ports_config.composer->compose_block(run->own_block, own_sources, *run);
        }
    }
    ports_config.composer->compose_block(final_block, {{ParameterType::WILSON, {sm_block, bsm_block}}},
                                         FinalRun{requested, final_block, sm_block, bsm_block, g.member_ids, keys,
                                                  {}, {}});
    // The members as they are once matched.
    run_read_keys.insert_or_assign(group, WilsonRunReadKeys(g));
}
