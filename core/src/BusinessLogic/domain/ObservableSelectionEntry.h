#pragma once

#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/ParamId.h"

#include <unordered_set>
#include <utility>

// One replayable step of an observable selection.
struct ObservableSelectionEntry {
    SymbolId<ObservableTag> id;
    // GeV²; (0, 0) when there is none.
    std::pair<double, double> bin;
    QCDOrder order = QCDOrder::NONE;
    std::unordered_set<ParamId> dependences;
    bool binned = false;
};
