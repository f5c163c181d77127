#pragma once

#include "Common/LhaID.h"
#include "Common/Mapper/SymbolId.h"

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
};

std::ostream& operator<<(std::ostream& out, const BinnedObservableId& binned);
