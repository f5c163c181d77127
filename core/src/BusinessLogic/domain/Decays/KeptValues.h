#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Values a decay keeps from one load to the next to save time (its q² grids,
// its bin integrals), each under the bits of every number it was computed
// from: inputs that differ in a single bit find nothing. At most `capacity`
// values are kept; the one found or kept last stands last. When the store is
// full the value used longest ago goes, or, with MET_ONCE_FIRST, the one used
// longest ago among those never found again: a series of probes from one
// point, each moving one input once, then leaves the point they all return
// to in place.
enum class KeptEviction { OLDEST, MET_ONCE_FIRST };

template <class Value>
class KeptValues {
public:
    using Key = std::vector<std::uint64_t>;
    using Eviction = KeptEviction;

    KeptValues(std::size_t capacity, Eviction eviction)
        : capacity(capacity == 0 ? 1 : capacity), eviction(eviction) {}

    // The value kept under `key`, from now on the most recently used; none.
    // The pointer holds until the next value is kept.
    Value* find(const Key& key) {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->key != key) {
                continue;
            }
            it->found_again = true;
            std::rotate(it, it + 1, entries.end());
            return &entries.back().value;
        }
        return nullptr;
    }

    // The most recently used value whose key and value `accept` takes; none.
    // Reading it does not count as using it.
    template <class Accept>
    const Value* latest(Accept accept) const {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (accept(it->key, it->value)) {
                return &it->value;
            }
        }
        return nullptr;
    }

    // Keeps `value` under `key`; the reference holds until the next value is
    // kept.
    Value& keep(Key key, Value value) {
        if (entries.size() == capacity) {
            auto gone = entries.begin();
            if (eviction == Eviction::MET_ONCE_FIRST) {
                const auto met_once =
                    std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return !e.found_again; });
                if (met_once != entries.end()) {
                    gone = met_once;
                }
            }
            entries.erase(gone);
        }
        entries.push_back(Entry{std::move(key), std::move(value), false});
        return entries.back().value;
    }

    void clear() { entries.clear(); }
    std::size_t size() const { return entries.size(); }

private:
    struct Entry {
        Key key;
        Value value;
        bool found_again = false;
    };
    std::size_t capacity;
    Eviction eviction;
    std::vector<Entry> entries;
};
