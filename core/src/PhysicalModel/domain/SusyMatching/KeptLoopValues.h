#pragma once

#include "Common/KeptValues.h"

#include <memory>
#include <span>
#include <string_view>
#include <utility>

namespace susy_matching {

// Loop-function values kept while the numbers they were computed from are
// bit for bit the same. The loop functions are pure, so a kept value is the
// value a new evaluation would give; a call with any other input computes
// them all again. A fit moves the Wilson inputs far more often than the
// SUSY spectrum, and the spectrum's loop functions (several logarithms
// each, thousands of them at the next order) are most of a body's cost.
//
// One object serves one thread: the bodies keep theirs thread_local, so
// workers with their own runtime contexts never share one. The values stand
// in the one store of kept values, a single one under the bits of every
// input, so that the shadow mode computes them afresh beside the kept ones.
template <class Values>
class LoopValueStore {
public:
    explicit LoopValueStore(std::string_view what) : what(what) {}

    // The values for these inputs; `make(inputs)` computes them when the
    // kept ones were made from other inputs (or none are kept yet). The
    // reference holds until the next call on the same object.
    template <class Make>
    const Values& get(std::span<const double> inputs, Make make) {
        KeptKey key;
        key.add(inputs);
        const auto fresh = [&] { return Held{std::make_unique<Values>(make(inputs))}; };
        if (const Held* found = kept.find(key.bits(), what, fresh)) {
            return *found->values;
        }
        // Dropped first: a throwing `make` leaves nothing half made.
        kept.clear();
        return *kept.keep(std::move(key).take(), fresh()).values;
    }

private:
    // On the heap: the tables of the next order are several kilobytes, and
    // thread-local storage is reserved in every thread of the process.
    struct Held {
        std::unique_ptr<Values> values;
        void add_bits(KeptKey& bits) const { bits.add_words(*values); }
    };
    std::string_view what;
    KeptValues<Held> kept{1, KeptEviction::OLDEST};
};

}  // namespace susy_matching
