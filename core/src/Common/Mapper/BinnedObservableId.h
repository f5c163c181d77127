#pragma once

#include "Common/LhaID.h"
#include "Common/Mapper/SymbolId.h"

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

// An observable taken in one bin of the dilepton mass squared q². The order
// of the bounds is not checked.
struct BinnedObservableId {
    SymbolId<ObservableTag> id;
    double q2_min = 0.0;  // GeV²
    double q2_max = 0.0;  // GeV²

    // Reads a binned FLHA identifier: the six parts after the second carry
    // the two bounds, the others are the observable's FLHA identifier.
    // Throws std::runtime_error with the reason when it cannot.
    static BinnedObservableId from_flha(const LhaID& flha);

    // The name, then " [q2_min, q2_max]" with the bounds as a stream writes
    // a double by default (1.1, 6).
    std::string to_string() const;

    // The same observable (names compared ignoring case) with the very same
    // bounds: no tolerance, 0.0 and -0.0 alike, a NaN bound equal to nothing.
    friend bool operator==(const BinnedObservableId& a, const BinnedObservableId& b) {
        return a.id == b.id && a.q2_min == b.q2_min && a.q2_max == b.q2_max;
    }
    friend bool operator!=(const BinnedObservableId& a, const BinnedObservableId& b) { return !(a == b); }

    // By name ignoring case, then the lower and the upper bound, each by its
    // bit pattern with -0.0 taken as 0.0: numeric order for bounds >= 0 and a
    // strict weak order even with NaN bounds.
    friend bool operator<(const BinnedObservableId& a, const BinnedObservableId& b);
};

std::ostream& operator<<(std::ostream& out, const BinnedObservableId& binned);

// Agrees with ==: the lower-cased name, then the bounds' bit patterns with
// both zeros contributing 0.
template <>
struct std::hash<BinnedObservableId> {
    std::size_t operator()(const BinnedObservableId& binned) const;
};
