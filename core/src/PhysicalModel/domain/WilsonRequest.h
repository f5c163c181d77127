#pragma once

#include "Common/Mapper/ContributionType.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/ScaleType.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/Mapper/WilsonBasis.h"
#include "Core/domain/AbstractConfig.h"

#include <optional>
#include <utility>

// One coefficient value to read: which coefficient of which group, at which
// QCD order (or summed up to it), which contribution, at which scale.
struct WilsonRequest : AbstractConfig {
    SymbolId<WGroupTag> group;         // the manager's group key
    SymbolId<WCoefTag> coefficient;    // the member name inside the group
    QCDOrder order = QCDOrder::LO;     // with sum_qcd_orders: the highest order summed
    ContributionType contribution = ContributionType::SM;
    ScaleType scale_type = ScaleType::MATCHING;
    bool sum_qcd_orders = false;
    std::optional<WilsonBasis> basis;  // of a hadronic value; none means STANDARD

    WilsonRequest(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coefficient, QCDOrder order,
                  ContributionType contribution, ScaleType scale_type, bool sum_qcd_orders)
        : group(std::move(group)),
          coefficient(std::move(coefficient)),
          order(order),
          contribution(contribution),
          scale_type(scale_type),
          sum_qcd_orders(sum_qcd_orders) {}
};
