#pragma once

#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/WilsonBasis.h"
#include "PhysicalModel/domain/CoefficientGroupSources.h"

#include <string>
#include <vector>

// The checks made while a group is run to the hadronic scale.
struct WilsonRunningValidation {
    // "group=<group>, basis=<basis>, order=<order>".
    static std::string context(const std::string& group, WilsonBasis basis, QCDOrder order);
    // std::invalid_argument unless `values` holds the order and, at it, every member.
    static void require_matching_input_complete(const CoefficientGroupSources::MatchedValues& values,
                                                const std::vector<SymbolId<WCoefTag>>& members, QCDOrder order,
                                                const std::string& group, WilsonBasis basis);
};
