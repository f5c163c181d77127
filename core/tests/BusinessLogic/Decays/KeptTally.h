#pragma once

#include "Common/KeptValues.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

// What a store of kept values computed since the tally was taken: each value
// computed is kept under a key the store did not hold before (a value found
// is not kept again), so the keys held now and not then count the values
// computed, whatever the store let go meanwhile.
template <class Value>
class KeptTally {
public:
    explicit KeptTally(const KeptValues<Value>& store) : store(&store), before(keys_of(store)) {}

    std::size_t computed() const {
        const std::vector<KeptKey::Bits> now = keys_of(*store);
        std::vector<KeptKey::Bits> added;
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added));
        return added.size();
    }

private:
    static std::vector<KeptKey::Bits> keys_of(const KeptValues<Value>& store) {
        std::vector<KeptKey::Bits> keys;
        store.latest([&keys](const KeptKey::Bits& key, const Value&) {
            keys.push_back(key);
            return false;
        });
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    const KeptValues<Value>* store;
    std::vector<KeptKey::Bits> before;
};

template <class Value>
KeptTally<Value> tally_of(const KeptValues<Value>& store) {
    return KeptTally<Value>(store);
}
