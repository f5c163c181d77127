#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

// Values keyed by the bit pattern of a double (an integration point), in one
// open-addressed array: the spectator integrals of one q² point look up a few
// hundred points thousands of times, where a node-based map spends more on
// allocation and hashing than on finding. clear() keeps the array: the next
// integral or node of the same size fills it again without growing.
template <class Value>
class PointMap {
public:
    // The value kept for `point`, or nullptr.
    const Value* find(double point) const {
        if (slots.empty()) {
            return nullptr;
        }
        const std::uint64_t key = std::bit_cast<std::uint64_t>(point);
        for (std::size_t i = index_of(key);; i = (i + 1) & (slots.size() - 1)) {
            const Slot& slot = slots[i];
            if (slot.stamp != generation) {
                return nullptr;
            }
            if (slot.key == key) {
                return &slot.value;
            }
        }
    }

    // Keeps `value` for a point not yet kept and returns it.
    const Value& insert(double point, const Value& value) {
        // At most three quarters full: a grid node's tables then stay
        // within the core's own cache, for a probe or so more per lookup.
        if (4 * (count + 1) > 3 * slots.size()) {
            grow();
        }
        ++count;
        return place(std::bit_cast<std::uint64_t>(point), value).value;
    }

    // The value kept for `point`; else compute()'s, kept first. The point is
    // looked up once, where find() and then insert() would hash and probe
    // twice. compute() must not touch this map.
    template <class Compute>
    const Value& find_or_insert(double point, const Compute& compute) {
        const std::uint64_t key = std::bit_cast<std::uint64_t>(point);
        if (!slots.empty()) {
            for (std::size_t i = index_of(key);; i = (i + 1) & (slots.size() - 1)) {
                if (slots[i].stamp != generation) {
                    if (4 * (count + 1) > 3 * slots.size()) {
                        break;
                    }
                    // The free slot insert() would take, as no growth comes first.
                    const Value value = compute();
                    ++count;
                    slots[i] = Slot{key, generation, value};
                    return slots[i].value;
                }
                if (slots[i].key == key) {
                    return slots[i].value;
                }
            }
        }
        return insert(point, compute());
    }

    std::size_t size() const { return count; }

    // Forgets every point; the capacity stays.
    void clear() {
        count = 0;
        if (++generation == 0) {
            // The stamps of the earlier generations could be met again.
            for (Slot& slot : slots) {
                slot.stamp = 0;
            }
            generation = 1;
        }
    }

private:
    // A slot is used when its stamp is the map's generation.
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t stamp = 0;
        Value value{};
    };

    std::size_t index_of(std::uint64_t key) const {
        // Fibonacci hashing: the high bits of the product mix every bit of
        // the key, also the exponent bits that points in [0, 1] share.
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
    }

    Slot& place(std::uint64_t key, const Value& value) {
        std::size_t i = index_of(key);
        while (slots[i].stamp == generation) {
            i = (i + 1) & (slots.size() - 1);
        }
        slots[i] = Slot{key, generation, value};
        return slots[i];
    }

    void grow() {
        std::vector<Slot> old = std::move(slots);
        const std::size_t capacity = old.empty() ? 64 : 2 * old.size();
        slots.assign(capacity, Slot{});
        shift = 64 - static_cast<unsigned>(std::countr_zero(capacity));
        for (const Slot& slot : old) {
            if (slot.stamp == generation) {
                place(slot.key, slot.value);
            }
        }
    }

    std::vector<Slot> slots;
    std::size_t count = 0;
    unsigned shift = 64;
    std::uint32_t generation = 1;
};
