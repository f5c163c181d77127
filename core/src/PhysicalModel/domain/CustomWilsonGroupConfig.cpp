/*
 * Collects the members and running functions of a run-time group, each call returning the group
 * for chaining.
 */
#include "PhysicalModel/domain/CustomWilsonGroupConfig.h"

CustomWilsonGroupConfig& CustomWilsonGroupConfig::add_coefficient(const CustomWilsonCoefficientConfig& coefficient) {
    coefficients.push_back(coefficient);
    return *this;
}

CustomWilsonGroupConfig& CustomWilsonGroupConfig::set_running(
    WilsonBasis basis, QCDOrder order, std::unordered_map<ParameterType, std::vector<std::string>> sources,
    CoefficientGroupSources::Running compute) {
    // Creates missing levels of the nested map, so a repeated call overwrites both fields of this
    // order alone.
    CoefficientGroupSources& entry = running[basis][order];
    entry.blocks = std::move(sources);
    entry.running = std::move(compute);
    return *this;
}
