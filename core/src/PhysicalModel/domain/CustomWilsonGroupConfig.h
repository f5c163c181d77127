#pragma once

#include "Common/Mapper/ContributionType.h"
#include "Common/Mapper/ParameterType.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/Mapper/WilsonBasis.h"
#include "PhysicalModel/domain/CoefficientGroupSources.h"
#include "PhysicalModel/domain/CustomWilsonCoefficientConfig.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// A coefficient group defined at run time: its coefficients, the scales and
// order it is built at, and per basis and order the running functions that
// carry the matched values to the hadronic scale. A plain value.
struct CustomWilsonGroupConfig {
    // The group's name (its identifier text): the key under which it is
    // registered and read, and the stem of its blocks.
    SymbolId<WGroupTag> group;
    // A label only; empty: the identifier text.
    std::string display_name;
    double matching_scale = 81.0;  // GeV
    double hadronic_scale = 4.8;   // GeV
    QCDOrder order = QCDOrder::LO;
    // Of the group and of every member.
    ContributionType contribution = ContributionType::SM;
    std::vector<CustomWilsonCoefficientConfig> coefficients;
    std::unordered_map<WilsonBasis, std::map<QCDOrder, CoefficientGroupSources>> running;
    // Without any running, run values in the standard basis are the matched
    // values of the same order.
    bool install_identity_running_if_empty = true;

    CustomWilsonGroupConfig() = default;
    explicit CustomWilsonGroupConfig(SymbolId<WGroupTag> group) : group(std::move(group)) {}

    // Appends a copy: later changes to `coefficient` do not reach the group.
    CustomWilsonGroupConfig& add_coefficient(const CustomWilsonCoefficientConfig& coefficient);
    // Replaces the running of (basis, order).
    CustomWilsonGroupConfig& set_running(WilsonBasis basis, QCDOrder order,
                                         std::unordered_map<ParameterType, std::vector<std::string>> sources,
                                         CoefficientGroupSources::Running compute);
};
