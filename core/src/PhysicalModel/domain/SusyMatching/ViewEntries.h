#pragma once

#include "Core/domain/ParamSrc.h"
#include "Core/domain/Parameter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace susy_matching {

// A fixed list of entries that a body reads from its view, each found in the
// view once per view and thread, then read from the entry itself. Finding an
// entry (its hash, the block names and indices compared) costs several times
// reading it, and the scalar bodies read a few hundred entries per call.
//
// What is kept is which entry the view holds, never a value: every call reads
// each entry anew, so a changed value, or a dependent block recomputed, is
// seen at once. A view is known by its identity, never by its address, which
// a later view may take. An entry that has gone since it was found (taken out
// of the map or replaced there, and destroyed) sends the call back to the
// view, so that one missing now fails with the view's own message.
//
// One object serves one thread: the bodies keep theirs thread_local, so
// workers with their own views and runtime contexts never share one.
class ViewEntries {
public:
    // The place of the entry among the values read().
    std::size_t add(ParamId id) {
        ids.push_back(std::move(id));
        values.resize(ids.size());
        return ids.size() - 1;
    }

    // Every entry's value, in the order added. Holds until the next call on
    // this object. The view lacking an entry throws as the view's own read
    // does, naming the first one missing in that order.
    std::span<const scalar_t> read(const ParamSrc& src) {
        const Found& found = found_in(src);
        for (std::size_t i = 0; i < ids.size(); ++i) values[i] = found.entries[i]->get_val();
        return values;
    }

    // The reads that `reads(read)` makes, read(type, block, {indices}) giving
    // an entry's value: listed by the first call on this object, then read
    // through read(src) on every call. Written once, so that the list and the
    // reads cannot part; `reads` must therefore ask for the same entries in
    // the same order on every call, none chosen by a value it has read.
    template <class Reads>
    void read_each(const ParamSrc& src, Reads&& reads) {
        if (!listed) {
            reads([this](ParameterType type, const char* block, std::initializer_list<long> index) {
                add(ParamId(type, BlockName(block), LhaID(std::vector<std::int64_t>(index.begin(), index.end()))));
                return scalar_t(0.0);
            });
            listed = true;
        }
        const std::span<const scalar_t> value = read(src);
        std::size_t next = 0;
        reads([&](ParameterType, const char*, std::initializer_list<long>) {
            if (next == value.size()) throw std::logic_error("ViewEntries: more reads than were listed");
            return value[next++];
        });
        if (next != value.size()) throw std::logic_error("ViewEntries: fewer reads than were listed");
    }

private:
    // Each coefficient record reads through a view of its own: the scalar
    // inputs serve CQ1 and CQ2 at two orders for three leptons, twelve views
    // in one pass over a point. The one used longest ago makes way.
    static constexpr std::size_t kViews = 16;

    struct Found {
        std::uint64_t view = 0;  // 0: nothing found yet
        const ParamSrc::Map* map = nullptr;
        std::size_t map_size = 0;
        std::uint64_t last_use = 0;
        std::vector<Parameter*> entries;
        std::vector<std::weak_ptr<Parameter>> held;
    };

    static bool all_alive(const Found& found) {
        for (const std::weak_ptr<Parameter>& entry : found.held)
            if (entry.expired()) return false;
        return true;
    }

    const Found& found_in(const ParamSrc& src) {
        ++uses;
        Found* slot = &found[0];
        for (Found& f : found) {
            if (f.view == src.identity() && f.map == &src.raw() && f.map_size == src.raw().size()) {
                if (all_alive(f)) {
                    f.last_use = uses;
                    return f;
                }
                slot = &f;
                break;
            }
            if (f.last_use < slot->last_use) slot = &f;
        }
        // Marked empty first: a missing entry leaves nothing half found.
        slot->view = 0;
        slot->entries.resize(ids.size());
        slot->held.resize(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const std::shared_ptr<Parameter>& entry = src.require(ids[i]);
            slot->entries[i] = entry.get();
            slot->held[i] = entry;
        }
        slot->view = src.identity();
        slot->map = &src.raw();
        slot->map_size = src.raw().size();
        slot->last_use = uses;
        return *slot;
    }

    std::vector<ParamId> ids;
    std::vector<scalar_t> values;
    std::array<Found, kViews> found;
    std::uint64_t uses = 0;
    bool listed = false;
};

}  // namespace susy_matching
