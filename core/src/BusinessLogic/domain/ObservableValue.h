#pragma once

#include "Common/Mapper/SymbolId.h"

#include <optional>
#include <utility>

// One computed value of an observable, with the q² bin (q2_min, q2_max) in
// GeV² it belongs to; no bin for an observable without bins.
struct ObservableValue {
    SymbolId<ObservableTag> id;
    double value = 0.0;
    std::optional<std::pair<double, double>> bin;
};
