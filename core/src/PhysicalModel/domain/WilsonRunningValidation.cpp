/*
 * Checks that the matched values of a group hold one order and every listed member at it, and
 * stops at the first gap with an error that names group, basis and order.
 */
#include "PhysicalModel/domain/WilsonRunningValidation.h"

#include <stdexcept>

std::string WilsonRunningValidation::context(const std::string& group, WilsonBasis basis, QCDOrder order) {
    // Both lookups throw for a value without an entry in its table, so basis and order must be
    // named ones.
    return "group=" + group + ", basis=" + wilsonbasis_mapping().at(basis) + ", order=" + order_mapping().at(order);
}

void WilsonRunningValidation::require_matching_input_complete(const CoefficientGroupSources::MatchedValues& values,
                                                              const std::vector<SymbolId<WCoefTag>>& members,
                                                              QCDOrder order, const std::string& group,
                                                              WilsonBasis basis) {
    auto at_order = values.find(order);
    if (at_order == values.end()) {
        throw std::invalid_argument("Missing Wilson matching input order for " + context(group, basis, order));
    }
    for (const SymbolId<WCoefTag>& member : members) {
        // Only presence counts: a stored zero passes, and coefficients outside the member list are
        // ignored.
        if (at_order->second.count(member) == 0) {
            throw std::invalid_argument("Missing Wilson matching input coefficient '" + member.name + "' for " +
                                        context(group, basis, order));
        }
    }
}
