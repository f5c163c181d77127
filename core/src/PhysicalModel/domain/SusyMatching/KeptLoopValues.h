#pragma once

#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace susy_matching {

// Loop-function values kept while the numbers they were computed from are
// bit for bit the same. The loop functions are pure, so a kept value is the
// value a new evaluation would give; a call with any other input computes
// them all again. A fit moves the Wilson inputs far more often than the
// SUSY spectrum, and the spectrum's loop functions (several logarithms
// each, thousands of them at the next order) are most of a body's cost.
//
// One object serves one thread: the bodies keep theirs thread_local, so
// workers with their own runtime contexts never share one.
template <class Values>
class KeptLoopValues {
public:
    // The values for these inputs; `make(inputs)` computes them when the
    // kept ones were made from other inputs (or none are kept yet). The
    // reference holds until the next call on the same object.
    template <class Make>
    const Values& get(std::span<const double> inputs, Make make) {
        if (!values || !same_bits(inputs)) {
            // Dropped first: a throwing `make` leaves nothing half made.
            values.reset();
            input_bits.assign(inputs.begin(), inputs.end());
            values = std::make_unique<Values>(make(inputs));
        }
        return *values;
    }

private:
    // By bits, not by value: -0 differs from 0, and a NaN input matches only
    // the same NaN.
    bool same_bits(std::span<const double> inputs) const {
        return inputs.size() == input_bits.size() &&
               std::memcmp(inputs.data(), input_bits.data(), inputs.size_bytes()) == 0;
    }

    std::vector<double> input_bits;
    // On the heap: the tables of the next order are several kilobytes, and
    // thread-local storage is reserved in every thread of the process.
    std::unique_ptr<Values> values;
};

}  // namespace susy_matching
