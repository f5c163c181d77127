#pragma once

#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/SymbolId.h"
#include "Core/domain/AbstractConfig.h"

#include <unordered_set>

// What to build: the coefficient groups, the scale they are matched at, the
// scale they are run to, and the highest QCD order.
struct WilsonBuildConfig : AbstractConfig {
    std::unordered_set<SymbolId<WGroupTag>> groups;
    double matching_scale = 0.0;  // GeV
    double hadronic_scale = 0.0;  // GeV
    QCDOrder order = QCDOrder::LO;
};
