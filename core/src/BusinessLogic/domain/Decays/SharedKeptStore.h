#pragma once

#include "Common/KeptValues.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// Values a decay keeps to save time, shared by the copies of one facade made
// for workers, each on a thread of its own: a value one of them computed is
// found by the others instead of being computed once per worker. Each value
// is kept under the bits of every number it was computed from, so that a copy
// whose inputs differ in a single bit finds nothing; the values are held in
// one KeptValues, whose rule says which goes when the store is full (the one
// used longest ago).
//
// A value is handed out as a shared pointer to a constant: the store never
// writes it once kept, and dropping it from the store (to make room) leaves
// every holder its own reference. Only the map of keys is shared and written,
// behind `mutex`.
//
// While one thread computes the value of a key, a second asking for the same
// key waits for it instead of computing it at the same time; if the first
// gives up (its computation threw), one of those waiting computes it instead.
template <class Value>
class SharedKeptStore {
public:
    using Key = std::vector<std::uint64_t>;

    explicit SharedKeptStore(std::size_t capacity) : kept(capacity, KeptEviction::OLDEST) {}
    SharedKeptStore(const SharedKeptStore&) = delete;
    SharedKeptStore& operator=(const SharedKeptStore&) = delete;

    // The right, and the duty, to compute the value of one key: publish it,
    // or, if the claim goes out of scope unpublished, the key is released to
    // those waiting for it.
    class Claim {
    public:
        Claim() = default;
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        Claim(Claim&& other) noexcept : store(other.store), key(std::move(other.key)) { other.store = nullptr; }
        Claim& operator=(Claim&& other) noexcept {
            if (this != &other) {
                release();
                store = other.store;
                key = std::move(other.key);
                other.store = nullptr;
            }
            return *this;
        }
        ~Claim() { release(); }

        bool held() const { return store != nullptr; }
        // Keeps `value` under the claimed key and wakes those waiting for it.
        void publish(std::shared_ptr<const Value> value) {
            if (store != nullptr) {
                store->finish(key, std::move(value));
                store = nullptr;
            }
        }

    private:
        friend class SharedKeptStore;
        Claim(SharedKeptStore* store, Key key) : store(store), key(std::move(key)) {}
        void release() {
            if (store != nullptr) {
                store->finish(key, nullptr);
                store = nullptr;
            }
        }
        SharedKeptStore* store = nullptr;
        Key key;
    };

    // The value kept under `key`, after waiting for it if another thread is
    // computing it. None when nobody has it: `claim` then holds the key for
    // the caller, who computes the value and publishes it.
    std::shared_ptr<const Value> find_or_claim(const Key& key, Claim& claim) {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (const std::shared_ptr<const Value>* found = kept.find(key)) {
                return *found;
            }
            if (computing.insert(key).second) {
                ++claimed_count;
                claim = Claim(this, key);
                return nullptr;
            }
            ++waited_count;
            changed.wait(lock);
        }
    }

    // The value kept under `key`, or none; never waits, never claims.
    std::shared_ptr<const Value> find(const Key& key) const {
        std::lock_guard<std::mutex> lock(mutex);
        const std::shared_ptr<const Value>* found = kept.find(key);
        return found == nullptr ? nullptr : *found;
    }

    // Counts for tests: keys claimed, waits for a key being computed
    // elsewhere.
    std::size_t claimed() const {
        std::lock_guard<std::mutex> lock(mutex);
        return claimed_count;
    }
    std::size_t waited() const {
        std::lock_guard<std::mutex> lock(mutex);
        return waited_count;
    }
    std::size_t size() const {
        std::lock_guard<std::mutex> lock(mutex);
        return kept.size();
    }

private:
    void finish(const Key& key, std::shared_ptr<const Value> value) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            computing.erase(key);
            // A value that makes room takes the place of one its holders
            // keep their own references to.
            if (value && kept.find(key) == nullptr) {
                kept.keep(key, std::move(value));
            }
        }
        changed.notify_all();
    }

    // Guards every member below; never held while a value is computed.
    mutable std::mutex mutex;
    std::condition_variable changed;
    // A find counts as a use, from a constant store as well.
    mutable KeptValues<std::shared_ptr<const Value>> kept;
    std::set<Key> computing;  // claimed, not yet published or released
    std::size_t claimed_count = 0;
    std::size_t waited_count = 0;
};
